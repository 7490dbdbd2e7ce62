/*
 * Collects body bytes in one buffer and hands them out as decoded lines. `nextLine` merely moves
 * `start_` past a line; `append` later removes the used bytes, and `takeRest` empties the buffer.
 */
#include "TazelKit/Providers/SSELineReader.h"

#include "TazelKit/Engine/Fix/ProviderError.h"

#include <algorithm>

namespace tazel {

SSELineReader::SSELineReader(qsizetype maximumLineBytes) : maximumLineBytes_(maximumLineBytes) {
}

void SSELineReader::checkLength(qsizetype length) const {
    if (length > maximumLineBytes_) {
        throw ProviderError::malformedStream(
            QStringLiteral("an event line is longer than %1 bytes").arg(maximumLineBytes_));
    }
}

void SSELineReader::append(QByteArrayView bytes) {
    // Waits until at least half is used, so bytes are not moved for each line. With 100 bytes, a
    // start of 40 moves nothing; at 60 the last 40 move to the front.
    if (start_ > 0 && start_ >= buffer_.size() / 2) {
        buffer_.remove(0, start_); // keep the buffer from growing with lines already handed out
        scanned_ = std::max<qsizetype>(scanned_ - start_, 0);
        tailStart_ = std::max<qsizetype>(tailStart_ - start_, 0);
        start_ = 0;
    }
    if (const qsizetype lastLineFeed = bytes.lastIndexOf('\n'); lastLineFeed >= 0) {
        tailStart_ = buffer_.size() + lastLineFeed + 1;
    }
    buffer_.append(bytes);
    // Measures the unterminated tail; complete lines are measured in `nextLine`.
    checkLength(buffer_.size() - std::max(tailStart_, start_));
}

std::optional<QString> SSELineReader::nextLine() {
    const qsizetype lineFeed = buffer_.indexOf('\n', std::max(start_, scanned_));
    if (lineFeed < 0) {
        // The next search starts here instead of rescanning a long unfinished line.
        scanned_ = buffer_.size();
        checkLength(buffer_.size() - start_);
        return std::nullopt;
    }
    checkLength(lineFeed - start_);
    QString line = QString::fromUtf8(QByteArrayView(buffer_).sliced(start_, lineFeed - start_));
    start_ = lineFeed + 1;
    scanned_ = start_;
    return line;
}

std::optional<QString> SSELineReader::takeRest() {
    if (start_ >= buffer_.size()) {
        return std::nullopt;
    }
    QString rest = QString::fromUtf8(QByteArrayView(buffer_).sliced(start_));
    buffer_.clear();
    start_ = 0;
    scanned_ = 0;
    tailStart_ = 0;
    return rest;
}

} // namespace tazel
