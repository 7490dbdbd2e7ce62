/*
 * Tests the two stages that turn a streamed response body into server-sent events. SSELineReader
 * takes raw bytes, cuts them at line feeds, decodes the lines and enforces a length limit;
 * SSEParser takes text, as single lines or as chunks, and builds events that a blank line
 * completes. Both keep an unfinished tail between calls, so many tests cut the same input at every
 * position and expect the same result. At the end of a stream, finish() and takeRest() hand out
 * what is still pending.
 */
#include "TazelKit/Engine/Fix/ProviderError.h"
#include "TazelKit/Providers/SSELineReader.h"
#include "TazelKit/Providers/SSEParser.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <optional>
#include <ostream>
#include <vector>

namespace tazel {

// Stands outside the unnamed namespace because argument-dependent lookup searches the namespace of
// SSEEvent. A missing name prints as none and an empty one as "", since the two do not compare
// equal.
void PrintTo(const SSEEvent& event, std::ostream* out) {
    *out << "{event=" << (event.event ? '"' + event.event->toStdString() + '"' : std::string("none"))
         << ", data=\"" << event.data.toStdString() << "\"}";
}

namespace {

using Events = std::vector<SSEEvent>;

// An empty name here is still a name: named("", "x") differs from unnamed("x"), and the "event:"
// case below depends on that.
SSEEvent named(const char* name, const char* data) {
    return SSEEvent{QString::fromUtf8(name), QString::fromUtf8(data)};
}
SSEEvent unnamed(const char* data) {
    return SSEEvent{std::nullopt, QString::fromUtf8(data)};
}

// Feeds each line (without its line feed) and collects the events, then what finish() returns.
Events feedLines(const QStringList& lines, bool finish = false) {
    SSEParser parser;
    Events events;
    for (const QString& line : lines) {
        // A line yields an event when it completes one; for other lines the parser just updates
        // its state and returns nothing.
        if (std::optional<SSEEvent> event = parser.feedLine(line)) {
            events.push_back(*event);
        }
    }
    if (finish) {
        if (std::optional<SSEEvent> event = parser.finish()) {
            events.push_back(*event);
        }
    }
    return events;
}

// The name becomes part of the GoogleTest test name, so it must be unique and made of letters and
// digits.
struct LineCase {
    const char* name;
    QStringList lines;
    Events expected;
};

class SSEParserLines : public ::testing::TestWithParam<LineCase> {};

TEST_P(SSEParserLines, CompletesEventsAtBlankLines) {
    EXPECT_EQ(feedLines(GetParam().lines), GetParam().expected);
}

// Two cases show that stripping happens once: "data:  x" loses one of its two spaces and gives "
// x", and "data: x\r\r" loses one carriage return and gives "x\r". Pending state ends at a blank
// line even when no event comes out, so the name "ping" does not stick to the following data.
INSTANTIATE_TEST_SUITE_P(
    Cases, SSEParserLines,
    ::testing::Values(
        LineCase{"OneSpaceAfterColonIsDropped", {"data: x", ""}, {unnamed("x")}},
        LineCase{"NoSpaceAfterColon", {"data:x", ""}, {unnamed("x")}},
        LineCase{"OnlyOneSpaceIsDropped", {"data:  x", ""}, {unnamed(" x")}},
        LineCase{"FieldWithoutColonHasEmptyValue", {"data", ""}, {unnamed("")}},
        LineCase{"DataLinesJoinWithLineFeed", {"data: a", "data: b", ""}, {unnamed("a\nb")}},
        LineCase{"NameWithoutDataIsDiscardedAndDoesNotCarryOver",
                 {"event: ping", "", "data: x", ""},
                 {unnamed("x")}},
        LineCase{"EmptyEventValueIsTheEmptyName", {"event:", "data: x", ""}, {named("", "x")}},
        LineCase{"LaterEventNameWins", {"event: a", "event: b", "data: x", ""}, {named("b", "x")}},
        LineCase{"CommentBetweenDataLinesChangesNothing",
                 {"data: a", ": keep-alive", "data: b", ""},
                 {unnamed("a\nb")}},
        LineCase{"ColonLineIsNeverAField", {":data: x", ""}, {}},
        LineCase{"OtherFieldsAreIgnored", {"Data: x", "id: 7", "retry: 10", "data: y", ""}, {unnamed("y")}},
        LineCase{"BlankLineWithNothingPending", {"", ""}, {}},
        LineCase{"LoneCarriageReturnIsBlank", {"data: x", "\r"}, {unnamed("x")}},
        LineCase{"OnlyOneTrailingCarriageReturnIsRemoved", {"data: x\r\r", ""}, {unnamed("x\r")}},
        LineCase{"InnerCarriageReturnStays", {"data: a\rb", ""}, {unnamed("a\rb")}},
        LineCase{"ParserIsEmptyAfterEachEvent",
                 {"event: one", "data: 1", "", "data: 2", ""},
                 {named("one", "1"), unnamed("2")}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SSEParser, ChunksKeepUnterminatedTailForTheNextChunk) {
    SSEParser parser;
    EXPECT_EQ(parser.feedChunk(u"event: a\ndata: 1\n\ndata: 2\n\n"), (Events{named("a", "1"), unnamed("2")}));
    // The tail "data: fr" stays in the parser. The empty chunk leaves it alone, "agment\n"
    // completes the line to "data: fragment", and the single line feed after that is the blank
    // line which releases the event.
    EXPECT_EQ(parser.feedChunk(u"data: 3\n\ndata: fr"), (Events{unnamed("3")}));
    EXPECT_EQ(parser.feedChunk(u""), Events{});
    EXPECT_EQ(parser.feedChunk(u"agment\n"), Events{});
    EXPECT_EQ(parser.feedChunk(u"\n"), (Events{unnamed("fragment")}));
}

// Every split of a CR LF stream, including between a carriage return and its line feed, gives
// the events of the same stream with LF line ends.
TEST(SSEParser, CarriageReturnLineEndsGiveTheSameEventsAtEverySplit) {
    const QString lf = u"event: message_start\ndata: {\"a\":1}\n\n: ping\ndata: x\ndata: y\n\n"_qs;
    QString crlf = lf;
    crlf.replace(u"\n"_qs, u"\r\n"_qs);
    const Events expected{named("message_start", "{\"a\":1}"), unnamed("x\ny")};
    // Both ends are included, so the first or the second chunk is empty once.
    for (qsizetype split = 0; split <= crlf.size(); ++split) {
        SSEParser parser;
        Events events = parser.feedChunk(QStringView(crlf).first(split));
        const Events rest = parser.feedChunk(QStringView(crlf).sliced(split));
        events.insert(events.end(), rest.begin(), rest.end());
        EXPECT_EQ(events, expected) << "split at " << split;
        // The stream ends with a blank line, so nothing may be left over, not even a stray
        // carriage return.
        EXPECT_EQ(parser.finish(), std::nullopt);
    }
}

TEST(SSEParser, FinishDeliversTheUnterminatedLastEvent) {
    struct Case {
        const char* chunk;
        std::optional<SSEEvent> expected;
    };
    const Case cases[] = {
        {"data: x", unnamed("x")},                // unterminated data line
        {"event: e\ndata: x\n", named("e", "x")}, // complete line, no blank line
        {"data: x\n\r", unnamed("x")},            // a lone carriage return as the tail
        {"data: x\n\n", std::nullopt},            // nothing pending
        {"", std::nullopt},
        {"event: e", std::nullopt}, // a name without data
    };
    for (const Case& c : cases) {
        SSEParser parser;
        // The events returned here are dropped on purpose: in the "data: x\n\n" case the event
        // already comes out at this point, which is why finish() has nothing to give.
        parser.feedChunk(QString::fromUtf8(c.chunk));
        EXPECT_EQ(parser.finish(), c.expected) << c.chunk;
        EXPECT_EQ(parser.finish(), std::nullopt) << c.chunk << " (parser emptied)";
    }
}

// Takes the complete lines buffered so far and leaves an unterminated tail in the reader. An error
// from nextLine() passes through to the caller.
std::vector<QString> drain(SSELineReader& reader) {
    std::vector<QString> lines;
    while (std::optional<QString> line = reader.nextLine()) {
        lines.push_back(*line);
    }
    return lines;
}

TEST(SSELineReader, SplitsAtLineFeedsAndDecodesWholeCharacters) {
    // The split is counted in bytes, and the accented letter, the emoji and the omega take two,
    // four and two bytes in UTF-8, so some splits fall inside a character. Decoding before the
    // line is whole would damage it there.
    const QByteArray body = QString::fromUtf16(u"data: héllo 👋\r\n\ndata: Ω").toUtf8();
    for (qsizetype split = 0; split <= body.size(); ++split) {
        SSELineReader reader;
        reader.append(body.first(split));
        std::vector<QString> lines = drain(reader);
        reader.append(body.sliced(split));
        const std::vector<QString> rest = drain(reader);
        lines.insert(lines.end(), rest.begin(), rest.end());
        // The carriage return is still part of the line at this stage; removing it is the work of
        // SSEParser.
        EXPECT_EQ(lines, (std::vector<QString>{u"data: héllo 👋\r"_qs, u""_qs})) << "split at " << split;
        EXPECT_EQ(reader.takeRest(), u"data: Ω"_qs);
        EXPECT_EQ(reader.takeRest(), std::nullopt);
    }
}

TEST(SSELineReader, InvalidUtf8BecomesReplacementCharacters) {
    SSELineReader reader;
    // The literal is in two parts because "\xffb" would be read as one longer hex escape. The
    // length of 4 covers a, the invalid byte, b and the line feed.
    reader.append(QByteArray("a\xff"
                             "b\n",
                             4));
    EXPECT_EQ(reader.nextLine(), u"a\uFFFDb"_qs);
}

TEST(SSELineReader, RefusesOverLongLinesWhileTheyArrive) {
    // True for a ProviderError of the malformed kind, false for another kind or no error. Other
    // exception types are not caught and fail the test.
    const auto throwsMalformed = [](auto&& operation) {
        try {
            operation();
        } catch (const ProviderError& error) {
            return error.kind() == ProviderError::Kind::malformedStream;
        }
        return false;
    };
    // An unterminated line past the limit fails as soon as it arrives, in small pieces too.
    SSELineReader growing(16);
    // Five pieces make 15 bytes and fit; the sixth makes 18 and passes the limit of 16. The error
    // may come from append() or from the drain, as both are inside the checked operation.
    EXPECT_TRUE(throwsMalformed([&] {
        for (int i = 0; i < 100; ++i) {
            growing.append("abc");
            drain(growing);
        }
    }));
    // A complete over-long line in the middle of one chunk fails when it is taken.
    SSELineReader whole(16);
    whole.append("short\n" + QByteArray(17, 'x') + "\nshort\n");
    EXPECT_EQ(whole.nextLine(), u"short"_qs);
    EXPECT_TRUE(throwsMalformed([&] { whole.nextLine(); }));
    // Lines of exactly the limit pass, however many.
    SSELineReader exact(16);
    // The line feed does not count towards the 16 bytes, and lines already taken do not add up:
    // 17,000 bytes pass through here in total.
    for (int i = 0; i < 1000; ++i) {
        exact.append(QByteArray(16, 'y') + '\n');
        ASSERT_EQ(drain(exact).size(), 1u);
    }
}

} // namespace
} // namespace tazel
