/*
 * Turns right Command taps and holds, and the recorded fix and undo shortcuts, into the owner's
 * callbacks. Input events from the global and local monitors pass through handleModifierEvent,
 * which hands qualifying right Command changes to the tap detector and drops the gesture on
 * anything else. The detector has no clock, so a press arms a hold timer here, and holdTimerFired
 * then asks the detector whether the menu is due. Timer, pending flag and detector state belong
 * together, and cancelPendingGesture clears them as one. The undo shortcut is derived from the fix
 * shortcut at construction and again whenever the stored fix shortcut changes.
 */
#include "TazelKit/Hotkey/HotkeyController.h"

#include "Platform/UserDefaults.h"
#include "TazelKit/Focus/Debouncer.h"
#include "TazelKit/Settings/SettingsStore.h"
#include "TazelKit/Support/Async/Clock.h"
#include "TazelKit/Support/Log.h"

#include <QGuiApplication>
#include <QWindow>

#include <algorithm>

namespace tazel {

HotkeyController::HotkeyController(SettingsStore& settings, KeyboardEvents& keyboard, Workspace& workspace,
                                   GlobalShortcuts& shortcuts, UserDefaults& defaults, Clock& clock)
    : keyboard_(keyboard)
    , workspace_(workspace)
    , shortcuts_(shortcuts)
    , defaults_(defaults)
    , clock_(clock) {
    std::optional<bool> lastGesture;
    gestureObservation_ =
        settings.doubleTapRightCommand.subscribe([this, lastGesture](const bool& on) mutable {
            // The last value lives inside the mutable callback and starts empty, so the first
            // value is applied. Without this check, storing the same value again would cancel a
            // gesture in progress.
            if (lastGesture == on) {
                return; // duplicates removed
            }
            lastGesture = on;
            gestureEnabled_ = on;
            cancelPendingGesture();
        });

    installModifierMonitors();
    // Waking and returning to the session both reinstall the monitors from scratch, which also
    // forgets a tap made before the pause.
    resumeObservers_.push_back(workspace_.observeWake([this] { refreshMonitoring(); }));
    resumeObservers_.push_back(workspace_.observeSessionActive([this] { refreshMonitoring(); }));

    // The names are defined before anything reads them: the undo shortcut is worked out from the
    // fix shortcut on the next line.
    defineShortcutNames(shortcuts_);
    syncUndoShortcut();
    shortcutHandlers_.push_back(shortcuts_.onKeyDown(fixName, [this] {
        qCInfo(Log::hotkey) << "fix hotkey fired";
        // A tap made just before the shortcut must not pair with one made after it.
        cancelPendingGesture();
        if (onFix) {
            onFix();
        }
    }));
    shortcutHandlers_.push_back(shortcuts_.onKeyDown(undoFixName, [this] {
        qCInfo(Log::hotkey) << "undo hotkey fired";
        cancelPendingGesture();
        if (onUndo) {
            onUndo();
        }
    }));

    // The defaults may change on another thread: the undo shortcut is derived again on the main
    // thread (the context object lives there, so the connection is queued across threads).
    const QString fixKey = shortcuts_.storageKey(fixName);
    QObject::connect(&defaults_, &UserDefaults::changed, &context_, [this, fixKey](const QString& key) {
        // Only the fix key matters. Reacting to the undo key as well would make syncUndoShortcut
        // answer its own writes.
        if (key != fixKey) {
            return;
        }
        QMetaObject::invokeMethod(
            &context_, [this] { syncUndoShortcut(); }, Qt::QueuedConnection);
    });
}

HotkeyController::~HotkeyController() {
    // The resume observers go first because their callback, refreshMonitoring, would install the
    // monitors again.
    resumeObservers_.clear();
    holdTimer_ = ScopedTask();
    removeModifierMonitors();
    shortcutHandlers_.clear();
}

void HotkeyController::defineShortcutNames(GlobalShortcuts& shortcuts) {
    shortcuts.define(fixName, defaultFixShortcut);
    shortcuts.define(undoFixName, std::nullopt);
}

void HotkeyController::setMenuHoldDuration(double seconds) {
    cancelPendingGesture();
    detector_.setHoldDuration(seconds);
}

void HotkeyController::setEnabled(bool enabled) {
    enabled_ = enabled;
    cancelPendingGesture();
    // The flag only stops the modifier gestures and the hold timer; the two recorded shortcuts
    // have to be switched off by name.
    shortcuts_.setEnabled({fixName, undoFixName}, enabled);
}

void HotkeyController::refreshMonitoring() {
    removeModifierMonitors();
    cancelPendingGesture();
    installModifierMonitors();
}

void HotkeyController::installModifierMonitors() {
    globalMonitor_ = keyboard_.addGlobalMonitor(
        monitoredEvents, [this](const InputEvent& event) { handleModifierEvent(event); });
    localMonitor_ = keyboard_.addLocalMonitor(monitoredEvents, [this](const InputEvent& event) {
        handleModifierEvent(event);
        return true; // the program's own windows still receive it
    });
    // A gesture may not start in one application and finish in another, so each activation or
    // change of focus window cancels it.
    activationObserver_ = workspace_.observeActivation([this](const AppRef&) { cancelPendingGesture(); });
    if (auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        windowObserver_ = QObject::connect(application, &QGuiApplication::focusWindowChanged, &context_,
                                           [this] { windowResignedKey(); });
    }
}

void HotkeyController::removeModifierMonitors() {
    globalMonitor_.reset();
    localMonitor_.reset();
    activationObserver_.reset();
    // This connection is replaced on each install; left in place, every refresh would add another
    // one.
    QObject::disconnect(windowObserver_);
}

void HotkeyController::handleModifierEvent(const InputEvent& event) {
    if (!enabled_ || shortcuts_.isRecorderFocused()) {
        cancelPendingGesture(); // recording a shortcut never triggers a gesture
        return;
    }
    // Shift is not among the disqualifying flags because it marks undo. Pressing or releasing
    // Shift is itself an event with another key code and cancels the gesture, so Shift must be
    // down before the first tap and stay down until the last release.
    const bool qualifies = event.type == InputEvent::Type::flagsChanged &&
                           event.keyCode == rightCommandKeyCode && (event.flags & disqualifyingFlags) == 0;
    if (!qualifies) {
        cancelPendingGesture();
        return;
    }
    // A flagsChanged event does not say whether the key went down or up; the right Command device
    // bit tells.
    const bool isDown = (event.flags & EventFlag::rightCommandDevice) != 0;
    const bool shift = (event.flags & EventFlag::shift) != 0;
    // Runs on the press, before it is known whether a gesture will follow, and also when the
    // double-tap setting is off.
    if (isDown && !shift && onEarlyIntent) {
        onEarlyIntent();
    }
    const bool menuVisible = isMenuVisible && isMenuVisible();
    const auto result = detector_.rightCommand(isDown, shift, menuVisible, event.timestamp);

    if (!isDown) {
        holdTimer_ = ScopedTask();
        holdTimerPending_ = false;
    } else if (!holdTimerPending_) {
        // Only an unshifted press with no menu on screen has a deadline. Press at 100.0 with a
        // hold of 1.0 gives 101.0; handled at uptime 100.02, the timer runs 0.98 seconds. A
        // deadline already past gives 0.
        if (const auto deadline = detector_.menuDeadline()) {
            const double interval = std::max(0.0, *deadline - clock_.uptimeSeconds());
            holdTimerPending_ = true;
            holdTimer_ =
                runOnMainAfter(clock_, interval, [this, deadline = *deadline] { holdTimerFired(deadline); });
        }
    }

    // Handled before the setting is checked: selecting in an open menu, like opening it by
    // holding, works with the double-tap gesture turned off.
    if (result == RightCommandTapDetector::Action::select) {
        if (onSelectMenuItem) {
            onSelectMenuItem();
        }
        return;
    }
    if (!gestureEnabled_ || !result) {
        return;
    }
    switch (*result) {
    case RightCommandTapDetector::Action::fix:
        qCInfo(Log::hotkey) << "right Command double-tap fired";
        if (onFix) {
            onFix();
        }
        break;
    case RightCommandTapDetector::Action::undo:
        qCInfo(Log::hotkey) << "right Command double-tap undo fired";
        if (onUndo) {
            onUndo();
        }
        break;
    case RightCommandTapDetector::Action::modes:
        qCInfo(Log::hotkey) << "right Command triple-tap fired";
        if (onShowModes) {
            onShowModes();
        }
        break;
    default:
        break;
    }
}

void HotkeyController::holdTimerFired(double deadline) {
    holdTimerPending_ = false;
    if (!enabled_) {
        return;
    }
    // The timer's interval is the deadline less the uptime, cut to whole nanoseconds: it may fire a
    // hair before the deadline as the detector computes it. A timer that fires has reached the
    // deadline it was armed for.
    const double now = std::max(clock_.uptimeSeconds(), deadline);
    // heldAction resets the detector when it returns menu, so the release that follows finds no
    // open press and cannot count as a tap.
    if (detector_.heldAction(now) == RightCommandTapDetector::Action::menu && onShowMenu) {
        onShowMenu();
    }
}

void HotkeyController::cancelPendingGesture() {
    holdTimer_ = ScopedTask();
    // A flag left set would keep the next press from arming its timer.
    holdTimerPending_ = false;
    detector_.reset();
}

// Undo is the fix shortcut plus Shift: Control-Option-Space gives Control-Option-Shift-Space. With
// no fix shortcut, or one that already contains Shift, undo is cleared, as the two would otherwise
// be the same keys.
void HotkeyController::syncUndoShortcut() {
    const auto fix = shortcuts_.shortcut(fixName);
    if (!fix || (fix->modifiers & EventFlag::shift)) {
        shortcuts_.setShortcut(undoFixName, std::nullopt);
        return;
    }
    shortcuts_.setShortcut(undoFixName, KeyboardShortcut{fix->keyCode, fix->modifiers | EventFlag::shift});
}

QString HotkeyController::currentShortcutDescription() const {
    if (gestureEnabled_) {
        return QStringLiteral("Double-tap right Ctrl");
    }
    const auto fix = shortcuts_.shortcut(fixName);
    return fix ? fix->displayText() : QStringLiteral("not set");
}

// Reads the stored setting directly, so it needs no controller. A missing value counts as the
// gesture being on.
QString HotkeyController::fixShortcutDescription(const UserDefaults& defaults,
                                                 const GlobalShortcuts& shortcuts) {
    const auto stored = defaults.object(QStringLiteral("doubleTapRightCommand"));
    if (stored && stored->asBool() == false) {
        const auto fix = shortcuts.shortcut(fixName);
        return fix ? fix->displayText() : QStringLiteral("the fix shortcut");
    }
    return QStringLiteral("right Ctrl twice");
}

} // namespace tazel
