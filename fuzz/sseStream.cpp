// Feeds an arbitrary response body, cut into chunks at arbitrary places, through the line reader,
// the event parser and the stream accumulator, as the streaming connections read a reply. The
// parser's chunk interface must give the same events as its line interface; an event that the
// accumulator refuses must leave the result unchanged.
#include "TazelKit/Engine/Fix/ProviderError.h"
#include "TazelKit/Providers/ClaudeStreamAccumulator.h"
#include "TazelKit/Providers/SSELineReader.h"
#include "TazelKit/Providers/SSEParser.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace {

void consume(tazel::ClaudeStreamAccumulator& accumulator, const tazel::SSEEvent& event) {
    const tazel::ClaudeStreamAccumulator::Result before = accumulator.result();
    try {
        accumulator.consume(event);
    } catch (const tazel::ProviderError&) {
        if (!(accumulator.result() == before)) {
            __builtin_trap();
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) {
        return 0;
    }
    // The first byte chooses the chunk length; a small line limit lets long lines be refused.
    const qsizetype chunkLength = 1 + data[0] % 64;
    const QByteArray body(reinterpret_cast<const char*>(data + 1), static_cast<qsizetype>(size - 1));

    tazel::SSELineReader lines(256);
    tazel::SSEParser parser;
    tazel::ClaudeStreamAccumulator accumulator;
    std::vector<tazel::SSEEvent> events;
    bool refused = false;
    try {
        for (qsizetype at = 0; at < body.size(); at += chunkLength) {
            lines.append(QByteArrayView(body).sliced(at, std::min(chunkLength, body.size() - at)));
            while (std::optional<QString> line = lines.nextLine()) {
                if (std::optional<tazel::SSEEvent> event = parser.feedLine(*line)) {
                    consume(accumulator, *event);
                    events.push_back(std::move(*event));
                }
            }
        }
        if (std::optional<QString> rest = lines.takeRest()) {
            if (std::optional<tazel::SSEEvent> event = parser.feedLine(*rest)) {
                consume(accumulator, *event);
                events.push_back(std::move(*event));
            }
        }
        if (std::optional<tazel::SSEEvent> event = parser.finish()) {
            consume(accumulator, *event);
            events.push_back(std::move(*event));
        }
    } catch (const tazel::ProviderError&) {
        refused = true; // an over-long line
    }

    // The same text in chunks gives the same events, when it is valid UTF-8 (then decoding line by
    // line and decoding the whole agree).
    const QString text = QString::fromUtf8(body);
    if (refused || text.toUtf8() != body) {
        return 0;
    }
    tazel::SSEParser chunked;
    std::vector<tazel::SSEEvent> chunkEvents;
    for (qsizetype at = 0; at < text.size(); at += chunkLength) {
        for (tazel::SSEEvent& event :
             chunked.feedChunk(QStringView(text).sliced(at, std::min(chunkLength, text.size() - at)))) {
            chunkEvents.push_back(std::move(event));
        }
    }
    if (std::optional<tazel::SSEEvent> event = chunked.finish()) {
        chunkEvents.push_back(std::move(*event));
    }
    if (chunkEvents != events) {
        __builtin_trap();
    }
    return 0;
}
