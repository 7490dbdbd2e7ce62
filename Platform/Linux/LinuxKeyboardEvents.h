#pragma once

#include "Platform/GlobalShortcuts.h"
#include "Platform/KeyboardEvents.h"
#include "Platform/Linux/ServerTimeReference.h"
#include "Platform/Linux/SyntheticKeyLedger.h"
#include "Platform/Linux/X11KeySymbols.h"

#include <QObject>

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <chrono>
#include <cstdlib>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

class QSocketNotifier;

namespace tazel {

class MainLoopWatchdog;
class X11Connection;

// The keyboard of an X11 session. Monitors and taps hear every key and button of every
// application from XInput 2 raw events on the root window, so nothing is grabbed to listen. Raw
// events cannot be swallowed: a tap takes the keys it names with `setSwallowedKeys` from the other
// applications by passive grabs on the root window while it is enabled, and only those. Keys are
// posted with XTest; the keys this program posts are recognised when they come back by counting
// (`SyntheticKeyLedger`) and carry the origin tag they were posted with, and the modifier keys
// pressed to post them are never reported as modifier changes. Events go to the local monitors
// while one of this program's windows has the focus (and clicks and scrolls over one of its
// windows, which the overlays never take), else to the global ones. An event's time is
// the server's own, on the program's clock, however late the main loop reads it.
//
// Keys taken for a tap must not stay taken while this program hangs: a watchdog thread gives them
// back to the other applications once the main loop has not run for `stallLimit`, and when the
// loop runs again the tap finds itself disabled by the system (its owner enables it again); the
// keys typed in between went to the applications and are not the tap's. Main thread only.
class LinuxKeyboardEvents final : public QObject, public KeyboardEvents {
public:
    static constexpr std::chrono::milliseconds stallLimit{2000};

    struct Options {
        QByteArray display; // the environment's DISPLAY when empty
        // Seconds on the program's clock, for the events' timestamps.
        std::function<double()> uptime;
        // Whether the frontmost application takes copy and paste with Shift (Ctrl+Shift+C and
        // Ctrl+Shift+V), as most terminals do.
        std::function<bool()> frontmostShiftsClipboardKeys;
    };

    // A key combination taken from every other application while it lives.
    class KeyGrab {
    public:
        ~KeyGrab();
        KeyGrab(const KeyGrab&) = delete;
        KeyGrab& operator=(const KeyGrab&) = delete;

    private:
        friend class LinuxKeyboardEvents;
        struct Held;
        // `held`: the taps' grabs, which a stall gives back; none for a recorded shortcut's.
        KeyGrab(std::shared_ptr<X11Connection> connection, xcb_keycode_t keycode, std::vector<quint16> masks,
                std::shared_ptr<Held> held);
        // Asks the server to let go; answers the sequence number of the first request.
        quint32 ungrab() const;

        std::shared_ptr<X11Connection> connection_;
        xcb_keycode_t keycode_;
        std::vector<quint16> masks_;
        std::shared_ptr<Held> held_;
    };

    // The keyboard of the display; nothing with `problem` set when the server cannot be reached
    // or lacks XInput 2.2 or XTest.
    static std::unique_ptr<LinuxKeyboardEvents> create(Options options, QString& problem);
    ~LinuxKeyboardEvents() override;

    bool postKeystroke(quint16 keyCode, EventFlags flags, qint64 sourceUserData) override;
    std::unique_ptr<EventTap> createKeyDownTap(TapCallback callback,
                                               std::function<void()> onDisabledBySystem) override;
    ObservationTokenPtr addGlobalMonitor(EventMask mask, MonitorCallback callback) override;
    ObservationTokenPtr addLocalMonitor(EventMask mask, LocalMonitorCallback callback) override;
    double secondsSinceLastInput() const override;

    // Grabs a key combination on the root window, with Caps Lock and Num Lock on or off; nothing
    // when the key has no key code here or another client holds the combination (`heldElsewhere`).
    std::unique_ptr<KeyGrab> grabKey(KeyboardShortcut shortcut, bool& heldElsewhere);

    struct Tap;
    struct Monitor;

private:
    using EventPointer = std::unique_ptr<xcb_generic_event_t, decltype(&std::free)>;
    // The keys typed while the taps' grabs were given back: events whose sequence numbers lie in
    // [from, until).
    struct UnheardKeys {
        quint32 from;
        quint32 until;
    };

    LinuxKeyboardEvents(Options options, std::shared_ptr<X11Connection> connection, quint8 inputOpcode,
                        xcb_window_t timeWindow);

    void readEvents();
    void scheduleRead();
    void handleEvent(const xcb_generic_event_t* event);
    void handleKey(xcb_keycode_t keycode, quint16 sourceDevice, bool press, xcb_timestamp_t time,
                   quint32 sequence);
    void handleButton(quint32 button, xcb_timestamp_t time);
    void deliver(const InputEvent& event, quint32 sequence = 0);
    // The program's clock at an event's server time.
    double programTimeOf(xcb_timestamp_t serverTime);
    // The server's time now, read from the change of a property of `timeWindow_`.
    std::optional<xcb_timestamp_t> askServerTime();
    std::unique_ptr<KeyGrab> takeGrab(KeyboardShortcut shortcut, bool& heldElsewhere,
                                      std::shared_ptr<KeyGrab::Held> held);
    // The watchdog thread: gives the taps' keys back to the other applications.
    void releaseTapKeys();
    // The main loop runs again after a release: the taps that held the keys are disabled by the
    // system and told.
    void resumeReleasedTaps();
    bool unheardByTaps(quint32 sequence);
    void armWatchdog();
    bool isXTestDevice(quint16 device);
    std::optional<xcb_keycode_t> keycodeOf(X11KeySymbols::KeySymbol symbol);
    X11KeySymbols::KeySymbol symbolOf(xcb_keycode_t keycode, int column) const;
    quint16 numLockMask();
    EventFlags heldFlags() const;
    void remove(const Monitor* monitor);

    Options options_;
    std::shared_ptr<X11Connection> connection_;
    quint8 inputOpcode_;
    std::unique_ptr<xcb_key_symbols_t, void (*)(xcb_key_symbols_t*)> symbols_;
    QSocketNotifier* notifier_ = nullptr;
    bool readScheduled_ = false;
    // Events read while waiting for the server's time, handled before the next ones.
    std::deque<EventPointer> setAside_;
    const xcb_window_t timeWindow_;
    std::optional<ServerTimeReference> timeReference_;
    std::optional<quint16> numLockMask_;

    SyntheticKeyLedger ledger_;
    std::set<quint16> xtestDevices_;
    std::set<quint16> knownDevices_;
    // The user's modifier keys held down, by key code, and whether Caps Lock is on.
    std::map<xcb_keycode_t, X11KeySymbols::ModifierKey> heldModifiers_;
    bool capsLock_ = false;

    std::vector<std::weak_ptr<Tap>> taps_;
    std::vector<std::shared_ptr<Monitor>> monitors_;

    const std::shared_ptr<KeyGrab::Held> tapKeys_;
    std::optional<UnheardKeys> unheard_;
    // Last: its thread ends before anything it uses goes.
    std::unique_ptr<MainLoopWatchdog> watchdog_;
};

} // namespace tazel
