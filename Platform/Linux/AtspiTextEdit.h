#pragma once

#include <QByteArray>

#include <functional>
#include <optional>

using AtspiAccessible = struct _AtspiAccessible;

namespace tazel {

// One change of a text object, sent to its application as a single burst of AT-SPI requests on the
// connection libatspi keeps to it, in this order: the whole text set, or the new text inserted
// right after the old and then the old text deleted; then the caret or selection put where the
// change leaves it. The application takes the requests in the order they were sent, however long
// it spends on each: even one that stalls in the middle of the change carries on from there when
// it wakes, so the field ends with the whole change, never half of it, and no request of the burst
// waits on an answer to the one before.
//
// Offsets and lengths are the toolkit's own (characters, or UTF-16 units for Qt); the length of
// inserted text is what the toolkit reads it in (bytes for GTK, UTF-16 units for Qt).
// AT-SPI thread only.
struct AtspiTextEdit {
    struct Insertion {
        int at = 0;
        QByteArray text; // UTF-8
        int length = 0;
    };
    struct Span {
        int start = 0;
        int end = 0; // a caret when equal to start
    };

    std::optional<QByteArray> contents; // SetTextContents, UTF-8
    std::optional<Insertion> insertion;
    std::optional<Span> deletion;
    std::optional<Span> selection; // where the caret or selection goes afterwards

    // Sends the requests. `answered` is called once, on the AT-SPI thread, when the application
    // has answered all of them (or the connection gave up on it after `timeoutMs`): true when it
    // took every change of the text (the caret's answer aside). When nothing could be sent it is
    // called at once with false.
    void send(AtspiAccessible* object, int timeoutMs, std::function<void(bool took)> answered) const;
};

} // namespace tazel
