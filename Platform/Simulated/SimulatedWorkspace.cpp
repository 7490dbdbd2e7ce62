/*
 * Keeps one handler registry for each kind of workspace event and delivers events through the
 * desktop's queue instead of calling handlers on the spot. The observe methods put a handler into
 * a registry and return a token that can take it out again; the post methods queue a pass over the
 * same registry. The frontmost and running application queries settle the desktop before they read
 * its state.
 */
#include "Platform/Simulated/SimulatedWorkspace.h"

#include "Platform/Simulated/SimulatedDesktop.h"

namespace tazel {

namespace {

// Ids only count up within a registry, so a token's callback can erase no entry but its own. It
// holds the registry weakly and does nothing once the workspace that owns it is gone.
template <class Registry, class H>
ObservationTokenPtr add(const std::shared_ptr<Registry>& registry, H handler) {
    const int id = registry->next++;
    registry->entries.emplace(id, std::move(handler));
    std::weak_ptr<Registry> weak = registry;
    return std::make_unique<ObservationToken>([weak, id] {
        if (const auto live = weak.lock()) {
            live->entries.erase(id);
        }
    });
}

// Queues one call of every handler registered at delivery time.
template <class Registry, class Call>
void post(SimulatedDesktop& desktop, const std::shared_ptr<Registry>& registry, Call call) {
    std::weak_ptr<Registry> weak = registry;
    desktop.queue([weak, call] {
        const auto live = weak.lock();
        if (!live) {
            return;
        }
        // The ids are copied because a handler may change the map during the pass. With entries 0,
        // 1 and 2, if 0 removes 2, then 0 and 1 run; an entry added meanwhile waits for the next
        // event.
        std::vector<int> ids;
        for (const auto& entry : live->entries) {
            ids.push_back(entry.first);
        }
        for (const int id : ids) {
            const auto found = live->entries.find(id); // a handler may remove another
            if (found != live->entries.end()) {
                // This copy keeps the handler alive while it runs, even if it erases its own
                // entry.
                const auto handler = found->second;
                call(handler);
            }
        }
    });
}

} // namespace

SimulatedWorkspace::SimulatedWorkspace(SimulatedDesktop& desktop) : desktop_(desktop) {
}

AppRef SimulatedWorkspace::frontmostApplication() const {
    desktop_.settle();
    return desktop_.frontmost();
}

std::vector<AppRef> SimulatedWorkspace::runningApplications() const {
    desktop_.settle();
    std::vector<AppRef> running;
    for (const auto& app : desktop_.apps()) {
        if (!app->isTerminated()) {
            running.push_back(app);
        }
    }
    return running;
}

ObservationTokenPtr SimulatedWorkspace::observeActivation(ActivationHandler handler) {
    return add(activation_, std::move(handler));
}

ObservationTokenPtr SimulatedWorkspace::observeLaunch(ActivationHandler handler) {
    return add(launch_, std::move(handler));
}

ObservationTokenPtr SimulatedWorkspace::observeTermination(ActivationHandler handler) {
    return add(termination_, std::move(handler));
}

ObservationTokenPtr SimulatedWorkspace::observeWake(Handler handler) {
    return add(wake_, std::move(handler));
}

ObservationTokenPtr SimulatedWorkspace::observeScreensWake(Handler handler) {
    return add(screensWake_, std::move(handler));
}

ObservationTokenPtr SimulatedWorkspace::observeSessionActive(Handler handler) {
    return add(session_, std::move(handler));
}

bool SimulatedWorkspace::openURL(const QUrl& url) {
    if (opensURLs_) {
        opened_.append(url);
    }
    return opensURLs_;
}

void SimulatedWorkspace::postActivation(const AppRef& app) {
    post(desktop_, activation_, [app](const ActivationHandler& handler) { handler(app); });
}

void SimulatedWorkspace::postLaunch(const AppRef& app) {
    // Checked when posting, not at delivery: with no observer now, one added before the queue runs
    // misses this launch. Activations have no such check and would reach it.
    if (!launch_->entries.empty()) {
        post(desktop_, launch_, [app](const ActivationHandler& handler) { handler(app); });
    }
}

void SimulatedWorkspace::postTermination(const AppRef& app) {
    if (!termination_->entries.empty()) {
        post(desktop_, termination_, [app](const ActivationHandler& handler) { handler(app); });
    }
}

void SimulatedWorkspace::postWake() {
    post(desktop_, wake_, [](const Handler& handler) { handler(); });
}

void SimulatedWorkspace::postScreensWake() {
    post(desktop_, screensWake_, [](const Handler& handler) { handler(); });
}

void SimulatedWorkspace::postSessionActive() {
    post(desktop_, session_, [](const Handler& handler) { handler(); });
}

} // namespace tazel
