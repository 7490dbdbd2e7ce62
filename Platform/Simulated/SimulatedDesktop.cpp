/*
 * Ties the simulated services to one time line, one list of applications and one queue of
 * notifications. User input first settles the scheduled changes that are due, then updates the
 * idle clock, then goes through the keyboard's dispatch. Notifications are only queued when
 * something happens; they run later, from deliverNotifications or a zero timer, so observers are
 * not called in the middle of a change.
 */
#include "Platform/Simulated/SimulatedDesktop.h"

#include <QCoreApplication>
#include <QTextBoundaryFinder>
#include <QTimer>

#include <algorithm>

namespace tazel {

SimulatedDesktop::SimulatedDesktop(Clock clock)
    : clock_(std::move(clock))
    , accessibility_(*this)
    , keyboard_(*this)
    , pasteboard_(*this)
    , workspace_(*this) {
    // Idle time starts from construction. With a clock that begins at 5000, leaving this at 0
    // would look like 5000 idle seconds.
    lastUserInput_ = now();
}

SimulatedDesktop::~SimulatedDesktop() = default;

Platform SimulatedDesktop::platform() {
    return Platform{accessibility_, keyboard_, pasteboard_, workspace_, screens_};
}

double SimulatedDesktop::now() const {
    return clock_ ? clock_() : ownTime_;
}

void SimulatedDesktop::advance(double seconds) {
    // Time jumps in one step: after advance(1), a change due at 0.1 runs with now() already at 1.
    ownTime_ += seconds;
    settle();
}

void SimulatedDesktop::schedule(double delay, std::function<void()> change) {
    // A negative delay counts as zero. The order number keeps changes with equal due times in the
    // order they were scheduled.
    scheduled_.push_back({now() + std::max(0.0, delay), nextOrder_++, std::move(change)});
}

void SimulatedDesktop::settle() {
    // A change may use a service that settles again. The nested call returns at once and the outer
    // loop picks up whatever is due.
    if (settling_) {
        return;
    }
    settling_ = true;
    while (true) {
        const double time = now();
        auto due = scheduled_.end();
        for (auto it = scheduled_.begin(); it != scheduled_.end(); ++it) {
            // Picks the earliest due change, then the lowest order. Delays 0.1, 0.05 and 0.05
            // scheduled at the same moment run as second, third, first.
            if (it->due <= time &&
                (due == scheduled_.end() || std::tie(it->due, it->order) < std::tie(due->due, due->order))) {
                due = it;
            }
        }
        if (due == scheduled_.end()) {
            break;
        }
        // Taken out and erased before it runs, because the change may schedule another one and so
        // invalidate the iterator.
        auto change = std::move(due->change);
        scheduled_.erase(due);
        change();
    }
    settling_ = false;
}

SimulatedAppPtr SimulatedDesktop::addApp(std::optional<QString> bundleIdentifier, std::optional<QString> name,
                                         std::optional<qint32> pid) {
    // The argument of value_or is evaluated even when a pid is passed, so each call uses up a
    // number: a first app with pid 7 is followed by 1001.
    auto app = std::make_shared<SimulatedApp>(*this, pid.value_or(nextPid_++), std::move(bundleIdentifier),
                                              std::move(name));
    app->makeRoot();
    apps_.push_back(app);
    workspace_.postLaunch(app);
    return app;
}

SimulatedAppPtr SimulatedDesktop::addSelf(std::optional<QString> bundleIdentifier) {
    auto self = addApp(std::move(bundleIdentifier), QStringLiteral("Tazel"));
    self->setActivationPolicy(RunningApplication::ActivationPolicy::accessory);
    workspace_.setCurrentProcessId(self->processIdentifier());
    return self;
}

SimulatedAppPtr SimulatedDesktop::app(qint32 pid) const {
    for (const auto& app : apps_) {
        // Ended applications stay in apps_, so they have to be skipped here.
        if (app->processIdentifier() == pid && !app->isTerminated()) {
            return app;
        }
    }
    return nullptr;
}

void SimulatedDesktop::activate(const SimulatedAppPtr& app) {
    if (frontmost_.lock() == app) {
        return;
    }
    frontmost_ = app;
    if (app) {
        workspace_.postActivation(app);
    }
}

void SimulatedDesktop::applicationQuit(const SimulatedApp& app) {
    if (frontmost_.lock().get() == &app) {
        frontmost_.reset();
    }
    // The workspace takes a shared pointer, so the app is looked up again by address.
    for (const auto& known : apps_) {
        if (known.get() == &app) {
            workspace_.postTermination(known);
        }
    }
}

void SimulatedDesktop::userTypes(const QString& text) {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype start = 0;
    while (start < text.size()) {
        finder.setPosition(start);
        // The lower bound of start + 1 keeps the loop moving if no boundary is found (-1). A
        // letter followed by a combining accent is sent as one event with both characters, its key
        // chosen from the first.
        const qsizetype next = std::max(finder.toNextBoundary(), start + 1);
        const QString character = text.mid(start, next - start);
        settle();
        noteUserInput();
        InputEvent event{
            InputEvent::Type::keyDown, SimulatedKey::forCharacter(character.front()), 0, 0, now(), character};
        keyboard_.dispatch(event);
        event.type = InputEvent::Type::keyUp;
        event.characters.clear();
        keyboard_.dispatch(event);
        start = next;
    }
}

void SimulatedDesktop::userPressesKey(quint16 keyCode, EventFlags flags) {
    settle();
    noteUserInput();
    InputEvent event{InputEvent::Type::keyDown, keyCode, flags, 0, now(), {}};
    keyboard_.dispatch(event);
    event.type = InputEvent::Type::keyUp;
    keyboard_.dispatch(event);
}

void SimulatedDesktop::userClicks() {
    settle();
    noteUserInput();
    keyboard_.dispatch(InputEvent{InputEvent::Type::leftMouseDown, 0, 0, 0, now(), {}});
}

void SimulatedDesktop::queue(std::function<void()> notification) {
    notifications_.push_back(std::move(notification));
    // One timer serves all notifications queued before it fires. With context_ as its receiver, it
    // does not fire once the desktop is destroyed.
    if (!deliveryPosted_ && QCoreApplication::instance()) {
        deliveryPosted_ = true;
        QTimer::singleShot(0, &context_, [this] {
            deliveryPosted_ = false;
            deliverNotifications();
        });
    }
}

void SimulatedDesktop::deliverNotifications() {
    settle();
    while (!notifications_.empty()) {
        // Removed before it is called, since a notification may queue others; those are delivered
        // in this same loop.
        auto next = std::move(notifications_.front());
        notifications_.pop_front();
        next();
    }
}

void SimulatedDesktop::simulateWake() {
    workspace_.postWake();
}

void SimulatedDesktop::simulateScreensWake() {
    workspace_.postScreensWake();
}

void SimulatedDesktop::simulateSessionActive() {
    workspace_.postSessionActive();
}

} // namespace tazel
