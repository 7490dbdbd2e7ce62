/*
 * Checks the scripted HTTP transport that other tests can use in place of a network. Replies are
 * queued or computed by a handler, requests go through the same awaitable data call as with the
 * real transport, and the requests it accepted can be inspected afterwards. The second test holds
 * it to the real rules on body size, credentials and cancellation, so that code passing against it
 * is not misled.
 */
#include "tests/Common/FakeHttpTransport.h"

#include "TazelKit/Support/Async/Async.h"
#include "tests/Common/AsyncTesting.h"

#include <gtest/gtest.h>

namespace tazel {
namespace {

using test::FakeHttpTransport;

HttpRequest requestTo(const char* url) {
    HttpRequest request;
    request.url = QUrl(QString::fromLatin1(url));
    return request;
}

TEST(FakeHttpTransportTest, AnswersInOrderAndRecordsRequests) {
    FakeHttpTransport http;
    http.enqueue(FakeHttpTransport::Reply::ok("first"));
    http.enqueue(FakeHttpTransport::Reply::failing(HttpError(HttpError::Kind::notConnected)));
    // Queued replies go first: two are waiting, so the handler answers the third request, sending
    // its body back with status 503.
    http.setHandler([](const HttpRequest& r) { return FakeHttpTransport::Reply::status(503, r.body); });

    const HttpData first = test::runOnMain(
        [&]() -> Task<HttpData> { co_return co_await http.data(requestTo("https://a.example/1")); });
    EXPECT_EQ(first.head.statusCode, 200);
    EXPECT_EQ(first.body, "first");
    EXPECT_THROW(test::runOnMain([&]() -> Task<HttpData> {
                     co_return co_await http.data(requestTo("https://a.example/2"));
                 }),
                 HttpError);
    HttpRequest echo = requestTo("https://a.example/3");
    echo.body = "echo";
    const HttpData third = test::runOnMain([&]() -> Task<HttpData> { co_return co_await http.data(echo); });
    EXPECT_EQ(third.head.statusCode, 503);
    EXPECT_EQ(third.body, "echo");

    // The request that was answered with an error is recorded too. Asserting the count first
    // guards the index below.
    ASSERT_EQ(http.requestCount(), 3);
    EXPECT_EQ(http.requests()[1].url, QUrl("https://a.example/2"));
}

TEST(FakeHttpTransportTest, KeepsTheRulesOfARealTransport) {
    FakeHttpTransport http;
    FakeHttpTransport::Reply big;
    // 5 + 5 = 10 bytes against a limit of 9: the first chunk fits and the second crosses it.
    big.chunks = {QByteArray(5, 'a'), QByteArray(5, 'b')};
    http.enqueue(big);
    HttpRequest limited = requestTo("https://a.example/");
    limited.maximumBodyBytes = 9;
    try {
        test::runOnMain([&]() -> Task<HttpData> { co_return co_await http.data(limited); });
        ADD_FAILURE() << "limit not enforced";
    } catch (const HttpError& error) {
        EXPECT_EQ(error.kind(), HttpError::Kind::tooLarge);
    }

    HttpRequest insecure = requestTo("http://api.example.com/");
    insecure.carriesCredential = true;
    EXPECT_THROW(test::runOnMain([&]() -> Task<HttpData> { co_return co_await http.data(insecure); }),
                 HttpError);
    // The count is still 1, from the size check above: a credential over plain http is refused
    // before the request is recorded.
    EXPECT_EQ(http.requestCount(), 1);

    FakeHttpTransport::Reply hanging;
    hanging.chunks = {"a"};
    // After "a" the body neither ends nor fails, so cancelling is what finishes the pending call.
    hanging.hangsAfterChunks = true;
    http.enqueue(hanging);
    const TaskHandle<HttpData> pending =
        spawn([&]() -> Task<HttpData> { co_return co_await http.data(requestTo("https://a.example/")); });
    test::pumpMainLoop();
    EXPECT_FALSE(pending.isFinished());
    pending.cancel();
    EXPECT_THROW(test::runUntilFinished(pending), CancellationError);
}

} // namespace
} // namespace tazel
