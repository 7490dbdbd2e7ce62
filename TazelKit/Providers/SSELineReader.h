#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <optional>

namespace tazel {

// Cuts the raw bytes of a streamed body into lines at line feeds and decodes each line once, as
// UTF-8 with every invalid sequence replaced by U+FFFD, so a character split between two chunks
// stays whole. A carriage return before the line feed stays in the line (the event parser drops
// it). A line longer than the limit is refused while it arrives, so a body without line feeds
// never grows the buffer past the limit.
//
//     SSELineReader lines;
//     lines.append(chunk);                          // throws ProviderError for an over-long line
//     while (std::optional<QString> line = lines.nextLine()) { parser.feedLine(*line); ... }
//     if (std::optional<QString> rest = lines.takeRest()) { ... }   // the body has ended
class SSELineReader {
public:
    // The longest line accepted, in bytes, without its line feed.
    static constexpr qsizetype defaultMaximumLineBytes = 2 * 1024 * 1024;

    explicit SSELineReader(qsizetype maximumLineBytes = defaultMaximumLineBytes);

    // Adds bytes of the body. Throws `ProviderError::malformedStream` when a line (complete or
    // not) grows past the limit.
    void append(QByteArrayView bytes);
    // The next complete line, without its line feed; none until more bytes arrive.
    std::optional<QString> nextLine();
    // The unterminated last line once the body has ended; none when nothing is left.
    std::optional<QString> takeRest();

private:
    void checkLength(qsizetype length) const;

    qsizetype maximumLineBytes_;
    QByteArray buffer_;
    qsizetype start_ = 0;     // where the next line begins
    qsizetype scanned_ = 0;   // no line feed before this position after start_
    qsizetype tailStart_ = 0; // just after the last line feed appended
};

} // namespace tazel
