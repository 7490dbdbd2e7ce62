#pragma once

#include "TazelKit/Support/Async/Task.h"
#include "TazelKit/Support/HttpError.h"
#include "TazelKit/Support/HttpRequest.h"

#include <QByteArray>

#include <memory>
#include <optional>

namespace tazel {

// The body of a response as it arrives. Destroying it stops the transfer.
class HttpBodyStream {
public:
    virtual ~HttpBodyStream() = default;

    // The next bytes of the body (never empty), or none when the body has ended. Throws
    // `HttpError` (the connection was lost, no byte came within the idle time-out, the body grew
    // past the request's limit) and `CancellationError` when the calling task is cancelled, which
    // also stops the transfer. Bytes that arrived before a failure are handed out first.
    virtual Task<std::optional<QByteArray>> next() = 0;
};

struct HttpResponse {
    HttpResponseHead head;
    std::shared_ptr<HttpBodyStream> body; // shared so that a response can be handed on
};

struct HttpData {
    HttpResponseHead head;
    QByteArray body;
};

// The program's one way to speak HTTP. Any status code is an answer; `HttpError` is thrown only
// when there is none (or it broke off), always classified by kind. Usable from any task: the
// transfer runs on the main loop, the caller continues on its own executor.
//
//     HttpResponse response = co_await transport.send(request);   // the head has arrived
//     while (std::optional<QByteArray> chunk = co_await response.body->next()) { ... }
//     HttpData data = co_await transport.data(request);             // the whole body
//
// Rules every transport keeps: a redirect to another host (or from HTTPS to HTTP) is refused;
// `maximumBodyBytes` is enforced while reading; a request that carries a credential is sent only
// over HTTPS or to loopback; a cancelled task aborts its transfer.
class HttpTransport {
public:
    virtual ~HttpTransport() = default;

    // Sends the request and completes when the response head has arrived.
    virtual Task<HttpResponse> send(HttpRequest request) = 0;

    // Sends the request and reads the whole body.
    Task<HttpData> data(HttpRequest request);
};

// Reads a body to its end.
Task<QByteArray> readToEnd(HttpBodyStream& body);
// Reads at most `maximumBytes` of a body and stops there (the rest is never read).
Task<QByteArray> readPrefix(HttpBodyStream& body, qint64 maximumBytes);

} // namespace tazel
