#pragma once

#include "App/Shell/IdleUpdateInstaller.h"
#include "App/Shell/UpdateFramework.h"
#include "Platform/ObservationToken.h"

#include <QString>

#include <functional>
#include <memory>
#include <vector>

namespace tazel {

class Clock;
class KeyboardEvents;
class Workspace;

// The program's updates: the update framework when this build has one and a complete
// configuration, the user's "Check for Updates…", and the idle installation of downloaded
// updates. Without a framework everything here is off and the shell hides the update commands.
class UpdaterController final : public UpdateFramework::Delegate {
public:
    // Shows "An update is ready" without blocking; calls `restartNow` for "Restart Tazel" and
    // nothing for "Later".
    using ReadyAlert = std::function<void(std::function<void()> restartNow)>;

    struct Services {
        KeyboardEvents& keyboard;
        Workspace& workspace;
        Clock& clock;
        // None in a build without an update framework.
        UpdateFramework::Factory makeFramework;
        ReadyAlert alert;
    };

    static inline const QString alertMessage = QStringLiteral("An update is ready");
    static inline const QString alertInformativeText =
        QStringLiteral("Tazel will install it automatically when this computer is idle. You can also "
                       "restart Tazel now to install it.");
    static inline const QString restartButtonTitle = QStringLiteral("Restart Tazel");
    static inline const QString laterButtonTitle = QStringLiteral("Later");

    UpdaterController(const UpdateFramework::Configuration& configuration, Services services);
    ~UpdaterController() override;
    UpdaterController(const UpdaterController&) = delete;
    UpdaterController& operator=(const UpdaterController&) = delete;

    // Whether updates are on for this build.
    bool hasFramework() const { return static_cast<bool>(framework_); }
    UpdateFramework* framework() const { return framework_.get(); }

    // Set by the composition root: whether nothing the user could lose is in progress.
    std::function<bool()> canRestartWhenIdle = [] { return false; };

    // The user's check: nothing while an installation is under way, the alert while an update
    // waits for the idle installation, else the framework's own check.
    void checkForUpdates();

    // Created on first use.
    IdleUpdateInstaller& idleInstaller();

    // Seconds of input-free time that count: since the last input, but no longer than since the
    // last wake of the machine or its screens or the return to the session. 0 when unknown.
    double idleSeconds() const;
    // Whether an idle restart may happen: a framework with automatic checks and downloads on, and
    // `canRestartWhenIdle`.
    bool canRestart() const;

    // UpdateFramework::Delegate
    bool willInstallUpdateOnQuit(const UpdateFramework::Item& item,
                                 std::function<void()> installNow) override;
    void didAbort(const QString& error) override;
    void didFinishUpdateCycle(UpdateFramework::CheckKind kind, const std::optional<QString>& error) override;

    // A non-blocking message box with the alert's texts and buttons.
    static ReadyAlert messageBoxAlert();

private:
    void noteWake();

    Services services_;
    double lastWake_;
    std::unique_ptr<UpdateFramework> framework_;
    std::vector<ObservationTokenPtr> wakeObservers_;
    std::unique_ptr<IdleUpdateInstaller> idleInstaller_;
    std::shared_ptr<UpdaterController*> self_;
};

} // namespace tazel
