/*
 * Loads the selection from the user defaults at construction and writes it back as JSON after each
 * effective change. Both setters copy the current selection, edit the copy and pass it to one
 * update step, which compares, counts, publishes and persists in that order. Reading a document is
 * all or nothing, and a failed read leads to migration.
 */
#include "TazelKit/Engine/Fix/WritingModeStore.h"

#include "TazelKit/Support/Json.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace tazel {

namespace {

const QString defaultModeMember = QStringLiteral("defaultMode");
const QString overridesMember = QStringLiteral("overrides");
const QString oldDefaultActionKey = QStringLiteral("defaultHotkeyAction");

std::optional<WritingMode> modeFrom(const QJsonValue& value) {
    return value.isString() ? WritingMode::fromRawValue(value.toString()) : std::nullopt;
}

} // namespace

// Loading goes through `setSilently` and leaves the revision at 0, so it does not count as a
// change.
WritingModeStore::WritingModeStore(UserDefaults& defaults)
    : defaults_(defaults)
    , selection_(Selection{}, &objectWillChange_) {
    if (const std::optional<QByteArray> stored = defaults_.dataForKey(defaultsKey)) {
        if (std::optional<Selection> decoded = decode(*stored)) {
            selection_.setSilently(std::move(*decoded));
            return;
        }
    }
    std::optional<ActionChoice> oldChoice;
    if (const std::optional<QByteArray> action = defaults_.dataForKey(oldDefaultActionKey)) {
        oldChoice = ActionChoice::decodedOrNone(*action);
    }
    selection_.setSilently(Selection{WritingMode::migrating(oldChoice), {}});
    // Written at once, so the next start finds a readable document and no longer consults the old
    // key.
    persist();
}

WritingMode WritingModeStore::mode(const std::optional<QString>& bundleID) const {
    if (bundleID) {
        if (const auto found = overrides().find(*bundleID); found != overrides().end()) {
            return found->second;
        }
    }
    return defaultMode();
}

bool WritingModeStore::set(std::optional<WritingMode> mode, const QString& bundleID) {
    if (bundleID.isEmpty()) {
        return false;
    }
    Selection candidate = selection();
    if (mode) {
        candidate.overrides.insert_or_assign(bundleID, *mode);
    } else {
        candidate.overrides.erase(bundleID);
    }
    return update(std::move(candidate));
}

void WritingModeStore::setDefault(WritingMode mode) {
    Selection candidate = selection();
    candidate.defaultMode = mode;
    update(std::move(candidate));
}

// An override equal to the default is still a change, since it adds an entry to the map; setting
// the same override again is not.
bool WritingModeStore::update(Selection candidate) {
    if (candidate == selection()) {
        return false;
    }
    // Counted before publishing, so that a subscriber called from `set` already reads the new
    // revision. `persist` has to follow `set`, because it encodes the stored selection and not the
    // candidate.
    ++revision_;
    selection_.set(std::move(candidate));
    persist();
    return true;
}

void WritingModeStore::persist() {
    defaults_.set(defaultsKey, PlistValue(encode(selection())));
}

// A result looks like {"defaultMode":"write","overrides":{"a.b":"code"}}. The overrides object is
// written even when empty, because `decode` requires it.
QByteArray WritingModeStore::encode(const Selection& selection) {
    QJsonObject overrides;
    for (const auto& [id, mode] : selection.overrides) {
        overrides.insert(id, mode.rawValue());
    }
    QJsonObject document;
    document.insert(defaultModeMember, selection.defaultMode.rawValue());
    document.insert(overridesMember, overrides);
    return QJsonDocument(document).toJson(QJsonDocument::Compact);
}

std::optional<WritingModeStore::Selection> WritingModeStore::decode(const QByteArray& document) {
    const std::optional<QJsonObject> json = Json::object(document);
    if (!json) {
        return std::nullopt;
    }
    const QJsonObject& object = *json;
    const std::optional<WritingMode> defaultMode = modeFrom(object.value(defaultModeMember));
    const QJsonValue overridesValue = object.value(overridesMember);
    if (!defaultMode || !overridesValue.isObject()) {
        return std::nullopt;
    }
    Selection selection{*defaultMode, {}};
    const QJsonObject overrides = overridesValue.toObject();
    for (auto it = overrides.constBegin(); it != overrides.constEnd(); ++it) {
        const std::optional<WritingMode> mode = modeFrom(it.value());
        if (!mode) {
            // One value that is no known mode rejects the whole document instead of dropping just
            // that override.
            return std::nullopt;
        }
        selection.overrides.insert_or_assign(it.key(), *mode);
    }
    return selection;
}

} // namespace tazel
