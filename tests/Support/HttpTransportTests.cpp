/*
 * Runs the Qt transport against a real HTTP server on the loopback address and checks what callers
 * see: heads, chunks, limits, redirects, time-outs, cancellation and lost connections. Each test
 * first scripts the server by path or handler, then sends a request and reads the body whole or
 * chunk by chunk. Gates hold the server in the middle of an answer, and the virtual clock moves
 * idle time, so slow cases need no real waiting. Bytes still travel over real sockets, which is
 * why tests pump the main loop until the expected state is reached.
 */
#include "TazelKit/Support/QtHttpTransport.h"

#include "TazelKit/Support/Async/Async.h"
#include "TazelKit/Support/Async/VirtualClock.h"
#include "tests/Common/AsyncTesting.h"
#include "tests/Common/LoopbackHttpServer.h"

#include <gtest/gtest.h>

#include <memory>

namespace tazel {
namespace {

using test::LoopbackHttpServer;
using Step = LoopbackHttpServer::Step;
using namespace std::chrono_literals;

// The real transport against a loopback server; idle time-outs run on a virtual clock.
class HttpTransportTest : public ::testing::Test {
protected:
    // The idle limit of 10 s is the figure that the clock steps in the time-out tests are measured
    // against.
    HttpRequest request(const QString& path) const {
        HttpRequest r;
        r.url = server.url(path);
        r.idleTimeout = 10s;
        return r;
    }

    // Runs the task to its end and hands back the HttpError it failed with. Other exceptions pass
    // through to the test. If the task succeeds, the failure is recorded and an error of kind
    // "other" is returned, so the caller's check of the kind fails as well instead of reading
    // nothing.
    template <typename T>
    HttpError failureOf(const TaskHandle<T>& handle) {
        try {
            (void)test::runUntilFinished(handle);
        } catch (const HttpError& error) {
            return error;
        }
        ADD_FAILURE() << "no HttpError";
        return HttpError(HttpError::Kind::other, "none");
    }

    // The request is captured by value, so the task does not depend on the caller's copy.
    HttpError failureOfData(HttpRequest r) {
        return failureOf(spawn([this, r]() -> Task<HttpData> { co_return co_await transport.data(r); }));
    }

    // Sends and keeps the response open for the test to read step by step.
    HttpResponse open(HttpRequest r) {
        return test::runOnMain([this, r]() -> Task<HttpResponse> { co_return co_await transport.send(r); });
    }

    // Performs one read and pumps until it is done. An empty optional means the body has ended,
    // which is different from a failed read, as that throws.
    std::optional<QByteArray> readNext(HttpBodyStream& body) {
        return test::runOnMain(
            [&body]() -> Task<std::optional<QByteArray>> { co_return co_await body.next(); });
    }

    // Order matters: the transport is built with the clock, so the clock must come first. Members
    // are destroyed in reverse, so the transport goes before the server and the clock it uses.
    VirtualClock clock;
    LoopbackHttpServer server;
    QtHttpTransport transport{clock};
};

TEST_F(HttpTransportTest, SendsMethodHeadersAndBodyAndReadsTheWholeAnswer) {
    LoopbackHttpServer::Response answer =
        LoopbackHttpServer::Response::text(200, "{\"ok\":true}", "application/json");
    answer.headers.emplaceBack("request-id", "req_1");
    server.respond("/v1/messages", answer);

    // The answer is registered without the query, so the server must match on the path alone and
    // report "beta=true" separately.
    HttpRequest r = request("/v1/messages?beta=true");
    r.method = "POST";
    r.headers = {{"x-api-key", "secret"}, {"anthropic-version", "2023-06-01"}};
    r.body = "{\"model\":\"m\"}";
    const HttpData data =
        test::runOnMain([this, r]() -> Task<HttpData> { co_return co_await transport.data(r); });

    EXPECT_EQ(data.head.statusCode, 200);
    // The server sends "request-id" in lower case; finding it under another spelling shows that
    // the lookup ignores case.
    EXPECT_EQ(data.head.header("Request-Id"), QByteArray("req_1"));
    EXPECT_EQ(data.head.header("content-type"), QByteArray("application/json"));
    EXPECT_EQ(data.body, "{\"ok\":true}");

    const std::vector<LoopbackHttpServer::Request> received = server.requests();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].method, "POST");
    EXPECT_EQ(received[0].path, "/v1/messages");
    EXPECT_EQ(received[0].query, "beta=true");
    EXPECT_EQ(received[0].header("x-api-key"), QByteArray("secret"));
    EXPECT_EQ(received[0].header("anthropic-version"), QByteArray("2023-06-01"));
    EXPECT_EQ(received[0].body, "{\"model\":\"m\"}");
}

TEST_F(HttpTransportTest, EveryStatusIsAnAnswerWithItsBody) {
    for (const int status : {201, 204, 400, 401, 404, 429, 500, 503}) {
        SCOPED_TRACE(status);
        // HTTP allows no body with 204, so that round expects an empty one.
        const QByteArray body = status == 204 ? QByteArray() : "<html>status</html>";
        // Each round registers the same path again, and the newest answer has to replace the one
        // before.
        server.respond("/status", LoopbackHttpServer::Response::text(status, body, "text/html"));
        const HttpData data = test::runOnMain(
            [this, r = request("/status")]() -> Task<HttpData> { co_return co_await transport.data(r); });
        EXPECT_EQ(data.head.statusCode, status);
        EXPECT_EQ(data.body, body);
    }
}

TEST_F(HttpTransportTest, HeadAndChunksArriveBeforeTheBodyEnds) {
    const auto gate = server.makeGate();
    server.respond("/stream",
                   {200,
                    {{"Content-Type", "text/event-stream"}},
                    {Step::send("data: first\n\n"), Step::waitFor(gate), Step::send("data: second\n\n")}});

    HttpResponse response = open(request("/stream"));
    EXPECT_EQ(response.head.statusCode, 200);
    EXPECT_EQ(readNext(*response.body), QByteArray("data: first\n\n"));
    // The gate is still closed, so the first event was delivered while the server had not finished
    // the body.
    EXPECT_FALSE(gate->isOpen());

    gate->open();
    QByteArray rest;
    // TCP may split or join what the server sent, so the rest is collected up to the end of the
    // body before it is compared.
    while (std::optional<QByteArray> chunk = readNext(*response.body)) {
        rest += *chunk;
    }
    EXPECT_EQ(rest, "data: second\n\n");
}

TEST_F(HttpTransportTest, NoByteWithinTheIdleTimeOutFailsTheRead) {
    const auto gate = server.makeGate();
    server.respond("/stall", {200, {}, {Step::send("a"), Step::waitFor(gate)}});
    HttpResponse response = open(request("/stall"));
    // Taking the one byte that was sent makes the next read wait on the closed gate.
    ASSERT_EQ(readNext(*response.body), QByteArray("a"));

    const TaskHandle<std::optional<QByteArray>> pending =
        spawn([&]() -> Task<std::optional<QByteArray>> { co_return co_await response.body->next(); });
    // The read has to be waiting before the clock moves, or the 9 s would pass without counting
    // towards its limit.
    test::pumpMainLoop();
    clock.advance(9s);
    test::pumpMainLoop();
    EXPECT_FALSE(pending.isFinished());

    // 9 s + 2 s = 11 s without a byte, past the 10 s limit; at 9 s the read was still pending.
    clock.advance(2s);
    EXPECT_EQ(failureOf(pending).kind(), HttpError::Kind::timedOut);
}

TEST_F(HttpTransportTest, NoHeadWithinTheIdleTimeOutFailsTheSend) {
    const auto gate = server.makeGate();
    server.setHandler([gate](const LoopbackHttpServer::Request&) {
        // The test does not open the gate, so no head arrives before the time-out.
        gate->wait();
        return LoopbackHttpServer::Response::text(200, "late");
    });
    const TaskHandle<HttpResponse> pending = spawn(
        [this, r = request("/slow-head")]() -> Task<HttpResponse> { co_return co_await transport.send(r); });
    // Once the server has seen the request, the send is surely under way, and the 11 s step falls
    // into its wait for the head.
    ASSERT_TRUE(test::pumpUntil([&] { return server.requestCount() == 1; }));
    clock.advance(11s);
    EXPECT_EQ(failureOf(pending).kind(), HttpError::Kind::timedOut);
}

TEST_F(HttpTransportTest, CancellingTheTaskEndsAPendingReadAndTheSend) {
    const auto gate = server.makeGate();
    server.respond("/hang", {200, {}, {Step::send("a"), Step::waitFor(gate)}});
    HttpResponse response = open(request("/hang"));
    ASSERT_EQ(readNext(*response.body), QByteArray("a"));
    const TaskHandle<std::optional<QByteArray>> reading =
        spawn([&]() -> Task<std::optional<QByteArray>> { co_return co_await response.body->next(); });
    test::pumpMainLoop();
    reading.cancel();
    // The clock has not been advanced, so the read ends through the cancel and not through the
    // idle limit.
    EXPECT_THROW(test::runUntilFinished(reading), CancellationError);

    server.setHandler([gate](const LoopbackHttpServer::Request&) {
        gate->wait();
        return LoopbackHttpServer::Response::text(200, "late");
    });
    const TaskHandle<HttpResponse> sending = spawn(
        [this, r = request("/never")]() -> Task<HttpResponse> { co_return co_await transport.send(r); });
    // The "/hang" request was the first, so a count of 2 means that "/never" has arrived.
    ASSERT_TRUE(test::pumpUntil([&] { return server.requestCount() == 2; }));
    sending.cancel();
    EXPECT_THROW(test::runUntilFinished(sending), CancellationError);
}

TEST_F(HttpTransportTest, DroppedConnectionHandsOutWhatCameThenFails) {
    // A body with a declared length that stops short is always a lost connection.
    server.respond("/drop", {200, {}, {Step::send("partial"), Step::drop()}, false, 100});
    HttpResponse response = open(request("/drop"));
    QByteArray received;
    // Chunks are added to a variable outside the task, so they remain for the check after the read
    // has thrown. "partial" is 7 of the 100 declared bytes.
    const HttpError error = failureOf(spawn([&]() -> Task<void> {
        while (std::optional<QByteArray> chunk = co_await response.body->next()) {
            received += *chunk;
        }
    }));
    EXPECT_EQ(error.kind(), HttpError::Kind::connectionLost) << qPrintable(error.errorDescription());
    EXPECT_EQ(received, "partial");
}

TEST_F(HttpTransportTest, AChunkedBodyCutShortEndsAfterWhatCame) {
    // Qt's HTTP client does not always notice that a chunked body lacks its closing chunk when the
    // server closes the connection in an orderly way: depending on how the close and the last bytes
    // arrive, the reply either fails or ends as if complete. Callers that must know a body is whole
    // check its content (the event streams require their end event). What holds either way: every
    // byte that came is handed out, and the body ends instead of hanging.
    server.respond("/drop", {200, {}, {Step::send("partial"), Step::drop()}});
    HttpResponse response = open(request("/drop"));
    QByteArray received;
    // Stays empty if the body ends normally. Both endings are accepted, but a failure must be a
    // lost connection.
    std::optional<HttpError::Kind> failure;
    const TaskHandle<void> reading = spawn([&]() -> Task<void> {
        try {
            while (std::optional<QByteArray> chunk = co_await response.body->next()) {
                received += *chunk;
            }
        } catch (const HttpError& error) {
            failure = error.kind();
        }
    });
    // Finishing at all is part of the check, and an exception other than HttpError would come out
    // here.
    test::runUntilFinished(reading);
    EXPECT_EQ(received, "partial");
    if (failure) {
        EXPECT_EQ(*failure, HttpError::Kind::connectionLost);
    }
}

TEST_F(HttpTransportTest, NobodyListeningCannotConnect) {
    QUrl closed;
    {
        // The server lives just long enough to lend a port. Leaving the block closes it, so the
        // URL is well formed but nobody answers there.
        LoopbackHttpServer gone;
        closed = gone.url("/");
    }
    HttpRequest r = request("/");
    r.url = closed;
    EXPECT_EQ(failureOfData(r).kind(), HttpError::Kind::cannotConnect);
}

TEST_F(HttpTransportTest, RedirectsStayOnTheSameHost) {
    server.respond("/moved", {302, {{"Location", "/final"}}, {}});
    server.respond("/final", LoopbackHttpServer::Response::text(200, "arrived"));
    const HttpData data = test::runOnMain(
        [this, r = request("/moved")]() -> Task<HttpData> { co_return co_await transport.data(r); });
    EXPECT_EQ(data.body, "arrived");
    // The head carries the address that finally answered, not the one requested.
    EXPECT_EQ(data.head.url.path(), "/final");

    // "localhost" reaches this very server, but it is another host name: refused, never followed.
    server.respond(
        "/elsewhere",
        {302, {{"Location", QStringLiteral("http://localhost:%1/other").arg(server.port()).toUtf8()}}, {}});
    server.respond("/other", LoopbackHttpServer::Response::text(200, "must not be fetched"));
    EXPECT_EQ(failureOfData(request("/elsewhere")).kind(), HttpError::Kind::redirectRefused);
    // The error kind alone would not show that the target was left alone; the server's own record
    // does.
    for (const LoopbackHttpServer::Request& received : server.requests()) {
        EXPECT_NE(received.path, "/other");
    }
}

TEST_F(HttpTransportTest, ByteLimitIsEnforcedWhileReading) {
    server.respond("/sized", LoopbackHttpServer::Response::text(200, QByteArray(1000, 'x')));
    HttpRequest exact = request("/sized");
    // The limit is inclusive: 1000 bytes pass with a limit of 1000 and fail with 999.
    exact.maximumBodyBytes = 1000;
    EXPECT_EQ(test::runOnMain([this, exact]() -> Task<HttpData> {
                  co_return co_await transport.data(exact);
              }).body.size(),
              1000);
    HttpRequest under = exact;
    under.maximumBodyBytes = 999;
    EXPECT_EQ(failureOfData(under).kind(), HttpError::Kind::tooLarge);

    // The body never ends; the limit alone ends the read.
    const auto gate = server.makeGate();
    // 600 bytes exceed the limit of 500 while the gate keeps the body open, so the check cannot
    // wait for the end of the body.
    server.respond("/endless", {200, {}, {Step::send(QByteArray(600, 'y')), Step::waitFor(gate)}});
    HttpRequest endless = request("/endless");
    endless.maximumBodyBytes = 500;
    EXPECT_EQ(failureOfData(endless).kind(), HttpError::Kind::tooLarge);
    EXPECT_FALSE(gate->isOpen());
}

TEST_F(HttpTransportTest, PrefixReadStopsAtItsLimit) {
    server.respond("/big", LoopbackHttpServer::Response::text(500, QByteArray(100000, 'e')));
    const QByteArray prefix = test::runOnMain([this, r = request("/big")]() -> Task<QByteArray> {
        HttpResponse response = co_await transport.send(r);
        // Reads 8192 of the 100000 bytes and leaves the rest. Unlike maximumBodyBytes, reaching
        // this limit is not an error.
        co_return co_await readPrefix(*response.body, 8192);
    });
    EXPECT_EQ(prefix, QByteArray(8192, 'e'));
}

TEST_F(HttpTransportTest, CredentialsTravelOnlyOverHttpsOrLoopback) {
    server.respond("/key", LoopbackHttpServer::Response::text(200, "ok"));
    HttpRequest loopback = request("/key");
    loopback.carriesCredential = true;
    EXPECT_EQ(test::runOnMain([this, loopback]() -> Task<HttpData> {
                  co_return co_await transport.data(loopback);
              }).body,
              "ok");

    // The copy keeps carriesCredential set; the plain http address of a remote host is what
    // changes the outcome.
    HttpRequest remote = loopback;
    remote.url = QUrl("http://api.example.com/v1/models");
    EXPECT_EQ(failureOfData(remote).kind(), HttpError::Kind::insecure);
}

TEST_F(HttpTransportTest, UsableFromATaskOnTheThreadPool) {
    server.respond("/pool", LoopbackHttpServer::Response::text(200, "from the pool"));
    // The coroutine runs away from the main thread, while the transport was made by the fixture on
    // the test's thread. runUntilFinished must keep the main loop going for the answer to reach
    // the pool task.
    const TaskHandle<QByteArray> handle =
        spawnDetached(TaskPriority::utility, [this, r = request("/pool")]() -> Task<QByteArray> {
            HttpData data = co_await transport.data(r);
            co_return data.body;
        });
    EXPECT_EQ(test::runUntilFinished(handle), "from the pool");
}

} // namespace
} // namespace tazel
