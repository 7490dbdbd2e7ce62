/*
 * Turns the X server's raw key and button events into InputEvents for taps and monitors, grabs key
 * combinations and posts keystrokes through XTest. Events come in through the socket notifier or a
 * scheduled read, and readEvents passes them one by one to the key or button handler, which ends
 * in deliver. Requests that wait for a reply can move events into xcb's own queue, hence the
 * scheduled reads. The grabs of taps are shared with a watchdog thread under a mutex: it gives
 * them back when the main loop stalls, and the main loop disables the taps concerned before it
 * delivers another key down.
 */
#include "Platform/Linux/LinuxKeyboardEvents.h"

#include "Platform/Linux/MainLoopWatchdog.h"
#include "Platform/Linux/X11Connection.h"

#include <QCursor>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QSocketNotifier>

#include <xcb/screensaver.h>
#include <xcb/xinput.h>
#include <xcb/xtest.h>

#include <algorithm>
#include <cstdlib>
#include <mutex>

namespace tazel {

namespace {

Q_LOGGING_CATEGORY(keyboardLog, "tazel.platform.keyboard")

template <class T>
using XcbReply = std::unique_ptr<T, decltype(&std::free)>;

// A key without a virtual key code: every monitor still hears it as some key.
constexpr quint16 unknownKeyCode = 0xffff;
constexpr quint16 lockMask = 0x02;
constexpr quint16 defaultNumLockMask = 0x10; // Mod2, where every common layout puts Num Lock
constexpr X11KeySymbols::KeySymbol numLockSymbol = 0xff7f;
constexpr quint8 badAccess = 10;
// How long one reading of the server's time places events on the program's clock.
constexpr double timeReferenceLifetime = 1.0;
// Copy and paste, which most terminals take with Shift.
constexpr quint16 cKeyCode = 8;
constexpr quint16 vKeyCode = 9;
// The modifiers this program presses to post a key, in the order they go down.
constexpr EventFlags postedModifiers[] = {EventFlag::command, EventFlag::shift, EventFlag::option,
                                          EventFlag::control};

// The raw events every monitor and tap is built on, for the master devices (each raw event names
// the physical or XTest device it came from as its source).
bool selectRawEvents(xcb_connection_t* connection, xcb_window_t root) {
    struct {
        xcb_input_event_mask_t head;
        quint32 mask;
    } mask{{XCB_INPUT_DEVICE_ALL_MASTER, 1},
           XCB_INPUT_XI_EVENT_MASK_RAW_KEY_PRESS | XCB_INPUT_XI_EVENT_MASK_RAW_KEY_RELEASE |
               XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_PRESS};
    // The checked request and the wait for its answer make a refusal known here, so create can
    // stop instead of running without events.
    const xcb_void_cookie_t cookie = xcb_input_xi_select_events_checked(connection, root, 1, &mask.head);
    const XcbReply<xcb_generic_error_t> error(xcb_request_check(connection, cookie), &std::free);
    return !error;
}

// X reports the wheel as buttons 4 to 7, so a scroll step arrives as a button press. Buttons from
// 8 up count as other buttons, and 0 gives nothing.
std::optional<InputEvent::Type> buttonType(quint32 button) {
    switch (button) {
    case 1:
        return InputEvent::Type::leftMouseDown;
    case 2:
        return InputEvent::Type::otherMouseDown;
    case 3:
        return InputEvent::Type::rightMouseDown;
    case 4:
    case 5:
    case 6:
    case 7:
        return InputEvent::Type::scrollWheel;
    default:
        return button > 7 ? std::optional(InputEvent::Type::otherMouseDown) : std::nullopt;
    }
}

// Whether sequence number `a` comes before `b` (they wrap).
bool precedes(quint32 a, quint32 b) {
    // The signed difference survives the wrap: for a = 0xfffffffe and b = 1, a - b is 0xfffffffd,
    // which reads as -3, so a comes first. This holds while the two are less than 2^31 apart.
    return static_cast<qint32>(a - b) < 0;
}

bool ownWindowHasFocus() {
    // The cast fails under a plain QCoreApplication, which has no windows; the focus is then not
    // asked for.
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr &&
           QGuiApplication::focusWindow() != nullptr;
}

// Whether a pointer event happened over one of this program's windows. The overlays (the fix
// pill, the action bar) never take the focus, yet a click on them is the program's own.
bool overOwnWindow(const InputEvent& event) {
    return !event.isKey() && qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr &&
           QGuiApplication::topLevelAt(QCursor::pos()) != nullptr;
}

} // namespace

// The state behind one key down tap. It holds grabs only while enabled, so a disabled tap keeps no
// key from other programs. Its handle owns it, and the keyboard object keeps only a weak pointer.
struct LinuxKeyboardEvents::Tap final : EventTap {
    Tap(LinuxKeyboardEvents& keyboard, TapCallback callback)
        : keyboard(keyboard)
        , callback(std::move(callback)) {}

    void setEnabled(bool on) override {
        enabled = on;
        updateGrabs();
    }
    bool isEnabled() const override { return enabled; }
    void setSwallowedKeys(std::vector<KeyboardShortcut> keys) override {
        swallowed = std::move(keys);
        // The old grabs must go first. updateGrabs takes new ones only when the list is empty, and
        // an old grab released later would also undo a new one for the same key, because the
        // server ungrabs by keycode and modifiers.
        grabs.clear();
        updateGrabs();
    }

    // Brings the grabs in line with the enabled flag. Enabling a tap that already holds grabs
    // changes nothing. A key that can't be grabbed is left out, yet the callback still hears it,
    // since the raw events don't depend on the grab.
    void updateGrabs() {
        if (!enabled) {
            grabs.clear();
        } else if (grabs.empty()) {
            for (const KeyboardShortcut& key : swallowed) {
                bool heldElsewhere = false;
                if (auto grab = keyboard.takeGrab(key, heldElsewhere, keyboard.tapKeys_)) {
                    grabs.push_back(std::move(grab));
                } else if (heldElsewhere) {
                    qCInfo(keyboardLog) << "Another client holds" << key.displayText() << "; it reaches both";
                }
            }
        }
        // The set of held keys may just have become empty or stopped being empty, and that decides
        // whether the watchdog has anything to guard.
        keyboard.armWatchdog();
    }

    LinuxKeyboardEvents& keyboard;
    TapCallback callback;
    // Called after the tap has been disabled and its grabs dropped, so the owner may enable the
    // tap again from inside it.
    std::function<void()> onDisabledBySystem;
    bool enabled = false;
    std::vector<KeyboardShortcut> swallowed;
    std::vector<std::unique_ptr<KeyGrab>> grabs;
};

struct LinuxKeyboardEvents::Monitor {
    EventMask mask;
    bool local;
    // deliver ignores the returned value, for local and global monitors alike.
    LocalMonitorCallback callback;
};

// The grabs of the taps while they hold their keys; the watchdog thread empties it when it gives
// them back.
struct LinuxKeyboardEvents::KeyGrab::Held {
    // Guards both members below. It is also held while the ungrab requests are made, so that a
    // grab is given back once, either by its destructor or by the watchdog thread.
    std::mutex mutex;
    // Plain pointers are enough because a grab takes itself out, under the mutex, before it dies.
    std::set<const KeyGrab*> grabs;
    // The first request of a release that the main loop has not taken note of yet.
    std::optional<quint32> releasedAt;
};

LinuxKeyboardEvents::KeyGrab::KeyGrab(std::shared_ptr<X11Connection> connection, xcb_keycode_t keycode,
                                      std::vector<quint16> masks, std::shared_ptr<Held> held)
    : connection_(std::move(connection))
    , keycode_(keycode)
    , masks_(std::move(masks))
    , held_(std::move(held)) {
    // Only the grabs of taps come with a shared set. A grab without one stays out of the
    // watchdog's reach and lasts until its owner drops it.
    if (held_) {
        const std::lock_guard lock(held_->mutex);
        held_->grabs.insert(this);
    }
}

LinuxKeyboardEvents::KeyGrab::~KeyGrab() {
    if (held_) {
        const std::lock_guard lock(held_->mutex);
        if (held_->grabs.erase(this) == 0) {
            return; // given back already; the key may be taken again by now
        }
        ungrab();
    } else {
        ungrab();
    }
    // ungrab only queues its requests; without the flush the key could stay taken until something
    // else is sent.
    xcb_flush(connection_->connection());
}

// Returns the sequence number of the first ungrab request, which marks the point from which the
// server lets the key go, or 0 if there is no mask to release. The caller has to flush.
quint32 LinuxKeyboardEvents::KeyGrab::ungrab() const {
    std::optional<quint32> first;
    for (const quint16 mask : masks_) {
        const xcb_void_cookie_t cookie =
            xcb_ungrab_key(connection_->connection(), keycode_, connection_->root(), mask);
        first = first.value_or(cookie.sequence);
    }
    return first.value_or(0);
}

// Each failure fills in the problem and returns null, so the constructor runs only with a server
// that has XTest and XInput 2.2 and has accepted the raw event selection.
std::unique_ptr<LinuxKeyboardEvents> LinuxKeyboardEvents::create(Options options, QString& problem) {
    auto connection = X11Connection::open(options.display);
    if (!connection) {
        problem = QStringLiteral("the X server could not be reached");
        return nullptr;
    }
    xcb_connection_t* c = connection->connection();
    const xcb_query_extension_reply_t* input = xcb_get_extension_data(c, &xcb_input_id);
    const xcb_query_extension_reply_t* test = xcb_get_extension_data(c, &xcb_test_id);
    if (input == nullptr || !input->present || test == nullptr || !test->present) {
        problem = QStringLiteral("the X server lacks the XInput or XTest extension");
        return nullptr;
    }
    // 2.2 announced: raw events then reach the root window whatever grab is active.
    const XcbReply<xcb_input_xi_query_version_reply_t> version(
        xcb_input_xi_query_version_reply(c, xcb_input_xi_query_version(c, 2, 2), nullptr), &std::free);
    // Version 2.1 is refused, while 2.2 and 3.0 pass; the minor number counts only when the major
    // one is 2.
    if (!version || version->major_version < 2 ||
        (version->major_version == 2 && version->minor_version < 2)) {
        problem = QStringLiteral("the X server lacks XInput 2.2");
        return nullptr;
    }
    if (!selectRawEvents(c, connection->root())) {
        problem = QStringLiteral("the X server refused the raw key events");
        return nullptr;
    }
    // A window of our own that no one sees, whose property changes the server stamps with its time.
    const xcb_window_t timeWindow = xcb_generate_id(c);
    const quint32 propertyChanges = XCB_EVENT_MASK_PROPERTY_CHANGE;
    // The event mask has to be set for this window: without it no property notify would come, and
    // askServerTime would wait for one in vain.
    xcb_create_window(c, XCB_COPY_FROM_PARENT, timeWindow, connection->root(), 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &propertyChanges);
    return std::unique_ptr<LinuxKeyboardEvents>(
        new LinuxKeyboardEvents(std::move(options), std::move(connection), input->major_opcode, timeWindow));
}

LinuxKeyboardEvents::LinuxKeyboardEvents(Options options, std::shared_ptr<X11Connection> connection,
                                         quint8 inputOpcode, xcb_window_t timeWindow)
    : options_(std::move(options))
    , connection_(std::move(connection))
    , inputOpcode_(inputOpcode)
    , symbols_(xcb_key_symbols_alloc(connection_->connection()), &xcb_key_symbols_free)
    , timeWindow_(timeWindow)
    , tapKeys_(std::make_shared<KeyGrab::Held>())
    , watchdog_(std::make_unique<MainLoopWatchdog>(stallLimit, [this] { releaseTapKeys(); })) {
    // The notifier reports only data that is still in the socket, so it can't replace the
    // scheduled read below.
    notifier_ = new QSocketNotifier(connection_->fileDescriptor(), QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, [this] { readEvents(); });
    scheduleRead(); // events that came in with the replies of the set-up
}

LinuxKeyboardEvents::~LinuxKeyboardEvents() {
    // The watchdog goes first, because its callback uses this object from another thread.
    // armWatchdog checks for the null pointer this leaves.
    watchdog_.reset();
    for (const auto& weak : taps_) {
        if (const auto tap = weak.lock()) {
            // The taps belong to their handles and may live on, so their keys are given back here.
            tap->grabs.clear();
        }
    }
    xcb_destroy_window(connection_->connection(), timeWindow_);
    xcb_flush(connection_->connection());
}

void LinuxKeyboardEvents::scheduleRead() {
    // A request that waits for its reply may have pulled events into xcb's queue, where the
    // socket notifier no longer sees them.
    if (readScheduled_) {
        return;
    }
    // One queued read serves any number of requests, since readEvents goes on until nothing is
    // left.
    readScheduled_ = true;
    QMetaObject::invokeMethod(
        this, [this] { readEvents(); }, Qt::QueuedConnection);
}

void LinuxKeyboardEvents::readEvents() {
    // Cleared before the loop, so that a callback which waits for a reply during it can queue
    // another read.
    readScheduled_ = false;
    for (;;) {
        EventPointer event(nullptr, &std::free);
        // The events askServerTime set aside are older than those still in xcb's queue, so they go
        // first to keep the order. Each is removed before it is handled, as handling it may set
        // more aside.
        if (!setAside_.empty()) {
            event = std::move(setAside_.front());
            setAside_.pop_front();
        } else {
            event.reset(xcb_poll_for_event(connection_->connection()));
        }
        if (!event) {
            return;
        }
        handleEvent(event.get());
    }
}

// Blocks until the server answers. Every other event that arrives meanwhile is set aside for
// readEvents, not lost.
std::optional<xcb_timestamp_t> LinuxKeyboardEvents::askServerTime() {
    xcb_connection_t* c = connection_->connection();
    // Appending nothing changes nothing but is announced with the server's time (as ICCCM says).
    xcb_change_property(c, XCB_PROP_MODE_APPEND, timeWindow_, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, 0,
                        nullptr);
    xcb_flush(c);
    while (xcb_generic_event_t* event = xcb_wait_for_event(c)) {
        EventPointer owned(event, &std::free);
        // The top bit only marks events sent by another client, so it is masked off before types
        // are compared.
        if ((event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY) {
            const auto* notify = reinterpret_cast<const xcb_property_notify_event_t*>(event);
            if (notify->window == timeWindow_) {
                return notify->time;
            }
        }
        setAside_.push_back(std::move(owned));
    }
    return std::nullopt; // the connection broke
}

// Converts a server time to the program's clock through a reference that is renewed once it is
// older than timeReferenceLifetime. If the server gives no time, an older reference stays in use,
// and with none at all the event counts as happening now. A result of 12.004 with now at 12.001 is
// cut to 12.001.
double LinuxKeyboardEvents::programTimeOf(xcb_timestamp_t serverTime) {
    const double now = options_.uptime();
    if (!timeReference_ || now - timeReference_->programTime > timeReferenceLifetime) {
        if (const auto serverNow = askServerTime()) {
            timeReference_ = ServerTimeReference{*serverNow, options_.uptime()};
        }
    }
    // No event is read before it happened, whatever either clock did since the reference.
    return timeReference_ ? std::min(now, timeReference_->programTimeOf(serverTime)) : now;
}

void LinuxKeyboardEvents::handleEvent(const xcb_generic_event_t* event) {
    const quint8 type = event->response_type & 0x7f;
    if (type == XCB_MAPPING_NOTIFY) {
        auto* mapping =
            reinterpret_cast<xcb_mapping_notify_event_t*>(const_cast<xcb_generic_event_t*>(event));
        xcb_refresh_keyboard_mapping(symbols_.get(), mapping);
        // Num Lock may sit on another modifier in the new mapping; the next grab asks for its mask
        // again.
        numLockMask_.reset();
        return;
    }
    if (type != XCB_GE_GENERIC) {
        return; // the core key events of our own grabs: their raw events tell the same
    }
    const auto* generic = reinterpret_cast<const xcb_ge_generic_event_t*>(event);
    // Generic events of all extensions share one type, and only the major opcode tells whose event
    // it is.
    if (generic->extension != inputOpcode_) {
        return;
    }
    switch (generic->event_type) {
    case XCB_INPUT_RAW_KEY_PRESS:
    case XCB_INPUT_RAW_KEY_RELEASE: {
        // Presses and releases have the same layout, so one cast serves both. full_sequence is the
        // 32-bit number of the last request the server had processed, which unheardByTaps can
        // compare with the numbers of our own requests.
        const auto* raw = reinterpret_cast<const xcb_input_raw_key_press_event_t*>(event);
        handleKey(static_cast<xcb_keycode_t>(raw->detail), raw->sourceid,
                  generic->event_type == XCB_INPUT_RAW_KEY_PRESS, raw->time, raw->full_sequence);
        break;
    }
    case XCB_INPUT_RAW_BUTTON_PRESS: {
        const auto* raw = reinterpret_cast<const xcb_input_raw_button_press_event_t*>(event);
        handleButton(raw->detail, raw->time);
        break;
    }
    default:
        break;
    }
}

// Tells whether an event came from XTest rather than from a real keyboard. The answer is cached
// and the server is asked only about an unknown device. Both sets are then rebuilt, so entries of
// devices that are gone don't linger. Without a reply the device counts as a real one.
bool LinuxKeyboardEvents::isXTestDevice(quint16 device) {
    if (!knownDevices_.contains(device)) {
        // A device we have not met (the session's start, a keyboard plugged in): ask again.
        knownDevices_.clear();
        xtestDevices_.clear();
        xcb_connection_t* c = connection_->connection();
        const XcbReply<xcb_input_xi_query_device_reply_t> reply(
            xcb_input_xi_query_device_reply(c, xcb_input_xi_query_device(c, XCB_INPUT_DEVICE_ALL), nullptr),
            &std::free);
        if (reply) {
            for (auto it = xcb_input_xi_query_device_infos_iterator(reply.get()); it.rem > 0;
                 xcb_input_xi_device_info_next(&it)) {
                const QByteArray name(xcb_input_xi_device_info_name(it.data),
                                      xcb_input_xi_device_info_name_length(it.data));
                knownDevices_.insert(it.data->deviceid);
                if (name.contains("XTEST")) {
                    xtestDevices_.insert(it.data->deviceid);
                }
            }
        }
        knownDevices_.insert(device); // asked once, also when the device is gone already
    }
    return xtestDevices_.contains(device);
}

X11KeySymbols::KeySymbol LinuxKeyboardEvents::symbolOf(xcb_keycode_t keycode, int column) const {
    return xcb_key_symbols_get_keysym(symbols_.get(), keycode, column);
}

// Several keys may carry the symbol; the first is taken, and the list ends with XCB_NO_SYMBOL. The
// lookup may wait for the keyboard mapping, hence the scheduled read.
std::optional<xcb_keycode_t> LinuxKeyboardEvents::keycodeOf(X11KeySymbols::KeySymbol symbol) {
    const std::unique_ptr<xcb_keycode_t, decltype(&std::free)> codes(
        xcb_key_symbols_get_keycode(symbols_.get(), symbol), &std::free);
    scheduleRead();
    if (!codes || *codes == XCB_NO_SYMBOL) {
        return std::nullopt;
    }
    return *codes;
}

EventFlags LinuxKeyboardEvents::heldFlags() const {
    EventFlags flags = capsLock_ ? EventFlag::capsLock : 0;
    // Modifiers are kept by keycode, not by flag: with both Shift keys down, letting one go
    // removes only its own entry and Shift stays set.
    for (const auto& [keycode, key] : heldModifiers_) {
        flags |= key.flags;
    }
    return flags;
}

void LinuxKeyboardEvents::handleKey(xcb_keycode_t keycode, quint16 sourceDevice, bool press,
                                    xcb_timestamp_t time, quint32 sequence) {
    std::optional<SyntheticKeyLedger::Mark> own;
    // While no posted key is awaited the device is not looked up, which spares a possible round
    // trip. A real key press with the same keycode is not claimed, because it comes from another
    // device.
    if (!ledger_.empty() && isXTestDevice(sourceDevice)) {
        own = ledger_.claim(keycode, press);
    }
    const X11KeySymbols::KeySymbol symbol = symbolOf(keycode, 0);
    if (const auto modifier = X11KeySymbols::modifier(symbol)) {
        if (own) {
            // Leaving it out of heldModifiers_ keeps the posted modifier from showing up in the
            // flags of keys the user types meanwhile.
            return; // held only to post a key with it
        }
        if (modifier->flags == EventFlag::capsLock) {
            // Caps Lock is a toggle, not a held key: the first press turns it on, the release
            // leaves it on, and the next press turns it off.
            capsLock_ = press ? !capsLock_ : capsLock_;
        } else if (press) {
            heldModifiers_[keycode] = *modifier;
        } else {
            heldModifiers_.erase(keycode);
        }
        InputEvent event;
        event.type = InputEvent::Type::flagsChanged;
        event.keyCode = modifier->keyCode;
        // Read after the update, so a press already includes its own modifier and a release no
        // longer does.
        event.flags = heldFlags();
        event.timestamp = programTimeOf(time);
        deliver(event);
        return;
    }

    InputEvent event;
    event.type = press ? InputEvent::Type::keyDown : InputEvent::Type::keyUp;
    event.keyCode = unknownKeyCode;
    // The first of the key's symbols that has a key code: a Latin symbol in a second group
    // names the key under a non-Latin layout.
    for (int column = 0; column < 4; ++column) {
        if (const auto code = X11KeySymbols::keyCode(symbolOf(keycode, column))) {
            event.keyCode = *code;
            break;
        }
    }
    // The modifiers of a posted key were skipped above, so heldFlags doesn't know them; the mark
    // carries the flags it was posted with.
    event.flags = own ? own->flags : heldFlags();
    event.sourceUserData = own ? own->tag : 0;
    event.timestamp = programTimeOf(time);
    // Column 1 holds the symbol the key gives with Shift, column 0 the plain one.
    event.characters = X11KeySymbols::text(symbolOf(keycode, (event.flags & EventFlag::shift) ? 1 : 0));
    deliver(event, sequence);
}

void LinuxKeyboardEvents::handleButton(quint32 button, xcb_timestamp_t time) {
    const auto type = buttonType(button);
    if (!type) {
        return;
    }
    InputEvent event;
    event.type = *type;
    event.flags = heldFlags();
    event.timestamp = programTimeOf(time);
    deliver(event);
}

// Taps hear a key down before any monitor does, and they hear nothing else. Monitors then get
// every type their mask names.
void LinuxKeyboardEvents::deliver(const InputEvent& event, quint32 sequence) {
    // The type is tested first because unheardByTaps does more than answer: it may disable taps
    // and call their owners.
    if (event.type == InputEvent::Type::keyDown && !unheardByTaps(sequence)) {
        // Copied: a callback may create or remove taps.
        const auto taps = taps_;
        for (const auto& weak : taps) {
            // The lock keeps the tap alive through its callback, even if the callback destroys the
            // handle. A tap that an earlier callback disabled is passed over.
            const auto tap = weak.lock();
            if (tap && tap->enabled) {
                tap->callback(event); // what it swallows was taken by its grabs already
            }
        }
    }
    // An event goes to the local monitors or to the global ones, not to both. For keys the focus
    // alone decides; for buttons a window under the pointer is enough.
    const bool local = ownWindowHasFocus() || overOwnWindow(event);
    // Iterating over a copy lets a callback add or remove monitors. The search in the live list
    // below skips one that was removed by an earlier callback but is still in the copy.
    const auto monitors = monitors_;
    for (const auto& monitor : monitors) {
        if (monitor->local == local && (monitor->mask & eventMaskBit(event.type)) != 0 &&
            std::find(monitors_.begin(), monitors_.end(), monitor) != monitors_.end()) {
            monitor->callback(event);
        }
    }
}

// Posts the key with its modifiers around it. All keycodes are looked up before anything is sent,
// so a missing one returns false without leaving a modifier pressed. True means that the requests
// were written out, not that an application took the key.
bool LinuxKeyboardEvents::postKeystroke(quint16 keyCode, EventFlags flags, qint64 sourceUserData) {
    const auto symbol = X11KeySymbols::keySymbol(keyCode);
    const auto keycode = symbol ? keycodeOf(*symbol) : std::nullopt;
    if (!keycode) {
        return false;
    }
    // This has to come before the modifiers are collected, so that Shift is pressed too and is
    // also part of the flags in the mark.
    if ((keyCode == cKeyCode || keyCode == vKeyCode) && (flags & EventFlag::command) &&
        options_.frontmostShiftsClipboardKeys && options_.frontmostShiftsClipboardKeys()) {
        flags |= EventFlag::shift;
    }
    std::vector<xcb_keycode_t> modifiers;
    for (const EventFlags flag : postedModifiers) {
        if (flags & flag) {
            const auto code = keycodeOf(*X11KeySymbols::modifierSymbol(flag));
            if (!code) {
                return false;
            }
            modifiers.push_back(*code);
        }
    }
    xcb_connection_t* c = connection_->connection();
    const SyntheticKeyLedger::Mark mark{sourceUserData, flags};
    const auto fake = [&](xcb_keycode_t code, bool press) {
        // Each faked event gets its own ledger entry, made before it can come back as a raw event.
        // Command and Shift with one key make six: both modifiers down, the key down and up, then
        // Shift up and Command up.
        ledger_.expect(code, press, mark);
        xcb_test_fake_input(c, press ? XCB_KEY_PRESS : XCB_KEY_RELEASE, code, XCB_CURRENT_TIME, XCB_NONE, 0,
                            0, 0);
    };
    for (const xcb_keycode_t code : modifiers) {
        fake(code, true);
    }
    fake(*keycode, true);
    fake(*keycode, false);
    // Released in reverse, so the modifier pressed last comes up first.
    std::for_each(modifiers.rbegin(), modifiers.rend(), [&](xcb_keycode_t code) { fake(code, false); });
    return xcb_flush(c) > 0;
}

std::unique_ptr<EventTap> LinuxKeyboardEvents::createKeyDownTap(TapCallback callback,
                                                                std::function<void()> onDisabledBySystem) {
    // Raw events keep coming however slow a callback is: only a stalled main loop (the watchdog)
    // switches a tap off.
    auto tap = std::make_shared<Tap>(*this, std::move(callback));
    tap->onDisabledBySystem = std::move(onDisabledBySystem);
    // Entries of taps whose handles are gone are cleared out here; until then deliver skips them
    // because their lock fails.
    std::erase_if(taps_, [](const std::weak_ptr<Tap>& weak) { return weak.expired(); });
    taps_.push_back(tap);
    // The caller's only hold on the tap. A new tap starts disabled and without grabs, so it hears
    // nothing until setEnabled(true).
    struct Handle final : EventTap {
        explicit Handle(std::shared_ptr<Tap> tap) : tap(std::move(tap)) {}
        // deliver may still hold the tap when the handle goes, so it is disabled explicitly: its
        // keys are given back at once and it gets no further calls.
        ~Handle() override { tap->setEnabled(false); }
        void setEnabled(bool on) override { tap->setEnabled(on); }
        bool isEnabled() const override { return tap->isEnabled(); }
        void setSwallowedKeys(std::vector<KeyboardShortcut> keys) override {
            tap->setSwallowedKeys(std::move(keys));
        }
        std::shared_ptr<Tap> tap;
    };
    return std::make_unique<Handle>(std::move(tap));
}

ObservationTokenPtr LinuxKeyboardEvents::addGlobalMonitor(EventMask mask, MonitorCallback callback) {
    auto monitor = std::make_shared<Monitor>(
        Monitor{mask, false, [callback = std::move(callback)](const InputEvent& event) {
                    callback(event);
                    return true;
                }});
    monitors_.push_back(monitor);
    // remove only compares the raw pointer and doesn't follow it, but the action uses this and
    // must not run once the keyboard object is gone.
    return std::make_unique<ObservationToken>([this, raw = monitor.get()] { remove(raw); });
}

ObservationTokenPtr LinuxKeyboardEvents::addLocalMonitor(EventMask mask, LocalMonitorCallback callback) {
    // This program's windows receive their keys from Qt whatever the monitor answers.
    auto monitor = std::make_shared<Monitor>(Monitor{mask, true, std::move(callback)});
    monitors_.push_back(monitor);
    return std::make_unique<ObservationToken>([this, raw = monitor.get()] { remove(raw); });
}

void LinuxKeyboardEvents::remove(const Monitor* monitor) {
    std::erase_if(monitors_,
                  [monitor](const std::shared_ptr<Monitor>& each) { return each.get() == monitor; });
}

// Asks the server's screensaver extension, which counts in milliseconds: 2500 becomes 2.5. Without
// a reply the result is 0, as if there had been input just now.
double LinuxKeyboardEvents::secondsSinceLastInput() const {
    xcb_connection_t* c = connection_->connection();
    const XcbReply<xcb_screensaver_query_info_reply_t> info(
        xcb_screensaver_query_info_reply(c, xcb_screensaver_query_info(c, connection_->root()), nullptr),
        &std::free);
    const_cast<LinuxKeyboardEvents*>(this)->scheduleRead();
    return info ? info->ms_since_user_input / 1000.0 : 0.0;
}

// Finds the modifier bit Num Lock is bound to, and falls back to the default if the key or the
// mapping can't be had or the key is bound to no modifier.
quint16 LinuxKeyboardEvents::numLockMask() {
    const auto numLock = keycodeOf(numLockSymbol);
    xcb_connection_t* c = connection_->connection();
    const XcbReply<xcb_get_modifier_mapping_reply_t> mapping(
        xcb_get_modifier_mapping_reply(c, xcb_get_modifier_mapping(c), nullptr), &std::free);
    scheduleRead();
    if (!numLock || !mapping) {
        return defaultNumLockMask;
    }
    const xcb_keycode_t* codes = xcb_get_modifier_mapping_keycodes(mapping.get());
    const int perModifier = mapping->keycodes_per_modifier;
    // The reply lists eight rows of perModifier keycodes, one row per modifier, and the row number
    // is the bit. With four per row, Num Lock at position 17 is in row 4 and gives 1 << 4 = 0x10.
    for (int modifier = 0; modifier < 8; ++modifier) {
        for (int index = 0; index < perModifier; ++index) {
            if (codes[modifier * perModifier + index] == *numLock) {
                return static_cast<quint16>(1 << modifier);
            }
        }
    }
    return defaultNumLockMask;
}

std::unique_ptr<LinuxKeyboardEvents::KeyGrab> LinuxKeyboardEvents::grabKey(KeyboardShortcut shortcut,
                                                                           bool& heldElsewhere) {
    // Without a shared set the watchdog doesn't know this grab, so a stalled main loop leaves it
    // in place.
    return takeGrab(shortcut, heldElsewhere, nullptr);
}

std::unique_ptr<LinuxKeyboardEvents::KeyGrab>
LinuxKeyboardEvents::takeGrab(KeyboardShortcut shortcut, bool& heldElsewhere,
                              std::shared_ptr<KeyGrab::Held> held) {
    // A null result with this still false means that the key has no keycode here or that the
    // server refused for a reason other than another client's grab.
    heldElsewhere = false;
    const auto symbol = X11KeySymbols::keySymbol(shortcut.keyCode);
    const auto keycode = symbol ? keycodeOf(*symbol) : std::nullopt;
    if (!keycode) {
        return nullptr;
    }
    const quint16 base = X11KeySymbols::x11ModifierMask(shortcut.modifiers);
    if (!numLockMask_) {
        numLockMask_ = numLockMask();
    }
    xcb_connection_t* c = connection_->connection();
    // The four requests go out together; their answers are read after.
    std::vector<std::pair<quint16, xcb_void_cookie_t>> requests;
    // A passive grab matches the exact modifier state, so each lock combination needs its own
    // request. For Control (0x04) with Num Lock on 0x10 the masks are 0x04, 0x06, 0x14 and 0x16.
    for (const quint16 locks : {quint16(0), lockMask, *numLockMask_, quint16(*numLockMask_ | lockMask)}) {
        const quint16 mask = base | locks;
        requests.emplace_back(mask, xcb_grab_key_checked(c, 0, connection_->root(), mask, *keycode,
                                                         XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
    }
    std::vector<quint16> grabbed;
    for (const auto& [mask, cookie] : requests) {
        const XcbReply<xcb_generic_error_t> error(xcb_request_check(c, cookie), &std::free);
        if (error) {
            heldElsewhere = heldElsewhere || error->error_code == badAccess;
        } else {
            grabbed.push_back(mask);
        }
    }
    scheduleRead();
    // Built even when some requests failed, because its destructor is what gives back the masks
    // that were granted.
    auto grab =
        std::unique_ptr<KeyGrab>(new KeyGrab(connection_, *keycode, std::move(grabbed), std::move(held)));
    // All four or none: with fewer, the shortcut would work or fail depending on Caps Lock and Num
    // Lock.
    if (grab->masks_.size() < 4) {
        return nullptr; // the grabs taken are released with it
    }
    return grab;
}

void LinuxKeyboardEvents::armWatchdog() {
    const std::lock_guard lock(tapKeys_->mutex);
    if (watchdog_) {
        watchdog_->setArmed(!tapKeys_->grabs.empty());
    }
}

// Runs on the watchdog's thread, so it touches only the shared set and the connection. Disabling
// the taps is left to resumeReleasedTaps on the main loop. The pointers stay valid during the
// loop, as a dying grab has to wait for the mutex.
void LinuxKeyboardEvents::releaseTapKeys() {
    {
        const std::lock_guard lock(tapKeys_->mutex);
        if (tapKeys_->grabs.empty()) {
            return;
        }
        for (const KeyGrab* grab : tapKeys_->grabs) {
            const quint32 sequence = grab->ungrab();
            // Only the first number is kept, also over several releases, so that the main loop
            // learns the earliest point at which keys went back.
            tapKeys_->releasedAt = tapKeys_->releasedAt.value_or(sequence);
        }
        // A grab missing from the set is the sign that it was given back: its destructor then
        // sends nothing, and resumeReleasedTaps knows its tap by it.
        tapKeys_->grabs.clear();
    }
    xcb_flush(connection_->connection());
    qCWarning(keyboardLog) << "The main loop has not run for" << stallLimit.count()
                           << "ms: the keys taken for the action bar go back to the other applications";
    QMetaObject::invokeMethod(
        this, [this] { resumeReleasedTaps(); }, Qt::QueuedConnection);
}

// Main loop half of a release. It is reached from the queued call or from the next key down,
// whichever comes first; the exchange empties releasedAt, so the other one returns early.
void LinuxKeyboardEvents::resumeReleasedTaps() {
    std::optional<quint32> releasedAt;
    std::vector<std::shared_ptr<Tap>> released;
    {
        const std::lock_guard lock(tapKeys_->mutex);
        releasedAt = std::exchange(tapKeys_->releasedAt, std::nullopt);
        if (!releasedAt) {
            return;
        }
        for (const auto& weak : taps_) {
            const auto tap = weak.lock();
            // Only taps that lost a grab are disabled. An enabled tap that swallows no keys took
            // nothing from anyone and goes on.
            if (tap && tap->enabled &&
                std::any_of(tap->grabs.begin(), tap->grabs.end(),
                            [&](const auto& grab) { return !tapKeys_->grabs.contains(grab.get()); })) {
                released.push_back(tap);
            }
        }
    }
    // Must stay outside the block above: clearing the grabs runs their destructors, which lock the
    // same mutex, and it isn't recursive.
    for (const auto& tap : released) {
        tap->enabled = false;
        tap->grabs.clear();
    }
    armWatchdog();
    qCInfo(keyboardLog) << "The main loop runs again:" << released.size() << "key tap(s) were disabled";
    // Called only after every tap concerned is disabled, so an owner finds a settled state and may
    // take its keys again. The shared pointers in released keep a tap alive if its owner drops it
    // here.
    for (const auto& tap : released) {
        if (tap->onDisabledBySystem) {
            tap->onDisabledBySystem();
        }
    }
    // Whatever their owners took again counts from here.
    xcb_connection_t* c = connection_->connection();
    // The no-operation request serves only for its sequence number, which follows any grabs the
    // owners have just made. With the release at 500 and this at 540, key downs numbered 500 to
    // 539 are kept from the taps, since other applications may have received them.
    unheard_ = UnheardKeys{*releasedAt, xcb_no_operation(c).sequence};
    xcb_flush(c);
}

bool LinuxKeyboardEvents::unheardByTaps(quint32 sequence) {
    resumeReleasedTaps(); // a release not taken note of yet comes before any key
    // Keys from before the release were still held by the grabs, so the taps may hear them.
    if (!unheard_ || precedes(sequence, unheard_->from)) {
        return false;
    }
    if (precedes(sequence, unheard_->until)) {
        return true;
    }
    // The range has been passed. Forgetting it spares later keys the comparison and keeps wrapped
    // sequence numbers from falling into it again.
    unheard_.reset();
    return false;
}

} // namespace tazel
