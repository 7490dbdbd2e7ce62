#pragma once

#include "TazelKit/Support/Error.h"

#include <QString>

#include <optional>

namespace tazel {

// How an AI connection fails. Each case carries what the user is shown; two flags steer the
// connection's own retries (`isRetryable`) and the engine's offline spelling fallback
// (`isReachabilityFailure`). `needsModel` is no fault of a connection: the one chosen has no
// model (the local tools), so the engine answers a plain fix with the spelling pass alone and
// shows the text for anything else.
class ProviderError : public Error {
public:
    enum class Kind { refused, http, network, malformedStream, unavailable, missingAPIKey, needsModel };

    // The model declined; the category it reported is kept for the log, never shown.
    static ProviderError refused(std::optional<QString> category = std::nullopt);
    // A failed HTTP exchange, or an error event inside a stream (status 0).
    static ProviderError http(int status, std::optional<QString> type = std::nullopt,
                              std::optional<QString> message = std::nullopt,
                              std::optional<QString> requestID = std::nullopt);
    static ProviderError network(QString text);
    static ProviderError malformedStream(QString text);
    // The message is shown as it stands.
    static ProviderError unavailable(QString text);
    static ProviderError missingAPIKey();
    // The request needs a model the chosen connection does not have; the message says which
    // connection would serve it, and is shown as it stands.
    static ProviderError needsModel(QString text);

    Kind kind() const { return kind_; }
    // `refused`: the refusal category.
    const std::optional<QString>& category() const { return category_; }
    // `http` payload.
    int status() const { return status_; }
    const std::optional<QString>& type() const { return type_; }
    const std::optional<QString>& message() const { return message_; }
    const std::optional<QString>& requestID() const { return requestID_; }
    // `network`, `malformedStream`, `unavailable`, `needsModel`: the text.
    const QString& text() const { return text_; }

    bool isRetryable() const;
    bool isReachabilityFailure() const;

    QString errorDescription() const override;

    friend bool operator==(const ProviderError& a, const ProviderError& b) {
        return a.kind_ == b.kind_ && a.category_ == b.category_ && a.status_ == b.status_ &&
               a.type_ == b.type_ && a.message_ == b.message_ && a.requestID_ == b.requestID_ &&
               a.text_ == b.text_;
    }

private:
    explicit ProviderError(Kind kind) : kind_(kind) {}

    Kind kind_;
    std::optional<QString> category_;
    int status_ = 0;
    std::optional<QString> type_;
    std::optional<QString> message_;
    std::optional<QString> requestID_;
    QString text_;
};

} // namespace tazel
