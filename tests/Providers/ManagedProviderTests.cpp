#include "TazelKit/Providers/ManagedProvider.h"

#include "TazelKit/Engine/Fix/Prompt.h"
#include "TazelKit/Engine/Fix/ProviderError.h"
#include "TazelKit/Support/Async/Async.h"
#include "TazelKit/Support/Async/VirtualClock.h"
#include "TazelKit/Support/InMemoryKeychainBackend.h"
#include "TazelKit/Support/QtHttpTransport.h"
#include "tests/Common/AsyncTesting.h"
#include "tests/Common/FakeHttpTransport.h"
#include "tests/Common/LoopbackHttpServer.h"
#include "tests/Common/TemporaryDefaults.h"
#include "tests/Providers/ProviderTesting.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

namespace tazel {
namespace {

using test::LoopbackHttpServer;
using Response = LoopbackHttpServer::Response;
using Step = LoopbackHttpServer::Step;
using namespace std::chrono_literals;

QByteArray event(const QByteArray& name, const QByteArray& data) {
    return "event: " + name + "\ndata: " + data + "\n\n";
}

QByteArray textDelta(const QByteArray& text) {
    return event("content_block_delta",
                 R"({"type":"content_block_delta","index":0,"delta":{"type":"text_delta","text":")" + text +
                     "\"}}");
}

QByteArray opening() {
    return event("message_start", R"({"type":"message_start","message":{"model":"claude-haiku-5-5"}})") +
           event("content_block_start",
                 R"({"type":"content_block_start","index":0,"content_block":{"type":"text","text":""}})");
}

QByteArray stopWith(const QByteArray& reason, const QByteArray& details = {}) {
    QByteArray delta = R"({"stop_reason":")" + reason + "\"";
    if (!details.isEmpty()) {
        delta += R"(,"stop_details":)" + details;
    }
    delta += "}";
    return event("message_delta",
                 R"({"type":"message_delta","delta":)" + delta + R"(,"usage":{"output_tokens":3}})");
}

QByteArray messageStop() {
    return event("message_stop", R"({"type":"message_stop"})");
}

// A whole answer: the text in the given deltas, then the stop reason and "message_stop".
QByteArray answerStream(const std::vector<QByteArray>& deltas, const QByteArray& reason = "end_turn") {
    QByteArray stream = opening();
    for (const QByteArray& delta : deltas) {
        stream += textDelta(delta);
    }
    return stream + stopWith(reason) + messageStop();
}

Response streamed(std::vector<Step> steps) {
    Response response;
    response.headers = {{"Content-Type", "text/event-stream"}};
    response.body = std::move(steps);
    return response;
}

// What one call reported through its callbacks; written from the call's thread.
struct Observed {
    mutable std::mutex mutex;
    int firstBytes = 0;
    std::vector<QString> deltas;
    std::vector<std::optional<BetaError>> usage;
    int webSearchQuestions = 0;

    int firstByteCount() const {
        const std::lock_guard lock(mutex);
        return firstBytes;
    }
    std::vector<QString> deltaList() const {
        const std::lock_guard lock(mutex);
        return deltas;
    }
    std::vector<std::optional<BetaError>> usageList() const {
        const std::lock_guard lock(mutex);
        return usage;
    }
};

// The managed connection against a loopback service over the real transport.
class ManagedProviderTest : public ::testing::Test {
protected:
    ManagedProviderTest() { server.respond("/v1/installations", Response::text(200, "")); }
    // Detached work (registration, warm-up, cancel calls) may still hold the store and the
    // transport: the transport is destroyed here, on the main thread, once nothing else holds it.
    void TearDown() override {
        provider.reset();
        access.reset();
        EXPECT_TRUE(test::pumpUntil([&] { return transport.use_count() == 1; }));
    }

    std::shared_ptr<ManagedProvider> makeProvider(bool webSearch = true) {
        return std::make_shared<ManagedProvider>(
            access, clock,
            [this](const std::optional<BetaError>& result) {
                const std::lock_guard lock(observed.mutex);
                observed.usage.push_back(result);
            },
            [this, webSearch] {
                const std::lock_guard lock(observed.mutex);
                ++observed.webSearchQuestions;
                return webSearch;
            });
    }

    FixContext context(test::ContextSpec spec = {}) {
        spec.onFirstByte = [this] {
            const std::lock_guard lock(observed.mutex);
            ++observed.firstBytes;
        };
        spec.onDelta = [this](const QString& text) {
            const std::lock_guard lock(observed.mutex);
            observed.deltas.push_back(text);
        };
        return test::makeContext(spec);
    }

    TaskHandle<QString> start(const QString& text = QStringLiteral("helo wrold"),
                              test::ContextSpec spec = {}) {
        const std::shared_ptr<ManagedProvider> connection = provider;
        const FixContext requestContext = context(spec);
        return spawn([connection, text, requestContext]() -> Task<QString> {
            co_return co_await connection->fix(text, requestContext);
        });
    }

    template <typename T>
    static std::exception_ptr failureOf(const TaskHandle<T>& handle) {
        try {
            (void)test::runUntilFinished(handle);
        } catch (...) {
            return std::current_exception();
        }
        ADD_FAILURE() << "the call succeeded";
        return nullptr;
    }
    static std::optional<BetaError::Value> betaKindOf(const std::exception_ptr& failure) {
        try {
            std::rethrow_exception(failure);
        } catch (const BetaError& error) {
            return static_cast<BetaError::Value>(error);
        } catch (...) {
            return std::nullopt;
        }
    }

    std::vector<LoopbackHttpServer::Request> requestsTo(const QByteArray& path) const {
        std::vector<LoopbackHttpServer::Request> found;
        for (const LoopbackHttpServer::Request& request : server.requests()) {
            if (request.path == path) {
                found.push_back(request);
            }
        }
        return found;
    }

    VirtualClock clock;
    LoopbackHttpServer server;
    std::shared_ptr<QtHttpTransport> transport = std::make_shared<QtHttpTransport>(clock);
    std::shared_ptr<InMemoryKeychainBackend> keychain = std::make_shared<InMemoryKeychainBackend>();
    std::shared_ptr<BetaAccessStore> access = BetaAccessStore::make(
        server.url(QString()), transport, Keychain(QStringLiteral("com.hethan.vossel"), keychain), clock);
    Observed observed;
    std::shared_ptr<ManagedProvider> provider = makeProvider();
};

TEST_F(ManagedProviderTest, StreamsTheAnswerAndReportsSuccess) {
    // CRLF line ends, a character split across pieces, and bytes after "message_stop" that are never read.
    QByteArray stream = answerStream({"Hello ", "w\xC3\xB6rld", "."});
    stream.replace("\n", "\r\n");
    const qsizetype split = stream.indexOf("\xC3\xB6") + 1;
    server.respond("/v1/transform", streamed({Step::send(stream.left(split)), Step::send(stream.mid(split)),
                                              Step::send("data: {not json\n\n")}));

    EXPECT_EQ(test::runUntilFinished(start()), QStringLiteral("Hello w\u00F6rld."));
    EXPECT_EQ(observed.firstByteCount(), 1);
    EXPECT_EQ(observed.deltaList(),
              (std::vector<QString>{QStringLiteral("Hello "), QStringLiteral("Hello w\u00F6rld"),
                                    QStringLiteral("Hello w\u00F6rld.")}));
    ASSERT_EQ(observed.usageList().size(), 1u);
    EXPECT_FALSE(observed.usageList().front());

    const std::vector<LoopbackHttpServer::Request> transforms = requestsTo("/v1/transform");
    ASSERT_EQ(transforms.size(), 1u);
    const LoopbackHttpServer::Request& sent = transforms.front();
    const QString token = QString::fromLatin1(
        *keychain->item(QStringLiteral("com.hethan.vossel"), QStringLiteral("vossel-beta-installation")));
    EXPECT_EQ(sent.method, "POST");
    EXPECT_EQ(sent.header("Authorization"), "Bearer " + token.toLatin1());
    EXPECT_EQ(sent.header("Content-Type"), QByteArray("application/json"));
    EXPECT_EQ(sent.header("Accept"), QByteArray("text/event-stream"));
    const QJsonObject body = QJsonDocument::fromJson(sent.body).object();
    EXPECT_EQ(body.size(), 3);
    EXPECT_TRUE(
        QRegularExpression(QStringLiteral("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$"))
            .match(body.value(QLatin1String("requestID")).toString())
            .hasMatch());
    const FixContext plain = test::makeContext();
    EXPECT_EQ(body.value(QLatin1String("system")).toString(), Prompt::system(plain, false));
    EXPECT_EQ(body.value(QLatin1String("text")).toString(),
              Prompt::userMessage(QStringLiteral("helo wrold"), plain));
    EXPECT_FALSE(body.contains(QLatin1String("webSearch")));
    EXPECT_EQ(observed.webSearchQuestions, 0);
    EXPECT_TRUE(requestsTo("/v1/cancel").empty());
}

TEST_F(ManagedProviderTest, AnswersThatDoNotEndProperlyAreUnavailable) {
    struct Case {
        const char* name;
        QByteArray stream;
    };
    const std::vector<Case> cases{
        {"max tokens", answerStream({"Cut"}, "max_tokens")},
        {"pause turn", answerStream({"Half"}, "pause_turn")},
        {"no text", answerStream({}, "end_turn")},
        {"no message_stop", opening() + textDelta("Hi") + stopWith("end_turn")},
        {"unterminated last line", opening() + textDelta("Hi") + stopWith("end_turn") +
                                       "event: message_stop\ndata: {\"type\":\"message_stop\"}"},
        {"error event",
         opening() + event("error", R"({"type":"error","error":{"type":"overloaded_error"}})")},
        {"not json", opening() + "data: <html>\n\n"},
        {"empty body", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.respond("/v1/transform", streamed({Step::send(c.stream)}));
        const std::size_t reports = observed.usageList().size();
        EXPECT_EQ(betaKindOf(failureOf(start())), BetaError::unavailable);
        ASSERT_EQ(observed.usageList().size(), reports + 1);
        EXPECT_EQ(observed.usageList().back(), BetaError(BetaError::unavailable));
    }
}

TEST_F(ManagedProviderTest, ARefusalEndsLikeARefusalOnTheOwnKeyConnection) {
    struct Case {
        const char* name;
        QByteArray stream;
        std::optional<QString> category;
    };
    const std::vector<Case> cases{
        {"with a category", opening() + stopWith("refusal", R"({"category":"cyber"})") + messageStop(),
         QStringLiteral("cyber")},
        {"without one", answerStream({"I can't"}, "refusal"), std::nullopt},
        {"before message_stop", opening() + stopWith("refusal"), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.respond("/v1/transform", streamed({Step::send(c.stream)}));
        const std::size_t reports = observed.usageList().size();
        try {
            std::rethrow_exception(failureOf(start()));
        } catch (const ProviderError& error) {
            EXPECT_EQ(error, ProviderError::refused(c.category));
            EXPECT_EQ(error.errorDescription(), QStringLiteral("Couldn't fix this one."));
        } catch (...) {
            ADD_FAILURE() << "not a refusal";
        }
        // The service answered: the allowance hears of a finished call, not of a failure.
        ASSERT_EQ(observed.usageList().size(), reports + 1);
        EXPECT_FALSE(observed.usageList().back());
    }
}

TEST_F(ManagedProviderTest, TheReplyMayHoldAtMost262144Bytes) {
    const QByteArray empty = answerStream({""});
    for (const qint64 total : {ManagedProvider::maximumReplyBytes, ManagedProvider::maximumReplyBytes + 1}) {
        SCOPED_TRACE(total);
        const QByteArray text(total - empty.size(), 'a');
        const QByteArray stream = answerStream({text});
        ASSERT_EQ(stream.size(), total);
        server.respond("/v1/transform", streamed({Step::send(stream), Step::send("trailing bytes\n")}));
        const TaskHandle<QString> call = start();
        if (total == ManagedProvider::maximumReplyBytes) {
            EXPECT_EQ(test::runUntilFinished(call).size(), text.size());
        } else {
            EXPECT_EQ(betaKindOf(failureOf(call)), BetaError::unavailable);
        }
    }
    // A body without any line feed is refused at the cap as well.
    server.respond("/v1/transform",
                   streamed({Step::send(QByteArray(ManagedProvider::maximumReplyBytes + 10, 'x'))}));
    EXPECT_EQ(betaKindOf(failureOf(start())), BetaError::unavailable);
}

TEST_F(ManagedProviderTest, ErrorRepliesBecomeTheServiceErrors) {
    struct Case {
        const char* name;
        Response reply;
        BetaError::Value expected;
    };
    const std::vector<Case> cases{
        {"quota", Response::text(429, R"({"error":{"code":"quota_exhausted"}})", "application/json"),
         BetaError::quotaExhausted},
        {"paused", Response::text(503, R"({"error":{"code":"beta_paused"}})", "application/json"),
         BetaError::paused},
        {"too large", Response::text(413, R"({"error":{"code":"input_too_large"}})", "application/json"),
         BetaError::invalidInput},
        {"html", Response::text(500, "<html>Internal error</html>", "text/html"), BetaError::unavailable},
        {"unknown code", Response::text(400, R"({"error":{"code":"new_code"}})"), BetaError::unavailable},
        // Only the first 8192 bytes are read: the envelope after them is never seen.
        {"envelope past the limit",
         Response::text(400, QByteArray(9000, ' ') + R"({"error":{"code":"busy"}})"), BetaError::unavailable},
        {"envelope within the limit",
         Response::text(400, R"({"error":{"code":"busy"}})" + QByteArray(1 << 20, ' ')), BetaError::busy},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.respond("/v1/transform", c.reply);
        const int firstBytes = observed.firstByteCount();
        EXPECT_EQ(betaKindOf(failureOf(start())), c.expected);
        EXPECT_EQ(observed.usageList().back(), BetaError(c.expected));
        EXPECT_EQ(observed.firstByteCount(), firstBytes);
    }
}

TEST_F(ManagedProviderTest, AnUnregisteredReplyMakesTheNextCallRegisterAgain) {
    server.respond("/v1/transform", Response::text(401, R"({"error":{"code":"unregistered"}})"));
    EXPECT_EQ(betaKindOf(failureOf(start())), BetaError::unregistered);
    EXPECT_EQ(observed.usageList().back(), BetaError(BetaError::unregistered));
    EXPECT_EQ(requestsTo("/v1/installations").size(), 1u);

    server.respond("/v1/transform", streamed({Step::send(answerStream({"Hello world"}))}));
    EXPECT_EQ(test::runUntilFinished(start()), QStringLiteral("Hello world"));
    EXPECT_EQ(requestsTo("/v1/installations").size(), 2u);
    EXPECT_EQ(test::runUntilFinished(start()), QStringLiteral("Hello world"));
    EXPECT_EQ(requestsTo("/v1/installations").size(), 2u);
}

TEST_F(ManagedProviderTest, CredentialFailuresPassAsServiceErrors) {
    server.respond("/v1/installations", Response::text(429, R"({"error":{"code":"registration_limited"}})"));
    EXPECT_EQ(betaKindOf(failureOf(start())), BetaError::registrationLimited);
    EXPECT_EQ(observed.usageList().back(), BetaError(BetaError::registrationLimited));

    keychain->failWith(KeychainStatus::interactionNotAllowed);
    EXPECT_EQ(betaKindOf(failureOf(start())), BetaError::unavailable);
    EXPECT_TRUE(requestsTo("/v1/transform").empty());
}

TEST(ManagedProviderTransport, TransportFailuresMapToOfflineOrUnavailable) {
    struct Case {
        HttpError::Kind failure;
        BetaError::Value expected;
    };
    const std::vector<Case> cases{
        {HttpError::Kind::notConnected, BetaError::offline},
        {HttpError::Kind::hostNotFound, BetaError::unavailable},
        {HttpError::Kind::timedOut, BetaError::unavailable},
        {HttpError::Kind::connectionLost, BetaError::unavailable},
        {HttpError::Kind::cancelled, BetaError::unavailable},
    };
    VirtualClock clock;
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.failure));
        auto http = std::make_shared<test::FakeHttpTransport>();
        http->enqueue(test::FakeHttpTransport::Reply::failing(HttpError(c.failure)));
        auto access = BetaAccessStore::make(
            QUrl(QStringLiteral("https://service.invalid")), http,
            Keychain(QStringLiteral("com.hethan.vossel"), std::make_shared<InMemoryKeychainBackend>()),
            clock);
        std::vector<std::optional<BetaError>> reports;
        const auto provider = std::make_shared<ManagedProvider>(
            access, clock, [&reports](const std::optional<BetaError>& result) { reports.push_back(result); },
            [] { return false; });
        const TaskHandle<QString> call = spawn([provider]() -> Task<QString> {
            co_return co_await provider->fix(QStringLiteral("x"), test::makeContext());
        });
        try {
            test::runUntilFinished(call);
            ADD_FAILURE() << "no error";
        } catch (const BetaError& error) {
            EXPECT_EQ(error, c.expected);
        }
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_EQ(reports.front(), BetaError(c.expected));
    }
}

TEST_F(ManagedProviderTest, CancellingWhileStreamingTellsTheServiceTwice) {
    const auto gate = server.makeGate();
    server.respond("/v1/transform",
                   streamed({Step::send(opening() + textDelta("Hel")), Step::waitFor(gate),
                             Step::send(textDelta("lo") + stopWith("end_turn") + messageStop())}));
    const TaskHandle<QString> call = start();
    ASSERT_TRUE(test::pumpUntil([&] { return !observed.deltaList().empty(); }));
    call.cancel();
    EXPECT_THROW(test::runUntilFinished(call), CancellationError);
    EXPECT_TRUE(observed.usageList().empty());

    ASSERT_TRUE(test::pumpUntil([&] { return requestsTo("/v1/cancel").size() == 1; }));
    // The second cancel call comes only after 0.2 s of (virtual) time, however long the first took.
    std::chrono::milliseconds waited{0};
    while (requestsTo("/v1/cancel").size() < 2 && waited < 1s) {
        test::pumpMainLoop();
        test::waitUntil([&] { return requestsTo("/v1/cancel").size() == 2; }, 20ms);
        if (requestsTo("/v1/cancel").size() < 2) {
            clock.advance(10ms);
            waited += 10ms;
        }
    }
    ASSERT_EQ(requestsTo("/v1/cancel").size(), 2u);
    EXPECT_GE(waited, 200ms);
    gate->open();

    const QString requestID = QJsonDocument::fromJson(requestsTo("/v1/transform").front().body)
                                  .object()
                                  .value("requestID")
                                  .toString();
    for (const LoopbackHttpServer::Request& cancel : requestsTo("/v1/cancel")) {
        EXPECT_EQ(cancel.method, "POST");
        EXPECT_EQ(cancel.header("Accept"), std::nullopt);
        EXPECT_TRUE(cancel.header("Authorization").has_value());
        const QJsonObject body = QJsonDocument::fromJson(cancel.body).object();
        EXPECT_EQ(body.size(), 1);
        EXPECT_EQ(body.value("requestID").toString(), requestID);
    }
}

TEST_F(ManagedProviderTest, CancellingWhileWaitingForTheCredentialSendsNothing) {
    const auto gate = server.makeGate();
    server.setHandler([gate](const LoopbackHttpServer::Request& request) {
        if (request.path == "/v1/installations") {
            gate->wait();
            return Response::text(200, "");
        }
        return Response::text(404, "");
    });
    const TaskHandle<QString> call = start();
    ASSERT_TRUE(test::pumpUntil([&] { return server.requestCount() == 1; }));
    call.cancel();
    EXPECT_THROW(test::runUntilFinished(call), CancellationError);
    gate->open();
    // Once registered, nothing else was sent.
    const std::shared_ptr<BetaAccessStore> store = access;
    test::runOnMain([store]() -> Task<void> { (void)co_await store->credential(); });
    EXPECT_EQ(server.requestCount(), 1);
    EXPECT_TRUE(observed.usageList().empty());
}

TEST_F(ManagedProviderTest, OnlyQuestionsAskWhetherToSearchTheWeb) {
    struct Case {
        const char* name;
        bool question;
        bool setting;
        bool expected;
    };
    for (const Case& c : {Case{"fix", false, true, false}, Case{"question, search off", true, false, false},
                          Case{"question, search on", true, true, true}}) {
        SCOPED_TRACE(c.name);
        provider = makeProvider(c.setting);
        const int asked = observed.webSearchQuestions;
        server.respond("/v1/transform", streamed({Step::send(answerStream({"Answer"}))}));
        test::ContextSpec spec;
        spec.question = c.question;
        EXPECT_EQ(test::runUntilFinished(start(QStringLiteral("why?"), spec)), QStringLiteral("Answer"));
        EXPECT_EQ(observed.webSearchQuestions, asked + (c.question ? 1 : 0));
        const QJsonObject body = QJsonDocument::fromJson(requestsTo("/v1/transform").back().body).object();
        EXPECT_EQ(body.contains(QLatin1String("webSearch")), c.expected);
        if (c.expected) {
            EXPECT_EQ(body.value(QLatin1String("webSearch")), QJsonValue(true));
        }
        test::ContextSpec plainSpec;
        plainSpec.question = c.question;
        EXPECT_EQ(body.value(QLatin1String("system")).toString(),
                  Prompt::system(test::makeContext(plainSpec), c.expected));
    }
}

TEST(ManagedProviderSettings, TheStoredWebSearchSettingIsReadAtEachCall) {
    test::TemporaryDefaults defaults;
    const ManagedProvider::WebSearch webSearch = ManagedProvider::storedWebSearch(defaults.defaults());
    EXPECT_TRUE(webSearch());
    defaults.defaults().set(QStringLiteral("askWebSearch"), PlistValue(false));
    EXPECT_FALSE(webSearch());
    defaults.defaults().set(QStringLiteral("askWebSearch"), PlistValue(QStringLiteral("no")));
    EXPECT_TRUE(webSearch());
}

TEST_F(ManagedProviderTest, WarmingUpReturnsAtOnceAndRegistersInTheBackground) {
    const auto gate = server.makeGate();
    server.setHandler([gate](const LoopbackHttpServer::Request&) {
        gate->wait();
        return Response::text(200, "");
    });
    EXPECT_EQ(provider->name(), QStringLiteral("Tazel"));
    provider->warmUp();
    ASSERT_TRUE(test::pumpUntil([&] { return server.requestCount() == 1; }));
    EXPECT_EQ(server.requests().front().path, "/v1/installations");
    gate->open();
    const std::shared_ptr<BetaAccessStore> store = access;
    test::runOnMain([store]() -> Task<void> { (void)co_await store->credential(); });
    EXPECT_EQ(server.requestCount(), 1);
}

TEST_F(ManagedProviderTest, QuittingWithWorkInFlightCancelsAndDrainsIt) {
    // A fix streaming, a warm-up's status call and the first cancel call all wait on the service;
    // the second cancel call waits for its 0.2 s on the clock.
    const auto gate = server.makeGate();
    server.respond("/v1/transform",
                   streamed({Step::send(opening() + textDelta("Hel")), Step::waitFor(gate),
                             Step::send(textDelta("lo") + stopWith("end_turn") + messageStop())}));
    server.respond("/v1/status", {200, {}, {Step::waitFor(gate)}});
    server.respond("/v1/cancel", {200, {}, {Step::waitFor(gate)}});
    const TaskHandle<QString> cancelled = start();
    ASSERT_TRUE(test::pumpUntil([&] { return !observed.deltaList().empty(); }));
    const TaskHandle<QString> inFlight = start();
    provider->warmUp();
    cancelled.cancel();
    ASSERT_TRUE(test::pumpUntil([&] {
        return requestsTo("/v1/cancel").size() == 1 && requestsTo("/v1/status").size() == 1 &&
               requestsTo("/v1/transform").size() == 2;
    }));

    drainTasks();

    EXPECT_TRUE(cancelled.isFinished());
    EXPECT_TRUE(inFlight.isFinished());
    EXPECT_EQ(clock.pendingTimers(), 0u); // nothing sleeps on the clock that is about to go
    provider.reset();
    access.reset();
    EXPECT_EQ(transport.use_count(), 1); // no task holds the transport any more
}

} // namespace
} // namespace tazel
