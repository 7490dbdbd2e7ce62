#pragma once

#include "TazelKit/Support/Error.h"

#include <QString>

namespace tazel {

// A failed HTTP exchange: no response, or a response that broke off or broke a rule. (A response
// with any status code, 404 and 500 included, is an answer, not an error.)
class HttpError : public Error {
public:
    enum class Kind {
        notConnected,    // the machine has no network
        timedOut,        // no byte arrived within the request's idle time-out
        hostNotFound,    // the host name did not resolve
        cannotConnect,   // the host refused or did not take the connection
        connectionLost,  // the connection closed before the response was complete
        cancelled,       // the transfer was stopped while the calling task was not cancelled
        redirectRefused, // the server redirected to another host, or from HTTPS to plain HTTP
        tooLarge,        // the body grew past the request's byte limit
        insecure,        // a request carrying a credential over plain HTTP to a remote host
        other,           // anything else; `detail` says what
    };

    explicit HttpError(Kind kind, QString detail = {}) : kind_(kind), detail_(std::move(detail)) {}

    Kind kind() const { return kind_; }
    // The network layer's own text for `other` (empty for the other kinds).
    const QString& detail() const { return detail_; }

    // The platform's wording for the classified failures ("The request timed out.", ...), the
    // detail for `other`.
    QString errorDescription() const override;

    friend bool operator==(const HttpError& a, const HttpError& b) {
        return a.kind_ == b.kind_ && a.detail_ == b.detail_;
    }

private:
    Kind kind_;
    QString detail_;
};

} // namespace tazel
