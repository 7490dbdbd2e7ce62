/*
 * Runs the Claude connection over the real Qt transport against a scripted loopback server, and
 * checks the answer text, callbacks, usage reports, log lines and requests sent. Free functions
 * build server-sent events and whole replies. The fixture queues those replies, starts a fix call
 * as a task and sorts its outcome into a FixRun. Back-off and warm-up time comes from a virtual
 * clock that moves only when a test advances it, so tests first pump the main loop until a log
 * line shows the provider has reached a given point, then move the clock. A few tests swap in a
 * fake transport to inspect the request before it goes out.
 */
#include "TazelKit/Providers/ClaudeProvider.h"

#include "TazelKit/Providers/ClaudeRequestBody.h"
#include "TazelKit/Settings/SettingsStore.h"
#include "TazelKit/Support/Async/Async.h"
#include "TazelKit/Support/Async/VirtualClock.h"
#include "TazelKit/Support/QtHttpTransport.h"
#include "tests/Common/AsyncTesting.h"
#include "tests/Common/FakeHttpTransport.h"
#include "tests/Common/LogCapture.h"
#include "tests/Common/LoopbackHttpServer.h"
#include "tests/Common/TemporaryDefaults.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>

#include <atomic>
#include <deque>
#include <mutex>

namespace tazel {
namespace {

using test::LoopbackHttpServer;
using Step = LoopbackHttpServer::Step;
using Response = LoopbackHttpServer::Response;
using namespace std::chrono_literals;

// Must equal the category the provider logs under. Log lines also serve as signals here, so with a
// wrong name the waits on them would never be met.
const QString providerLog = QStringLiteral("com.hethan.vossel.provider");

// The second line end makes the blank line that closes a server-sent event; without it the event
// stays unfinished. The JSON must not contain line breaks, since it goes on a single data line.
QByteArray event(const QByteArray& name, const QByteArray& json, const QByteArray& lineEnd = "\n") {
    return "event: " + name + lineEnd + "data: " + json + lineEnd + lineEnd;
}
// The 11 input tokens given here are what the usage expectations further down compare against.
QByteArray messageStart(const QByteArray& model = "claude-haiku-5-5") {
    return event("message_start", R"({"type":"message_start","message":{"model":")" + model +
                                      R"(","usage":{"input_tokens":11}}})");
}
QByteArray textStart(int index) {
    return event("content_block_start", R"({"type":"content_block_start","index":)" +
                                            QByteArray::number(index) +
                                            R"(,"content_block":{"type":"text","text":""}})");
}
// The text goes into the JSON string unescaped, so a quote or backslash would break the event. Raw
// UTF-8 bytes are fine, and one test relies on that.
QByteArray textDelta(int index, const QByteArray& text, const QByteArray& lineEnd = "\n") {
    return event("content_block_delta",
                 R"({"type":"content_block_delta","index":)" + QByteArray::number(index) +
                     R"(,"delta":{"type":"text_delta","text":")" + text + R"("}})",
                 lineEnd);
}
// Both arguments are complete JSON objects and are inserted as they stand. The default of 7 output
// tokens reappears in the usage expectations.
QByteArray messageDelta(const QByteArray& deltaJson, const QByteArray& usageJson = R"({"output_tokens":7})") {
    return event("message_delta",
                 R"({"type":"message_delta","delta":)" + deltaJson + R"(,"usage":)" + usageJson + "}");
}
QByteArray endTurn() {
    return messageDelta(R"({"stop_reason":"end_turn"})");
}
QByteArray messageStop() {
    return event("message_stop", R"({"type":"message_stop"})");
}

// The request-id header is fixed to "req_ok", which tests look for in the provider's log lines.
// The steps are sent in order, so a test decides where the body is cut, paused or broken off.
Response stream(std::vector<Step> steps) {
    Response response;
    response.headers = {{"Content-Type", "text/event-stream"}, {"request-id", "req_ok"}};
    response.body = std::move(steps);
    return response;
}
Response streamOf(const QByteArray& body) {
    return stream({Step::send(body)});
}
// Derives the request id from the code, so status(401, ...) carries "req_401" and the expected
// ProviderError can name it.
Response status(int code, const QByteArray& body, const QByteArray& contentType = "application/json") {
    Response response = Response::text(code, body, contentType);
    response.headers.append({"request-id", "req_" + QByteArray::number(code)});
    return response;
}
QByteArray errorBody(const QByteArray& type, const QByteArray& message) {
    return R"({"type":"error","error":{"type":")" + type + R"(","message":")" + message + R"("}})";
}

// What a fix call produced, and what its callbacks saw.
struct FixRun {
    // finish() sets exactly one of text, error and otherError, so a test can assert on the one it
    // expects.
    std::optional<QString> text;
    std::optional<ProviderError> error;
    // Whatever was thrown that is not a ProviderError, such as the CancellationError of a
    // cancelled call.
    std::exception_ptr otherError;
    // Counted over the whole call and not per attempt, so a retry after a partly received answer
    // raises it to 2.
    int firstBytes = 0;
    // Each entry is the full text so far, not the newly added piece.
    std::vector<QString> deltas;
};

// One record per usage report. The defaulted comparison lets a test check the whole list at once,
// which also proves that nothing was reported twice.
struct Usage {
    QString model;
    // The speed the answer was really given at: false when the call fell back to standard speed,
    // even if the settings ask for fast mode.
    bool fast;
    qint64 input;
    qint64 output;
    qint64 searches;
    friend bool operator==(const Usage&, const Usage&) = default;
};

// The connection over the real transport against a loopback server that answers every request
// with the next scripted response (the last one repeats). Back-off waits and the warm-up window
// run on a virtual clock.
class ClaudeProviderTest : public ::testing::Test {
protected:
    ClaudeProviderTest() {
        server.setHandler([this](const LoopbackHttpServer::Request&) {
            const std::lock_guard lock(mutex);
            // A request without a script gets a 500, one of the statuses the provider retries, so
            // a forgotten respond() shows up as retries and not as a plain failure.
            if (script.empty()) {
                return Response::text(500, "unscripted");
            }
            Response next = script.front();
            // The last reply stays in the queue. With a script of A, B the requests get A, B, B
            // and so on, which lets one scripted 503 answer every retry.
            if (script.size() > 1) {
                script.pop_front();
            }
            return next;
        });
    }

    // Replaces the whole script, so replies left over from an earlier part of a test cannot leak
    // into the next. Call it before the request it is meant for is started.
    void respond(std::vector<Response> responses) {
        const std::lock_guard lock(mutex);
        script.assign(responses.begin(), responses.end());
    }

    // The settings' configuration when nothing is stored, against the loopback server.
    ClaudeConfig config(const QString& model = QStringLiteral("claude-haiku-5-5")) {
        // Starting from the stored defaults makes the tests depend on them: with nothing changed,
        // claude-opus-5 runs in fast mode and a failing call is retried twice.
        ClaudeConfig c = SettingsStore::storedClaudeConfig(nothingStored.defaults());
        c.model = model;
        c.baseURL = server.url(QString());
        return c;
    }

    // The callbacks capture the fixture and the provider shares its transport and clock, so the
    // provider must not outlive the test.
    std::unique_ptr<ClaudeProvider> makeProvider(const ClaudeConfig& c) {
        auto provider = std::make_unique<ClaudeProvider>(
            [this]() -> std::optional<QString> {
                // Counting the reads lets a test prove that the key source was left alone, or wait
                // until it has been asked.
                keyReads += 1;
                const std::lock_guard lock(mutex);
                return key;
            },
            c, transport, clock);
        provider->setOnUsage([this](const QString& model, bool fast, qint64 in, qint64 out, qint64 searches) {
            const std::lock_guard lock(mutex);
            usage.push_back(Usage{model, fast, in, out, searches});
        });
        return provider;
    }

    // The callbacks write into run by reference, so run has to stay alive until the call has
    // finished.
    FixContext context(FixRun& run, bool isQuestion = false) {
        return FixContext{
            .appBundleID = QStringLiteral("com.example.mail"),
            .localeIdentifier = QStringLiteral("en_US"),
            .allowsInlineActions = true,
            .isQuestion = isQuestion,
            .onFirstByte = [&run] { run.firstBytes += 1; },
            .onDelta = [&run](const QString& text) { run.deltas.push_back(text); },
        };
    }

    // Returns while the call is still running, so a test can advance the clock or cancel in
    // between. The provider is captured by reference and must live until finish() returns.
    TaskHandle<QString> start(ClaudeProvider& provider, FixRun& run, bool isQuestion = false) {
        return spawn([&provider, c = context(run, isQuestion)]() -> Task<QString> {
            co_return co_await provider.fix(QStringLiteral("Helo wrld"), c);
        });
    }

    // Pumps the main loop until the task ends and turns its result or exception into a field of
    // run. The catch-all keeps foreign exceptions for the test to rethrow and check, where
    // otherwise they would escape from here.
    static void finish(const TaskHandle<QString>& handle, FixRun& run) {
        try {
            run.text = test::runUntilFinished(handle);
        } catch (const ProviderError& error) {
            run.error = error;
        } catch (...) {
            run.otherError = std::current_exception();
        }
    }

    // For calls that end without any clock movement. A reply that leads to a back-off would leave
    // this waiting, since nothing here advances the clock; such tests use start(), passBackOff()
    // and finish(), or set maxRetries to 0.
    FixRun fix(const ClaudeConfig& c, bool isQuestion = false) {
        const std::unique_ptr<ClaudeProvider> provider = makeProvider(c);
        FixRun run;
        finish(start(*provider, run, isQuestion), run);
        return run;
    }

    // Counts at every log level and since the last log.clear(), so the result accumulates across
    // several calls in one test.
    qsizetype logCount(QStringView part) const {
        qsizetype count = 0;
        for (const test::LogEntry& entry : log.entries(providerLog)) {
            count += entry.message.contains(part) ? 1 : 0;
        }
        return count;
    }

    // Waits for the connection to go to sleep before retry number `retry`, then lets the clock run
    // to just before the wait ends (no new request) and to its end.
    void passBackOff(int retry, std::chrono::milliseconds delay) {
        // The log line shows that the back-off has been reached; moving the clock earlier would
        // spend the time before the wait began. The comparison is with the running total, so retry
        // numbers count from the start of the log.
        ASSERT_TRUE(test::pumpUntil([&] { return logCount(u"Retrying after") >= retry; }));
        const int sent = server.requestCount();
        clock.advance(delay - 1ms);
        // Gives a request sent too early the chance to reach the server before the counts are
        // compared. For a delay of 500 ms the clock stands at 499 ms here, and the last
        // millisecond ends the wait.
        test::pumpMainLoop();
        EXPECT_EQ(server.requestCount(), sent) << "retry " << retry << " came early";
        clock.advance(1ms);
    }

    test::TemporaryDefaults nothingStored;
    VirtualClock clock;
    test::LogCapture log;
    LoopbackHttpServer server;
    // Built from the clock above, so the clock has to be declared before it.
    std::shared_ptr<QtHttpTransport> transport = std::make_shared<QtHttpTransport>(clock);
    std::mutex mutex;
    std::deque<Response> script;
    // Both an empty optional and an empty string count as a missing key.
    std::optional<QString> key = QStringLiteral("sk-test");
    std::atomic<int> keyReads = 0;
    std::vector<Usage> usage;
};

TEST_F(ClaudeProviderTest, StreamsTheAnswerInSplitSlowChunksWithCarriageReturns) {
    // Nothing opens this gate, so the server holds the connection open after the last event. The
    // call can finish only if the provider stops by itself at the end of the message.
    const auto never = server.makeGate();
    // The accented letter is the two bytes C3 A9. The script below cuts the event between them, so
    // the text comes out right only if bytes are gathered into whole lines before they are
    // decoded.
    const QByteArray thé = textDelta(0, "Th\xC3\xA9", "\r\n");
    // Mixes what a reader must cope with: a keep-alive comment, an event cut after 30 bytes, both
    // kinds of line end and an empty delta. The short pauses help the pieces arrive as separate
    // reads.
    respond({stream({Step::send(messageStart("claude-opus-5")), Step::send(": keep-alive\r\n"),
                     Step::send(textStart(0).first(30)), Step::pause(5ms),
                     Step::send(textStart(0).sliced(30)), Step::send(thé.first(thé.indexOf('\xA9'))),
                     Step::pause(5ms), Step::send(thé.sliced(thé.indexOf('\xA9'))),
                     Step::send(textDelta(0, " answer")), Step::send(textDelta(0, "")), Step::send(endTurn()),
                     // Whatever follows the end of the message is never read.
                     Step::send(messageStop() + "data: {not json\n\n"), Step::waitFor(never)})});

    FixRun run = fix(config(u"claude-opus-5"_qs));

    ASSERT_TRUE(run.text) << (run.error ? run.error->errorDescription().toStdString() : "other error");
    EXPECT_EQ(*run.text, u"Thé answer"_qs);
    EXPECT_EQ(run.firstBytes, 1);
    // Three text deltas were sent but only two are reported, because the empty one does not change
    // the text.
    EXPECT_EQ(run.deltas, (std::vector<QString>{u"Thé"_qs, u"Thé answer"_qs}));
    // The 11 comes from message_start and the 7 from the closing message_delta.
    EXPECT_EQ(usage, (std::vector<Usage>{{u"claude-opus-5"_qs, true, 11, 7, 0}}));

    const std::vector<LoopbackHttpServer::Request> requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    const LoopbackHttpServer::Request& sent = requests[0];
    EXPECT_EQ(sent.method, "POST");
    EXPECT_EQ(sent.path, "/v1/messages");
    EXPECT_EQ(sent.header("x-api-key"), QByteArray("sk-test"));
    EXPECT_EQ(sent.header("anthropic-version"), QByteArray("2023-06-01"));
    EXPECT_EQ(sent.header("content-type"), QByteArray("application/json"));
    EXPECT_EQ(sent.header("accept"), QByteArray("text/event-stream"));
    // The second entry belongs to fast mode and is gone when the request is re-sent at standard
    // speed.
    EXPECT_EQ(sent.header("anthropic-beta"),
              QByteArray("server-side-fallback-2026-07-01,fast-mode-2026-02-01"));
    // Only here because a context needs a run to write to. The comparison shows that the provider
    // sends the builder's body unchanged, not that the body itself is right.
    FixRun unused;
    EXPECT_EQ(
        sent.body,
        ClaudeRequestBody::fix(u"Helo wrld"_qs, context(unused), config(u"claude-opus-5"_qs)).encoded());
}

// Once a stop reason has arrived, the end of the stream counts as the end of the answer even
// without message_stop. Data of a last event that never got its closing blank line is still taken
// in, as the third case shows: its only text sits in such an event.
TEST_F(ClaudeProviderTest, AnswerWithoutMessageStopOrClosingBlankLine) {
    struct Case {
        const char* name;
        QByteArray body;
        const char* text;
    };
    const Case cases[] = {
        {"StopReasonButNoMessageStop", messageStart() + textStart(0) + textDelta(0, "ok") + endTurn(), "ok"},
        {"LastEventWithoutBlankLine",
         messageStart() + textStart(0) + textDelta(0, "ok") + endTurn() + "data: {\"type\":\"message_stop\"}",
         "ok"},
        {"UnfinishedEventAddsTextWithoutDelta",
         messageStart() + textStart(0) + endTurn() +
             "data: {\"type\":\"content_block_delta\",\"index\":0,"
             "\"delta\":{\"type\":\"text_delta\",\"text\":\"late\"}}\n",
         "late"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        respond({streamOf(c.body)});
        const FixRun run = fix(config());
        ASSERT_TRUE(run.text);
        EXPECT_EQ(*run.text, QString::fromUtf8(c.text));
    }
}

// Replies that arrive with a good status but do not hold a usable answer. Each ends in an error
// after a single request, since none of these is retried.
TEST_F(ClaudeProviderTest, EndOfStreamChecks) {
    struct Case {
        const char* name;
        QByteArray body;
        ProviderError expected;
        int firstBytes;
    };
    const Case cases[] = {
        {"Refusal",
         messageStart() + messageDelta(R"({"stop_reason":"refusal","stop_details":{"category":"cyber"}})") +
             messageStop(),
         ProviderError::refused(u"cyber"_qs), 1},
        {"RefusalWithoutCategory",
         messageStart() + messageDelta(R"({"stop_reason":"refusal"})") + messageStop(),
         ProviderError::refused(), 1},
        {"MaxTokens", messageStart() + messageDelta(R"({"stop_reason":"max_tokens"})") + messageStop(),
         ProviderError::malformedStream(u"output truncated at max_tokens"_qs), 1},
        {"PauseTurn", messageStart() + messageDelta(R"({"stop_reason":"pause_turn"})") + messageStop(),
         ProviderError::malformedStream(u"the answer paused mid-search"_qs), 1},
        {"NoStopReasonNoMessageStop", messageStart() + textStart(0) + textDelta(0, "half"),
         ProviderError::malformedStream(u"stream ended before message_stop"_qs), 1},
        {"EmptyBody", QByteArray(), ProviderError::malformedStream(u"stream ended before message_stop"_qs),
         0},
        {"NonJsonData", messageStart() + "data: <html>\n\n",
         ProviderError::malformedStream(u"non-JSON event: <html>"_qs), 1},
        // An error event is not retried, not even as a fast-mode refusal (status 0).
        {"ErrorEvent", messageStart() + event("error", errorBody("overloaded_error", "Overloaded")),
         ProviderError::http(0, u"overloaded_error"_qs, u"Overloaded"_qs), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int before = server.requestCount();
        respond({streamOf(c.body)});
        // This model runs in fast mode by default, which is what gives the error event case its
        // meaning: a wrongly triggered re-send would show in the request count.
        const FixRun run = fix(config(u"claude-opus-5"_qs));
        ASSERT_TRUE(run.error);
        EXPECT_EQ(*run.error, c.expected);
        // Only the empty body leaves this at 0; in the other cases the first byte arrived before
        // the stream turned out to be unusable.
        EXPECT_EQ(run.firstBytes, c.firstBytes);
        EXPECT_EQ(server.requestCount(), before + 1);
    }
    // The first two cases leave one line each, with "none" standing in where the refusal gave no
    // category.
    EXPECT_TRUE(log.contains(providerLog, QtInfoMsg, u"Refusal request-id=req_ok category=cyber"));
    EXPECT_TRUE(log.contains(providerLog, QtInfoMsg, u"Refusal request-id=req_ok category=none"));
    // Failed calls report no usage, although several of these streams did carry token counts.
    EXPECT_TRUE(usage.empty());
}

TEST_F(ClaudeProviderTest, ErrorStatusesThatAreNotRetried) {
    struct Case {
        const char* model;
        bool fastMode;
        Response response;
        ProviderError expected;
    };
    // The two 400 cases show that the re-send at standard speed needs both a model that uses fast
    // mode and the setting: claude-sonnet-5 has only the setting, and claude-opus-5 has it
    // switched off here. The last two show how odd error bodies are read: a type that is a number
    // is dropped while the message is kept, and an error that is a plain string yields neither.
    const Case cases[] = {
        {"claude-haiku-5-5", true, status(401, errorBody("authentication_error", "invalid x-api-key")),
         ProviderError::http(401, u"authentication_error"_qs, u"invalid x-api-key"_qs, u"req_401"_qs)},
        {"claude-sonnet-5", true, status(400, errorBody("invalid_request_error", "bad")),
         ProviderError::http(400, u"invalid_request_error"_qs, u"bad"_qs, u"req_400"_qs)},
        {"claude-opus-5", false, status(400, R"({"error":{"type":7,"message":"m"}})"),
         ProviderError::http(400, std::nullopt, u"m"_qs, u"req_400"_qs)},
        {"claude-haiku-5-5", true, status(404, R"({"error":"gone"})"),
         ProviderError::http(404, std::nullopt, std::nullopt, u"req_404"_qs)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected.errorDescription().toStdString());
        const int before = server.requestCount();
        respond({c.response});
        ClaudeConfig settings = config(QString::fromUtf8(c.model));
        settings.fastMode = c.fastMode;
        const FixRun run = fix(settings);
        ASSERT_TRUE(run.error);
        EXPECT_EQ(*run.error, c.expected);
        // The first-byte callback belongs to the answer stream, so an error reply does not trigger
        // it.
        EXPECT_EQ(run.firstBytes, 0);
        EXPECT_EQ(server.requestCount(), before + 1);
    }
    EXPECT_TRUE(log.contains(providerLog, QtWarningMsg, u"HTTP 401 request-id=req_401"));
    EXPECT_EQ(logCount(u"Retrying"), 0);
}

TEST_F(ClaudeProviderTest, RetryableStatusesBackOffThenGiveUp) {
    struct Case {
        Response response;
        ProviderError expected;
    };
    // Besides the usual JSON error, an HTML page and an empty body must lead to the same retries,
    // with type and message left unset.
    const Case cases[] = {
        {status(529, errorBody("overloaded_error", "Overloaded")),
         ProviderError::http(529, u"overloaded_error"_qs, u"Overloaded"_qs, u"req_529"_qs)},
        {status(500, "<html>Internal Server Error</html>", "text/html"),
         ProviderError::http(500, std::nullopt, std::nullopt, u"req_500"_qs)},
        {status(503, ""), ProviderError::http(503, std::nullopt, std::nullopt, u"req_503"_qs)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected.status());
        // passBackOff() counts all retry lines in the log. Without clearing it, the lines of the
        // previous case would satisfy the wait at once and the clock would move too early.
        log.clear();
        const int before = server.requestCount();
        respond({c.response});
        const std::unique_ptr<ClaudeProvider> provider = makeProvider(config());
        FixRun run;
        const TaskHandle<QString> handle = start(*provider, run);
        passBackOff(1, 500ms);
        passBackOff(2, 1000ms);
        finish(handle, run);
        ASSERT_TRUE(run.error);
        EXPECT_EQ(*run.error, c.expected);
        // One first attempt plus the two retries of the default settings.
        EXPECT_EQ(server.requestCount(), before + 3);
        // The log line contains the description of the error being retried and the wait in seconds
        // with six decimals.
        const QString message = c.expected.errorDescription();
        EXPECT_TRUE(log.contains(providerLog, QtWarningMsg,
                                 u"Retrying after "_qs + message + u" in 0.500000s (attempt 1)"_qs));
        EXPECT_TRUE(log.contains(providerLog, QtWarningMsg,
                                 u"Retrying after "_qs + message + u" in 1.000000s (attempt 2)"_qs));
    }
}

TEST_F(ClaudeProviderTest, LaterRetriesWaitTwoSecondsAndZeroRetriesNeverRetry) {
    respond({status(503, "")});
    ClaudeConfig settings = config();
    settings.maxRetries = 4;
    const std::unique_ptr<ClaudeProvider> provider = makeProvider(settings);
    FixRun run;
    const TaskHandle<QString> handle = start(*provider, run);
    // The waits double from 500 ms to 1 s to 2 s and then stay at 2 s, which the fourth retry
    // shows.
    passBackOff(1, 500ms);
    passBackOff(2, 1000ms);
    passBackOff(3, 2000ms);
    passBackOff(4, 2000ms);
    finish(handle, run);
    // One attempt and four retries, all answered by the single scripted 503.
    EXPECT_EQ(server.requestCount(), 5);

    // The provider above was made from the old value; fix() builds a new one. With no retries the
    // first 503 is final, so the total goes from 5 to 6.
    settings.maxRetries = 0;
    const FixRun once = fix(settings);
    ASSERT_TRUE(once.error);
    EXPECT_EQ(once.error->status(), 503);
    EXPECT_EQ(server.requestCount(), 6);
}

TEST_F(ClaudeProviderTest, DroppedConnectionIsRetriedAndCallbacksStartAgain) {
    // A body of declared length that breaks off: Qt reliably reports that as a lost connection
    // (a broken-off chunked body sometimes counts as complete, which the end-of-stream checks then
    // catch as an unfinished stream instead).
    Response dropped =
        stream({Step::send(messageStart() + textStart(0) + textDelta(0, "Hel")), Step::drop()});
    dropped.chunked = false;
    dropped.declaredLength = 100'000;
    respond({dropped, streamOf(messageStart() + textStart(0) + textDelta(0, "Hi") + textDelta(0, " there") +
                               endTurn() + messageStop())});
    const std::unique_ptr<ClaudeProvider> provider = makeProvider(config());
    FixRun run;
    const TaskHandle<QString> handle = start(*provider, run);
    passBackOff(1, 500ms);
    finish(handle, run);

    ASSERT_TRUE(run.text) << (run.error ? run.error->errorDescription().toStdString() : "other error");
    EXPECT_EQ(*run.text, u"Hi there"_qs);
    // Once for each attempt that received data.
    EXPECT_EQ(run.firstBytes, 2);
    // The text starts over with the second attempt: "Hel" from the lost connection is followed by
    // "Hi", not "HelHi". A receiver must therefore replace what it shows and never append.
    EXPECT_EQ(run.deltas, (std::vector<QString>{u"Hel"_qs, u"Hi"_qs, u"Hi there"_qs}));
    EXPECT_EQ(logCount(u"Stream failed request-id=req_ok: "), 1);
    // The broken attempt reports no usage, only the one that completed.
    EXPECT_EQ(usage.size(), 1u);
}

TEST_F(ClaudeProviderTest, FastModeRefusalIsResentAtStandardSpeedOnce) {
    const QByteArray success =
        messageStart("claude-opus-5") + textStart(0) + textDelta(0, "ok") + endTurn() + messageStop();
    // 400 in fast mode: one immediate re-send without fast mode; a second 400 is thrown.
    respond({status(400, errorBody("invalid_request_error", "speed"))});
    // This finishes without any clock movement, so the re-send does not go through a back-off.
    const FixRun rejected = fix(config(u"claude-opus-5"_qs));
    ASSERT_TRUE(rejected.error);
    EXPECT_EQ(rejected.error->status(), 400);
    std::vector<LoopbackHttpServer::Request> requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(QJsonDocument::fromJson(requests[0].body).object().value(u"speed"_qs).toString(), u"fast"_qs);
    // The field is left out entirely at standard speed, not set to another value.
    EXPECT_FALSE(QJsonDocument::fromJson(requests[1].body).object().contains(u"speed"_qs));
    EXPECT_EQ(requests[1].header("anthropic-beta"), QByteArray("server-side-fallback-2026-07-01"));
    EXPECT_TRUE(
        log.contains(providerLog, QtInfoMsg, u"Fast mode rejected (400); retrying at standard speed"));

    // 429 in fast mode: re-sent at once; a second 429 waits the first back-off; the success
    // reports standard speed.
    respond({status(429, ""), status(429, ""), streamOf(success)});
    const std::unique_ptr<ClaudeProvider> provider = makeProvider(config(u"claude-opus-5"_qs));
    FixRun run;
    const TaskHandle<QString> handle = start(*provider, run);
    // Two requests from the first part plus the fast one and its re-send, all before the clock has
    // moved.
    ASSERT_TRUE(test::pumpUntil([&] { return server.requestCount() == 4; }));
    // The re-send does not use up a retry: the wait after it is still the first one, of 500 ms.
    // The fast-mode log line does not match the text counted by passBackOff().
    passBackOff(1, 500ms);
    finish(handle, run);
    ASSERT_TRUE(run.text);
    EXPECT_EQ(server.requestCount(), 5);
    // A single record, since the rejected call in the first part reported none.
    EXPECT_EQ(usage, (std::vector<Usage>{{u"claude-opus-5"_qs, false, 11, 7, 0}}));
}

TEST_F(ClaudeProviderTest, MissingKeySendsNothing) {
    for (const std::optional<QString>& stored :
         {std::optional<QString>(), std::optional<QString>(QString())}) {
        key = stored;
        const FixRun result = fix(config());
        ASSERT_TRUE(result.error);
        EXPECT_EQ(*result.error, ProviderError::missingAPIKey());
    }
    EXPECT_EQ(server.requestCount(), 0);

    // A key of spaces is sent as it stands (HTTP itself trims header values, so look at the
    // request before it goes out).
    auto fake = std::make_shared<test::FakeHttpTransport>();
    // A message with a stop reason but no text block is a valid empty answer, hence the empty
    // string expected below.
    fake->enqueue(test::FakeHttpTransport::Reply::ok(messageStart() + endTurn()));
    ClaudeProvider spaces([] { return std::optional<QString>(u"   "_qs); }, config(), fake, clock);
    FixRun run;
    const FixContext c = context(run);
    EXPECT_EQ(test::runOnMain([&]() -> Task<QString> { co_return co_await spaces.fix(u"x"_qs, c); }),
              QString());
    ASSERT_EQ(fake->requestCount(), 1);
    EXPECT_EQ(headerValue(fake->requests()[0].headers, "x-api-key"), QByteArray("   "));
}

TEST_F(ClaudeProviderTest, QuestionsWithWebSearchWaitLonger) {
    struct Case {
        bool isQuestion;
        bool webSearchEnabled;
        std::chrono::milliseconds timeout;
    };
    // The longer limit needs both conditions: 30 s for a question with web search on, and 10 s as
    // soon as either is missing.
    for (const Case c : {Case{true, true, 30s}, Case{true, false, 10s}, Case{false, true, 10s}}) {
        auto fake = std::make_shared<test::FakeHttpTransport>();
        fake->enqueue(test::FakeHttpTransport::Reply::ok(messageStart() + endTurn()));
        ClaudeConfig settings = config();
        settings.webSearchEnabled = c.webSearchEnabled;
        // Built by hand because makeProvider() always uses the real transport, while the limits
        // can only be read from the request object that the fake one records.
        const std::unique_ptr<ClaudeProvider> provider = std::make_unique<ClaudeProvider>(
            [] { return std::optional<QString>(u"k"_qs); }, settings, fake, clock);
        FixRun run;
        finish(start(*provider, run, c.isQuestion), run);
        ASSERT_EQ(fake->requestCount(), 1);
        EXPECT_EQ(fake->requests()[0].idleTimeout, c.timeout);
        EXPECT_EQ(fake->requests()[0].maximumBodyBytes, ClaudeProvider::maximumStreamBytes);
        EXPECT_TRUE(fake->requests()[0].carriesCredential);
    }
}

// An exception from the key source reaches the caller with its own type and is not wrapped in a
// ProviderError. No request goes out, because the key is read first.
TEST_F(ClaudeProviderTest, KeySourceErrorIsPassedOnUnchanged) {
    ClaudeProvider provider([]() -> std::optional<QString> { throw test::TestError(u"keychain locked"_qs); },
                            config(), transport, clock);
    FixRun run;
    const FixContext c = context(run);
    try {
        test::runOnMain([&]() -> Task<QString> { co_return co_await provider.fix(u"x"_qs, c); });
        FAIL() << "no error";
    } catch (const test::TestError& error) {
        EXPECT_EQ(error.text, u"keychain locked"_qs);
    }
    EXPECT_EQ(server.requestCount(), 0);
}

TEST_F(ClaudeProviderTest, CancellationDuringBackOffEndsTheCall) {
    respond({status(529, "")});
    const std::unique_ptr<ClaudeProvider> provider = makeProvider(config());
    FixRun run;
    const TaskHandle<QString> handle = start(*provider, run);
    // Makes sure the cancellation lands during the wait and not while the request is still under
    // way.
    ASSERT_TRUE(test::pumpUntil([&] { return logCount(u"Retrying after") == 1; }));
    // The clock is never advanced in this test, so the call can end only because cancelling breaks
    // off the sleep.
    handle.cancel();
    finish(handle, run);
    ASSERT_TRUE(run.otherError);
    EXPECT_THROW(std::rethrow_exception(run.otherError), CancellationError);
    EXPECT_EQ(server.requestCount(), 1);
}

TEST_F(ClaudeProviderTest, OversizedRepliesAreRefusedNotRetried) {
    struct Case {
        const char* name;
        std::vector<Step> steps;
        const char* message;
    };
    // Each line has 1025 bytes: two for the comment mark, 1022 letters and the line end. With the
    // limit of 8388608 bytes named below, 8184 lines make 8388600 bytes, so the loop adds one more
    // and stops at 8389625. As short comment lines they pass the line limit and carry no event,
    // which leaves only the total size to be exceeded.
    QByteArray comments;
    while (comments.size() <= ClaudeProvider::maximumStreamBytes) {
        comments += ": " + QByteArray(1022, 'c') + "\n";
    }
    // The first case sends 3145728 bytes without a line end, above the line limit of 2097152 but
    // well below the limit for the whole answer, so the two limits are tested apart.
    const Case cases[] = {
        {"OneEndlessLine",
         {Step::send(messageStart() + "data: " + QByteArray(3 * 1024 * 1024, 'x'))},
         "an event line is longer than 2097152 bytes"},
        {"EndlessStream",
         {Step::send(messageStart()), Step::send(comments)},
         "the answer is larger than 8388608 bytes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int before = server.requestCount();
        respond({stream(c.steps)});
        const FixRun run = fix(config());
        ASSERT_TRUE(run.error);
        EXPECT_EQ(*run.error, ProviderError::malformedStream(QString::fromUtf8(c.message)));
        EXPECT_EQ(server.requestCount(), before + 1);
    }
}

TEST_F(ClaudeProviderTest, RedirectToAnotherHostIsRefused) {
    // The target differs from the first address only in its host name; that alone must be enough
    // to refuse. The second scripted reply is a valid answer, so a followed redirect would show up
    // as a success.
    Response redirect = status(307, "");
    redirect.headers.append(
        {"Location",
         server.url(u"/v1/messages"_qs).toString().replace(u"127.0.0.1"_qs, u"localhost"_qs).toUtf8()});
    respond({redirect, streamOf(messageStart() + endTurn())});
    ClaudeConfig settings = config();
    // With no retries the error comes back at once, without a back-off on the virtual clock.
    settings.maxRetries = 0;
    const FixRun run = fix(settings);
    ASSERT_TRUE(run.error);
    EXPECT_EQ(*run.error,
              ProviderError::network(HttpError(HttpError::Kind::redirectRefused).errorDescription()));
    EXPECT_EQ(server.requestCount(), 1);
}

TEST_F(ClaudeProviderTest, KeyIsNeverSentOverPlainHttpToAnotherMachine) {
    ClaudeConfig settings = config();
    // Plain HTTP is accepted for the loopback server that the other tests use, but not for another
    // host name.
    settings.baseURL = QUrl(u"http://api.example.invalid"_qs);
    settings.maxRetries = 0;
    const FixRun run = fix(settings);
    ASSERT_TRUE(run.error);
    EXPECT_EQ(*run.error, ProviderError::network(HttpError(HttpError::Kind::insecure).errorDescription()));
}

TEST_F(ClaudeProviderTest, WebSearchAnswerReportsItsSearches) {
    // Text from before a search is only an announcement and is dropped when the search block
    // starts. The reported text goes from "Let me look." to empty to "Found", and only the last
    // part is the answer.
    respond({streamOf(
        messageStart() + textStart(0) + textDelta(0, "Let me look.") +
        event("content_block_start",
              R"({"type":"content_block_start","index":1,"content_block":{"type":"server_tool_use"}})") +
        textStart(2) + textDelta(2, "Found") +
        messageDelta(R"({"stop_reason":"end_turn"})",
                     R"({"output_tokens":30,"server_tool_use":{"web_search_requests":2}})") +
        messageStop())});
    const FixRun run = fix(config(), true);
    ASSERT_TRUE(run.text);
    EXPECT_EQ(*run.text, u"Found"_qs);
    // The text emptied by the search is delivered too.
    EXPECT_EQ(run.deltas, (std::vector<QString>{u"Let me look."_qs, QString(), u"Found"_qs}));
    // Fast is false under the same default settings that report true for claude-opus-5, so the
    // flag depends on the model as well. The 2 is the search count from the usage object.
    EXPECT_EQ(usage, (std::vector<Usage>{{u"claude-haiku-5-5"_qs, false, 11, 30, 2}}));
    EXPECT_TRUE(log.contains(providerLog, QtInfoMsg, u"Answered with 2 web search(es)"));
}

TEST_F(ClaudeProviderTest, FallbackModelIsLogged) {
    // The request asks for claude-opus-5 while message_start names another model. The name in the
    // log line must come from the reply, since the request never mentions it.
    respond(
        {streamOf(messageStart("claude-opus-4-1") +
                  event("content_block_start",
                        R"({"type":"content_block_start","index":0,"content_block":{"type":"fallback"}})") +
                  textStart(1) + textDelta(1, "ok") + endTurn() + messageStop())});
    EXPECT_TRUE(fix(config(u"claude-opus-5"_qs)).text);
    EXPECT_TRUE(log.contains(providerLog, QtInfoMsg, u"Served by fallback model claude-opus-4-1"));
}

TEST_F(ClaudeProviderTest, WarmUpListsModelsAtMostOncePer45Seconds) {
    ClaudeConfig settings = config(u"claude-opus-5"_qs);
    const std::unique_ptr<ClaudeProvider> provider = makeProvider(settings);
    respond({Response::text(200, R"({"data":[]})", "application/json")});
    // Waits for an exact count, so it also fails if more warm-ups were logged than expected.
    const auto warmed = [&](qsizetype count) {
        return test::pumpUntil([&] { return logCount(u"Connection warmed") == count; });
    };

    // Measured from this first call, the later ones come at 10 s, 45 s and 46 s. Only the last one
    // sends again: the window is still closed at exactly 45 s, and the refused calls do not extend
    // it.
    provider->warmUp();
    ASSERT_TRUE(warmed(1));
    clock.advance(10s);
    provider->warmUp();
    clock.advance(35s); // exactly 45 s after the first
    provider->warmUp();
    clock.advance(1s);
    provider->warmUp();
    ASSERT_TRUE(warmed(2));
    // Lets a surplus request arrive before the requests are counted.
    test::pumpMainLoop();
    const std::vector<LoopbackHttpServer::Request> requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].path, "/v1/models");
    EXPECT_EQ(requests[0].query, "limit=1");
    EXPECT_EQ(requests[0].header("x-api-key"), QByteArray("sk-test"));
    EXPECT_EQ(requests[0].header("anthropic-version"), QByteArray("2023-06-01"));
    EXPECT_FALSE(requests[0].header("anthropic-beta"));
    EXPECT_FALSE(requests[0].header("content-type"));

    // Within 45 s after a fix call ends there is no warm-up.
    respond({streamOf(messageStart() + endTurn())});
    // Moves past the window of the second warm-up, so that only the fix call below can hold back
    // the next one.
    clock.advance(46s);
    FixRun run;
    finish(start(*provider, run), run);
    clock.advance(45s);
    provider->warmUp();
    clock.advance(1s);
    provider->warmUp();
    ASSERT_TRUE(warmed(3));
    // Two warm-ups, the fix call and the third warm-up; the attempt at exactly 45 s sent nothing.
    EXPECT_EQ(server.requestCount(), 4);
}

TEST_F(ClaudeProviderTest, WarmUpWithoutKeySendsNothingButUsesItsWindow) {
    key.reset();
    const std::unique_ptr<ClaudeProvider> provider = makeProvider(config());
    provider->warmUp();
    // The first warm-up must have asked for the key before one is stored below; otherwise it could
    // find that key and send a request.
    ASSERT_TRUE(test::pumpUntil([&] { return keyReads == 1; }));
    {
        const std::lock_guard lock(mutex);
        key = QStringLiteral("sk-test");
    }
    clock.advance(45s);
    provider->warmUp();
    clock.advance(1s);
    provider->warmUp();
    ASSERT_TRUE(test::pumpUntil([&] { return logCount(u"Connection warmed") == 1; }));
    // The call at 45 s is turned away before the key is read, so only the first and the last one
    // count.
    EXPECT_EQ(keyReads, 2);
    EXPECT_EQ(server.requestCount(), 1);
}

TEST_F(ClaudeProviderTest, ValidateChecksTheTypedKey) {
    const std::unique_ptr<ClaudeProvider> provider = makeProvider(config());
    // Runs one check to its end and lets its exception through to the caller.
    const auto validate = [&](const QString& typed) {
        return test::runOnMain([&]() -> Task<void> { co_await provider->validate(typed); });
    };
    // Any of these 2xx codes accepts the key, even with an empty body, so only the status decides.
    for (const int code : {200, 204, 299}) {
        respond({Response::text(code, "", "application/json")});
        EXPECT_NO_THROW(validate(u"sk-typed"_qs)) << code;
    }
    const LoopbackHttpServer::Request sent = server.requests().back();
    EXPECT_EQ(sent.path, "/v1/models");
    EXPECT_EQ(sent.query, "limit=1");
    EXPECT_EQ(sent.header("x-api-key"), QByteArray("sk-typed"));
    // The typed key is used directly; the stored one is never asked for, so a new key can be
    // checked before it is saved.
    EXPECT_EQ(keyReads, 0);

    respond({status(401, errorBody("authentication_error", "invalid x-api-key"))});
    try {
        validate(u"sk-wrong"_qs);
        FAIL() << "no error";
    } catch (const ProviderError& error) {
        EXPECT_EQ(error, ProviderError::http(401, u"authentication_error"_qs, u"invalid x-api-key"_qs,
                                             u"req_401"_qs));
    }
    EXPECT_EQ(logCount(u"Retrying"), 0);

    // Nobody listening: the transport's own error comes through unchanged.
    ClaudeConfig closed = config();
    {
        // This server exists only inside the block. Once it is gone its address is still well
        // formed, but nothing listens there.
        LoopbackHttpServer gone;
        closed.baseURL = gone.url(QString());
    }
    const std::unique_ptr<ClaudeProvider> unreachable = makeProvider(closed);
    // Unlike fix(), which reports transport failures as ProviderError::network, validate() passes
    // on the HttpError itself, so callers have to handle both types.
    EXPECT_THROW(test::runOnMain([&]() -> Task<void> { co_await unreachable->validate(u"k"_qs); }),
                 HttpError);
}

} // namespace
} // namespace tazel
