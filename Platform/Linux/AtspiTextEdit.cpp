/*
 * Turns the parts of an edit that are set into D-Bus method calls, queues them on the
 * application's connection without waiting, and reports one combined result. send() builds the
 * calls in a fixed order, then sends them with a Request attached to each pending reply. onReply()
 * records each answer in the Burst they share, and the callback runs when that burst's counter
 * reaches zero.
 */
#include "Platform/Linux/AtspiTextEdit.h"

#include <atspi/atspi.h>

#include <memory>
#include <utility>
#include <vector>

namespace tazel {

namespace {

const char* const editableTextInterface = "org.a11y.atspi.EditableText";
const char* const textInterface = "org.a11y.atspi.Text";

// The answers still awaited for one burst.
struct Burst {
    int outstanding = 1; // the sender's own share, settled once everything is sent
    bool took = true;
    std::function<void(bool)> answered;

    // Gives back one share. With an insertion and a deletion sent, outstanding climbs from 1 to 3,
    // falls to 2 when send() finishes, and the second reply brings it to 0. The callback is moved
    // out before it runs, so it cannot run twice.
    void settle() {
        if (--outstanding == 0 && answered) {
            std::exchange(answered, nullptr)(took);
        }
    }
};

struct Request {
    std::shared_ptr<Burst> burst;
    bool changesText = true;
};

void onReply(DBusPendingCall* pending, void* data) {
    const auto* request = static_cast<const Request*>(data);
    dbus_bool_t done = FALSE;
    // An error reply, which is also how libdbus reports a timeout, leaves done at FALSE and so
    // counts as a refusal. Stealing the reply hands its reference to this function, hence the
    // unref below.
    if (DBusMessage* reply = dbus_pending_call_steal_reply(pending)) {
        if (dbus_message_get_type(reply) == DBUS_MESSAGE_TYPE_METHOD_RETURN &&
            !dbus_message_get_args(reply, nullptr, DBUS_TYPE_BOOLEAN, &done, DBUS_TYPE_INVALID)) {
            done = FALSE;
        }
        dbus_message_unref(reply);
    }
    if (request->changesText && !done) {
        request->burst->took = false;
    }
    request->burst->settle();
}

// A method call to the object; the arguments are appended by the caller.
struct Call {
    DBusMessage* message = nullptr;
    bool changesText = true;
};

} // namespace

void AtspiTextEdit::send(AtspiAccessible* object, int timeoutMs,
                         std::function<void(bool took)> answered) const {
    AtspiApplication* app = object != nullptr ? object->parent.app : nullptr;
    if (app == nullptr || app->bus == nullptr || app->bus_name == nullptr || object->parent.path == nullptr) {
        answered(false);
        return;
    }
    const char* destination = app->bus_name;
    const char* path = object->parent.path;
    const auto call = [&](const char* interface, const char* method, bool changesText) {
        return Call{dbus_message_new_method_call(destination, path, interface, method), changesText};
    };

    std::vector<Call> calls;
    if (contents) {
        Call set = call(editableTextInterface, "SetTextContents", true);
        const char* text = contents->constData();
        dbus_message_append_args(set.message, DBUS_TYPE_STRING, &text, DBUS_TYPE_INVALID);
        calls.push_back(set);
    }
    if (insertion) {
        Call insert = call(editableTextInterface, "InsertText", true);
        const char* text = insertion->text.constData();
        const dbus_int32_t at = insertion->at;
        const dbus_int32_t length = insertion->length;
        dbus_message_append_args(insert.message, DBUS_TYPE_INT32, &at, DBUS_TYPE_STRING, &text,
                                 DBUS_TYPE_INT32, &length, DBUS_TYPE_INVALID);
        calls.push_back(insert);
    }
    // These offsets apply to the text as the insertion left it. Replacing "cat" with "dog" inserts
    // at 3, giving "catdog", and then deletes 0 to 3; sent the other way round, the insertion
    // offset would no longer fit.
    if (deletion) {
        Call remove = call(editableTextInterface, "DeleteText", true);
        const dbus_int32_t start = deletion->start;
        const dbus_int32_t end = deletion->end;
        dbus_message_append_args(remove.message, DBUS_TYPE_INT32, &start, DBUS_TYPE_INT32, &end,
                                 DBUS_TYPE_INVALID);
        calls.push_back(remove);
    }
    if (selection) {
        const dbus_int32_t start = selection->start;
        const dbus_int32_t end = selection->end;
        if (start == end) {
            Call caret = call(textInterface, "SetCaretOffset", false);
            dbus_message_append_args(caret.message, DBUS_TYPE_INT32, &start, DBUS_TYPE_INVALID);
            calls.push_back(caret);
        } else {
            Call select = call(textInterface, "AddSelection", false);
            dbus_message_append_args(select.message, DBUS_TYPE_INT32, &start, DBUS_TYPE_INT32, &end,
                                     DBUS_TYPE_INVALID);
            calls.push_back(select);
        }
    }

    auto burst = std::make_shared<Burst>();
    burst->answered = std::move(answered);
    for (const Call& request : calls) {
        DBusPendingCall* pending = nullptr;
        if (request.message != nullptr &&
            dbus_connection_send_with_reply(app->bus, request.message, &pending, timeoutMs) &&
            pending != nullptr) {
            ++burst->outstanding;
            // The pending call owns the Request and deletes it through the lambda; the Request
            // keeps the burst alive after send() returns. The connection holds its own reference
            // to the pending call until the reply, so this one can be dropped.
            dbus_pending_call_set_notify(pending, &onReply, new Request{burst, request.changesText},
                                         [](void* data) { delete static_cast<Request*>(data); });
            dbus_pending_call_unref(pending);
        } else if (request.changesText) {
            burst->took = false;
        }
        if (request.message != nullptr) {
            dbus_message_unref(request.message);
        }
    }
    // If no call went out, this runs the callback before send() returns: with false when a text
    // change could not be sent, with true when just the caret call failed.
    burst->settle();
}

} // namespace tazel
