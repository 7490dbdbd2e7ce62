/*
 * Fetches a clipboard selection by asking its owner to write one target at a time into a property
 * of a private window, then reading that property back. A read takes the owner's TARGETS list,
 * turns its atoms into names and converts the targets in turn; an answer of type INCR switches to
 * a loop that collects the data step by step. All conversions share the same window and property,
 * so they must run one after another, and an event counts only once it is matched against the
 * current question. Each wait on the owner runs through one polling helper with its own deadline.
 */
#include "Platform/Linux/X11SelectionReader.h"

#include <QSet>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <poll.h>

namespace tazel {

namespace {

// XCB hands over replies allocated with malloc, which the caller must release with free rather
// than delete.
template <class T>
using XcbReply = std::unique_ptr<T, decltype(&std::free)>;
using Clock = std::chrono::steady_clock;

// Every property is read whole: its length in 32-bit units, more than any server allows.
constexpr quint32 wholeProperty = 0x1fffffff;

// Copies the bytes out, so the result outlives the reply. The length is already in bytes, whatever
// the property's format.
QByteArray valueOf(const xcb_get_property_reply_t* reply) {
    const int units = xcb_get_property_value_length(reply); // bytes
    return QByteArray(static_cast<const char*>(xcb_get_property_value(reply)), units);
}

} // namespace

// The window is never mapped: it serves only as the requestor that owners answer and as the holder
// of the property.
std::unique_ptr<X11SelectionReader> X11SelectionReader::open(const QByteArray& display) {
    std::shared_ptr<X11Connection> connection = X11Connection::open(display);
    if (!connection) {
        return nullptr;
    }
    xcb_connection_t* c = connection->connection();
    const xcb_window_t window = xcb_generate_id(c);
    // INCR steps are announced by PropertyNotify events alone; without this mask the incremental
    // loop would see none and time out.
    const quint32 events = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, connection->root(), 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &events);
    xcb_flush(c);
    return std::unique_ptr<X11SelectionReader>(new X11SelectionReader(std::move(connection), window));
}

// The parameter is moved from first, so the atoms are looked up through the member. This relies on
// connection_ being declared before property_ and incr_.
X11SelectionReader::X11SelectionReader(std::shared_ptr<X11Connection> connection, xcb_window_t window)
    : connection_(std::move(connection))
    , window_(window)
    , property_(connection_->atom("_TAZEL_SELECTION"))
    , incr_(connection_->atom("INCR")) {
}

X11SelectionReader::~X11SelectionReader() {
    xcb_destroy_window(connection_->connection(), window_);
    // The connection is shared and may live on, so the request is sent now instead of waiting in
    // the output buffer.
    xcb_flush(connection_->connection());
}

// Matches whole names, case included. Leaving these out matters beyond tidiness: converting
// DELETE, for instance, asks the owner to delete the selection.
bool X11SelectionReader::isBookkeeping(const QString& target) {
    static const QSet<QString> names{
        QStringLiteral("TARGETS"),         QStringLiteral("TIMESTAMP"), QStringLiteral("MULTIPLE"),
        QStringLiteral("SAVE_TARGETS"),    QStringLiteral("DELETE"),    QStringLiteral("INSERT_SELECTION"),
        QStringLiteral("INSERT_PROPERTY"),
    };
    return names.contains(target);
}

// Hands queued events to `wanted` until one matches, and sleeps on the socket in between. Events
// that do not match are freed and cannot be looked at again. With a patience of 500 ms and an
// unrelated event after 200 ms, the next sleep lasts at most the remaining 300 ms.
template <class Wanted>
bool X11SelectionReader::waitFor(Wanted wanted, std::chrono::milliseconds patience) {
    xcb_connection_t* c = connection_->connection();
    const Clock::time_point deadline = Clock::now() + patience;
    for (;;) {
        // The queue is emptied before sleeping, because XCB may already have read events off the
        // socket, and poll would not report those.
        while (xcb_generic_event_t* event = xcb_poll_for_event(c)) {
            const bool found = wanted(event);
            std::free(event);
            if (found) {
                return true;
            }
        }
        // The cast cuts off fractions, so less than a millisecond left counts as expired. A broken
        // connection ends the wait early.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0 || xcb_connection_has_error(c) != 0) {
            return false;
        }
        pollfd descriptor{connection_->fileDescriptor(), POLLIN, 0};
        ::poll(&descriptor, 1, static_cast<int>(left.count()));
    }
}

// Runs one question and answer with the owner. `outcome` tells the caller why there is no data:
// only timedOut suggests a hung owner, while refused covers every answer that came without usable
// data.
std::optional<QByteArray> X11SelectionReader::convert(xcb_atom_t selection, xcb_atom_t target,
                                                      std::chrono::milliseconds patience, Wait& outcome) {
    xcb_connection_t* c = connection_->connection();
    // Removes what an earlier conversion may have left, so that old bytes cannot be taken for this
    // answer.
    xcb_delete_property(c, window_, property_);
    xcb_convert_selection(c, window_, selection, target, property_, XCB_CURRENT_TIME);
    xcb_flush(c);
    xcb_atom_t answered = XCB_ATOM_NONE;
    const bool notified = waitFor(
        [&](const xcb_generic_event_t* event) {
            // The top bit marks events sent by another client, as a selection owner's answer is,
            // so it is masked off before comparing.
            if ((event->response_type & 0x7f) != XCB_SELECTION_NOTIFY) {
                return false;
            }
            const auto* notify = reinterpret_cast<const xcb_selection_notify_event_t*>(event);
            if (notify->requestor != window_ || notify->selection != selection || notify->target != target) {
                return false; // a late answer to an earlier question
            }
            answered = notify->property;
            return true;
        },
        patience);
    if (!notified) {
        outcome = Wait::timedOut;
        return std::nullopt;
    }
    // Set ahead for the two returns below; the paths that get data overwrite it.
    outcome = Wait::refused;
    // An answer naming no property is how an owner declines a conversion.
    if (answered == XCB_ATOM_NONE) {
        return std::nullopt;
    }
    const PropertyReply reply = takeProperty();
    if (!reply || reply->type == XCB_ATOM_NONE) {
        return std::nullopt; // an answer without the property gives nothing
    }
    // For INCR the property holds a size estimate instead of the data. It only guides the
    // reservation, so a missing or short value simply counts as 0.
    if (reply->type == incr_) {
        const QByteArray hint = valueOf(reply.get());
        qint64 size = 0;
        if (hint.size() >= 4) {
            quint32 value = 0;
            std::memcpy(&value, hint.constData(), sizeof value);
            size = value;
        }
        return readIncrementally(size, patience, outcome);
    }
    outcome = Wait::arrived;
    return valueOf(reply.get());
}

// The server honours the delete flag only when the reply leaves no bytes unread, which is why the
// whole length is requested. The result is null when the request fails.
X11SelectionReader::PropertyReply X11SelectionReader::takeProperty() {
    xcb_connection_t* c = connection_->connection();
    return PropertyReply(xcb_get_property_reply(c,
                                                xcb_get_property(c, 1, window_, property_,
                                                                 XCB_GET_PROPERTY_TYPE_ANY, 0, wholeProperty),
                                                nullptr),
                         &std::free);
}

// Each pass waits for a new property value, takes it and thereby asks for the next, until an empty
// one ends the transfer. `patience` starts afresh with each step, so a large transfer may take far
// longer in total.
std::optional<QByteArray>
X11SelectionReader::readIncrementally(qint64 sizeHint, std::chrono::milliseconds patience, Wait& outcome) {
    xcb_connection_t* c = connection_->connection();
    xcb_flush(c); // the deletion that asks for the first step
    QByteArray data;
    // The hint comes from the owner, so it is clamped: a claim of 3 GiB reserves no more than the
    // 512 MiB limit.
    data.reserve(static_cast<qsizetype>(std::clamp<qint64>(sizeHint, 0, maximumTargetBytes)));
    bool tooLarge = false;
    for (;;) {
        const bool stepped = waitFor(
            [&](const xcb_generic_event_t* event) {
                if ((event->response_type & 0x7f) != XCB_PROPERTY_NOTIFY) {
                    return false;
                }
                const auto* notify = reinterpret_cast<const xcb_property_notify_event_t*>(event);
                // Deleting the property raises a PropertyNotify too; only the new-value state
                // means that another step is ready.
                return notify->window == window_ && notify->atom == property_ &&
                       notify->state == XCB_PROPERTY_NEW_VALUE;
            },
            patience);
        if (!stepped) {
            outcome = Wait::timedOut;
            return std::nullopt;
        }
        const PropertyReply reply = takeProperty();
        xcb_flush(c);
        // Reported as a time-out, so that `read` puts no further questions to this owner.
        if (!reply) {
            outcome = Wait::timedOut;
            return std::nullopt;
        }
        const int length = xcb_get_property_value_length(reply.get());
        // The empty step closes the transfer. The outcome is arrived even for data that was
        // dropped, since the owner did respond and its other targets are still worth asking for.
        if (length == 0) {
            outcome = Wait::arrived;
            if (tooLarge) {
                return std::nullopt;
            }
            // Gives back what the size hint reserved beyond the actual data.
            data.squeeze();
            return data;
        }
        // A target beyond the limit is read to its end, so that the owner's transfer is over, and
        // dropped.
        tooLarge = tooLarge || data.size() + length > maximumTargetBytes;
        // The flag has to stay set: emptying the buffer resets its size, and later small steps
        // would otherwise be collected as if they were the start. With 400 MiB held, a step of 200
        // MiB passes the limit and frees everything.
        if (tooLarge) {
            data = QByteArray();
        } else {
            data.append(static_cast<const char*>(xcb_get_property_value(reply.get())), length);
        }
    }
}

// Sends all requests before reading the first reply, so a long list costs about one round trip
// instead of one per atom.
std::vector<QString> X11SelectionReader::atomNames(const std::vector<xcb_atom_t>& atoms) {
    xcb_connection_t* c = connection_->connection();
    std::vector<xcb_get_atom_name_cookie_t> cookies;
    cookies.reserve(atoms.size());
    for (const xcb_atom_t atom : atoms) {
        cookies.push_back(xcb_get_atom_name(c, atom));
    }
    std::vector<QString> names;
    names.reserve(atoms.size());
    for (const xcb_get_atom_name_cookie_t cookie : cookies) {
        const XcbReply<xcb_get_atom_name_reply_t> reply(xcb_get_atom_name_reply(c, cookie, nullptr),
                                                        &std::free);
        // A failed lookup still adds an empty name, because `read` pairs names and atoms by index.
        names.push_back(reply ? QString::fromLatin1(xcb_get_atom_name_name(reply.get()),
                                                    xcb_get_atom_name_name_length(reply.get()))
                              : QString());
    }
    return names;
}

std::optional<std::vector<xcb_atom_t>> X11SelectionReader::targetAtoms(xcb_atom_t selection,
                                                                       std::chrono::milliseconds patience) {
    xcb_connection_t* c = connection_->connection();
    // Asked first to tell "no owner", an empty list, from an owner that gives no target list,
    // which is nothing. A failed query counts as no owner.
    const XcbReply<xcb_get_selection_owner_reply_t> owner(
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, selection), nullptr), &std::free);
    if (!owner || owner->owner == XCB_WINDOW_NONE) {
        return std::vector<xcb_atom_t>{};
    }
    Wait outcome = Wait::refused;
    const std::optional<QByteArray> list =
        convert(selection, connection_->atom("TARGETS"), patience, outcome);
    if (!list) {
        return std::nullopt;
    }
    // Only whole atoms are taken: 10 bytes give two atoms of 4 bytes and the rest is ignored.
    std::vector<xcb_atom_t> atoms(static_cast<size_t>(list->size()) / sizeof(xcb_atom_t));
    std::memcpy(atoms.data(), list->constData(), atoms.size() * sizeof(xcb_atom_t));
    return atoms;
}

std::optional<std::vector<QString>> X11SelectionReader::offeredTargets(const char* selection,
                                                                       std::chrono::milliseconds patience) {
    const auto atoms = targetAtoms(connection_->atom(selection), patience);
    if (!atoms) {
        return std::nullopt;
    }
    return atomNames(*atoms);
}

// Targets keep the owner's order, and the first of several equal names wins. A target without data
// is still listed, so the caller learns that it was offered.
std::optional<std::vector<X11SelectionReader::Target>>
X11SelectionReader::read(const char* selection, std::chrono::milliseconds patience) {
    const xcb_atom_t selectionAtom = connection_->atom(selection);
    const auto atoms = targetAtoms(selectionAtom, patience);
    if (!atoms) {
        return std::nullopt;
    }
    std::vector<Target> targets;
    bool answering = true;
    Wait outcome = Wait::refused;
    const std::vector<QString> names = atomNames(*atoms);
    for (size_t index = 0; index < atoms->size(); ++index) {
        const QString& name = names[index];
        const bool listed = std::any_of(targets.begin(), targets.end(),
                                        [&](const Target& target) { return target.name == name; });
        if (name.isEmpty() || listed || isBookkeeping(name)) {
            continue;
        }
        Target target{name, std::nullopt};
        if (answering) {
            target.data = convert(selectionAtom, (*atoms)[index], patience, outcome);
            // An owner that let one conversion time out is taken for hung: no more questions.
            answering = outcome != Wait::timedOut;
        }
        if (target.data) {
            // The same bytes under another name are held once.
            for (const Target& earlier : targets) {
                // Byte arrays share their storage on assignment, so this drops the fresh copy and
                // points to the earlier one.
                if (earlier.data && *earlier.data == *target.data) {
                    target.data = earlier.data;
                    break;
                }
            }
        }
        targets.push_back(std::move(target));
    }
    return targets;
}

} // namespace tazel
