/*
 * Wraps an xcb connection, which it owns from open() to the destructor, and turns requests and
 * their replies into plain values. Properties are named by string: the reading methods resolve the
 * name through the atom cache, then wait for the server's reply. Failed requests come back as
 * empty results. The mutex guards the cache alone, xcb doing its own locking.
 */
#include "Platform/Linux/X11Connection.h"

#include <cstdlib>
#include <cstring>

namespace tazel {

namespace {

template <class T>
using XcbReply = std::unique_ptr<T, decltype(&std::free)>;

// 1 << 20 units of 4 bytes allow 4 MiB for one property.
constexpr quint32 maximumPropertyLength = 1 << 20; // in 32-bit units; no EWMH list is longer

} // namespace

std::shared_ptr<X11Connection> X11Connection::open(const QByteArray& display) {
    int screenNumber = 0;
    xcb_connection_t* connection =
        xcb_connect(display.isEmpty() ? nullptr : display.constData(), &screenNumber);
    // xcb reports a failed connection through an error state on the object it returns, and that
    // object has to be released too.
    if (connection == nullptr || xcb_connection_has_error(connection) != 0) {
        if (connection != nullptr) {
            xcb_disconnect(connection);
        }
        return nullptr;
    }
    // Screens can only be stepped through, so screen 1 takes one step from the first. Running out
    // of them means the display named a screen the server does not have.
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    for (int i = 0; i < screenNumber && screens.rem > 0; ++i) {
        xcb_screen_next(&screens);
    }
    if (screens.rem == 0) {
        xcb_disconnect(connection);
        return nullptr;
    }
    return std::shared_ptr<X11Connection>(new X11Connection(connection, screens.data->root, screenNumber));
}

X11Connection::X11Connection(xcb_connection_t* connection, xcb_window_t root, int screenNumber)
    : connection_(connection)
    , root_(root)
    , screenNumber_(screenNumber) {
}

X11Connection::~X11Connection() {
    xcb_disconnect(connection_);
}

xcb_atom_t X11Connection::atom(const char* name) {
    {
        // The lock is dropped before the server is asked, so a slow reply does not hold up other
        // threads. Two threads may then ask for the same name at once, which is harmless: the
        // server gives both the same atom.
        std::lock_guard lock(mutex_);
        if (const auto found = atoms_.find(name); found != atoms_.end()) {
            return found->second;
        }
    }
    // The 0 is only_if_exists: a name the server does not know yet is created.
    const xcb_intern_atom_cookie_t cookie =
        xcb_intern_atom(connection_, 0, static_cast<uint16_t>(std::strlen(name)), name);
    const XcbReply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(connection_, cookie, nullptr),
                                                  &std::free);
    const xcb_atom_t atom = reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
    std::lock_guard lock(mutex_);
    atoms_[name] = atom;
    return atom;
}

std::vector<quint32> X11Connection::items(xcb_window_t window, const char* property) {
    const xcb_get_property_cookie_t cookie = xcb_get_property(
        connection_, 0, window, atom(property), XCB_GET_PROPERTY_TYPE_ANY, 0, maximumPropertyLength);
    const XcbReply<xcb_get_property_reply_t> reply(xcb_get_property_reply(connection_, cookie, nullptr),
                                                   &std::free);
    // An absent property is answered with format 0, so this test covers it as well as properties
    // of 8-bit or 16-bit items.
    if (!reply || reply->format != 32) {
        return {};
    }
    const auto* values = static_cast<const quint32*>(xcb_get_property_value(reply.get()));
    // The length is in bytes: 12 bytes are 3 items.
    const int count = xcb_get_property_value_length(reply.get()) / 4;
    return std::vector<quint32>(values, values + count);
}

std::optional<QByteArray> X11Connection::bytes(xcb_window_t window, const char* property) {
    const xcb_get_property_cookie_t cookie = xcb_get_property(
        connection_, 0, window, atom(property), XCB_GET_PROPERTY_TYPE_ANY, 0, maximumPropertyLength);
    const XcbReply<xcb_get_property_reply_t> reply(xcb_get_property_reply(connection_, cookie, nullptr),
                                                   &std::free);
    // A property that exists but is empty passes and gives an empty array, unlike an absent one.
    if (!reply || reply->format != 8 || reply->type == XCB_ATOM_NONE) {
        return std::nullopt;
    }
    return QByteArray(static_cast<const char*>(xcb_get_property_value(reply.get())),
                      xcb_get_property_value_length(reply.get()));
}

std::optional<QRect> X11Connection::frame(xcb_window_t window) {
    // Both requests go out before either reply is awaited, which costs one round trip instead of
    // two.
    const xcb_get_geometry_cookie_t geometryCookie = xcb_get_geometry(connection_, window);
    const xcb_translate_coordinates_cookie_t originCookie =
        xcb_translate_coordinates(connection_, window, root_, 0, 0);
    const XcbReply<xcb_get_geometry_reply_t> geometry(
        xcb_get_geometry_reply(connection_, geometryCookie, nullptr), &std::free);
    const XcbReply<xcb_translate_coordinates_reply_t> origin(
        xcb_translate_coordinates_reply(connection_, originCookie, nullptr), &std::free);
    if (!geometry || !origin) {
        return std::nullopt;
    }
    // The geometry's own position is relative to the parent, which may be a window manager's
    // frame; the window's corner (0, 0) translated to the root gives the place on the screen.
    return QRect(origin->dst_x, origin->dst_y, geometry->width, geometry->height);
}

bool X11Connection::requestActivation(xcb_window_t window) {
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = atom("_NET_ACTIVE_WINDOW");
    event.data.data32[0] = 2; // the request comes from a pager, which window managers honour
    event.data.data32[1] = XCB_CURRENT_TIME;
    // The message goes to the root window with the substructure masks, which is where a window
    // manager listens, while the event itself names the window to activate.
    const xcb_void_cookie_t cookie = xcb_send_event_checked(
        connection_, 0, root_, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
        reinterpret_cast<const char*>(&event));
    const XcbReply<xcb_generic_error_t> error(xcb_request_check(connection_, cookie), &std::free);
    // True means that the server accepted the message; whether the window manager acts on it is
    // not known here.
    return !error;
}

void X11Connection::watchRootProperties() {
    const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_change_window_attributes(connection_, root_, XCB_CW_EVENT_MASK, &mask);
    // No reply is awaited here that would push the request out, so it is flushed explicitly.
    xcb_flush(connection_);
}

} // namespace tazel
