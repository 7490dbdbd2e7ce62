/*
 * Decodes and encodes the two kinds of reply. Both decoders go through `replyObject` and
 * `readVersion` first, then read their own members and throw a `ZubDecodingError` at the first one
 * that does not fit. Answers are accepted as `ZubAnswer::fromJson` takes them, so their
 * probabilities still need the checks of `ZubAnswer`.
 */
#include "TazelKit/Zub/ZubReply.h"

#include "TazelKit/Zub/ZubDecodingError.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>

namespace tazel::ZubReply {

namespace {

QJsonObject replyObject(const QByteArray& body) {
    const QJsonDocument json = ZubDecodingError::parsed(body);
    // Text that is no JSON has already thrown in `parsed`; this catches valid JSON with another
    // top level, such as an array.
    if (!json.isObject()) {
        throw ZubDecodingError(QStringLiteral("not an object"));
    }
    return json.object();
}

// A whole number that a signed 64-bit integer holds.
std::int64_t readVersion(const QJsonObject& reply) {
    const QJsonValue value = reply.value(QLatin1String("version"));
    const double number = value.toDouble();
    if (!value.isDouble() || std::trunc(number) != number || std::abs(number) > 9.2e18) {
        throw ZubDecodingError(QStringLiteral("version"));
    }
    return static_cast<std::int64_t>(number);
}

ZubAnswer answer(const QJsonValue& value, const QString& name) {
    std::optional<ZubAnswer> decoded = ZubAnswer::fromJson(value);
    if (!decoded) {
        throw ZubDecodingError(QStringLiteral("answer %1").arg(name));
    }
    return *std::move(decoded);
}

} // namespace

Answers Answers::decode(const QByteArray& body) {
    const QJsonObject reply = replyObject(body);
    Answers decoded;
    decoded.version = readVersion(reply);
    const QJsonValue answers = reply.value(QLatin1String("answers"));
    if (!answers.isObject()) {
        throw ZubDecodingError(QStringLiteral("answers"));
    }
    const QJsonObject object = answers.toObject();
    // One unreadable answer fails the whole reply, so the caller does not get a partial set.
    for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
        decoded.answers.insert_or_assign(it.key(), answer(it.value(), it.key()));
    }
    return decoded;
}

QByteArray Answers::encode() const {
    QJsonObject object;
    for (const auto& [name, value] : answers) {
        object.insert(name, value.toJson());
    }
    return QJsonDocument(QJsonObject{{QLatin1String("version"), static_cast<qint64>(version)},
                                     {QLatin1String("answers"), object}})
        .toJson(QJsonDocument::Compact);
}

Result Result::decode(const QByteArray& body) {
    const QJsonObject reply = replyObject(body);
    Result decoded;
    decoded.version = readVersion(reply);
    const QJsonValue text = reply.value(QLatin1String("text"));
    // An empty string counts as a text; only an absent or null member leaves `text` unset.
    if (text.isString()) {
        decoded.text = text.toString();
    } else if (!text.isUndefined() && !text.isNull()) {
        throw ZubDecodingError(QStringLiteral("text"));
    }
    const QJsonValue voice = reply.value(QLatin1String("voice"));
    // Absent and null are sorted out here because `ZubAnswer::fromJson` refuses everything that is
    // no object.
    if (!voice.isUndefined() && !voice.isNull()) {
        decoded.voice = answer(voice, QStringLiteral("voice"));
    }
    return decoded;
}

QByteArray Result::encode() const {
    // Unset members are left out, and `decode` reads them back as unset.
    QJsonObject object{{QLatin1String("version"), static_cast<qint64>(version)}};
    if (text) {
        object.insert(QLatin1String("text"), *text);
    }
    if (voice) {
        object.insert(QLatin1String("voice"), voice->toJson());
    }
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

} // namespace tazel::ZubReply
