#pragma once

#include <QByteArray>
#include <QRect>

#include <xcb/xcb.h>

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace tazel {

// A connection of this program's own to the X server, for the EWMH properties of the root and
// client windows. Safe to use from any thread (xcb is); events are read by one owner only.
class X11Connection {
public:
    // The connection to `display` (the environment's DISPLAY when empty); nothing when the server
    // cannot be reached.
    static std::shared_ptr<X11Connection> open(const QByteArray& display = {});
    ~X11Connection();
    X11Connection(const X11Connection&) = delete;
    X11Connection& operator=(const X11Connection&) = delete;

    xcb_connection_t* connection() const { return connection_; }
    xcb_window_t root() const { return root_; }
    // The number of the screen whose root `root()` is (the display name's ".N").
    int screenNumber() const { return screenNumber_; }
    int fileDescriptor() const { return xcb_get_file_descriptor(connection_); }

    // The atom of a name, asked once.
    xcb_atom_t atom(const char* name);

    // A property of a window as 32-bit items (CARDINAL, WINDOW, ATOM); empty when absent.
    std::vector<quint32> items(xcb_window_t window, const char* property);
    // A property of a window as bytes (STRING or UTF8_STRING); nothing when absent.
    std::optional<QByteArray> bytes(xcb_window_t window, const char* property);

    // The window's frame on the screen (its position relative to the root window, its size), in
    // pixels from the top left; nothing when the window is gone.
    std::optional<QRect> frame(xcb_window_t window);

    // Asks the window manager to activate the window (EWMH _NET_ACTIVE_WINDOW, as a pager would).
    bool requestActivation(xcb_window_t window);

    // Asks for property changes of the root window (read with xcb_poll_for_event by the owner).
    void watchRootProperties();

private:
    X11Connection(xcb_connection_t* connection, xcb_window_t root, int screenNumber);

    xcb_connection_t* connection_;
    xcb_window_t root_;
    int screenNumber_;
    std::mutex mutex_;
    std::map<std::string, xcb_atom_t> atoms_;
};

} // namespace tazel
