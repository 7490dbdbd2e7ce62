#include "Platform/Linux/X11Compositing.h"

#include "Platform/Linux/X11Connection.h"

#include <QSocketNotifier>

#include <xcb/xfixes.h>

#include <cstdlib>
#include <string>

namespace tazel {

namespace {

template <class T>
using XcbReply = std::unique_ptr<T, decltype(&std::free)>;

} // namespace

std::shared_ptr<X11Compositing> X11Compositing::open(const QByteArray& display) {
    const auto connection = X11Connection::open(display);
    if (!connection) {
        return nullptr;
    }
    xcb_connection_t* const c = connection->connection();
    const xcb_query_extension_reply_t* const xfixes = xcb_get_extension_data(c, &xcb_xfixes_id);
    if (xfixes == nullptr || xfixes->present == 0) {
        return nullptr;
    }
    // XFixes answers nothing before a client has told it the version it speaks.
    const XcbReply<xcb_xfixes_query_version_reply_t> version(
        xcb_xfixes_query_version_reply(
            c, xcb_xfixes_query_version(c, XCB_XFIXES_MAJOR_VERSION, XCB_XFIXES_MINOR_VERSION), nullptr),
        &std::free);
    if (!version) {
        return nullptr;
    }
    return std::shared_ptr<X11Compositing>(new X11Compositing(
        connection, static_cast<quint8>(xfixes->first_event + XCB_XFIXES_SELECTION_NOTIFY)));
}

X11Compositing::X11Compositing(std::shared_ptr<X11Connection> connection, quint8 selectionEvent)
    : connection_(std::move(connection))
    , selectionEvent_(selectionEvent) {
    const std::string name = "_NET_WM_CM_S" + std::to_string(connection_->screenNumber());
    selection_ = connection_->atom(name.c_str());
    xcb_xfixes_select_selection_input(connection_->connection(), connection_->root(), selection_,
                                      XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER |
                                          XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_WINDOW_DESTROY |
                                          XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_CLIENT_CLOSE);
    // Asked after the request to be told, so that no change falls between the two.
    active_ = readOwner();
    notifier_ = new QSocketNotifier(connection_->fileDescriptor(), QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, [this] { readEvents(); });
    // Events that came with the owner's reply wait in the queue, not on the socket.
    readEvents();
}

X11Compositing::~X11Compositing() = default;

bool X11Compositing::readOwner() {
    xcb_connection_t* const c = connection_->connection();
    const XcbReply<xcb_get_selection_owner_reply_t> reply(
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, selection_), nullptr), &std::free);
    return reply && reply->owner != XCB_NONE;
}

void X11Compositing::readEvents() {
    xcb_connection_t* const c = connection_->connection();
    const auto isSelectionEvent = [this](const xcb_generic_event_t* event) {
        return (event->response_type & 0x7f) == selectionEvent_;
    };
    bool changed = false;
    while (xcb_generic_event_t* event = xcb_poll_for_event(c)) {
        changed = changed || isSelectionEvent(event);
        std::free(event);
    }
    if (xcb_connection_has_error(c) != 0) {
        // The server is gone: nothing will change any more.
        notifier_->setEnabled(false);
        return;
    }
    while (changed) {
        // The owner now, not the one an event named: a manager that restarted at once owns it.
        const bool active = readOwner();
        changed = false;
        // Events that came in with the reply wait in the queue, not on the socket.
        while (xcb_generic_event_t* event = xcb_poll_for_queued_event(c)) {
            changed = changed || isSelectionEvent(event);
            std::free(event);
        }
        if (active != active_) {
            active_ = active;
            notifyChanged(active);
        }
    }
}

} // namespace tazel
