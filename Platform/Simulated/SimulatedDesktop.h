#pragma once

#include "Platform/Platform.h"
#include "Platform/Simulated/SimulatedAccessibility.h"
#include "Platform/Simulated/SimulatedApp.h"
#include "Platform/Simulated/SimulatedKeyboard.h"
#include "Platform/Simulated/SimulatedPasteboard.h"
#include "Platform/Simulated/SimulatedTextElement.h"
#include "Platform/Simulated/SimulatedWorkspace.h"

#include <QObject>

#include <deque>
#include <functional>
#include <memory>
#include <vector>

namespace tazel {

// Typical use in a test:
//     VirtualClock clock;                                                // task-layer time, handed on
//     SimulatedDesktop desktop([&] { return clock.uptimeSeconds(); });  // the same time line
//     auto self = desktop.addSelf();                                     // this program
//     auto app = desktop.addApp("org.gnome.TextEditor", "Text Editor");
//     auto field = app->addFocusedTextField("Hello wrold");             // window + focused text area
//     desktop.activate(app);
//     field->setSelection({6, 5}); app->quirks.ignoresSelectedTextWrites = true;
//     Platform platform = desktop.platform();                            // hand to the code under test
//     desktop.userTypes("!"); desktop.deliverNotifications();            // the user, then observers
//     desktop.accessibility().count(Kind::parameterized, "AXStringForRange");  // which probes ran
//     desktop.keyboard().posted(); desktop.keyboard().setAfterKeystroke(...);  // synthetic keys
//     desktop.schedule(0.05, [&] { desktop.pasteboard().setStringByOtherApp("newer"); });
// Elements can be given any attribute (`setAttribute`), parameterized attribute
// (`setParameterizedAttribute`) or failure (`failAttribute`) to model a particular editor.
//
// An in-memory desktop that implements every platform service: applications with windows and text
// fields, focus, a keyboard that applies key presses to the focused field, a clipboard, the
// workspace and its notifications, screens, and an idle clock.
//
// Time comes from the given clock (seconds); without one the desktop keeps its own, moved with
// `advance`. Changes scheduled for later (late value updates, `schedule`) happen as soon as any
// service is used at or after their time. Notifications (Accessibility observers, workspace) are
// queued and delivered by `deliverNotifications`, or by the Qt event loop when it runs.
// Used from the main thread only.
class SimulatedDesktop {
public:
    using Clock = std::function<double()>;

    explicit SimulatedDesktop(Clock clock = {});
    ~SimulatedDesktop();
    SimulatedDesktop(const SimulatedDesktop&) = delete;
    SimulatedDesktop& operator=(const SimulatedDesktop&) = delete;

    Platform platform();
    SimulatedAccessibility& accessibility() { return accessibility_; }
    SimulatedKeyboard& keyboard() { return keyboard_; }
    SimulatedPasteboard& pasteboard() { return pasteboard_; }
    SimulatedWorkspace& workspace() { return workspace_; }
    SimulatedScreens& screens() { return screens_; }

    // Time.
    double now() const;
    void advance(double seconds); // own clock only
    void schedule(double delay, std::function<void()> change);
    void settle(); // applies the scheduled changes that are due

    // Applications (regular ones, launched now: the workspace posts the launch). Process
    // identifiers are given out from 1000 on unless one is passed.
    SimulatedAppPtr addApp(std::optional<QString> bundleIdentifier, std::optional<QString> name,
                           std::optional<qint32> pid = std::nullopt);
    // This program itself, an accessory application: its process identifier is the workspace's
    // `currentProcessId()`.
    SimulatedAppPtr addSelf(std::optional<QString> bundleIdentifier = QStringLiteral("com.hethan.vossel"));
    const std::vector<SimulatedAppPtr>& apps() const { return apps_; }
    SimulatedAppPtr app(qint32 pid) const;
    SimulatedAppPtr frontmost() const { return frontmost_.lock(); }
    // Makes the application frontmost (or none) and queues the activation notification.
    void activate(const SimulatedAppPtr& app);

    // The user at the keyboard and the mouse: events reach the taps, then the focused field, then
    // the monitors, and count as input for the idle clock.
    void userTypes(const QString& text);
    void userPressesKey(quint16 keyCode, EventFlags flags = 0);
    void userClicks();

    // Notifications.
    void deliverNotifications();
    void queue(std::function<void()> notification);
    void simulateWake();
    void simulateScreensWake();
    void simulateSessionActive();

    // Internal bookkeeping shared by the services.
    void noteUserInput() { lastUserInput_ = now(); }
    double lastUserInput() const { return lastUserInput_; }
    void applicationQuit(const SimulatedApp& app);
    quint64 nextElementId() { return ++elementIds_; }

private:
    struct Scheduled {
        double due;
        quint64 order;
        std::function<void()> change;
    };

    Clock clock_;
    double ownTime_ = 0;
    double lastUserInput_ = 0;
    quint64 nextOrder_ = 0;
    std::vector<Scheduled> scheduled_;
    bool settling_ = false;
    std::deque<std::function<void()>> notifications_;
    bool deliveryPosted_ = false;
    QObject context_;

    quint64 elementIds_ = 0;
    qint32 nextPid_ = 1000;
    std::vector<SimulatedAppPtr> apps_;
    std::weak_ptr<SimulatedApp> frontmost_;

    SimulatedAccessibility accessibility_;
    SimulatedKeyboard keyboard_;
    SimulatedPasteboard pasteboard_;
    SimulatedWorkspace workspace_;
    SimulatedScreens screens_;
};

} // namespace tazel
