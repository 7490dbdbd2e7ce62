/*
 * Reads the allowance JSON into a BetaStatus and throws at the first member that does not fit, so
 * a caller gets a complete status or none. The three counts share one strict number check; the
 * renewal time is read apart because it may be absent and may have a fraction.
 */
#include "TazelKit/Providers/BetaStatus.h"

#include "TazelKit/Support/Json.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>

namespace tazel {

namespace {

// A JSON number with a whole value that fits a signed 64-bit integer.
qint64 wholeNumber(const QJsonObject& object, const QString& member) {
    const QJsonValue value = object.value(member);
    const double number = value.toDouble();
    // 2^63 is exactly representable; everything below it converts without overflow.
    if (!value.isDouble() || !std::isfinite(number) || std::trunc(number) != number ||
        number < -9223372036854775808.0 || number >= 9223372036854775808.0) {
        throw BetaStatus::DecodingError(
            QStringLiteral("The allowance member \"%1\" is not a whole number.").arg(member));
    }
    return static_cast<qint64>(number);
}

} // namespace

BetaStatus BetaStatus::decode(const QByteArray& json) {
    const std::optional<QJsonObject> document = Json::object(json);
    if (!document) {
        throw DecodingError(QStringLiteral("The allowance status is not a JSON object."));
    }
    const QJsonObject& object = *document;
    BetaStatus status;
    status.limit = wholeNumber(object, QStringLiteral("limit"));
    status.used = wholeNumber(object, QStringLiteral("used"));
    status.remaining = wholeNumber(object, QStringLiteral("remaining"));
    const QJsonValue resetsAt = object.value(QLatin1String("resetsAt"));
    // Null and a missing member both leave the renewal time empty; another type, such as a date
    // written as text, is an error.
    if (resetsAt.isDouble()) {
        status.resetsAt = resetsAt.toDouble();
    } else if (!resetsAt.isNull() && !resetsAt.isUndefined()) {
        throw DecodingError(QStringLiteral("The allowance member \"resetsAt\" is not a number."));
    }
    return status;
}

} // namespace tazel
