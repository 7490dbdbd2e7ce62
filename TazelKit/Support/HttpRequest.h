#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QUrl>

#include <chrono>
#include <optional>

namespace tazel {

using HttpHeaders = QList<QPair<QByteArray, QByteArray>>;

// The value of the first header of that name (compared without regard to letter case).
std::optional<QByteArray> headerValue(const HttpHeaders& headers, const QByteArray& name);

struct HttpRequest {
    QByteArray method = "GET";
    QUrl url;
    HttpHeaders headers; // sent in this order
    QByteArray body;
    // The longest wait for the next byte (of the head or of the body) before the exchange fails
    // with `HttpError::timedOut`. Measured on the task layer's uptime clock.
    std::chrono::milliseconds idleTimeout = std::chrono::seconds(60);
    // The most body bytes accepted; one byte more fails the exchange with `HttpError::tooLarge`
    // at once (the rest is never read).
    std::optional<qint64> maximumBodyBytes;
    // The request carries a key or credential: it is refused (`HttpError::insecure`) unless it
    // goes over HTTPS, or to this machine's loopback address.
    bool carriesCredential = false;
};

struct HttpResponseHead {
    int statusCode = 0;
    HttpHeaders headers;
    QUrl url; // after same-host redirects

    std::optional<QByteArray> header(const QByteArray& name) const { return headerValue(headers, name); }
    bool isSuccess() const { return statusCode >= 200 && statusCode <= 299; }
};

// Whether a request may be sent as it stands: a request carrying a credential must use HTTPS or
// go to a loopback address.
bool isAllowedTransport(const HttpRequest& request);

} // namespace tazel
