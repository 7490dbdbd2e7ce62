/*
 * Registers one installation credential with a remote service and uses it for status requests.
 * credential() returns the cached token or joins a list of waiters; when no registration is
 * running it starts one, and finishActivation() answers the whole list with that single result.
 * status() goes through credential() first, and a reply that maps to the unregistered error clears
 * the cached token, so a later call registers again. The token, waiters and flags are shared
 * between calls, which is why the coroutines await isolated() before using them.
 */
#include "TazelKit/Providers/BetaAccessStore.h"

#include "TazelKit/Providers/BetaError.h"
#include "TazelKit/Support/Async/Cancellation.h"
#include "TazelKit/Support/Async/CancellationError.h"
#include "TazelKit/Support/Async/TaskHandle.h"

#include "BuildInfo.h"

#include <QRandomGenerator>

#include <array>

namespace tazel {

namespace {

constexpr qint64 maximumErrorBytes = 8192;

} // namespace

QUrl BetaAccessStore::serviceURL() {
    return serviceURL(QStringLiteral(TAZEL_MANAGED_SERVICE_URL));
}

// Accepts only a bare https origin. Another scheme, a missing host, a path beyond "/", a query, a
// fragment or user info gives an empty URL, which credential() reports as unavailable. A port is
// allowed.
QUrl BetaAccessStore::serviceURL(const QString& configured) {
    const QUrl url(configured.trimmed(), QUrl::StrictMode);
    const bool pathless = url.path().isEmpty() || url.path() == QStringLiteral("/");
    if (!url.isValid() || url.scheme() != QStringLiteral("https") || url.host().isEmpty() || !pathless ||
        url.hasQuery() || url.hasFragment() || !url.userInfo().isEmpty()) {
        return {};
    }
    return url;
}

std::shared_ptr<BetaAccessStore> BetaAccessStore::make(QUrl baseURL, std::shared_ptr<HttpTransport> transport,
                                                       Keychain keychain, Clock& clock,
                                                       CredentialLoader credentialLoader) {
    return std::make_shared<BetaAccessStore>(Passkey{}, std::move(baseURL), std::move(transport),
                                             std::move(keychain), clock, std::move(credentialLoader));
}

BetaAccessStore::BetaAccessStore(Passkey, QUrl baseURL, std::shared_ptr<HttpTransport> transport,
                                 Keychain keychain, Clock& clock, CredentialLoader credentialLoader)
    : baseURL_(std::move(baseURL))
    , transport_(std::move(transport))
    , clock_(clock)
    , loadCredential_(credentialLoader ? std::move(credentialLoader)
                                       : CredentialLoader([keychain = std::move(keychain)] {
                                             return persistedCredential(keychain);
                                         })) {
}

HttpRequest BetaAccessStore::request(const QUrl& baseURL, const QString& path, const QString& token,
                                     const QByteArray& method) {
    HttpRequest request;
    QUrl url = baseURL;
    QString joined = url.path();
    // A base path of "" and one of "/" both turn "v1/status" into "/v1/status", without a doubled
    // slash.
    if (!joined.endsWith(QLatin1Char('/'))) {
        joined += QLatin1Char('/');
    }
    joined += path;
    url.setPath(joined);
    request.url = url;
    request.method = method;
    request.idleTimeout = requestTimeout;
    request.headers = {{"Authorization", "Bearer " + token.toUtf8()}, {"Content-Type", "application/json"}};
    request.carriesCredential = true;
    return request;
}

// Matches the form that persistedCredential() writes, 32 bytes as lowercase hex; uppercase digits
// fail.
bool BetaAccessStore::isWellFormedCredential(const QString& text) {
    if (text.size() != 64) {
        return false;
    }
    for (const QChar c : text) {
        const char16_t unit = c.unicode();
        if (!((unit >= u'0' && unit <= u'9') || (unit >= u'a' && unit <= u'f'))) {
            return false;
        }
    }
    return true;
}

// A stored value that is malformed is treated like a missing one: a new credential is made and
// written over it.
QString BetaAccessStore::persistedCredential(const Keychain& keychain) {
    const QString account = QString::fromLatin1(credentialAccount);
    if (const std::optional<QString> stored = keychain.get(account);
        stored && isWellFormedCredential(*stored)) {
        return *stored;
    }
    // Eight 32-bit words are 32 bytes, which toHex() turns into the 64 digits that the check above
    // expects.
    std::array<quint32, 8> words{};
    QRandomGenerator::system()->fillRange(words.data(), words.size());
    const QByteArray bytes(reinterpret_cast<const char*>(words.data()), sizeof(words));
    const QString credential = QString::fromLatin1(bytes.toHex());
    keychain.set(credential, account);
    return credential;
}

Task<QString> BetaAccessStore::credential() {
    co_await isolated();
    checkCancellation();
    if (baseURL_.isEmpty()) {
        throw BetaError(BetaError::unavailable);
    }
    if (activated_ && cachedToken_) {
        co_return *cachedToken_;
    }
    const Waiter waiter = std::make_shared<ResumeOnce<QString>>();
    // The waiter is listed before a registration can start, so the result cannot find a list
    // without it. Callers that arrive while one is running just join.
    waiters_.emplace(nextWaiter_++, waiter);
    if (!activationRunning_) {
        startActivation();
    }
    // A cancelled caller stops waiting at once; the registration goes on for the others.
    const CancellationHandler onCancel([waiter] { waiter->resumeThrowing(CancellationError()); });
    auto install = [waiter](CheckedContinuation<QString> continuation) {
        waiter->install(std::move(continuation));
    };
    QString token = co_await withCheckedContinuation<QString>("credential", std::move(install));
    // Cancellation may have come after the waiter was resumed, so it is checked again before the
    // token is handed out.
    checkCancellation();
    co_return token;
}

void BetaAccessStore::startActivation() {
    activationRunning_ = true;
    // The task shares ownership of the store, which keeps it alive until the waiters have been
    // answered.
    std::shared_ptr<BetaAccessStore> store = shared_from_this();
    spawnDetached(TaskPriority::utility, [store = std::move(store)] { return activate(store); });
}

// Failures in loading or sending become a result instead of leaving the coroutine; otherwise
// finishActivation() would be skipped, with the running flag still set and the waiters unanswered.
Task<void> BetaAccessStore::activate(std::shared_ptr<BetaAccessStore> store) {
    ActivationResult result;
    try {
        const QString token = store->loadCredential_();
        HttpRequest registration =
            request(store->baseURL_, QStringLiteral("v1/installations"), token, "POST");
        HttpResponse response = co_await store->transport_->send(std::move(registration));
        if (response.head.statusCode == 200) {
            result.token = token;
        } else {
            const QByteArray body = co_await readPrefix(*response.body, maximumErrorBytes);
            result.error = std::make_exception_ptr(BetaError::response(body));
        }
    } catch (...) {
        result.error = std::current_exception();
    }
    co_await store->isolated();
    store->finishActivation(std::move(result));
}

void BetaAccessStore::finishActivation(ActivationResult result) {
    if (result.token) {
        cachedToken_ = result.token;
        activated_ = true;
    }
    // The flag is cleared and the list swapped out before a waiter is resumed. A caller that comes
    // straight back then joins a fresh list and can start a new registration, instead of changing
    // the map being walked.
    activationRunning_ = false;
    std::map<quint64, Waiter> taken;
    taken.swap(waiters_);
    for (auto& [key, waiter] : taken) {
        if (result.token) {
            waiter->resume(*result.token);
        } else {
            // After a failure `activated_` is not set, so the next credential() call tries again.
            waiter->resumeThrowing(result.error);
        }
    }
}

Task<BetaStatus> BetaAccessStore::status() {
    co_await isolated();
    const QString token = co_await credential();
    HttpRequest statusRequest = request(baseURL_, QStringLiteral("v1/status"), token, "GET");
    HttpResponse response = co_await transport_->send(std::move(statusRequest));
    // Asking for one byte more than the limit tells a body that is too long from one that just
    // fits.
    const QByteArray body = co_await readPrefix(*response.body, maximumStatusBytes + 1);
    if (response.head.statusCode == 200) {
        if (body.size() > maximumStatusBytes) {
            throw BetaStatus::DecodingError(QStringLiteral("The allowance status is too large."));
        }
        co_return BetaStatus::decode(body);
    }
    const BetaError error = BetaError::response(body.left(maximumErrorBytes));
    if (error == BetaError::unregistered) {
        co_await forgetRegistration(token);
    }
    throw error;
}

Task<void> BetaAccessStore::warmConnection() {
    co_await isolated();
    const Duration now = clock_.uptime();
    if (lastWarmUp_ && now - *lastWarmUp_ <= durationFromSeconds(warmUpInterval)) {
        co_return;
    }
    // Recorded before the request, so a failed attempt also counts towards the interval and
    // overlapping calls do not each send one.
    lastWarmUp_ = now;
    try {
        // Once activated, credential() can answer from the cache without any traffic, so a status
        // request is what reaches the service.
        if (activated_) {
            (void)co_await status();
        } else {
            (void)co_await credential();
        }
    } catch (...) {
        // A hint only: whatever went wrong shows on the call that follows.
    }
}

Task<void> BetaAccessStore::forgetRegistration(QString token) {
    co_await isolated();
    // Clears only the token that the rejected call used; if a different one has been installed
    // meanwhile, it stays.
    if (cachedToken_ == token) {
        cachedToken_.reset();
        activated_ = false;
    }
}

} // namespace tazel
