#pragma once

#include "Platform/GlobalShortcuts.h"
#include "Platform/InputEvent.h"
#include "Platform/ObservationToken.h"

#include <functional>
#include <memory>
#include <vector>

namespace tazel {

// An event tap that sees key-down events before any application does. Created disabled.
class EventTap {
public:
    virtual ~EventTap() = default;
    virtual void setEnabled(bool enabled) = 0;
    virtual bool isEnabled() const = 0;
    // The key combinations (key code and exact modifiers) the callback swallows. A desktop whose
    // taps only listen takes these keys from the other applications while the tap is enabled;
    // where a tap can swallow any key this is only a hint.
    virtual void setSwallowedKeys(std::vector<KeyboardShortcut> keys) { (void)keys; }
};

// The keyboard side of the window system: synthetic key presses, event taps, event monitors and
// the time since the user's last input. Used from the main thread.
class KeyboardEvents {
public:
    // Sees one key-down event; returns false to swallow it (active taps only).
    using TapCallback = std::function<bool(const InputEvent& event)>;
    using MonitorCallback = std::function<void(const InputEvent& event)>;
    // A local monitor may swallow an event meant for this program's windows by returning false.
    using LocalMonitorCallback = std::function<bool(const InputEvent& event)>;

    virtual ~KeyboardEvents() = default;

    // Posts one press and release of a key with the given modifier flags, both events carrying
    // `sourceUserData` in field 42. Returns false and posts nothing when the events cannot be made.
    virtual bool postKeystroke(quint16 keyCode, EventFlags flags, qint64 sourceUserData) = 0;

    // A key-down tap for the login session, disabled until enabled. `onDisabledBySystem` is called
    // when the system switches the tap off (it was too slow, or user input). Nothing when no tap
    // can be created (missing permission).
    virtual std::unique_ptr<EventTap> createKeyDownTap(TapCallback callback,
                                                       std::function<void()> onDisabledBySystem) = 0;

    // Events of the given types sent to other applications (global) or to this program (local).
    // Nothing when the monitor cannot be installed.
    virtual ObservationTokenPtr addGlobalMonitor(EventMask mask, MonitorCallback callback) = 0;
    virtual ObservationTokenPtr addLocalMonitor(EventMask mask, LocalMonitorCallback callback) = 0;

    // Seconds since the last input event of the user (keyboard or pointer).
    virtual double secondsSinceLastInput() const = 0;
};

} // namespace tazel
