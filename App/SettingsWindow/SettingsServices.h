#pragma once

#include "TazelKit/Support/Async/Task.h"

#include <QString>
#include <QUrl>

#include <functional>
#include <memory>

namespace tazel {

class Accessibility;
class ApplicationDirectory;
class AppPolicyStore;
class BetaUsageStore;
class DisplayPreferences;
class GlobalShortcuts;
class SettingsStore;
class UserDefaults;
class Workspace;

// What the settings and help views work with, owned by the composition root, which outlives them.
struct SettingsServices {
    // Checks an Anthropic key: returns when the service accepts it, throws otherwise; stores nothing.
    using KeyValidator = std::function<Task<void>(QString key)>;

    SettingsStore& settings;
    AppPolicyStore& policies;
    // The program's user defaults: the rollout switches, read when a view is built.
    UserDefaults& defaults;
    GlobalShortcuts& shortcuts;
    Workspace& workspace;
    const ApplicationDirectory& applications;
    Accessibility& accessibility;
    BetaUsageStore& usage;
    std::shared_ptr<const DisplayPreferences> display;
    KeyValidator validateKey;
    // Hands a link to the desktop (the feedback mail); false when nothing took it.
    std::function<bool(const QUrl&)> openURL;
};

} // namespace tazel
