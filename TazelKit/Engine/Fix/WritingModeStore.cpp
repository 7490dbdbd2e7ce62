#include "TazelKit/Engine/Fix/WritingModeStore.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

namespace tazel {

namespace {

const QString defaultModeMember = QStringLiteral("defaultMode");
const QString overridesMember = QStringLiteral("overrides");
const QString oldDefaultActionKey = QStringLiteral("defaultHotkeyAction");

std::optional<WritingMode> modeFrom(const QJsonValue& value) {
    return value.isString() ? WritingMode::fromRawValue(value.toString()) : std::nullopt;
}

} // namespace

WritingModeStore::WritingModeStore(UserDefaults& defaults)
    : m_defaults(defaults)
    , m_selection(Selection{}, &m_objectWillChange) {
    if (const std::optional<QByteArray> stored = m_defaults.dataForKey(defaultsKey)) {
        if (std::optional<Selection> decoded = decode(*stored)) {
            m_selection.setSilently(std::move(*decoded));
            return;
        }
    }
    std::optional<ActionChoice> oldChoice;
    if (const std::optional<QByteArray> action = m_defaults.dataForKey(oldDefaultActionKey)) {
        oldChoice = ActionChoice::decodedOrNone(*action);
    }
    m_selection.setSilently(Selection{WritingMode::migrating(oldChoice), {}});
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

bool WritingModeStore::update(Selection candidate) {
    if (candidate == selection()) {
        return false;
    }
    ++m_revision;
    m_selection.set(std::move(candidate));
    persist();
    return true;
}

void WritingModeStore::persist() {
    m_defaults.set(defaultsKey, PlistValue(encode(selection())));
}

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
    QJsonParseError error{};
    const QJsonDocument json = QJsonDocument::fromJson(document, &error);
    if (error.error != QJsonParseError::NoError || !json.isObject()) {
        return std::nullopt;
    }
    const QJsonObject object = json.object();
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
            return std::nullopt;
        }
        selection.overrides.insert_or_assign(it.key(), *mode);
    }
    return selection;
}

} // namespace tazel
