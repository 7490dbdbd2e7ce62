/*
 * Collects an event's fields line by line until a blank line releases them through `flush`.
 * `feedChunk` cuts text into lines for `feedLine` and keeps the tail, which `finish` feeds when
 * the stream ends.
 */
#include "TazelKit/Providers/SSEParser.h"

#include <utility>

namespace tazel {

std::optional<SSEEvent> SSEParser::feedLine(QStringView line) {
    if (line.endsWith(u'\r')) {
        line.chop(1);
    }
    if (line.isEmpty()) {
        return flush();
    }
    if (line.startsWith(u':')) {
        return std::nullopt; // a comment, such as a keep-alive
    }
    QStringView name = line;
    // Stays empty for a line without a colon, so a bare "data" adds an empty data line.
    QStringView value;
    if (const qsizetype colon = line.indexOf(u':'); colon >= 0) {
        name = line.first(colon);
        value = line.sliced(colon + 1);
        // Drops one space at most: "data:  x" keeps the second.
        if (value.startsWith(u' ')) {
            value = value.sliced(1);
        }
    }
    if (name == u"event") {
        eventName_ = value.toString();
    } else if (name == u"data") {
        dataLines_.append(value.toString());
    }
    return std::nullopt;
}

std::vector<SSEEvent> SSEParser::feedChunk(QStringView chunk) {
    std::vector<SSEEvent> events;
    if (chunk.isEmpty()) {
        return events;
    }
    QString text = std::exchange(partialLine_, QString());
    text.append(chunk);
    const QStringView whole(text);
    qsizetype start = 0;
    for (qsizetype lineFeed = whole.indexOf(u'\n'); lineFeed >= 0; lineFeed = whole.indexOf(u'\n', start)) {
        if (std::optional<SSEEvent> event = feedLine(whole.sliced(start, lineFeed - start))) {
            events.push_back(std::move(*event));
        }
        start = lineFeed + 1;
    }
    partialLine_ = whole.sliced(start).toString();
    return events;
}

std::optional<SSEEvent> SSEParser::finish() {
    if (!partialLine_.isEmpty()) {
        const QString tail = std::exchange(partialLine_, QString());
        // A tail of a lone carriage return counts as the blank line and completes the event here.
        if (std::optional<SSEEvent> event = feedLine(tail)) {
            return event;
        }
    }
    return flush();
}

std::optional<SSEEvent> SSEParser::flush() {
    std::optional<SSEEvent> event;
    if (!dataLines_.isEmpty()) {
        event = SSEEvent{eventName_, dataLines_.join(u'\n')};
    }
    // Cleared even when no event came out, so the name of an event without data does not pass to
    // the next one.
    eventName_.reset();
    dataLines_.clear();
    return event;
}

} // namespace tazel
