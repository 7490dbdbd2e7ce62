/*
 * Builds whole-body and prefix reads from a transport's `send` and its stream's `next`, pulling
 * one chunk at a time. An exception on the way discards what was collected.
 */
#include "TazelKit/Support/HttpTransport.h"

namespace tazel {

Task<HttpData> HttpTransport::data(HttpRequest request) {
    HttpResponse response = co_await send(std::move(request));
    QByteArray body = co_await readToEnd(*response.body);
    co_return HttpData{std::move(response.head), std::move(body)};
}

Task<QByteArray> readToEnd(HttpBodyStream& body) {
    QByteArray all;
    for (;;) {
        const std::optional<QByteArray> chunk = co_await body.next();
        if (!chunk) {
            break;
        }
        all += *chunk;
    }
    co_return all;
}

Task<QByteArray> readPrefix(HttpBodyStream& body, qint64 maximumBytes) {
    QByteArray prefix;
    while (prefix.size() < maximumBytes) {
        std::optional<QByteArray> chunk = co_await body.next();
        if (!chunk) {
            break;
        }
        // Cuts the chunk to the room left: with a limit of 10 and chunks of 6 and 8 bytes, 6 and
        // then 4 are kept.
        prefix += chunk->left(maximumBytes - prefix.size());
    }
    co_return prefix;
}

} // namespace tazel
