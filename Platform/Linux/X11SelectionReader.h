#pragma once

#include "Platform/Linux/X11Connection.h"

#include <QByteArray>
#include <QString>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <optional>
#include <vector>

namespace tazel {

// Reads a selection (the CLIPBOARD) from the client that owns it, over an X connection and a
// window of the reader's own, on the calling thread: the owner's targets (ICCCM's bookkeeping
// targets such as TARGETS, TIMESTAMP, MULTIPLE and SAVE_TARGETS left out), each converted and read
// whole, large ones in the INCR protocol's steps. Identical data of several targets (an image
// offered as "image/bmp" and "image/x-bmp") is held once. It must not read a selection that its
// own thread would have to answer. One read at a time.
class X11SelectionReader {
public:
    // A target as the owner offers it, with its data; no data when the owner refused the
    // conversion, did not answer in time, or sent more than `maximumTargetBytes`.
    struct Target {
        QString name;
        std::optional<QByteArray> data;
    };

    // The largest single target kept.
    static constexpr qint64 maximumTargetBytes = qint64(512) << 20;

    // A reader on `display` (the environment's DISPLAY when empty); nothing when the server cannot
    // be reached.
    static std::unique_ptr<X11SelectionReader> open(const QByteArray& display = {});
    ~X11SelectionReader();
    X11SelectionReader(const X11SelectionReader&) = delete;
    X11SelectionReader& operator=(const X11SelectionReader&) = delete;

    // The selection's targets with their data: none when it has no owner; nothing when the owner
    // does not answer for its targets. `patience` bounds the wait for each answer of the owner (a
    // conversion, or one step of a large one); after one that does not come, the targets left are
    // not asked for.
    std::optional<std::vector<Target>> read(const char* selection, std::chrono::milliseconds patience);

    // Every target the owner lists, its bookkeeping targets included, as it lists them; none
    // without an owner, nothing when the owner does not answer.
    std::optional<std::vector<QString>> offeredTargets(const char* selection,
                                                       std::chrono::milliseconds patience);

    // ICCCM's targets that describe a selection or act on it rather than hold its data.
    static bool isBookkeeping(const QString& target);

private:
    X11SelectionReader(std::shared_ptr<X11Connection> connection, xcb_window_t window);

    enum class Wait { arrived, refused, timedOut };
    using PropertyReply = std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)>;
    // Reads the reader's property whole and deletes it (which asks an INCR owner for its next step).
    PropertyReply takeProperty();
    std::optional<QByteArray> convert(xcb_atom_t selection, xcb_atom_t target,
                                      std::chrono::milliseconds patience, Wait& outcome);
    std::optional<QByteArray> readIncrementally(qint64 sizeHint, std::chrono::milliseconds patience,
                                                Wait& outcome);
    // The next event for the reader's window matching `wanted`, within `patience`.
    template <class Wanted>
    bool waitFor(Wanted wanted, std::chrono::milliseconds patience);
    std::vector<QString> atomNames(const std::vector<xcb_atom_t>& atoms);
    // The atoms of the owner's TARGETS.
    std::optional<std::vector<xcb_atom_t>> targetAtoms(xcb_atom_t selection,
                                                       std::chrono::milliseconds patience);

    std::shared_ptr<X11Connection> connection_;
    xcb_window_t window_;
    xcb_atom_t property_;
    xcb_atom_t incr_;
};

} // namespace tazel
