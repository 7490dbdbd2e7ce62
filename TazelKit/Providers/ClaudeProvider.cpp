/*
 * Sends text to the Messages endpoint and hands back the finished answer. `fix` reads the key and
 * the configuration, then loops: it builds a request, lets `streamOnce` send it and pass the reply
 * through line reader, event parser and accumulator, and then either returns the text or decides
 * from the `ProviderError` whether to go round again. Transport failures during a fix are turned
 * into `ProviderError`, the one type that loop weighs for a retry. `warmUp` and `validate` send a
 * small model listing instead. `fix` and `warmUp` share the last-activity time, guarded by
 * `activityLock_`.
 */
#include "TazelKit/Providers/ClaudeProvider.h"

#include "TazelKit/Providers/ClaudeRequestBody.h"
#include "TazelKit/Providers/SSELineReader.h"
#include "TazelKit/Providers/SSEParser.h"
#include "TazelKit/Support/Async/Cancellation.h"
#include "TazelKit/Support/Async/CancellationError.h"
#include "TazelKit/Support/Async/MainExecutor.h"
#include "TazelKit/Support/Async/Sleep.h"
#include "TazelKit/Support/Async/TaskHandle.h"
#include "TazelKit/Support/HttpError.h"
#include "TazelKit/Support/Json.h"
#include "TazelKit/Support/Log.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cmath>

namespace tazel {

namespace {

// Goes out with both the message and the listing requests, so the two speak the same API version.
const QByteArray anthropicVersion = QByteArrayLiteral("2023-06-01");

// The cast rounds toward zero, so a part below one millisecond is dropped.
std::chrono::milliseconds timeoutFromSeconds(double seconds) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(durationFromSeconds(seconds));
}

// The base URL with a path appended as a path component.
QUrl appendingPath(const QUrl& base, const QString& path) {
    QUrl url = base;
    QString basePath = url.path();
    // The appended path brings its own leading slash: "/proxy/" and "/v1/messages" give
    // "/proxy/v1/messages", where keeping the base's slash would give two. A base without a path
    // skips the loop.
    while (basePath.endsWith(u'/')) {
        basePath.chop(1);
    }
    url.setPath(basePath + path);
    return url;
}

// A body marks the call as a streamed one and adds the matching accept header. The size limit is
// left to the caller, and the idle timeout set here is the ordinary one, which `fix` replaces for
// web searches.
HttpRequest makeRequest(const QString& path, const QByteArray& method, const QString& apiKey,
                        std::optional<QByteArray> body, const ClaudeConfig& config) {
    HttpRequest request;
    request.method = method;
    request.url = appendingPath(config.baseURL, path);
    request.idleTimeout = timeoutFromSeconds(config.requestTimeout);
    request.carriesCredential = true;
    request.headers.emplaceBack("x-api-key", apiKey.toUtf8());
    request.headers.emplaceBack("anthropic-version", anthropicVersion);
    request.headers.emplaceBack("content-type", "application/json");
    const bool streaming = body.has_value();
    if (streaming) {
        request.headers.emplaceBack("accept", "text/event-stream");
    }
    // Without a beta feature in effect the header is left out altogether, not sent empty.
    if (const std::optional<QString> beta = config.betaHeader()) {
        request.headers.emplaceBack("anthropic-beta", beta->toUtf8());
    }
    if (body) {
        request.body = std::move(*body);
    }
    return request;
}

// The listing request of the warm-up and the key validation: the base URL's text followed by the
// models path (a base ending in a slash gives two slashes), with the key and version only.
HttpRequest modelsRequest(const QString& apiKey, const ClaudeConfig& config,
                          std::chrono::milliseconds timeout) {
    HttpRequest request;
    // Joined as text because the suffix holds a query: `setPath` would take the question mark as
    // part of the path and encode it.
    request.url = QUrl(config.baseURL.toString(QUrl::FullyEncoded) + QStringLiteral("/v1/models?limit=1"));
    request.idleTimeout = timeout;
    request.carriesCredential = true;
    // The listing's own reply falls under the error-body limit, as nothing larger is expected of
    // it.
    request.maximumBodyBytes = ClaudeProvider::maximumErrorBodyBytes;
    request.headers.emplaceBack("x-api-key", apiKey.toUtf8());
    request.headers.emplaceBack("anthropic-version", anthropicVersion);
    return request;
}

// Reads at most `maximumBytes` of an error body; a failure while reading ends it quietly with the
// bytes read so far.
Task<QByteArray> readErrorBody(HttpBodyStream& body, qint64 maximumBytes) {
    QByteArray data;
    try {
        while (data.size() < maximumBytes) {
            std::optional<QByteArray> chunk = co_await body.next();
            if (!chunk) {
                break;
            }
            // Only the part that still fits is kept: with a limit of 1048576 and 1048000 bytes
            // read, a chunk of 4096 adds 576 and the loop ends.
            data += chunk->left(maximumBytes - data.size());
        }
    } catch (const Error&) {
    }
    co_return data;
}

// Callers take `constData()` of the returned temporary inside a log call, which is valid because
// the temporary lives until that statement ends.
QByteArray orNone(const std::optional<QString>& value, const char* none = "none") {
    return value ? value->toUtf8() : QByteArray(none);
}

// A missing, null or non-string member gives none; an empty string is still a value.
std::optional<QString> stringMember(const QJsonObject& object, const QString& name) {
    const QJsonValue value = object.value(name);
    return value.isString() ? std::optional<QString>(value.toString()) : std::nullopt;
}

// Marks activity when the call ends, however it ends.
class ActivityMark {
public:
    explicit ActivityMark(std::function<void()> mark) : mark_(std::move(mark)) {}
    // A copy would run the mark a second time when it is destroyed.
    ActivityMark(const ActivityMark&) = delete;
    ActivityMark& operator=(const ActivityMark&) = delete;
    // Destructors are noexcept, so `mark_` must hold a callable that does not throw; an exception
    // here would end the program.
    ~ActivityMark() { mark_(); }

private:
    std::function<void()> mark_;
};

} // namespace

ClaudeProvider::ClaudeProvider(KeySource apiKey, ConfigSource config, std::shared_ptr<HttpTransport> session,
                               Clock& clock)
    : apiKey_(std::move(apiKey))
    , configProvider_(std::move(config))
    , session_(std::move(session))
    , clock_(clock) {
}

// Wraps the fixed configuration in a source that returns a copy at each call, so the other methods
// need not tell the two forms apart.
ClaudeProvider::ClaudeProvider(KeySource apiKey, ClaudeConfig config, std::shared_ptr<HttpTransport> session,
                               Clock& clock)
    : ClaudeProvider(
          std::move(apiKey), [config = std::move(config)] { return config; }, std::move(session), clock) {
}

// Takes the lock because fixes on several threads and `warmUp` may touch the time at once.
void ClaudeProvider::markActivity() {
    const std::lock_guard lock(activityLock_);
    lastActivity_ = clock_.wallNow();
}

// Works for whatever body arrives: if it is not a JSON object, or has no "error" object, type and
// message stay none and the status alone describes the failure. A 502 with an HTML page, for
// example, becomes an error with status 502 and perhaps a request id.
ProviderError ClaudeProvider::httpError(int status, const QByteArray& data, const HttpResponseHead& head) {
    std::optional<QString> type;
    std::optional<QString> message;
    if (const std::optional<QJsonObject> document = Json::object(data)) {
        const QJsonValue error = document->value(QStringLiteral("error"));
        if (error.isObject()) {
            type = stringMember(error.toObject(), QStringLiteral("type"));
            message = stringMember(error.toObject(), QStringLiteral("message"));
        }
    }
    std::optional<QString> requestID;
    if (const std::optional<QByteArray> header = head.header("request-id")) {
        requestID = QString::fromUtf8(*header);
    }
    return ProviderError::http(status, std::move(type), std::move(message), std::move(requestID));
}

Task<QString> ClaudeProvider::fix(QString text, FixContext context) {
    checkCancellation();
    // Read once and used for every attempt of this call. An empty key counts as a missing one, so
    // no request goes out with a blank header.
    const std::optional<QString> key = apiKey_();
    if (!key || key->isEmpty()) {
        throw ProviderError::missingAPIKey();
    }
    markActivity();
    // Lives in the coroutine's frame, so the end is marked on a return as well as on an exception.
    // It holds `this`, so the provider must outlive the running call.
    const ActivityMark markOnExit([this] { markActivity(); });

    // A local copy: the loop may switch fast mode off for this call alone, and a settings change
    // made meanwhile does not reach its retries.
    ClaudeConfig config = configProvider_();
    qint64 attempt = 0;
    for (;;) {
        checkCancellation();
        // Built anew in each round, since dropping fast mode changes the body and may change the
        // beta header too.
        const ClaudeRequestBody body = ClaudeRequestBody::fix(text, context, config);
        HttpRequest request = makeRequest(QStringLiteral("/v1/messages"), QByteArrayLiteral("POST"), *key,
                                          body.encoded(), config);
        request.maximumBodyBytes = maximumStreamBytes;
        // Tools are present only when web search is offered; the longest allowed silence then
        // comes from the question timeout.
        if (body.tools) {
            request.idleTimeout = timeoutFromSeconds(config.questionRequestTimeout);
        }

        std::optional<ClaudeStreamAccumulator::Result> result;
        // The failure is carried out of the handler because `co_await`, needed for the back-off
        // below, is not allowed inside a catch block. Exceptions of other types leave `fix` at
        // once.
        std::optional<ProviderError> failure;
        try {
            result = co_await streamOnce(std::move(request), context.onFirstByte, context.onDelta);
        } catch (const ProviderError& error) {
            failure = error;
        }

        if (result) {
            if (result->webSearches > 0) {
                qCInfo(Log::provider, "Answered with %lld web search(es)",
                       static_cast<long long>(result->webSearches));
            }
            if (onUsage_) {
                // Reports the model the stream named, which may differ from the configured one
                // after a fallback. The fast-mode flag is that of the attempt that succeeded, as a
                // refusal has cleared it by then.
                onUsage_(result->model.value_or(config.model), config.effectiveFastMode(),
                         result->inputTokens, result->outputTokens, result->webSearches);
            }
            co_return result->text;
        }

        // From here on `failure` is set, because an attempt leaves either a result or a failure.
        const bool fastModeRefused = failure->kind() == ProviderError::Kind::http &&
                                     (failure->status() == 400 || failure->status() == 429);
        if (config.effectiveFastMode() && fastModeRefused) {
            qCInfo(Log::provider, "Fast mode rejected (%d); retrying at standard speed", failure->status());
            // Clearing the flag makes `effectiveFastMode` false, so this branch runs at most once
            // per call. The new attempt follows without a wait and does not use up a retry.
            config.fastMode = false;
            continue;
        }
        if (failure->isRetryable() && attempt < config.maxRetries) {
            // The wait doubles up to a ceiling: attempts 0, 1, 2 and 3 give 0.5, 1, 2 and 2
            // seconds. With `maxRetries` at 3 the request is sent up to four times, not counting a
            // fast-mode refusal; with 0 the first failure is final.
            const double delay = std::min(0.5 * std::pow(2.0, static_cast<double>(attempt)), 2.0);
            attempt += 1;
            qCWarning(Log::provider, "Retrying after %s in %fs (attempt %lld)",
                      qUtf8Printable(failure->errorDescription()), delay, static_cast<long long>(attempt));
            co_await sleepFor(clock_, durationFromSeconds(delay));
            continue;
        }
        throw *failure;
    }
}

// Makes one attempt and returns only if the stream ended in a usable way. Its state is local, so
// after a retry `onFirstByte` fires again and the text given to `onDelta` starts over. The
// callbacks are references into the context held by `fix`, which waits for this task.
Task<ClaudeStreamAccumulator::Result>
ClaudeProvider::streamOnce(HttpRequest request, const FixContext::FirstByteCallback& onFirstByte,
                           const FixContext::DeltaCallback& onDelta) {
    std::optional<HttpResponse> response;
    try {
        response = co_await session_->send(std::move(request));
    } catch (const HttpError& error) {
        // A cancelled send can surface as a transport error; without this check it would pass for
        // a network failure and might be retried.
        if (isCancelled()) {
            throw CancellationError();
        }
        throw ProviderError::network(error.errorDescription());
    }
    // Kept from the start so that log lines about later failures can name the request.
    const std::optional<QByteArray> requestIDHeader = response->head.header("request-id");
    const std::optional<QString> requestID =
        requestIDHeader ? std::optional<QString>(QString::fromUtf8(*requestIDHeader)) : std::nullopt;

    if (!response->head.isSuccess()) {
        const QByteArray data = co_await readErrorBody(*response->body, maximumErrorBodyBytes);
        ProviderError error = httpError(response->head.statusCode, data, response->head);
        qCWarning(Log::provider, "HTTP %d request-id=%s", response->head.statusCode,
                  orNone(requestID).constData());
        throw error;
    }

    SSELineReader lines;
    SSEParser parser;
    ClaudeStreamAccumulator accumulator;
    bool firstByte = false;
    qsizetype delivered = 0;
    try {
        bool stopped = false;
        while (!stopped) {
            const std::optional<QByteArray> chunk = co_await response->body->next();
            if (!chunk) {
                break;
            }
            if (!firstByte) {
                firstByte = true;
                if (onFirstByte) {
                    onFirstByte();
                }
            }
            lines.append(*chunk);
            // A chunk may hold several lines or only part of one, so complete lines are used up
            // before the next read.
            while (!stopped) {
                const std::optional<QString> line = lines.nextLine();
                if (!line) {
                    break;
                }
                if (const std::optional<SSEEvent> event = parser.feedLine(*line)) {
                    accumulator.consume(*event);
                    const QString& text = accumulator.result().text;
                    // `onDelta` receives the whole text so far, not the new piece. The test is for
                    // a different length, not a greater one, because the accumulator clears the
                    // text when a search starts: after 11 delivered characters the receiver is
                    // then given an empty text.
                    if (onDelta && text.size() != delivered) {
                        delivered = text.size();
                        onDelta(text);
                    }
                    // Whatever the service sends after the end of the message is not read.
                    stopped = accumulator.result().finished;
                }
            }
        }
        if (!stopped) {
            // The body ended: an unterminated last line and an event without its closing blank
            // line still count (no delta is delivered for them).
            if (const std::optional<QString> rest = lines.takeRest()) {
                if (const std::optional<SSEEvent> event = parser.feedLine(*rest)) {
                    accumulator.consume(*event);
                }
            }
            if (const std::optional<SSEEvent> event = parser.finish()) {
                accumulator.consume(*event);
            }
        }
    } catch (const HttpError& error) {
        // An answer over the size limit is reported as a malformed stream, apart from connection
        // failures.
        if (error.kind() == HttpError::Kind::tooLarge) {
            throw ProviderError::malformedStream(
                QStringLiteral("the answer is larger than %1 bytes").arg(maximumStreamBytes));
        }
        const QString description = error.errorDescription();
        qCWarning(Log::provider, "Stream failed request-id=%s: %s", orNone(requestID).constData(),
                  qUtf8Printable(description));
        throw ProviderError::network(description);
    }

    const ClaudeStreamAccumulator::Result& result = accumulator.result();
    // A successful status does not yet mean a usable answer, so the stop reason is checked before
    // any text is returned. An absent reason equals none of these values and falls through to the
    // last check.
    if (result.stopReason == u"refusal") {
        qCInfo(Log::provider, "Refusal request-id=%s category=%s", orNone(requestID).constData(),
               orNone(result.refusalCategory).constData());
        throw ProviderError::refused(result.refusalCategory);
    }
    // Text cut off at the token limit is dropped instead of being returned as if it were whole.
    if (result.stopReason == u"max_tokens") {
        throw ProviderError::malformedStream(QStringLiteral("output truncated at max_tokens"));
    }
    if (result.stopReason == u"pause_turn") {
        throw ProviderError::malformedStream(QStringLiteral("the answer paused mid-search"));
    }
    // Either sign of an end is enough: a connection that closes after the stop reason but before
    // "message_stop" still yields its text.
    if (!result.stopReason && !result.finished) {
        throw ProviderError::malformedStream(QStringLiteral("stream ended before message_stop"));
    }
    if (result.fallbackUsed) {
        qCInfo(Log::provider, "Served by fallback model %s", orNone(result.model, "unknown").constData());
    }
    // `result` refers into the accumulator of this frame, so the return makes a copy.
    co_return result;
}

void ClaudeProvider::warmUp() {
    {
        // Test and update happen under one lock, so of two simultaneous calls only one goes on.
        // Exactly 45 seconds after the last activity still returns; anything later proceeds. The
        // time is set before the outcome is known, so a failed warm-up also holds off the next.
        const std::lock_guard lock(activityLock_);
        const auto now = clock_.wallNow();
        if (lastActivity_ && now - *lastActivity_ <= warmUpInterval) {
            return;
        }
        lastActivity_ = now;
    }
    // The task holds what it uses, so it may outlive the connection. It holds the transport only
    // while it uses it, and lets it go on the main thread, where the transport lives.
    spawnDetached(TaskPriority::utility,
                  [apiKey = apiKey_, configProvider = configProvider_,
                   weakSession = std::weak_ptr<HttpTransport>(session_)]() -> Task<void> {
                      std::optional<QString> key;
                      try {
                          // The key source may throw, and a detached task has no caller to receive
                          // the exception, so it just ends.
                          key = apiKey();
                      } catch (...) {
                          co_return;
                      }
                      if (!key || key->isEmpty()) {
                          co_return;
                      }
                      const ClaudeConfig config = configProvider();
                      // None here means the transport is already gone and there is no connection
                      // left to open.
                      std::shared_ptr<HttpTransport> session = weakSession.lock();
                      if (!session) {
                          co_return;
                      }
                      try {
                          co_await session->data(modelsRequest(*key, config, warmUpTimeout));
                      } catch (const Error&) {
                          // Only the opened connection matters, not the answer.
                      }
                      // The hop must come before the reset: this may be the last reference, and
                      // releasing it destroys the transport on the current thread.
                      co_await resumeOnMain();
                      session.reset();
                      qCDebug(Log::provider, "Connection warmed");
                  });
}

Task<void> ClaudeProvider::validate(QString apiKey) {
    const ClaudeConfig config = configProvider_();
    HttpResponse response =
        co_await session_->send(modelsRequest(apiKey, config, timeoutFromSeconds(config.requestTimeout)));
    // The status settles the question, so the body of an accepted listing is not read.
    if (response.head.isSuccess()) {
        co_return;
    }
    const QByteArray data = co_await readErrorBody(*response.body, maximumErrorBodyBytes);
    throw httpError(response.head.statusCode, data, response.head);
}

} // namespace tazel
