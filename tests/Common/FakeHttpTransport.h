#pragma once

#include "TazelKit/Support/HttpTransport.h"

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace tazel::test {

// An HTTP transport for unit tests: answers from a script, records every request, never touches
// the network. It keeps the rules of a real transport: a request carrying a credential over plain
// HTTP to a remote host is refused, `maximumBodyBytes` is enforced while the body is read, and a
// cancelled task ends a pending read with `CancellationError`.
//
//     FakeHttpTransport http;
//     http.enqueue(FakeHttpTransport::Reply::ok("{\"a\":1}"));
//     http.enqueue(FakeHttpTransport::Reply::failing(HttpError(HttpError::Kind::notConnected)));
class FakeHttpTransport : public HttpTransport {
public:
    struct Reply {
        // Thrown instead of a head.
        std::optional<HttpError> failure;
        // When true, the head never comes: the send waits until its task is cancelled.
        bool hangsBeforeHead = false;
        HttpResponseHead head{200, {}, {}};
        std::vector<QByteArray> chunks;
        // After the chunks: thrown by the next read...
        std::optional<HttpError> failureAfterChunks;
        // ...or, when true, the next read waits until its task is cancelled.
        bool hangsAfterChunks = false;

        static Reply ok(QByteArray body, HttpHeaders headers = {});
        static Reply status(int code, QByteArray body = {}, HttpHeaders headers = {});
        static Reply failing(HttpError error);
    };
    using Handler = std::function<Reply(const HttpRequest&)>;

    // Replies are used in order; when none is queued the handler answers; without one, 404.
    void enqueue(Reply reply);
    void setHandler(Handler handler);

    std::vector<HttpRequest> requests() const;
    int requestCount() const;

    Task<HttpResponse> send(HttpRequest request) override;

private:
    mutable std::mutex mutex_;
    std::deque<Reply> queue_;
    Handler handler_;
    std::vector<HttpRequest> requests_;
};

} // namespace tazel::test
