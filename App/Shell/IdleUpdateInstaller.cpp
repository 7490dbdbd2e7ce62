/*
 * Holds one downloaded update until the machine is idle, then runs its installation. `schedule`
 * stores the installation and may start a polling task that calls `tick`; `tick` and `installNow`
 * are the two ways to run it. They differ in what they leave behind: a check keeps the
 * installation and marks it requested, while the user's command clears both.
 */
#include "App/Shell/IdleUpdateInstaller.h"

#include "TazelKit/Support/Async/Async.h"
#include "TazelKit/Support/Log.h"

#include <cmath>

namespace tazel {

IdleUpdateInstaller::IdleUpdateInstaller(std::function<double()> idleSeconds,
                                         std::function<bool()> canRestart, bool schedulesTimer, Clock& clock)
    : idleSeconds_(std::move(idleSeconds))
    , canRestart_(std::move(canRestart))
    , schedulesTimer_(schedulesTimer)
    , clock_(clock)
    , self_(std::make_shared<IdleUpdateInstaller*>(this)) {
}

void IdleUpdateInstaller::reset() {
    timer_ = ScopedTask();
    install_ = nullptr;
    installationRequested_ = false;
}

void IdleUpdateInstaller::schedule(std::function<void()> install) {
    reset();
    install_ = std::move(install);
    qCInfo(Log::app) << "Update downloaded; it installs when the computer has been idle for"
                     << requiredIdleSeconds << "s";
    if (schedulesTimer_) {
        startTimer();
    }
}

void IdleUpdateInstaller::startTimer() {
    const std::weak_ptr<IdleUpdateInstaller*> weak = self_;
    Clock& clock = clock_;
    timer_ = spawn([weak, &clock]() -> Task<void> {
        while (true) {
            co_await sleepFor(clock, durationFromSeconds(pollInterval));
            // Locked only after the sleep, so the waiting task does not keep the installer's token
            // alive.
            const auto installer = weak.lock();
            if (!installer) {
                co_return;
            }
            (*installer)->tick();
        }
    });
}

bool IdleUpdateInstaller::restartConditionsHold() const {
    const double idle = idleSeconds_();
    // An idle time of 299.9 s fails and 300 s passes; NaN or infinity counts as not idle.
    return std::isfinite(idle) && idle >= requiredIdleSeconds && canRestart_();
}

void IdleUpdateInstaller::tick() {
    if (!install_ || installationRequested_) {
        return;
    }
    if (!restartConditionsHold()) {
        return;
    }
    qCInfo(Log::app) << "Installing the waiting update while the computer is idle";
    // Set before the call, as the quit it causes may be tested during it.
    installationRequested_ = true;
    // A copy runs, so a `reset` during the call cannot destroy the running function.
    const std::function<void()> install = install_;
    install();
}

void IdleUpdateInstaller::installNow() {
    if (!install_ || installationRequested_) {
        return;
    }
    timer_ = ScopedTask();
    const std::function<void()> install = std::exchange(install_, nullptr);
    installationRequested_ = false;
    install();
}

} // namespace tazel
