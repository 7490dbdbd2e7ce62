/*
 * Sends keys and pointer input to the X server through XTest, and asks the server about key grabs
 * and the input focus. Each function that talks to the server opens its own connection to the
 * display named by DISPLAY and closes it on return, so nothing is shared between calls. Key
 * symbols are turned into keycodes through the server's current keyboard map, and a symbol without
 * a key makes the sending functions return false. Requests are only queued in the client, so the
 * senders finish with a question to the server whose reply shows that everything before it was
 * processed.
 */
#include "tests/RealDesktop/Session/XTestTyping.h"

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>
#include <xcb/xtest.h>

#include <cstdlib>
#include <memory>
#include <string_view>
#include <thread>

namespace tazel::test {

namespace {

// Closes the connection at the end of the scope. The pointer is set even when connecting failed,
// so ok() must be asked before root(), which reads the server's setup data.
struct Connection {
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    ~Connection() { xcb_disconnect(connection); }
    bool ok() const { return xcb_connection_has_error(connection) == 0; }
    xcb_window_t root() const { return xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root; }
};

xcb_keysym_t keysymOf(QChar character) {
    if (character == QLatin1Char(' ')) {
        return 0x20; // XK_space
    }
    if (character == QLatin1Char('.')) {
        return 0x2e; // XK_period
    }
    // For instance, "a" is 0x61 both in Unicode and as a key symbol.
    return character.unicode(); // Latin-1 letters and digits are their own key symbols
}

} // namespace

// Only the key is looked up, not the level a symbol has on it, so apart from capitals the
// characters must be ones their key gives without a modifier. On false, the characters before the
// one that failed may already have been sent.
bool typeWithXTest(const QString& text, std::chrono::milliseconds between) {
    Connection x;
    if (!x.ok()) {
        return false;
    }
    std::unique_ptr<xcb_key_symbols_t, decltype(&xcb_key_symbols_free)> symbols(
        xcb_key_symbols_alloc(x.connection), &xcb_key_symbols_free);
    const auto keycodeOf = [&](xcb_keysym_t keysym) -> xcb_keycode_t {
        std::unique_ptr<xcb_keycode_t, decltype(&std::free)> codes(
            xcb_key_symbols_get_keycode(symbols.get(), keysym), &std::free);
        // The library returns an allocated list of keycodes, or null when no key has the symbol;
        // the first one is used.
        return codes ? *codes : static_cast<xcb_keycode_t>(XCB_NO_SYMBOL);
    };
    const xcb_keycode_t shift = keycodeOf(0xffe1); // Shift_L
    for (const QChar character : text) {
        const bool upper = character.isUpper();
        // Looked up in lower case because Shift is pressed separately: "Hi" is sent as Shift down,
        // h down, h up, Shift up, i down, i up.
        const xcb_keycode_t code = keycodeOf(keysymOf(character.toLower()));
        if (code == XCB_NO_SYMBOL || (upper && shift == XCB_NO_SYMBOL)) {
            return false;
        }
        if (upper) {
            xcb_test_fake_input(x.connection, XCB_KEY_PRESS, shift, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        }
        xcb_test_fake_input(x.connection, XCB_KEY_PRESS, code, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_test_fake_input(x.connection, XCB_KEY_RELEASE, code, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        if (upper) {
            xcb_test_fake_input(x.connection, XCB_KEY_RELEASE, shift, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        }
        if (between.count() > 0) {
            // Without the flush the keys would wait in the client's buffer during the pause and
            // arrive together.
            xcb_flush(x.connection);
            std::this_thread::sleep_for(between);
        }
    }
    // A round trip makes sure the server has taken every key before the caller goes on.
    std::free(xcb_get_input_focus_reply(x.connection, xcb_get_input_focus(x.connection), nullptr));
    return true;
}

// Keys without a pace of their own get a delay of 0 and take the same path as paced ones.
bool pressWithXTest(const std::vector<std::pair<quint32, bool>>& keys) {
    std::vector<PacedKey> paced;
    for (const auto& [keysym, press] : keys) {
        paced.push_back({keysym, press, 0});
    }
    return pressWithXTestPaced(paced);
}

// Sends presses and releases just as listed and adds none, so a list that presses a key has to
// release it as well.
bool pressWithXTestPaced(const std::vector<PacedKey>& keys) {
    Connection x;
    if (!x.ok()) {
        return false;
    }
    std::unique_ptr<xcb_key_symbols_t, decltype(&xcb_key_symbols_free)> symbols(
        xcb_key_symbols_alloc(x.connection), &xcb_key_symbols_free);
    for (const PacedKey& key : keys) {
        std::unique_ptr<xcb_keycode_t, decltype(&std::free)> codes(
            xcb_key_symbols_get_keycode(symbols.get(), key.keysym), &std::free);
        if (!codes || *codes == XCB_NO_SYMBOL) {
            return false;
        }
        // XTest's time is a delay: the server holds this client back until it has passed.
        xcb_test_fake_input(x.connection, key.press ? XCB_KEY_PRESS : XCB_KEY_RELEASE, *codes,
                            key.afterMilliseconds, XCB_NONE, 0, 0, 0);
    }
    // The server answers only after the delays before it have passed, so keys with delays of 0, 50
    // and 50 ms keep the caller here for about 100 ms.
    std::free(xcb_get_input_focus_reply(x.connection, xcb_get_input_focus(x.connection), nullptr));
    return true;
}

// Tries to grab the key on the root window with no modifier: the server refuses with BadAccess
// when another client holds that combination. False also covers a failed connection and a symbol
// without a key.
bool grabbedElsewhere(quint32 keysym) {
    Connection x;
    if (!x.ok()) {
        return false;
    }
    std::unique_ptr<xcb_key_symbols_t, decltype(&xcb_key_symbols_free)> symbols(
        xcb_key_symbols_alloc(x.connection), &xcb_key_symbols_free);
    std::unique_ptr<xcb_keycode_t, decltype(&std::free)> codes(
        xcb_key_symbols_get_keycode(symbols.get(), keysym), &std::free);
    if (!codes || *codes == XCB_NO_SYMBOL) {
        return false;
    }
    // The checked form hands the error to xcb_request_check; the plain one would put it in the
    // event queue.
    const xcb_void_cookie_t cookie =
        xcb_grab_key_checked(x.connection, 0, x.root(), 0, *codes, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
    const std::unique_ptr<xcb_generic_error_t, decltype(&std::free)> error(
        xcb_request_check(x.connection, cookie), &std::free);
    constexpr quint8 badAccess = 10;
    return error && error->error_code == badAccess; // the probe's own grab ends with its connection
}

std::optional<quint32> inputFocus() {
    Connection x;
    if (!x.ok()) {
        return std::nullopt;
    }
    const std::unique_ptr<xcb_get_input_focus_reply_t, decltype(&std::free)> reply(
        xcb_get_input_focus_reply(x.connection, xcb_get_input_focus(x.connection), nullptr), &std::free);
    // Neither value is a real window: one means no focus, the other that the focus follows the
    // pointer's screen.
    if (!reply || reply->focus == XCB_NONE || reply->focus == XCB_INPUT_FOCUS_POINTER_ROOT) {
        return std::nullopt;
    }
    return reply->focus;
}

std::optional<qint32> inputFocusProcess() {
    Connection x;
    if (!x.ok()) {
        return std::nullopt;
    }
    // This uses a second connection, but window ids hold for the whole server, so the id can be
    // used on this one.
    const std::optional<quint32> focus = inputFocus();
    if (!focus) {
        return std::nullopt;
    }
    static constexpr std::string_view name = "_NET_WM_PID";
    // The 1 asks for the atom only if it exists. If it does not, no window can carry the property
    // and there is nothing to search.
    const std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> atom(
        xcb_intern_atom_reply(x.connection, xcb_intern_atom(x.connection, 1, name.size(), name.data()),
                              nullptr),
        &std::free);
    if (!atom || atom->atom == XCB_NONE) {
        return std::nullopt;
    }
    xcb_window_t window = *focus;
    // The focus may be on an inner window without the property, so the search climbs from parent
    // to parent and stops at the first one that has it, or at the root.
    while (window != XCB_NONE && window != x.root()) {
        const std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> property(
            xcb_get_property_reply(
                x.connection, xcb_get_property(x.connection, 0, window, atom->atom, XCB_ATOM_CARDINAL, 0, 1),
                nullptr),
            &std::free);
        // One 32-bit number is 4 bytes; a window without the property gives 0 and the climb goes
        // on.
        if (property && xcb_get_property_value_length(property.get()) == 4) {
            return *static_cast<const qint32*>(xcb_get_property_value(property.get()));
        }
        const std::unique_ptr<xcb_query_tree_reply_t, decltype(&std::free)> tree(
            xcb_query_tree_reply(x.connection, xcb_query_tree(x.connection, window), nullptr), &std::free);
        // No reply, as when the window was destroyed meanwhile, ends the search without a result.
        if (!tree) {
            return std::nullopt;
        }
        window = tree->parent;
    }
    return std::nullopt;
}

bool warpPointer(int x, int y) {
    Connection connection;
    if (!connection.ok()) {
        return false;
    }
    // With no source window and the root as destination, the coordinates are absolute. The
    // protocol carries them as 16-bit numbers, so they must fit that range.
    xcb_warp_pointer(connection.connection, XCB_NONE, connection.root(), 0, 0, 0, 0, static_cast<int16_t>(x),
                     static_cast<int16_t>(y));
    std::free(xcb_get_input_focus_reply(connection.connection, xcb_get_input_focus(connection.connection),
                                        nullptr));
    return true;
}

bool clickWithXTest(int x, int y) {
    Connection connection;
    if (!connection.ok()) {
        return false;
    }
    xcb_connection_t* c = connection.connection;
    // The 0 after the event type makes the motion absolute. It must precede the button events,
    // which happen wherever the pointer is.
    xcb_test_fake_input(c, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, connection.root(), static_cast<int16_t>(x),
                        static_cast<int16_t>(y), 0);
    // Button 1 is the primary one; the press and the release together make the click.
    xcb_test_fake_input(c, XCB_BUTTON_PRESS, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    xcb_test_fake_input(c, XCB_BUTTON_RELEASE, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    return true;
}

} // namespace tazel::test
