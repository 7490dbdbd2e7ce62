// Reading a streamed answer of 1 MiB as the connections do: raw bytes in network-sized chunks cut
// into lines, lines into events, events folded into the answer. The stream is a typical one (text
// deltas of a few words, pings, CR LF and LF line ends mixed).
#include "TazelKit/Providers/ClaudeStreamAccumulator.h"
#include "TazelKit/Providers/SSELineReader.h"
#include "TazelKit/Providers/SSEParser.h"

#include <benchmark/benchmark.h>

#include <QByteArray>

#include <optional>

namespace {

// The opening events come first, then text deltas until the size is reached, then the closing
// events. The size is checked only before a delta is added and the closing events follow, so the
// result is always somewhat longer than asked.
QByteArray makeStream(qsizetype size) {
    QByteArray stream = "event: message_start\r\ndata: {\"type\":\"message_start\",\"message\":{\"model\":"
                        "\"claude-haiku-5-5\",\"usage\":{\"input_tokens\":120}}}\r\n\r\n"
                        "event: content_block_start\ndata: {\"type\":\"content_block_start\",\"index\":0,"
                        "\"content_block\":{\"type\":\"text\",\"text\":\"\"}}\n\n";
    int n = 0;
    while (stream.size() < size) {
        // The é takes two bytes in UTF-8, so a chunk may end inside a character as well as inside
        // a line. The counter makes each delta's text different.
        stream += "event: content_block_delta\ndata: {\"type\":\"content_block_delta\",\"index\":0,\"delta\":"
                  "{\"type\":\"text_delta\",\"text\":\"Thé quick brown fox \\\"" +
                  QByteArray::number(n) + "\\\" jumps.\"}}\n\n";
        // Counted before the test, so the first ping follows the 50th delta, the next the 100th.
        if (++n % 50 == 0) {
            stream += "event: ping\r\ndata: {\"type\": \"ping\"}\r\n\r\n";
        }
    }
    stream +=
        "event: message_delta\ndata: {\"type\":\"message_delta\",\"delta\":{\"stop_reason\":\"end_turn\"},"
        "\"usage\":{\"output_tokens\":9000}}\n\nevent: message_stop\ndata: {\"type\":\"message_stop\"}\n\n";
    return stream;
}

// Built on the first call and shared by both benchmarks, which ask for it before their timed
// loops.
const QByteArray& oneMebibyte() {
    static const QByteArray stream = makeStream(1024 * 1024);
    return stream;
}

// The stream is a little over 1,048,576 bytes, so it arrives as 64 full chunks and a short 65th.
constexpr qsizetype chunkLength = 16 * 1024;

// One reader and one parser last for the whole stream, because a chunk may end within a line or
// between the lines of an event; fresh ones per chunk would lose the first half. Each call starts
// with new ones, so no state passes from one iteration to the next.
template <typename OnEvent>
void read(const QByteArray& stream, OnEvent&& onEvent) {
    tazel::SSELineReader lines;
    tazel::SSEParser parser;
    for (qsizetype at = 0; at < stream.size(); at += chunkLength) {
        // The last chunk is cut to what is left, since sliced() must not reach past the end.
        lines.append(QByteArrayView(stream).sliced(at, std::min(chunkLength, stream.size() - at)));
        // All lines complete so far are taken before the next chunk is appended. Most lines yield
        // no event: the parser hands one over only when a line completes it.
        while (std::optional<QString> line = lines.nextLine()) {
            if (std::optional<tazel::SSEEvent> event = parser.feedLine(*line)) {
                onEvent(*event);
            }
        }
    }
}

void parseEvents(benchmark::State& state) {
    const QByteArray& stream = oneMebibyte();
    for (auto _ : state) {
        qsizetype events = 0;
        read(stream, [&](const tazel::SSEEvent&) { ++events; });
        benchmark::DoNotOptimize(events);
    }
    state.SetBytesProcessed(state.iterations() * stream.size());
}
BENCHMARK(parseEvents)->Unit(benchmark::kMillisecond);

void parseAndAccumulate(benchmark::State& state) {
    const QByteArray& stream = oneMebibyte();
    for (auto _ : state) {
        // A new accumulator for each pass, or the answer would keep growing from one iteration to
        // the next.
        tazel::ClaudeStreamAccumulator accumulator;
        read(stream, [&](const tazel::SSEEvent& event) { accumulator.consume(event); });
        benchmark::DoNotOptimize(accumulator.result().text.size());
    }
    state.SetBytesProcessed(state.iterations() * stream.size());
}
BENCHMARK(parseAndAccumulate)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
