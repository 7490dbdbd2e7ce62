#pragma once

#include "TazelKit/Support/Async/Clock.h"
#include "TazelKit/Support/Async/TaskHandle.h"

#include <functional>

namespace tazel {

// Installs a downloaded update without waiting for a quit: every 15 s it checks whether the
// machine has been idle for at least 300 s and a restart is allowed, and then calls the waiting
// installation (which restarts the program). States: idle (nothing waits), waiting (an
// installation and its timer), requested (called from a check; the quit that follows is tested
// again and may be refused, which returns to waiting).
class IdleUpdateInstaller {
public:
    static constexpr double pollInterval = 15;
    static constexpr double requiredIdleSeconds = 300;

    // `schedulesTimer` false leaves the checks to the caller (`tick`).
    IdleUpdateInstaller(std::function<double()> idleSeconds, std::function<bool()> canRestart,
                        bool schedulesTimer, Clock& clock);
    IdleUpdateInstaller(const IdleUpdateInstaller&) = delete;
    IdleUpdateInstaller& operator=(const IdleUpdateInstaller&) = delete;

    // Replaces whatever waited by `install` and starts the checks.
    void schedule(std::function<void()> install);
    // Drops the waiting installation, its checks and the request.
    void reset();
    // One check: installs when idle long enough and allowed.
    void tick();
    // The user's "Restart Tazel": installs the waiting update at once, leaving the request clear so
    // that the quit it causes is not held back.
    void installNow();

    // Whether the machine is idle long enough and a restart is allowed now.
    bool restartConditionsHold() const;

    bool isWaiting() const { return static_cast<bool>(install_); }
    bool hasTimer() const { return timer_.handle().isValid() && !timer_.handle().isFinished(); }
    bool installationRequested() const { return installationRequested_; }
    void clearInstallationRequest() { installationRequested_ = false; }
    double idleSeconds() const { return idleSeconds_(); }
    bool canRestart() const { return canRestart_(); }

private:
    void startTimer();

    std::function<double()> idleSeconds_;
    std::function<bool()> canRestart_;
    bool schedulesTimer_;
    Clock& clock_;
    std::function<void()> install_;
    ScopedTask timer_;
    bool installationRequested_ = false;
    std::shared_ptr<IdleUpdateInstaller*> self_;
};

} // namespace tazel
