/*
 * Turns the body of a failed reply into one error value and gives each value the sentence shown to
 * the user. The code text stays empty unless each level of the envelope has the expected type, and
 * an empty text matches no raw value, so a malformed body takes the same fallback as an unknown
 * code.
 */
#include "TazelKit/Providers/BetaError.h"

#include "TazelKit/Support/Json.h"

#include <QJsonObject>

namespace tazel {

BetaError BetaError::response(const QByteArray& body) {
    QString code;
    if (const std::optional<QJsonObject> document = Json::object(body)) {
        const QJsonValue error = document->value(QLatin1String("error"));
        if (error.isObject()) {
            const QJsonValue value = error.toObject().value(QLatin1String("code"));
            if (value.isString()) {
                code = value.toString();
            }
        }
    }
    // This code has no entry in rawValues, so the lookup below would turn it into `unavailable`
    // and tell the user to retry the same text instead of shortening it.
    if (code == QLatin1String("input_too_large")) {
        return BetaError(invalidInput);
    }
    return fromRawValue(code).value_or(BetaError(unavailable));
}

QString BetaError::errorDescription() const {
    // Without a default label, the compiler can warn when a new value has no text.
    switch (value_) {
    case quotaExhausted:
        return QStringLiteral("Monthly allowance used. See your reset date in Tazel \u2192 Settings.");
    case paused:
        return QStringLiteral("Tazel's beta is full for today. Try again tomorrow.");
    case unavailable:
        return QStringLiteral("Tazel couldn't connect. Your text is safe. Try again.");
    case registrationLimited:
        return QStringLiteral("Too many beta activations right now. Try again later.");
    case busy:
        return QStringLiteral("Another request is finishing. Try again in a moment.");
    case duplicate:
        return QStringLiteral("That request already ran. Try again for a new result.");
    case invalidInput:
        return QStringLiteral("Try a shorter piece of text.");
    case unregistered:
        return QStringLiteral("Couldn't activate Tazel. Try again.");
    case offline:
        return QStringLiteral("You're offline. Your text is safe. Connect and try again.");
    }
    return {};
}

} // namespace tazel
