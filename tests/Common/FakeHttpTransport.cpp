/*
 * Answers HTTP requests from memory: `send` checks and records the request, picks a reply from the
 * queue, the handler or the 404 default, and turns it into a head plus a stream that hands out the
 * reply's chunks. Failures and hangs can be scripted before the head or after the chunks. The
 * mutex guards the queue, the handler and the request record.
 */
#include "tests/Common/FakeHttpTransport.h"

#include "TazelKit/Support/Async/Cancellation.h"
#include "TazelKit/Support/Async/CancellationError.h"
#include "TazelKit/Support/Async/CheckedContinuation.h"
#include "TazelKit/Support/Async/ResumeOnce.h"

namespace tazel::test {

namespace {

// Waits until the current task is cancelled, then throws `CancellationError`.
Task<void> hangUntilCancelled(const char* what) {
    // Shared by the cancellation handler and the continuation, which are set up one after the
    // other; the handler holds its own reference.
    auto once = std::make_shared<ResumeOnce<void>>();
    const CancellationHandler onCancel([once] { once->resumeThrowing(CancellationError()); });
    // Captured by reference: an owning lambda made inside co_await is destroyed twice by GCC 12.
    co_await withCheckedContinuation<void>(what, [&once](CheckedContinuation<void> c) { once->install(c); });
}

class FakeBodyStream : public HttpBodyStream {
public:
    FakeBodyStream(FakeHttpTransport::Reply reply, std::optional<qint64> limit)
        : reply_(std::move(reply))
        , limit_(limit) {}

    Task<std::optional<QByteArray>> next() override {
        checkCancellation();
        while (index_ < reply_.chunks.size()) {
            QByteArray chunk = reply_.chunks[index_++];
            // Empty chunks are skipped, so a reader sees the end of the body only as `nullopt`.
            if (chunk.isEmpty()) {
                continue;
            }
            delivered_ += chunk.size();
            // Counts the current chunk too: with a limit of 10, chunks of 6 and 5 bytes deliver
            // the first and throw on the second, while exactly 10 bytes pass.
            if (limit_ && delivered_ > *limit_) {
                throw HttpError(HttpError::Kind::tooLarge);
            }
            co_return chunk;
        }
        // Reached once the chunks are used up, and again on each further read, so the failure
        // repeats. It takes precedence over the hang.
        if (reply_.failureAfterChunks) {
            throw *reply_.failureAfterChunks;
        }
        if (reply_.hangsAfterChunks) {
            co_await hangUntilCancelled("fake HTTP body");
        }
        co_return std::nullopt;
    }

private:
    FakeHttpTransport::Reply reply_;
    std::optional<qint64> limit_;
    std::size_t index_ = 0;
    qint64 delivered_ = 0;
};

} // namespace

FakeHttpTransport::Reply FakeHttpTransport::Reply::ok(QByteArray body, HttpHeaders headers) {
    return status(200, std::move(body), std::move(headers));
}

FakeHttpTransport::Reply FakeHttpTransport::Reply::status(int code, QByteArray body, HttpHeaders headers) {
    Reply reply;
    reply.head.statusCode = code;
    reply.head.headers = std::move(headers);
    if (!body.isEmpty()) {
        reply.chunks.push_back(std::move(body));
    }
    return reply;
}

FakeHttpTransport::Reply FakeHttpTransport::Reply::failing(HttpError error) {
    Reply reply;
    reply.failure = std::move(error);
    return reply;
}

void FakeHttpTransport::enqueue(Reply reply) {
    const std::lock_guard lock(mutex_);
    queue_.push_back(std::move(reply));
}

void FakeHttpTransport::setHandler(Handler handler) {
    const std::lock_guard lock(mutex_);
    handler_ = std::move(handler);
}

std::vector<HttpRequest> FakeHttpTransport::requests() const {
    const std::lock_guard lock(mutex_);
    return requests_;
}

int FakeHttpTransport::requestCount() const {
    const std::lock_guard lock(mutex_);
    return static_cast<int>(requests_.size());
}

Task<HttpResponse> FakeHttpTransport::send(HttpRequest request) {
    checkCancellation();
    // Refused before it is recorded, so such a request neither shows in `requests()` nor uses up a
    // queued reply.
    if (!isAllowedTransport(request)) {
        throw HttpError(HttpError::Kind::insecure);
    }
    Reply reply = Reply::status(404);
    Handler handler;
    {
        const std::lock_guard lock(mutex_);
        requests_.push_back(request);
        if (!queue_.empty()) {
            reply = std::move(queue_.front());
            queue_.pop_front();
        } else {
            // Only copied here and called after the lock is released, so that a handler may itself
            // call `enqueue` or `requestCount` without deadlock.
            handler = handler_;
        }
    }
    if (handler) {
        reply = handler(request);
    }
    if (reply.failure) {
        throw *reply.failure;
    }
    if (reply.hangsBeforeHead) {
        co_await hangUntilCancelled("fake HTTP head");
    }
    // A scripted reply may leave out its address and then reports the requested one; a test can
    // set another, as after a redirect.
    if (reply.head.url.isEmpty()) {
        reply.head.url = request.url;
    }
    // Copied first, because the whole reply then moves into the body stream.
    HttpResponseHead head = reply.head;
    co_return HttpResponse{std::move(head),
                           std::make_shared<FakeBodyStream>(std::move(reply), request.maximumBodyBytes)};
}

} // namespace tazel::test
