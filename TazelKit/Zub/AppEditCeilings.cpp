/*
 * Holds the lowered levels in a map in memory and writes the whole map out again after a lowering.
 * The constructor fills the map through decode, ceiling reads it, and lower starts from ceiling's
 * result before it stores and notifies. Expiry is judged when an entry is read, so an expired one
 * stays in the map and the document until the next lowering for the same application replaces it.
 */
#include "TazelKit/Zub/AppEditCeilings.h"

#include "Platform/UserDefaults.h"
#include "TazelKit/Support/Async/Clock.h"
#include "TazelKit/Support/Json.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <chrono>
#include <cmath>

namespace tazel {

namespace {

// 2001-01-01 00:00:00 UTC in seconds since 1970-01-01.
constexpr double referenceDateSince1970 = 978307200;

const QString levelKey = QStringLiteral("level");
const QString atKey = QStringLiteral("at");

std::optional<AppEditCeilings::Entry> entry(const QJsonValue& value) {
    if (!value.isObject()) {
        return std::nullopt;
    }
    const QJsonObject object = value.toObject();
    const QJsonValue level = object.value(levelKey);
    const QJsonValue at = object.value(atKey);
    const std::optional<EditLevel> parsed =
        level.isString() ? EditLevel::fromRawValue(level.toString()) : std::nullopt;
    // A level that EditLevel does not know, or a date that is no finite number, drops the entry,
    // so its application reads as rewrite.
    if (!parsed || !at.isDouble() || !std::isfinite(at.toDouble())) {
        return std::nullopt;
    }
    return AppEditCeilings::Entry{*parsed, at.toDouble()};
}

} // namespace

AppEditCeilings::AppEditCeilings(UserDefaults& defaults, const Clock& clock)
    : defaults_(defaults)
    , clock_(clock) {
    defaults_.remove(formerKey);
    if (const std::optional<QByteArray> data = defaults_.dataForKey(key)) {
        entries_ = decode(*data);
    }
}

double AppEditCeilings::now() const {
    const auto sinceEpoch = std::chrono::duration<double>(clock_.wallNow().time_since_epoch());
    return sinceEpoch.count() - referenceDateSince1970;
}

EditLevel AppEditCeilings::ceiling(const QString& bundleID) const {
    const auto found = entries_.find(bundleID);
    // An age of exactly 604800 seconds has expired; 604799 still rules. A date ahead of the clock
    // gives a negative age and rules too.
    if (found == entries_.end() || !(now() - found->second.at < lifetime)) {
        return EditLevel::rewrite;
    }
    return found->second.level;
}

void AppEditCeilings::lower(const QString& bundleID) {
    if (bundleID.isEmpty()) {
        return;
    }
    // ceiling runs before the insertion, so an expired entry counts as rewrite and the lowering
    // starts from there, not from the old level.
    entries_.insert_or_assign(bundleID, Entry{ceiling(bundleID).reduced(), now()});
    ++revision_;
    // When encoding fails, the lowering still holds in memory and the stored document keeps its
    // earlier content.
    if (const std::optional<QByteArray> document = encode(entries_)) {
        defaults_.set(key, PlistValue(*document));
    }
    if (onLowered) {
        onLowered();
    }
}

AppEditCeilings::Entries AppEditCeilings::decode(const QByteArray& document) {
    const std::optional<QJsonObject> json = Json::object(document);
    if (!json) {
        return {};
    }
    Entries entries;
    const QJsonObject& object = *json;
    for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
        if (const std::optional<Entry> decoded = entry(it.value())) {
            entries.insert_or_assign(it.key(), *decoded);
        }
    }
    return entries;
}

std::optional<QByteArray> AppEditCeilings::encode(const Entries& entries) {
    QJsonObject object;
    for (const auto& [bundleID, stored] : entries) {
        if (!std::isfinite(stored.at)) {
            return std::nullopt;
        }
        object.insert(bundleID, QJsonObject{{levelKey, stored.level.rawValue()}, {atKey, stored.at}});
    }
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

} // namespace tazel
