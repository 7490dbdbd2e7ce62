#pragma once

#include "Platform/GlobalShortcuts.h"
#include "Platform/KeyboardEvents.h"
#include "Platform/Workspace.h"
#include "TazelKit/Hotkey/RightCommandTapDetector.h"
#include "TazelKit/Support/Async/TaskHandle.h"
#include "TazelKit/Support/Subscription.h"

#include <QObject>

#include <functional>
#include <vector>

namespace tazel {

class Clock;
class SettingsStore;
class UserDefaults;

// The program's keyboard trigger: right-Command taps and holds anywhere on the desktop, and the two
// recorded global shortcuts "fix" and "undoFix", turned into the owner's callbacks. Main thread
// only. Every monitor, observer, timer and handler it installs is removed when it is destroyed.
class HotkeyController {
public:
    static inline const QString fixName = QStringLiteral("fix");
    static inline const QString undoFixName = QStringLiteral("undoFix");
    // Control-Option-Space.
    static constexpr KeyboardShortcut defaultFixShortcut{49, EventFlag::control | EventFlag::option};

    // Key code and flag masks of the right-Command gesture.
    static constexpr quint16 rightCommandKeyCode = 54;
    static constexpr EventFlags disqualifyingFlags = 0x8C0008; // Control, Option, Function, left Command
    static constexpr EventMask monitoredEvents = 0x2401C0A;

    HotkeyController(SettingsStore& settings, KeyboardEvents& keyboard, Workspace& workspace,
                     GlobalShortcuts& shortcuts, UserDefaults& defaults, Clock& clock);
    ~HotkeyController();
    HotkeyController(const HotkeyController&) = delete;
    HotkeyController& operator=(const HotkeyController&) = delete;

    std::function<void()> onFix;
    std::function<void()> onEarlyIntent;
    std::function<bool()> isMenuVisible;
    std::function<void()> onSelectMenuItem;
    std::function<void()> onShowMenu;
    std::function<void()> onShowModes;
    std::function<void()> onUndo;

    double menuHoldDuration() const { return detector_.holdDuration(); }
    void setMenuHoldDuration(double seconds);

    void setEnabled(bool enabled);
    void refreshMonitoring();

    // Called by the window layer when one of the program's windows stops being the key window.
    void windowResignedKey() { cancelPendingGesture(); }
    // Forgets a gesture in progress (a key typed while the action bar is up ends it).
    void cancelPendingGesture();

    QString currentShortcutDescription() const;
    static QString fixShortcutDescription(const UserDefaults& defaults, const GlobalShortcuts& shortcuts);

    // Names defined with their defaults (the settings window's recorder uses them too).
    static void defineShortcutNames(GlobalShortcuts& shortcuts);

private:
    void installModifierMonitors();
    void removeModifierMonitors();
    void handleModifierEvent(const InputEvent& event);
    void holdTimerFired(double deadline);
    void syncUndoShortcut();

    KeyboardEvents& keyboard_;
    Workspace& workspace_;
    GlobalShortcuts& shortcuts_;
    UserDefaults& defaults_;
    Clock& clock_;

    QObject context_; // receives the defaults' change signal; disconnects when destroyed
    Subscription gestureObservation_;
    ObservationTokenPtr globalMonitor_;
    ObservationTokenPtr localMonitor_;
    ObservationTokenPtr activationObserver_;
    QMetaObject::Connection windowObserver_;
    std::vector<ObservationTokenPtr> resumeObservers_;
    std::vector<ObservationTokenPtr> shortcutHandlers_;
    ScopedTask holdTimer_;
    bool holdTimerPending_ = false;
    RightCommandTapDetector detector_;
    bool enabled_ = true;
    bool gestureEnabled_ = true;
};

} // namespace tazel
