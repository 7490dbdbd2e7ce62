/*
 * Converts the signals to and from JSON through one table that pairs each key with a pointer to
 * its member, so writing and reading cover the same fields. The byte forms add only the document
 * step around the object forms.
 */
#include "TazelKit/Zub/ContextSignals.h"

#include "TazelKit/Support/Json.h"

#include <QJsonDocument>
#include <QJsonValue>

#include <array>

namespace tazel {

namespace {

struct Member {
    const char* key;
    std::optional<QString> ContextSignals::*field;
};

// A member without a row here would be silently dropped from the JSON, and signals differing only
// in it would encode alike.
constexpr std::array<Member, 7> members{{
    {"app", &ContextSignals::app},
    {"bundleID", &ContextSignals::bundleID},
    {"window", &ContextSignals::window},
    {"placeholder", &ContextSignals::placeholder},
    {"role", &ContextSignals::role},
    {"subrole", &ContextSignals::subrole},
    {"recipient", &ContextSignals::recipient},
}};

} // namespace

QJsonObject ContextSignals::toJson() const {
    QJsonObject object;
    for (const Member& member : members) {
        // Presence decides, not content: an empty string is still written.
        if (const std::optional<QString>& value = this->*member.field) {
            object.insert(QLatin1String(member.key), *value);
        }
    }
    return object;
}

QByteArray ContextSignals::encode() const {
    // QJsonObject keeps its keys sorted, so equal signals always encode to the same bytes.
    return QJsonDocument(toJson()).toJson(QJsonDocument::Compact);
}

std::optional<ContextSignals> ContextSignals::fromJson(const QJsonValue& value) {
    if (!value.isObject()) {
        return std::nullopt;
    }
    const QJsonObject object = value.toObject();
    ContextSignals decoded;
    for (const Member& member : members) {
        const QJsonValue field = object.value(QLatin1String(member.key));
        if (field.isString()) {
            decoded.*member.field = field.toString();
        } else if (!field.isUndefined() && !field.isNull()) {
            // One wrong type refuses the whole value: {"app": 5} gives none, while a null or
            // missing "app" just leaves that member empty.
            return std::nullopt;
        }
    }
    return decoded;
}

std::optional<ContextSignals> ContextSignals::decode(const QByteArray& document) {
    const std::optional<QJsonObject> object = Json::object(document);
    if (!object) {
        return std::nullopt;
    }
    return fromJson(*object);
}

} // namespace tazel
