#pragma once

#include "TazelKit/Providers/SSEEvent.h"

#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>
#include <vector>

namespace tazel {

// Splits a "text/event-stream" body into events. Keeps only the "event" and "data" fields, ends
// lines only at line feeds (a carriage return before one is dropped), and supplies no default
// event name. Knows nothing of the payloads. One parser per response body, used by one task.
//
//     SSEParser parser;
//     if (std::optional<SSEEvent> event = parser.feedLine(line)) { ... }   // line without its LF
//     for (const SSEEvent& event : parser.feedChunk(piece)) { ... }         // arbitrary pieces
//     if (std::optional<SSEEvent> last = parser.finish()) { ... }           // the stream ended
//
// The parser itself holds whatever it is given; callers reading from the network bound the line
// length and the body size before the text gets here (`SSELineReader`).
class SSEParser {
public:
    SSEParser() = default;

    // One line without its line feed. Returns the event that this line completes: only a blank
    // line completes one, and only when data was collected.
    std::optional<SSEEvent> feedLine(QStringView line);
    // Any piece of the stream's text. Returns the events completed by the lines the piece ends,
    // in order; an unterminated tail is kept for the next piece.
    std::vector<SSEEvent> feedChunk(QStringView chunk);
    // The stream has ended: the unterminated tail is fed, and an event still being collected is
    // delivered without its closing blank line. Leaves the parser empty.
    std::optional<SSEEvent> finish();

private:
    std::optional<SSEEvent> flush();

    std::optional<QString> eventName_;
    QStringList dataLines_;
    QString partialLine_;
};

} // namespace tazel
