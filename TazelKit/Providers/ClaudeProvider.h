#pragma once

#include "TazelKit/Engine/Fix/FixProvider.h"
#include "TazelKit/Engine/Fix/ProviderError.h"
#include "TazelKit/Providers/ClaudeConfig.h"
#include "TazelKit/Providers/ClaudeStreamAccumulator.h"
#include "TazelKit/Support/Async/Clock.h"
#include "TazelKit/Support/HttpTransport.h"

#include <QByteArray>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace tazel {

// The connection to the Anthropic Messages API on the user's own key. Streams each answer through
// the event parser and the stream accumulator, retries retryable failures with a back-off on its
// clock, re-sends once at standard speed when fast mode is refused, checks how the stream ended,
// and reports the usage of every successful call. `warmUp` opens the network connection ahead of
// a likely request with a small listing request, at most once per 45 s; `validate` checks a key.
//
// Safe forms: the key is sent only over HTTPS (or to loopback, for tests), a redirect to another
// host is refused (both by the transport), and a reply is read only up to a fixed size: a
// streamed answer up to `maximumStreamBytes`, one event line up to `SSELineReader`'s limit, an
// error body up to `maximumErrorBodyBytes`.
//
// Calls may run at the same time on any thread; they share nothing but the last-activity time.
class ClaudeProvider final : public FixProvider {
public:
    // Returns the key, none when none is stored; may throw (a failed Keychain read).
    using KeySource = std::function<std::optional<QString>()>;
    using ConfigSource = std::function<ClaudeConfig()>;
    // Model, fast mode, input tokens, output tokens, web searches. Called on the request's thread.
    using UsageCallback = std::function<void(const QString&, bool, qint64, qint64, qint64)>;

    static constexpr qint64 maximumStreamBytes = 8 * 1024 * 1024;
    static constexpr qint64 maximumErrorBodyBytes = 1024 * 1024;
    // No second warm-up within this time of a warm-up or of the start or end of a fix.
    static constexpr std::chrono::seconds warmUpInterval{45};
    static constexpr std::chrono::seconds warmUpTimeout{5};

    // `clock` times the back-off waits and the warm-up window; it must outlive the connection.
    ClaudeProvider(KeySource apiKey, ConfigSource config, std::shared_ptr<HttpTransport> session,
                   Clock& clock);
    // A connection with a fixed configuration (the one that validates a typed key).
    ClaudeProvider(KeySource apiKey, ClaudeConfig config, std::shared_ptr<HttpTransport> session,
                   Clock& clock);

    QString name() const override { return QStringLiteral("Claude"); }
    // Returns the answer exactly as accumulated. Throws `ProviderError`, `CancellationError`, or
    // unchanged what the key source throws.
    Task<QString> fix(QString text, FixContext context) override;
    // Returns at once; never fails.
    void warmUp() override;
    // Returns when the API accepts the key. Throws `ProviderError::http` for a refusal and the
    // transport's `HttpError` when there is no answer. Uses the configuration source, never the
    // key source.
    Task<void> validate(QString apiKey);

    // Set once, before the first request.
    void setOnUsage(UsageCallback onUsage) { onUsage_ = std::move(onUsage); }
    const UsageCallback& onUsage() const { return onUsage_; }

    // The error for an answer outside 200..299: the type and message of a JSON error body
    // ({"error":{"type":..,"message":..}}), the "request-id" header.
    static ProviderError httpError(int status, const QByteArray& data, const HttpResponseHead& head);

private:
    Task<ClaudeStreamAccumulator::Result> streamOnce(HttpRequest request,
                                                     const FixContext::FirstByteCallback& onFirstByte,
                                                     const FixContext::DeltaCallback& onDelta);
    void markActivity();

    KeySource apiKey_;
    ConfigSource configProvider_;
    std::shared_ptr<HttpTransport> session_;
    Clock& clock_;
    UsageCallback onUsage_;
    std::mutex activityLock_;
    std::optional<std::chrono::system_clock::time_point> lastActivity_; // none: the distant past
};

} // namespace tazel
