/*
 * Runs HTTP requests over Qt's network manager and presents them as awaitable tasks. `send` hops
 * to the main thread, starts an `Exchange` and waits for its head, then hands the exchange to a
 * `QtBodyStream` from which the caller pulls the body. Signals of the reply, the idle timer and
 * cancellation all change the exchange's state on the main thread and wake the one waiting task,
 * which then looks at that state again. The exchange lives as long as `send` or the stream holds
 * it, and its destruction stops the transfer.
 */
#include "TazelKit/Support/QtHttpTransport.h"

#include "TazelKit/Support/Async/Cancellation.h"
#include "TazelKit/Support/Async/CancellationError.h"
#include "TazelKit/Support/Async/CheckedContinuation.h"
#include "TazelKit/Support/Async/Clock.h"
#include "TazelKit/Support/Async/ResumeOnce.h"

#include <QCoreApplication>
#include <QNetworkReply>
#include <QPointer>

namespace tazel {

namespace {

// Buffered bytes that the reader has not taken yet are bounded; the network waits beyond that.
constexpr qint64 readBufferSize = 256 * 1024;

bool isAnsweredWithStatus(QNetworkReply::NetworkError error) {
    // Qt reports 4xx and 5xx answers as errors of these ranges; they are answers all the same.
    const int code = static_cast<int>(error);
    // The numbers are Qt's error codes, not HTTP statuses: a 404 arrives as ContentNotFoundError
    // (203) and a 500 as InternalServerError (401). The two protocol errors left out mean that the
    // exchange itself went wrong.
    return (code >= 201 && code <= 299) ||
           (code >= 301 && code <= 399 && error != QNetworkReply::ProtocolFailure &&
            error != QNetworkReply::ProtocolUnknownError) ||
           (code >= 401 && code <= 499);
}

HttpError classify(QNetworkReply::NetworkError error, const QString& text) {
    using K = HttpError::Kind;
    switch (error) {
    case QNetworkReply::ConnectionRefusedError:
        return HttpError(K::cannotConnect);
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::ProtocolFailure:
        return HttpError(K::connectionLost);
    case QNetworkReply::HostNotFoundError:
        return HttpError(K::hostNotFound);
    case QNetworkReply::TimeoutError:
        return HttpError(K::timedOut);
    // Aborts made by `Exchange` itself do not come through here, because it disconnects the reply
    // before aborting it.
    case QNetworkReply::OperationCanceledError:
        return HttpError(K::cancelled);
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
        return HttpError(K::notConnected);
    case QNetworkReply::InsecureRedirectError:
        return HttpError(K::redirectRefused);
    default:
        // None of the codes above stands for an unreachable network, so it is recognised by the
        // error text. Other text is kept as the detail.
        if (text.contains(QStringLiteral("unreachable"), Qt::CaseInsensitive)) {
            return HttpError(K::notConnected);
        }
        return HttpError(K::other, text);
    }
}

bool sameHost(const QUrl& a, const QUrl& b) {
    return a.host().compare(b.host(), Qt::CaseInsensitive) == 0;
}

// One request and its reply, confined to the main thread.
class Exchange : public std::enable_shared_from_this<Exchange> {
public:
    Exchange(HttpRequest request, Clock& clock) : request_(std::move(request)), clock_(clock) {}

    // The reply is the context of the posted call, so Qt drops the call if the reply is destroyed
    // before it runs. Disconnecting first keeps the abort from signalling an exchange that is
    // going away.
    ~Exchange() {
        idleTimer_.reset();
        if (QNetworkReply* reply = reply_.data()) {
            reply->disconnect();
            // On the reply's own thread, now or queued.
            QMetaObject::invokeMethod(reply, [reply] {
                // Aborting a finished reply makes Qt complain of a second error report.
                if (!reply->isFinished()) {
                    reply->abort();
                }
                reply->deleteLater();
            });
        }
    }

    // Call once, on the main thread, and only when a shared_ptr owns the exchange:
    // `weak_from_this` gives an empty pointer otherwise, and every signal would be ignored.
    void start(QNetworkAccessManager& manager) {
        QNetworkRequest request(request_.url);
        for (const auto& [name, value] : request_.headers) {
            request.setRawHeader(name, value);
        }
        // Under this policy Qt announces a redirect and waits for `redirectAllowed`, which gives
        // `onRedirected` the chance to refuse it before the target is contacted.
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                             QNetworkRequest::UserVerifiedRedirectPolicy);
        request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
        request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);

        QNetworkReply* reply = manager.sendCustomRequest(request, request_.method, request_.body);
        reply_ = reply;
        reply->setReadBufferSize(readBufferSize);
        // The slots hold weak pointers so that the reply does not keep the exchange alive;
        // otherwise dropping the body stream would no longer stop the transfer.
        const std::weak_ptr<Exchange> weak = weak_from_this();
        QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [weak] {
            if (auto self = weak.lock()) {
                self->onMetaData();
            }
        });
        QObject::connect(reply, &QNetworkReply::readyRead, reply, [weak] {
            if (auto self = weak.lock()) {
                self->onReadyRead();
            }
        });
        QObject::connect(reply, &QNetworkReply::finished, reply, [weak] {
            if (auto self = weak.lock()) {
                self->onFinished();
            }
        });
        QObject::connect(reply, &QNetworkReply::redirected, reply, [weak](const QUrl& target) {
            if (auto self = weak.lock()) {
                self->onRedirected(target);
            }
        });
        // Started before any byte has come, so the time-out also covers connecting and the wait
        // for the head.
        restartIdleTimer();
    }

    // Waits until the head has arrived; throws the failure otherwise.
    Task<HttpResponseHead> head() {
        // A wake-up says only that something changed, so the state is examined again on each
        // round.
        while (!head_) {
            throwIfFailed();
            if (finished_) {
                throw HttpError(HttpError::Kind::other, QStringLiteral("no HTTP response"));
            }
            co_await progress();
        }
        // Returns a copy; `head_` stays set because `onMetaData` and `onFinished` use it to tell
        // that the head has been seen.
        co_return *head_;
    }

    Task<std::optional<QByteArray>> next() {
        for (;;) {
            checkCancellation();
            QNetworkReply* reply = reply_.data();
            // Bytes that came before the network failed are handed out before the failure. (A
            // failure of our own making drops the reply, and with it what it held.)
            if (reply != nullptr && reply->bytesAvailable() > 0) {
                QByteArray chunk = reply->readAll();
                // The bytes move from the buffered count to the received count, so the sum
                // compared with the body limit is not changed by reading.
                received_ += chunk.size();
                // Taking bytes makes room in the read buffer, so the network gets a full time-out
                // from now. After the end there is nothing left to time.
                if (!finished_) {
                    restartIdleTimer();
                }
                co_return chunk;
            }
            throwIfFailed();
            if (finished_ || reply == nullptr) {
                co_return std::nullopt;
            }
            co_await progress();
        }
    }

private:
    void throwIfFailed() const {
        // A cancelled task learns of its cancellation, not of the aborted transfer it caused.
        checkCancellation();
        if (failure_) {
            throw *failure_;
        }
        // The reply can also vanish without a signal handled here, for example when the manager
        // that owns it is destroyed; that is reported as a cancelled transfer.
        if (reply_.isNull() && !finished_) {
            throw HttpError(HttpError::Kind::cancelled);
        }
    }

    // Suspends until something happens to the reply, or the task is cancelled.
    Task<void> progress() {
        auto once = std::make_shared<ResumeOnce<void>>();
        // There is room for one waiter only, so a body must not be read by two tasks at once: the
        // second would replace the first.
        waiter_ = once;
        const std::weak_ptr<Exchange> weak = weak_from_this();
        // The handler touches only `once` directly. Ending the transfer is posted to the main
        // thread, where the exchange must be used, and does nothing if the exchange is gone by
        // then.
        const CancellationHandler onCancel([once, weak] {
            once->resumeThrowing(CancellationError());
            QMetaObject::invokeMethod(QCoreApplication::instance(), [weak] {
                if (auto self = weak.lock()) {
                    self->fail(HttpError(HttpError::Kind::cancelled));
                }
            });
        });
        // Captured by reference: an owning lambda made inside co_await is destroyed twice by GCC 12.
        co_await withCheckedContinuation<void>(
            "HTTP transfer",
            [&once](CheckedContinuation<void> continuation) { once->install(continuation); });
    }

    void wake() {
        // The slot is emptied before resuming, so a task that waits again at once can store its
        // new waiter without losing it. With nobody waiting nothing is lost, since readers check
        // the state before they suspend.
        if (std::shared_ptr<ResumeOnce<void>> waiter = std::exchange(waiter_, nullptr)) {
            waiter->resume();
        }
    }

    // Ends the transfer with a failure of our own choosing.
    void fail(HttpError error) {
        // The first outcome stands: a cancellation or time-out that comes after a failure or after
        // the end changes nothing.
        if (failure_ || finished_) {
            return;
        }
        failure_ = std::move(error);
        idleTimer_.reset();
        if (QNetworkReply* reply = reply_.data()) {
            // `abort` emits `finished` at once; still connected, that would enter `onFinished` and
            // replace the chosen failure with `cancelled`.
            reply->disconnect();
            if (!reply->isFinished()) {
                reply->abort();
            }
            reply->deleteLater();
        }
        // The reply survives until the event loop deletes it, so the pointer is cleared by hand;
        // `next` then goes straight to the failure instead of the buffered bytes.
        reply_.clear();
        wake();
    }

    void onMetaData() {
        QNetworkReply* reply = reply_.data();
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        // Called from three signals, so it must bear repetition: the first final head is kept, and
        // without a status there is nothing to take yet.
        if (head_ || !status.isValid()) {
            return;
        }
        const int code = status.toInt();
        // A 3xx answer without a Location header, such as 304, is not followed and counts as the
        // head.
        if (code >= 300 && code <= 399 && reply->hasRawHeader("Location")) {
            return; // a redirect being followed; the head comes from its target
        }
        HttpResponseHead head;
        head.statusCode = code;
        for (const auto& [name, value] : reply->rawHeaderPairs()) {
            head.headers.append({name, value});
        }
        head.url = reply->url();
        head_ = std::move(head);
        restartIdleTimer();
        wake();
    }

    void onReadyRead() {
        if (!head_) {
            onMetaData();
        }
        QNetworkReply* reply = reply_.data();
        // Counts bytes handed out plus bytes still buffered. With a limit of 1000 and 700 handed
        // out, 300 buffered bytes pass and 301 fail.
        if (request_.maximumBodyBytes && received_ + reply->bytesAvailable() > *request_.maximumBodyBytes) {
            fail(HttpError(HttpError::Kind::tooLarge));
            return;
        }
        restartIdleTimer();
        wake();
    }

    void onFinished() {
        QNetworkReply* reply = reply_.data();
        if (!head_) {
            onMetaData();
        }
        // Repeated here so that bytes first seen at the end are held to the same limit.
        if (request_.maximumBodyBytes && received_ + reply->bytesAvailable() > *request_.maximumBodyBytes) {
            fail(HttpError(HttpError::Kind::tooLarge));
            return;
        }
        const QNetworkReply::NetworkError error = reply->error();
        // An error code for a status is forgiven only when a head was received; without one there
        // is no answer to give the caller.
        if (error != QNetworkReply::NoError && !(head_ && isAnsweredWithStatus(error))) {
            failure_ = classify(error, reply->errorString());
        }
        // Set after a network failure too. The reply is kept, so `next` can still hand out what is
        // buffered before it throws.
        finished_ = true;
        idleTimer_.reset();
        wake();
    }

    void onRedirected(const QUrl& target) {
        const QUrl from = request_.url;
        // Moving from HTTP to HTTPS on the same host is allowed; the reverse is refused even
        // though the host matches.
        const bool downgrade = from.scheme().compare(u"https", Qt::CaseInsensitive) == 0 &&
                               target.scheme().compare(u"https", Qt::CaseInsensitive) != 0;
        if (!sameHost(from, target) || downgrade) {
            fail(HttpError(HttpError::Kind::redirectRefused));
            return;
        }
        // Without this signal Qt would not follow the redirect, and the exchange would sit until
        // its idle time-out.
        emit reply_->redirectAllowed();
    }

    void restartIdleTimer() {
        const std::weak_ptr<Exchange> weak = weak_from_this();
        // Assigning destroys the previous timer, so only the latest deadline counts: with 60
        // seconds allowed, a byte at second 10 moves it from 60 to 70. The callback is posted
        // because the exchange may be touched only on the main thread.
        idleTimer_ = clock_.schedule(ClockKind::uptime, clock_.uptime() + request_.idleTimeout, [weak] {
            QMetaObject::invokeMethod(QCoreApplication::instance(), [weak] {
                if (auto self = weak.lock()) {
                    self->onIdle();
                }
            });
        });
    }

    void onIdle() {
        QNetworkReply* reply = reply_.data();
        // Once the read buffer is full Qt stops taking bytes from the connection, so silence is no
        // sign of a stalled server while unread bytes remain.
        if (reply != nullptr && reply->bytesAvailable() > 0) {
            restartIdleTimer(); // the reader is behind, not the network
            return;
        }
        fail(HttpError(HttpError::Kind::timedOut));
    }

    HttpRequest request_;
    // Held by reference, so the clock must outlive the transport and every body stream still in
    // use.
    Clock& clock_;
    QPointer<QNetworkReply> reply_;
    std::optional<HttpResponseHead> head_;
    // Set alone when `fail` ended the transfer, and together with `finished_` when the network
    // reported the error.
    std::optional<HttpError> failure_;
    bool finished_ = false;
    qint64 received_ = 0; // handed out to the reader
    std::shared_ptr<ResumeOnce<void>> waiter_;
    std::unique_ptr<ClockTimer> idleTimer_;
};

// The caller's hold on a running transfer: it may be used and destroyed on another thread, and
// passes every touch of the exchange to the main one.
class QtBodyStream : public HttpBodyStream {
public:
    explicit QtBodyStream(std::shared_ptr<Exchange> exchange) : exchange_(std::move(exchange)) {}

    ~QtBodyStream() override {
        // The exchange belongs to the main thread; let it go there.
        QMetaObject::invokeMethod(QCoreApplication::instance(),
                                  [exchange = std::move(exchange_)]() mutable { exchange.reset(); });
    }

    Task<std::optional<QByteArray>> next() override {
        // The wait for the main thread comes first because the exchange's fields have no lock of
        // their own.
        co_await resumeOnMain();
        co_return co_await exchange_->next();
    }

private:
    std::shared_ptr<Exchange> exchange_;
};

} // namespace

QtHttpTransport::QtHttpTransport(Clock& clock) : clock_(clock) {
    manager_.setRedirectPolicy(QNetworkRequest::UserVerifiedRedirectPolicy);
}

QtHttpTransport::~QtHttpTransport() = default;

Task<HttpResponse> QtHttpTransport::send(HttpRequest request) {
    // Checked before the thread hop, so a refused request creates no exchange and sends nothing.
    if (!isAllowedTransport(request)) {
        throw HttpError(HttpError::Kind::insecure);
    }
    co_await resumeOnMain();
    // The task may have been cancelled while it waited for the main thread; then no transfer is
    // started.
    checkCancellation();
    auto exchange = std::make_shared<Exchange>(std::move(request), clock_);
    exchange->start(manager_);
    // If this throws, the local pointer is the last owner and the exchange's destructor cleans up
    // the reply.
    HttpResponseHead head = co_await exchange->head();
    co_return HttpResponse{std::move(head), std::make_shared<QtBodyStream>(std::move(exchange))};
}

} // namespace tazel
