/*
 * Turns one text into one streamed request and its reply into an answer or a single mapped error.
 * `fix` prepares the transform request and its matching cancel request before it sends anything,
 * then `readAnswer` passes the body's lines through the event parser into the accumulator. An
 * exception on that path is caught, sorted by `mapFailure`, and rethrown at the very end, after
 * the registration, the usage report and the cancel have been dealt with. A call keeps its
 * progress in locals, so calls share just the access store, the clock and the two callbacks.
 */
#include "TazelKit/Providers/ManagedProvider.h"

#include "Platform/UserDefaults.h"
#include "TazelKit/Engine/Fix/Prompt.h"
#include "TazelKit/Engine/Fix/ProviderError.h"
#include "TazelKit/Providers/ClaudeStreamAccumulator.h"
#include "TazelKit/Providers/SSEParser.h"
#include "TazelKit/Settings/SettingsStore.h"
#include "TazelKit/Support/Async/Cancellation.h"
#include "TazelKit/Support/Async/CancellationError.h"
#include "TazelKit/Support/Async/Sleep.h"
#include "TazelKit/Support/Async/TaskHandle.h"
#include "TazelKit/Support/HttpError.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QUuid>

namespace tazel {

namespace {

const QString refusalStop = QStringLiteral("refusal");

BetaError unavailable() {
    return BetaError(BetaError::unavailable);
}

// Reads a 200 reply line by line into the event parser and the accumulator until "message_stop"
// (the rest of the body is not read), calling the context's callbacks on the way. Returns the
// finished text; throws `BetaError::unavailable` for a reply that is too long, ends early or does
// not end with a non-empty answer, `ProviderError::refused` when the model declined, and the
// accumulator's and the body's errors.
Task<QString> readAnswer(HttpBodyStream& body, const FixContext& context) {
    SSEParser parser;
    ClaudeStreamAccumulator accumulator;
    QByteArray line;
    qint64 byteCount = 0;
    // Size of the answer last passed to `onDelta`, so that events which leave the size unchanged
    // cause no callback.
    qsizetype deliveredLength = 0;
    bool finished = false;
    while (!finished) {
        checkCancellation();
        const std::optional<QByteArray> chunk = co_await body.next();
        if (!chunk) {
            break;
        }
        qsizetype position = 0;
        while (position < chunk->size() && !finished) {
            checkCancellation();
            // The count is still zero only before the first non-empty piece is added, so this runs
            // once; an empty chunk never enters the loop.
            if (byteCount == 0 && context.onFirstByte) {
                context.onFirstByte();
            }
            const qsizetype lineFeed = chunk->indexOf('\n', position);
            const qsizetype end = lineFeed < 0 ? chunk->size() : lineFeed + 1;
            // Tested before the piece is used, line feed included. With 262140 bytes counted, a
            // piece of 4 still fits and one of 5 throws.
            if (byteCount + (end - position) > ManagedProvider::maximumReplyBytes) {
                throw unavailable();
            }
            byteCount += end - position;
            // The line goes on in the next chunk: "da" and then "ta: x\n" become the single line
            // "data: x".
            if (lineFeed < 0) {
                line += QByteArrayView(*chunk).sliced(position);
                position = end;
                break;
            }
            line += QByteArrayView(*chunk).sliced(position, lineFeed - position);
            position = end;
            // Decoded once per line, so a character split between chunks stays whole.
            const QString text = QString::fromUtf8(line);
            line.clear();
            if (const std::optional<SSEEvent> event = parser.feedLine(text)) {
                accumulator.consume(*event);
                const QString& answer = accumulator.result().text;
                if (answer.size() != deliveredLength) {
                    deliveredLength = answer.size();
                    if (context.onDelta) {
                        // Receives the whole answer so far, not just the added part.
                        context.onDelta(answer);
                    }
                }
            }
            // Updated after each line, so lines that follow "message_stop" in the same chunk are
            // left alone.
            finished = accumulator.result().finished;
        }
    }
    const ClaudeStreamAccumulator::Result& result = accumulator.result();
    // A refusal is accepted without "message_stop", because its stop reason already settles the
    // outcome; it is thrown below.
    if (!finished && result.stopReason != refusalStop) {
        throw unavailable();
    }
    checkCancellation();
    if (result.stopReason == refusalStop) {
        throw ProviderError::refused(result.refusalCategory);
    }
    // A stop such as "max_tokens" fails here even though its partial text has already gone to
    // `onDelta`.
    if (result.stopReason != QLatin1String("end_turn") || result.text.isEmpty()) {
        throw unavailable();
    }
    co_return result.text;
}

// What a failure becomes: the error to throw, and whether (and with what) it is reported.
struct MappedFailure {
    std::exception_ptr error;
    // True with an empty `report` means the call is reported as one without a service error, which
    // is how a refusal is counted.
    bool reported = false;
    std::optional<BetaError> report;
};

// Rethrows the stored exception to sort it by type. A `ProviderError` that is not a refusal
// matches its handler but returns nothing there, so it falls through to the end and becomes
// `unavailable`, or a cancellation if the task was cancelled.
MappedFailure mapFailure(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const CancellationError&) {
        return {std::make_exception_ptr(CancellationError()), false, std::nullopt};
    } catch (const BetaError& error) {
        return {std::make_exception_ptr(error), true, error};
    } catch (const ProviderError& error) {
        if (error.kind() == ProviderError::Kind::refused) {
            // The service answered; the model declined, as it may on the Anthropic connection.
            return {std::make_exception_ptr(error), true, std::nullopt};
        }
    } catch (const HttpError& error) {
        // A cancelled task can surface as a transport error, so this is asked first; otherwise the
        // user's own cancel would be reported as a service failure.
        if (isCancelled()) {
            return {std::make_exception_ptr(CancellationError()), false, std::nullopt};
        }
        const BetaError mapped(error.kind() == HttpError::Kind::notConnected ? BetaError::offline
                                                                             : BetaError::unavailable);
        return {std::make_exception_ptr(mapped), true, mapped};
    } catch (...) {
    }
    if (isCancelled()) {
        return {std::make_exception_ptr(CancellationError()), false, std::nullopt};
    }
    return {std::make_exception_ptr(unavailable()), true, unavailable()};
}

// Tells the service to stop a request: twice, 0.2 s apart, whatever the first send gave.
Task<void> sendCancel(std::shared_ptr<HttpTransport> transport, HttpRequest request, Clock& clock) {
    try {
        const HttpResponse first = co_await transport->send(request);
    } catch (...) {
    }
    // If the wait is cut short by an exception, the second send follows at once.
    try {
        co_await sleepFor(clock, ManagedProvider::cancelRepeatDelay);
    } catch (...) {
    }
    try {
        const HttpResponse second = co_await transport->send(request);
    } catch (...) {
    }
}

} // namespace

// The returned function refers to `defaults` without copying it, so `defaults` must outlive the
// provider that holds the function.
ManagedProvider::WebSearch ManagedProvider::storedWebSearch(const UserDefaults& defaults) {
    return [&defaults] { return SettingsStore::storedAskWebSearch(defaults); };
}

// `onUsage` and `webSearch` may be empty, as `fix` tests both before calling them; `access` is
// used untested and must not be null.
ManagedProvider::ManagedProvider(std::shared_ptr<BetaAccessStore> access, Clock& clock, UsageReport onUsage,
                                 WebSearch webSearch)
    : access_(std::move(access))
    , clock_(clock)
    , onUsage_(std::move(onUsage))
    , webSearch_(std::move(webSearch)) {
}

void ManagedProvider::warmUp() {
    // Captures the store's shared pointer instead of `this`, so the detached task does not reach
    // back into the provider.
    spawnDetached(TaskPriority::utility, [access = access_] { return access->warmConnection(); });
}

Task<QString> ManagedProvider::fix(QString text, FixContext context) {
    // Declared outside the `try` because the steps after it need to know how far the call got: no
    // token means no registration to forget, no cancel request means nothing to stop.
    std::optional<HttpRequest> cancelRequest;
    std::optional<QString> token;
    std::exception_ptr failure;
    QString answer;
    try {
        token = co_await access_->credential();
        checkCancellation();
        HttpRequest transform =
            BetaAccessStore::request(access_->baseURL(), QStringLiteral("v1/transform"), *token, "POST");
        transform.headers.emplaceBack("Accept", "text/event-stream");
        // Both bodies carry this same ID, which ties the cancel to the request it should stop.
        const QString requestID = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();

        HttpRequest cancel =
            BetaAccessStore::request(access_->baseURL(), QStringLiteral("v1/cancel"), *token, "POST");
        cancel.idleTimeout = cancelTimeout;
        cancel.body = QJsonDocument(QJsonObject{{QStringLiteral("requestID"), requestID}})
                          .toJson(QJsonDocument::Compact);
        // Stored before the send, so a cancellation while sending or reading finds it ready.
        cancelRequest = std::move(cancel);

        // The setting is read only for questions. One value drives both the system prompt and the
        // body's "webSearch" member, which keeps the two in agreement.
        const bool webSearch = context.isQuestion && webSearch_ && webSearch_();
        QJsonObject body{
            {QStringLiteral("requestID"), requestID},
            {QStringLiteral("system"), Prompt::system(context, webSearch)},
            {QStringLiteral("text"), Prompt::userMessage(text, context)},
        };
        if (webSearch) {
            body.insert(QStringLiteral("webSearch"), true);
        }
        transform.body = QJsonDocument(body).toJson(QJsonDocument::Compact);

        HttpResponse response = co_await access_->transport()->send(std::move(transform));
        if (response.head.statusCode != 200) {
            const QByteArray envelope = co_await readPrefix(*response.body, maximumErrorBytes);
            throw BetaError::response(envelope);
        }
        answer = co_await readAnswer(*response.body, context);
    } catch (...) {
        // Kept for later because C++ does not allow `co_await` inside a handler, and forgetting
        // the registration needs one.
        failure = std::current_exception();
    }

    std::exception_ptr thrown;
    if (failure) {
        const MappedFailure mapped = mapFailure(failure);
        if (token && mapped.report && *mapped.report == BetaError::unregistered) {
            // The service forgot this installation: register again on the next call.
            co_await access_->forgetRegistration(*token);
        }
        if (mapped.reported && onUsage_) {
            onUsage_(mapped.report);
        }
        thrown = mapped.error;
    } else if (onUsage_) {
        onUsage_(std::nullopt);
    }

    if (isCancelled() && cancelRequest) {
        // Runs as its own task so that `fix` does not wait for two sends and the pause. It holds
        // copies of the transport pointer and the request, but only the address of the clock.
        spawnDetached(TaskPriority::utility,
                      [transport = access_->transport(), request = *cancelRequest, clock = &clock_] {
                          return sendCancel(transport, request, *clock);
                      });
    }
    if (thrown) {
        std::rethrow_exception(thrown);
    }
    co_return answer;
}

} // namespace tazel
