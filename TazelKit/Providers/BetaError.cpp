#include "TazelKit/Providers/BetaError.h"

#include "TazelKit/Support/Json.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <array>

namespace tazel {

namespace {

struct CaseInfo {
    BetaError::Kind kind;
    const char* code;
    const char16_t* message;
};

constexpr std::array<CaseInfo, 9> cases{{
    {BetaError::Kind::quotaExhausted, "quota_exhausted",
     u"Monthly allowance used. See your reset date in Tazel \u2192 Settings."},
    {BetaError::Kind::paused, "beta_paused", u"Tazel's beta is full for today. Try again tomorrow."},
    {BetaError::Kind::unavailable, "beta_unavailable",
     u"Tazel couldn't connect. Your text is safe. Try again."},
    {BetaError::Kind::registrationLimited, "registration_limited",
     u"Too many beta activations right now. Try again later."},
    {BetaError::Kind::busy, "busy", u"Another request is finishing. Try again in a moment."},
    {BetaError::Kind::duplicate, "duplicate_request",
     u"That request already ran. Try again for a new result."},
    {BetaError::Kind::invalidInput, "invalid_input", u"Try a shorter piece of text."},
    {BetaError::Kind::unregistered, "unregistered", u"Couldn't activate Tazel. Try again."},
    {BetaError::Kind::offline, "offline", u"You're offline. Your text is safe. Connect and try again."},
}};

const CaseInfo& info(BetaError::Kind kind) {
    return cases[static_cast<std::size_t>(kind)];
}

} // namespace

std::optional<BetaError> BetaError::fromRawValue(const QString& code) {
    for (const CaseInfo& entry : cases) {
        if (code == QLatin1String(entry.code)) {
            return BetaError(entry.kind);
        }
    }
    return std::nullopt;
}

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
    if (code == QLatin1String("input_too_large")) {
        return BetaError(Kind::invalidInput);
    }
    return fromRawValue(code).value_or(BetaError(Kind::unavailable));
}

QString BetaError::rawValue() const {
    return QLatin1String(info(kind_).code);
}

QString BetaError::errorDescription() const {
    return QString::fromUtf16(info(kind_).message);
}

} // namespace tazel
