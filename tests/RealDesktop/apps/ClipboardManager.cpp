// A small clipboard manager for the real-desktop tests, after freedesktop.org's clipboard manager
// convention: it owns CLIPBOARD_MANAGER; when a quitting program asks it to SAVE_TARGETS, it reads
// that program's CLIPBOARD (every target and its data), takes the CLIPBOARD and answers for it
// from then on: targets the program refused are listed and refused, as the program did. Data is
// answered in one property (no INCR), enough for the tests' small clipboards. Prints "ready" once
// it owns CLIPBOARD_MANAGER and "saved N" after taking N targets over.
#include "Platform/Linux/X11SelectionReader.h"

#include <xcb/xcb.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

using namespace tazel;

namespace {

// Replies and events from xcb are allocated with malloc and belong to the caller, so they are
// released with free.
template <class T>
using XcbReply = std::unique_ptr<T, decltype(&std::free)>;

// Waits for the server's reply and creates the atom if it is new. A failed request gives
// XCB_ATOM_NONE.
xcb_atom_t atom(xcb_connection_t* c, const char* name) {
    const XcbReply<xcb_intern_atom_reply_t> reply(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name),
                              nullptr),
        &std::free);
    return reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

// Ends one selection request. The requestor reads the property once this notice arrives, so the
// data must be written before the call; XCB_ATOM_NONE as the property means the request is
// refused. The flush sends everything buffered before it too.
void answer(xcb_connection_t* c, const xcb_selection_request_event_t& request, xcb_atom_t property) {
    xcb_selection_notify_event_t notify{};
    notify.response_type = XCB_SELECTION_NOTIFY;
    notify.time = request.time;
    notify.requestor = request.requestor;
    notify.selection = request.selection;
    notify.target = request.target;
    notify.property = property;
    xcb_send_event(c, 0, request.requestor, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&notify));
    xcb_flush(c);
}

} // namespace

int main() {
    int screenNumber = 0;
    xcb_connection_t* c = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(c) != 0) {
        return 1;
    }
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    // Never mapped and input-only: it exists just to own selections and receive their requests.
    const xcb_window_t window = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
    const xcb_atom_t manager = atom(c, "CLIPBOARD_MANAGER");
    const xcb_atom_t clipboard = atom(c, "CLIPBOARD");
    const xcb_atom_t saveTargets = atom(c, "SAVE_TARGETS");
    const xcb_atom_t targetsAtom = atom(c, "TARGETS");
    const xcb_atom_t timestamp = atom(c, "TIMESTAMP");
    xcb_set_selection_owner(c, window, manager, XCB_CURRENT_TIME);
    // Taking a selection has no reply of its own, so the owner is asked for to learn whether it
    // worked.
    const XcbReply<xcb_get_selection_owner_reply_t> owner(
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, manager), nullptr), &std::free);
    if (!owner || owner->owner != window) {
        return 1; // another manager runs
    }
    const std::unique_ptr<X11SelectionReader> reader = X11SelectionReader::open();
    if (!reader) {
        return 1;
    }
    // Printed only when the selection is owned and the reader is open. The flush matters because
    // stdout is buffered when it is a pipe.
    std::puts("ready");
    std::fflush(stdout);

    // The two vectors run in parallel: savedAtoms[i] is the atom of saved[i].name. They must be
    // filled and cleared together, since the answers below use one index for both.
    std::vector<X11SelectionReader::Target> saved;
    std::vector<xcb_atom_t> savedAtoms;
    while (xcb_generic_event_t* event = xcb_wait_for_event(c)) {
        const XcbReply<xcb_generic_event_t> owned(event, &std::free);
        // The top bit marks events sent by another client and is masked off: 0x9e becomes 0x1e, a
        // selection request.
        const int type = event->response_type & 0x7f;
        if (type == XCB_SELECTION_CLEAR) {
            // Ownership has passed on, so the copy is dropped. With both lists empty, later
            // requests end in the refusing branch.
            saved.clear();
            savedAtoms.clear();
            continue;
        }
        if (type != XCB_SELECTION_REQUEST) {
            continue;
        }
        const auto& request = *reinterpret_cast<const xcb_selection_request_event_t*>(event);
        // Older clients may leave the property unset; the convention is then to use the target's
        // atom as the property's name.
        const xcb_atom_t property = request.property == XCB_ATOM_NONE ? request.target : request.property;
        if (request.selection == manager && request.target == saveTargets) {
            // Read before the clipboard is taken: afterwards this process would be the owner, and
            // could not answer its own reader while waiting for it. A failed read keeps what was
            // saved earlier.
            saved = reader->read("CLIPBOARD", std::chrono::seconds(5)).value_or(saved);
            savedAtoms.clear();
            for (const X11SelectionReader::Target& target : saved) {
                savedAtoms.push_back(atom(c, target.name.toLatin1().constData()));
            }
            xcb_set_selection_owner(c, window, clipboard, XCB_CURRENT_TIME);
            answer(c, request, property); // flushes the ownership too
            std::printf("saved %zu\n", saved.size());
            std::fflush(stdout);
        } else if (request.selection == clipboard && request.target == targetsAtom && !saved.empty()) {
            // The two targets answered here without saved data lead the list, so three saved
            // targets give five atoms. Targets saved without data are listed as well.
            std::vector<xcb_atom_t> list{targetsAtom, timestamp};
            list.insert(list.end(), savedAtoms.begin(), savedAtoms.end());
            xcb_change_property(c, XCB_PROP_MODE_REPLACE, request.requestor, property, XCB_ATOM_ATOM, 32,
                                static_cast<uint32_t>(list.size()), list.data());
            answer(c, request, property);
        } else if (request.selection == clipboard && request.target == timestamp && !saved.empty()) {
            const uint32_t now = XCB_CURRENT_TIME;
            xcb_change_property(c, XCB_PROP_MODE_REPLACE, request.requestor, property, XCB_ATOM_INTEGER, 32,
                                1, &now);
            answer(c, request, property);
        } else {
            // Stays XCB_ATOM_NONE, a refusal, unless a saved target with data matches. Requests on
            // the manager selection other than SAVE_TARGETS skip the loop and are refused as well.
            xcb_atom_t answered = XCB_ATOM_NONE;
            for (size_t index = 0; request.selection == clipboard && index < saved.size(); ++index) {
                // A target the program refused has no data and is passed over; data that is
                // present but empty is still answered, with an empty property.
                if (savedAtoms[index] == request.target && saved[index].data) {
                    const QByteArray& bytes = *saved[index].data;
                    xcb_change_property(c, XCB_PROP_MODE_REPLACE, request.requestor, property, request.target,
                                        8, static_cast<uint32_t>(bytes.size()), bytes.constData());
                    answered = property;
                }
            }
            answer(c, request, answered);
        }
    }
    // Reached only when the connection to the server breaks, as xcb_wait_for_event then returns
    // null; until then the program runs until it is ended from outside.
    xcb_disconnect(c);
    return 0;
}
