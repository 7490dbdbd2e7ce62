#pragma once

#include "Platform/UserDefaults.h"
#include "TazelKit/Settings/StoredProperty.h"
#include "TazelKit/TextAccess/AppPolicy.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <map>
#include <optional>

namespace tazel {

// The text-access policy of every application: the user's overrides, else a built-in table of
// applications that are never touched (terminals, password managers, this program), else
// automatic. Overrides are published and persisted as the JSON document "appPolicies"; switching
// an application off remembers its policy under "appEnabledPolicies" so switching it on restores
// it. Main thread only.
class AppPolicyStore {
public:
    using Overrides = std::map<QString, AppPolicy>;

    static inline const QString defaultsKey = QStringLiteral("appPolicies");
    static inline const QString enabledPoliciesKey = QStringLiteral("appEnabledPolicies");
    static const Overrides& builtInDefaults();

    explicit AppPolicyStore(UserDefaults& defaults);
    AppPolicyStore(const AppPolicyStore&) = delete;
    AppPolicyStore& operator=(const AppPolicyStore&) = delete;

    // Fires before every change of the overrides.
    const Signal<>& objectWillChange() const { return objectWillChange_; }

    // Bundle identifier to the policy the user set. Assigning publishes, then persists.
    StoredProperty<Overrides> overrides;

    AppPolicy policy(const QString& bundleID) const;
    // Every identifier with a built-in entry or an override, once each, in ascending
    // case-sensitive order.
    QStringList knownBundleIDs() const;

    // Makes `policy` the application's override, or removes it when none.
    void set(std::optional<AppPolicy> policy, const QString& bundleID);
    // Switches the application off (remembering its policy) or on again (restoring it).
    void setEnabled(bool enabled, const QString& bundleID);

    // The "appPolicies" document; decoding gives none when any value is not a policy.
    static QByteArray encode(const Overrides& overrides);
    static std::optional<Overrides> decode(const QByteArray& document);

private:
    std::map<QString, QString> rememberedPolicies() const;
    void persist();

    UserDefaults& defaults_;
    Signal<> objectWillChange_;
};

} // namespace tazel
