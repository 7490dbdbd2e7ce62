/*
 * Builds connection failures and answers three questions about them: whether to try again, whether
 * the connection counts as unreachable, and what text to show. Each factory sets the kind and the
 * fields that belong to it and leaves the rest at their defaults, so a caller checks the kind
 * before reading a field. The queries switch on the kind and list every enumerator without a
 * default, which lets a compiler warn about a new kind; the returns after the switches cover a
 * value outside the enumeration.
 */
#include "TazelKit/Engine/Fix/ProviderError.h"

namespace tazel {

namespace {

// Too many requests, or the server's own failure: worth another try, and a sign that the
// connection cannot serve at the moment. The bounds are exact.
bool isTransientStatus(int status) {
    return status == 429 || (status >= 500 && status <= 599);
}

} // namespace

ProviderError ProviderError::refused(std::optional<QString> category) {
    ProviderError error(Kind::refused);
    error.category_ = std::move(category);
    return error;
}

ProviderError ProviderError::http(int status, std::optional<QString> type, std::optional<QString> message,
                                  std::optional<QString> requestID) {
    ProviderError error(Kind::http);
    error.status_ = status;
    error.type_ = std::move(type);
    error.message_ = std::move(message);
    error.requestID_ = std::move(requestID);
    return error;
}

ProviderError ProviderError::network(QString text) {
    ProviderError error(Kind::network);
    error.text_ = std::move(text);
    return error;
}

ProviderError ProviderError::malformedStream(QString text) {
    ProviderError error(Kind::malformedStream);
    error.text_ = std::move(text);
    return error;
}

ProviderError ProviderError::unavailable(QString text) {
    ProviderError error(Kind::unavailable);
    error.text_ = std::move(text);
    return error;
}

ProviderError ProviderError::missingAPIKey() {
    return ProviderError(Kind::missingAPIKey);
}

ProviderError ProviderError::needsModel(QString text) {
    ProviderError error(Kind::needsModel);
    error.text_ = std::move(text);
    return error;
}

// For `http` the status decides: 503 is retried, 404 is not, and neither is status 0, the error
// event inside a stream.
bool ProviderError::isRetryable() const {
    switch (kind_) {
    case Kind::network:
        return true;
    case Kind::http:
        return isTransientStatus(status_);
    case Kind::refused:
    case Kind::malformedStream:
    case Kind::unavailable:
    case Kind::missingAPIKey:
    case Kind::needsModel:
        return false;
    }
    return false;
}

// Wider than isRetryable(): an unavailable connection or a missing key counts here, although
// trying again is ruled out there.
bool ProviderError::isReachabilityFailure() const {
    switch (kind_) {
    case Kind::network:
    case Kind::unavailable:
    case Kind::missingAPIKey:
        return true;
    case Kind::http:
        return isTransientStatus(status_);
    case Kind::refused:
    case Kind::malformedStream:
    case Kind::needsModel:
        return false;
    }
    return false;
}

QString ProviderError::errorDescription() const {
    switch (kind_) {
    case Kind::refused:
        return QStringLiteral("Couldn't fix this one.");
    case Kind::http: {
        QString description = QStringLiteral("API error ") + QString::number(status_);
        // Message and request id are appended when present: status 529 with "Overloaded" and "r1"
        // gives "API error 529: Overloaded (request-id r1)". The type stays out of the text.
        if (message_) {
            description += QStringLiteral(": ") + *message_;
        }
        if (requestID_) {
            description += QStringLiteral(" (request-id ") + *requestID_ + QLatin1Char(')');
        }
        return description;
    }
    case Kind::network:
        return QStringLiteral("Network error: ") + text_;
    case Kind::malformedStream:
        return QStringLiteral("Unexpected response: ") + text_;
    case Kind::unavailable:
    case Kind::needsModel:
        return text_;
    case Kind::missingAPIKey:
        return QStringLiteral("Add your Anthropic API key in Settings.");
    }
    return {};
}

} // namespace tazel
