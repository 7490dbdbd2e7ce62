/*
 * Builds a decision-service request, obtains the credential and passes the exchange to the
 * scheduler, which decides whether the network is needed at all. `send` checks the size and the
 * address before it asks for the credential, then derives the key and wraps `perform` as the
 * operation. `perform` runs in the scheduler's task, so being cancelled there means that the
 * shared exchange was given up, not just one caller. It then sends a cancel call with the same
 * request ID.
 */
#include "TazelKit/Zub/ZubTransport.h"

#include "TazelKit/Providers/BetaAccessStore.h"
#include "TazelKit/Providers/BetaError.h"
#include "TazelKit/Support/Async/Cancellation.h"
#include "TazelKit/Support/Async/CancellationError.h"
#include "TazelKit/Support/Async/TaskHandle.h"
#include "TazelKit/Support/HttpError.h"
#include "TazelKit/Zub/ZubRequestScheduler.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QUuid>

namespace tazel {

namespace {

BetaError unavailable() {
    return BetaError(BetaError::unavailable);
}

// Tells the service that nobody waits for a request any more; its reply is not read.
Task<void> sendCancel(std::shared_ptr<HttpTransport> transport, HttpRequest request) {
    try {
        const HttpResponse response = co_await transport->send(std::move(request));
    } catch (...) {
    }
}

// What a failed exchange or credential step becomes: cancellation while the task is cancelled,
// a managed-service error unchanged, anything else `unavailable`.
std::exception_ptr mapped(const std::exception_ptr& failure) {
    // Cancellation is asked first because a cancelled send can surface as some other error, which
    // would otherwise be reported as `unavailable`.
    if (isCancelled()) {
        return std::make_exception_ptr(CancellationError());
    }
    try {
        // Rethrowing is the way to learn the type held in an exception pointer; the two known
        // kinds keep their original object.
        std::rethrow_exception(failure);
    } catch (const BetaError&) {
        return failure;
    } catch (const CancellationError&) {
        return failure;
    } catch (...) {
        return std::make_exception_ptr(unavailable());
    }
}

} // namespace

ZubTransport::ZubTransport(std::shared_ptr<BetaAccessStore> access,
                           std::shared_ptr<ZubRequestScheduler> scheduler)
    : access_(std::move(access))
    , scheduler_(std::move(scheduler)) {
}

Task<QByteArray> ZubTransport::send(QString path, QString text, ContextSignals fieldSignals,
                                    std::optional<QString> instruction, std::optional<ContextKind> context,
                                    std::optional<EditLevel> level) const {
    // The ID goes out in the body and again in a cancel call. A send that joins a running exchange
    // or gets a cached reply does not use its own ID on the network.
    const QString requestID = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    QJsonObject payload{
        {QStringLiteral("version"), 1},
        {QStringLiteral("requestID"), requestID},
        {QStringLiteral("text"), text},
        {QStringLiteral("signals"), fieldSignals.toJson()},
    };
    if (instruction) {
        payload.insert(QStringLiteral("instruction"), *instruction);
    }
    if (context) {
        payload.insert(QStringLiteral("context"), context->rawValue());
    }
    if (level) {
        payload.insert(QStringLiteral("level"), level->rawValue());
    }
    const QByteArray body = QJsonDocument(payload).toJson(QJsonDocument::Compact);
    // The limit counts encoded bytes, not UTF-16 units: "é" is one unit in the text but two bytes
    // here, and JSON escapes add more.
    if (body.size() > maximumRequestBytes) {
        throw BetaError(BetaError::invalidInput);
    }
    const std::shared_ptr<BetaAccessStore> access = access_;
    // This request is built only for the test and is not sent, so a refused address fails before
    // the credential is asked for.
    if (!isAllowedTransport(BetaAccessStore::request(access->baseURL(), path, QString(), "POST"))) {
        throw unavailable(); // the credential would go out in the clear
    }

    QString token;
    std::exception_ptr failure;
    try {
        token = co_await access->credential();
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        try {
            // Only `HttpError` is converted; a failure of another type finds no handler here and
            // leaves `send` unchanged.
            std::rethrow_exception(failure);
        } catch (const HttpError&) {
            // A lost network while registering: the callers' fallbacks follow managed-service errors.
            throw unavailable();
        }
    }
    checkCancellation();

    const bool foreground = ZubRequestScheduler::foreground.get();
    // The suffix gives foreground and background requests different keys, so the two kinds do not
    // share an exchange or a cached reply even when their bodies match. The base URL keeps replies
    // of different service addresses apart.
    const QString keyPath = access->baseURL().toString() + path +
                            (foreground ? QStringLiteral(":explicit") : QStringLiteral(":automatic"));
    const QString key = ZubRequestScheduler::key(keyPath, token, body);
    // Named first: a capturing lambda made inside a co_await expression would be destroyed twice.
    ZubRequestScheduler::Operation exchange = [access, path, body, token, requestID] {
        // `perform` is static and the captures are copies, so the exchange can go on for callers
        // who joined it after this `send` has ended.
        return perform(access, path, body, token, requestID);
    };
    co_return co_await scheduler_->run(key, foreground, std::move(exchange));
}

Task<QByteArray> ZubTransport::perform(std::shared_ptr<BetaAccessStore> access, QString path, QByteArray body,
                                       QString token, QString requestID) {
    HttpRequest request = BetaAccessStore::request(access->baseURL(), path, token, "POST");
    request.idleTimeout = requestTimeout;
    request.body = std::move(body);
    request.maximumBodyBytes = maximumReplyBytes;

    // Uses the same token as the request itself and names it by its ID, the one member of the
    // cancel body.
    HttpRequest cancel =
        BetaAccessStore::request(access->baseURL(), QStringLiteral("v1/cancel"), token, "POST");
    cancel.idleTimeout = cancelTimeout;
    cancel.body =
        QJsonDocument(QJsonObject{{QStringLiteral("requestID"), requestID}}).toJson(QJsonDocument::Compact);

    QByteArray reply;
    std::exception_ptr failure;
    try {
        HttpResponse response = co_await access->transport()->send(std::move(request));
        // The body is read before the status is judged, because `BetaError::response` builds the
        // error for a status other than 200 from it.
        reply = co_await readToEnd(*response.body);
        checkCancellation();
        if (response.head.statusCode == 0) {
            throw unavailable();
        }
        if (response.head.statusCode != 200) {
            throw BetaError::response(reply);
        }
    } catch (...) {
        // The failure is held back rather than thrown at once, so that the cancel call below still
        // goes out.
        failure = mapped(std::current_exception());
    }
    // Asks the task's state, not the failure, so the service is also told when cancellation came
    // after the reply. The call is detached because anything awaited in this task would fall under
    // the same cancellation.
    if (isCancelled()) {
        spawnDetached(TaskPriority::utility,
                      [transport = access->transport(), cancel] { return sendCancel(transport, cancel); });
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
    co_return reply;
}

} // namespace tazel
