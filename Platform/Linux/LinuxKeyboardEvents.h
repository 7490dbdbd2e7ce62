#pragma once

#include "Platform/GlobalShortcuts.h"
#include "Platform/KeyboardEvents.h"
#include "Platform/Linux/SyntheticKeyLedger.h"
#include "Platform/Linux/X11KeySymbols.h"

#include <QObject>

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

class QSocketNotifier;

namespace tazel {

class X11Connection;

// The keyboard of an X11 session. Monitors and taps hear every key and button of every
// application from XInput 2 raw events on the root window, so nothing is grabbed to listen. Raw
// events cannot be swallowed: a tap takes the keys it names with `setSwallowedKeys` from the other
// applications by passive grabs on the root window while it is enabled, and only those. Keys are
// posted with XTest; the keys this program posts are recognised when they come back by counting
// (`SyntheticKeyLedger`) and carry the origin tag they were posted with, and the modifier keys
// pressed to post them are never reported as modifier changes. Events go to the local monitors
// while one of this program's windows has the focus, else to the global ones. Main thread only.
class LinuxKeyboardEvents final : public QObject, public KeyboardEvents {
public:
    struct Options {
        QByteArray display; // the environment's DISPLAY when empty
        // Seconds on the program's clock, for the events' timestamps.
        std::function<double()> uptime;
        // Whether the frontmost application is a terminal, where copy and paste are Ctrl+Shift+C
        // and Ctrl+Shift+V.
        std::function<bool()> frontmostIsTerminal;
    };

    // A key combination taken from every other application while it lives.
    class KeyGrab {
    public:
        ~KeyGrab();
        KeyGrab(const KeyGrab&) = delete;
        KeyGrab& operator=(const KeyGrab&) = delete;

    private:
        friend class LinuxKeyboardEvents;
        KeyGrab(std::shared_ptr<X11Connection> connection, xcb_keycode_t keycode, std::vector<quint16> masks);
        std::shared_ptr<X11Connection> connection_;
        xcb_keycode_t keycode_;
        std::vector<quint16> masks_;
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
    LinuxKeyboardEvents(Options options, std::shared_ptr<X11Connection> connection, quint8 inputOpcode);

    void readEvents();
    void scheduleRead();
    void handleEvent(const xcb_generic_event_t* event);
    void handleKey(xcb_keycode_t keycode, quint16 sourceDevice, bool press);
    void handleButton(quint32 button);
    void deliver(const InputEvent& event);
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
    std::optional<quint16> numLockMask_;

    SyntheticKeyLedger ledger_;
    std::set<quint16> xtestDevices_;
    std::set<quint16> knownDevices_;
    // The user's modifier keys held down, by key code, and whether Caps Lock is on.
    std::map<xcb_keycode_t, X11KeySymbols::ModifierKey> heldModifiers_;
    bool capsLock_ = false;

    std::vector<std::weak_ptr<Tap>> taps_;
    std::vector<std::shared_ptr<Monitor>> monitors_;
};

} // namespace tazel
