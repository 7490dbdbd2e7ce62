/*
 * Decides which policy applies to an application by looking in the user's overrides, then in a
 * built-in table, then falling back to automatic. Changes replace the whole overrides map through
 * its stored property, whose callback writes the map to the user defaults as JSON. A second
 * defaults entry holds the policies that applications had before they were switched off, and
 * switching one on again reads it back.
 */
#include "TazelKit/TextAccess/AppPolicyStore.h"

#include "TazelKit/Support/DesktopApplicationIds.h"
#include "TazelKit/Support/Json.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace tazel {

const AppPolicyStore::Overrides& AppPolicyStore::builtInDefaults() {
    // Built on the first call and kept for the life of the program, so the returned reference
    // stays valid.
    static const Overrides table = [] {
        Overrides entries;
        for (const char* id : {
                 "com.apple.Terminal",
                 "com.googlecode.iterm2",
                 "dev.warp.Warp-Stable",
                 "io.alacritty",
                 "net.kovidgoyal.kitty",
                 "com.mitchellh.ghostty",
                 "com.1password.1password",
                 "com.agilebits.onepassword7",
                 "com.bitwarden.desktop",
                 "com.lastpass.LastPass",
                 "com.dashlane.Dashlane",
                 "com.apple.keychainaccess",
                 "com.apple.Passwords",
                 "com.hethan.vossel",
             }) {
            entries.insert_or_assign(QString::fromLatin1(id), AppPolicy::disabled);
        }
        // The same applications on Linux.
        for (const QStringList* ids :
             {&DesktopApplicationIds::terminals(), &DesktopApplicationIds::passwordManagers()}) {
            for (const QString& id : *ids) {
                entries.insert_or_assign(id, AppPolicy::disabled);
            }
        }
        entries.insert_or_assign(DesktopApplicationIds::tazel, AppPolicy::disabled);
        return entries;
    }();
    return table;
}

// The callback captures `this`, so the store has to stay at one address; that is why it cannot be
// copied.
AppPolicyStore::AppPolicyStore(UserDefaults& defaults)
    : overrides(Overrides{}, &objectWillChange_, [this](StoredProperty<Overrides>&) { persist(); })
    , defaults_(defaults) {
    // A document that does not decode counts as no overrides at all, so a single bad value makes
    // the store start with an empty map.
    if (const std::optional<QByteArray> data = defaults_.dataForKey(defaultsKey)) {
        overrides.setInitial(decode(*data).value_or(Overrides{}));
    }
}

// An override wins even when it is automatic: a terminal that is disabled in the table but
// overridden with `auto_` answers `auto_`.
AppPolicy AppPolicyStore::policy(const QString& bundleID) const {
    if (const auto found = overrides.value().find(bundleID); found != overrides.value().end()) {
        return found->second;
    }
    if (const auto found = builtInDefaults().find(bundleID); found != builtInDefaults().end()) {
        return found->second;
    }
    return AppPolicy::auto_;
}

QStringList AppPolicyStore::knownBundleIDs() const {
    std::map<QString, bool> ids; // QString's operator< is the plain case-sensitive comparison
    for (const auto& [id, policy] : builtInDefaults()) {
        ids.emplace(id, true);
    }
    for (const auto& [id, policy] : overrides.value()) {
        ids.emplace(id, true);
    }
    QStringList sorted;
    for (const auto& [id, unused] : ids) {
        sorted << id;
    }
    return sorted;
}

// Passing no policy uncovers the built-in entry, which may be disabled; it does not mean
// automatic. The map is edited as a copy so that one assignment carries the whole change.
void AppPolicyStore::set(std::optional<AppPolicy> policy, const QString& bundleID) {
    Overrides changed = overrides.value();
    if (policy) {
        changed.insert_or_assign(bundleID, *policy);
    } else {
        changed.erase(bundleID);
    }
    overrides.set(std::move(changed));
}

std::map<QString, QString> AppPolicyStore::rememberedPolicies() const {
    std::map<QString, QString> remembered;
    const std::optional<PlistValue> stored = defaults_.object(enabledPoliciesKey);
    const PlistValue::Dictionary* dictionary = stored ? stored->asDictionary() : nullptr;
    if (dictionary == nullptr) {
        return remembered;
    }
    for (auto it = dictionary->cbegin(); it != dictionary->cend(); ++it) {
        const std::optional<QString> value = it.value().asString();
        // One value that is not a string discards the entries gathered so far as well.
        if (!value) {
            return {};
        }
        remembered.emplace(it.key(), *value);
    }
    return remembered;
}

void AppPolicyStore::setEnabled(bool enabled, const QString& bundleID) {
    std::map<QString, QString> remembered = rememberedPolicies();
    // The result is stored as an explicit override even when it is automatic. Removing the
    // override instead would let a built-in disabled entry take hold again, and the application
    // would stay off.
    if (enabled) {
        const auto found = remembered.find(bundleID);
        const std::optional<AppPolicy> restored =
            found == remembered.end() ? std::nullopt : AppPolicy::fromRawValue(found->second);
        set(restored.value_or(AppPolicy::auto_), bundleID);
        return;
    }
    const AppPolicy current = policy(bundleID);
    // Switching off twice must not overwrite the memory: after `ax`, off, off, the remembered
    // policy is still "ax".
    if (current != AppPolicy::disabled) {
        remembered.insert_or_assign(bundleID, current.rawValue());
    }
    PlistValue::Dictionary dictionary;
    // The raw strings are written back unparsed; whether one names a policy is checked only when
    // it is restored.
    for (const auto& [id, raw] : remembered) {
        dictionary.insert(id, PlistValue(raw));
    }
    defaults_.set(enabledPoliciesKey, PlistValue(dictionary));
    set(AppPolicy::disabled, bundleID);
}

QByteArray AppPolicyStore::encode(const Overrides& overrides) {
    QJsonObject object;
    for (const auto& [id, policy] : overrides) {
        object.insert(id, policy.rawValue());
    }
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

std::optional<AppPolicyStore::Overrides> AppPolicyStore::decode(const QByteArray& document) {
    const std::optional<QJsonObject> json = Json::object(document);
    if (!json) {
        return std::nullopt;
    }
    Overrides decoded;
    const QJsonObject& object = *json;
    for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
        // A value of another JSON type is treated like an unknown policy name, and either one
        // rejects the document. An empty object is valid and gives an empty map.
        const std::optional<AppPolicy> policy =
            it.value().isString() ? AppPolicy::fromRawValue(it.value().toString()) : std::nullopt;
        if (!policy) {
            return std::nullopt;
        }
        decoded.insert_or_assign(it.key(), *policy);
    }
    return decoded;
}

// Runs as the callback of `overrides`, so methods here assign the property and do not call this
// themselves. The constructor reads the same bytes back.
void AppPolicyStore::persist() {
    defaults_.set(defaultsKey, PlistValue(encode(overrides.value())));
}

} // namespace tazel
