#pragma once

#include "TazelKit/Providers/BetaStatus.h"
#include "TazelKit/Support/Async/Actor.h"
#include "TazelKit/Support/Async/CheckedContinuation.h"
#include "TazelKit/Support/Async/Clock.h"
#include "TazelKit/Support/Async/ResumeOnce.h"
#include "TazelKit/Support/Async/Task.h"
#include "TazelKit/Support/HttpRequest.h"
#include "TazelKit/Support/HttpTransport.h"
#include "TazelKit/Support/Keychain.h"

#include <QString>
#include <QUrl>

#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace tazel {

// Access to the maker's managed service. Each installation makes a random credential once (32
// random bytes as 64 lower-case hex digits, kept in the Keychain), registers it with the service
// once per run ("v1/installations") and sends it as a bearer token on every call.
//
// An actor: `credential()`, `status()` and `warmConnection()` run one at a time on the store's
// own serial executor and may interleave where they wait. Exactly one registration runs at a time;
// every caller that arrives meanwhile waits for it, so concurrent first calls make one request and
// all get the same credential. A failed registration is not retried by itself: the next call
// starts a new one. A caller cancelled while it waits gets `CancellationError` at once; the
// registration goes on and its credential is cached.
//
// Own it through a shared pointer (`make`): the registration task keeps the store alive.
//
//     std::shared_ptr<BetaAccessStore> store = BetaAccessStore::make(baseURL, transport, keychain, clock);
//     const QString token = co_await store->credential();
//     HttpRequest request = BetaAccessStore::request(store->baseURL(), "v1/status", token, "GET");
//
// The credential travels only over HTTPS (or to loopback, for tests) and is never logged. With an
// empty base URL the store refuses every call without touching the Keychain or the network.
class BetaAccessStore : public Actor, public std::enable_shared_from_this<BetaAccessStore> {
    struct Passkey {};

public:
    using CredentialLoader = std::function<QString()>;

    static constexpr const char* credentialAccount = "vossel-beta-installation";
    // This build's address of the managed service (the CMake cache entry
    // TAZEL_MANAGED_SERVICE_URL); empty when the build has none.
    static QUrl serviceURL();
    // A configured address as the service's base URL: an absolute HTTPS address with a host and no
    // path, query or fragment; anything else (an empty text included) gives the empty URL.
    static QUrl serviceURL(const QString& configured);
    // Every call's request time-out (the longest wait for the next byte).
    static constexpr std::chrono::seconds requestTimeout{35};
    // `warmConnection()` acts at most once in this many seconds.
    static constexpr double warmUpInterval = 45.0;
    // The most bytes of a status body that are read.
    static constexpr qint64 maximumStatusBytes = 64 * 1024;

    // A store over `baseURL`, sending through `transport`. With a `credentialLoader`, that yields
    // the credential and the Keychain is not used; otherwise `persistedCredential(keychain)` does.
    // The warm-up interval is kept on `clock`, which outlives the store.
    static std::shared_ptr<BetaAccessStore> make(QUrl baseURL, std::shared_ptr<HttpTransport> transport,
                                                 Keychain keychain, Clock& clock,
                                                 CredentialLoader credentialLoader = {});
    BetaAccessStore(Passkey, QUrl baseURL, std::shared_ptr<HttpTransport> transport, Keychain keychain,
                    Clock& clock, CredentialLoader credentialLoader);

    // Read without entering the actor; they never change.
    const QUrl& baseURL() const { return baseURL_; }
    const std::shared_ptr<HttpTransport>& transport() const { return transport_; }

    // The registered installation credential; registers it first when this run has not yet.
    // Throws the registration's error unchanged (a `KeychainError`, an `HttpError`, or the
    // `BetaError` of a reply other than 200) or `CancellationError`. A store without a base URL
    // (a build without the service) throws `BetaError::unavailable` at once: it reads no
    // credential and sends nothing, so neither does any call made through it.
    Task<QString> credential();
    // The current allowance. Throws the errors of `credential()` and of sending, `BetaError` for a
    // reply other than 200, and `BetaStatus::DecodingError` for a 200 reply that is no status.
    Task<BetaStatus> status();
    // A hint that a call is near: at most once per 45 s, fetches the status when registered
    // (opening a connection to the service) or else registers. Reports nothing.
    Task<void> warmConnection();
    // The service no longer knows `token` (it answered "unregistered"): drops the registration
    // when it is still the current one, so that the next `credential()` registers again.
    Task<void> forgetRegistration(QString token);

    // The request every managed-service call starts from: `path` appended to the base URL, the
    // method, a 35 s time-out, "Authorization: Bearer <token>" and "Content-Type:
    // application/json", no body. It carries a credential, so the transport sends it only over
    // HTTPS (or to loopback). Pure; usable from any thread.
    static HttpRequest request(const QUrl& baseURL, const QString& path, const QString& token,
                               const QByteArray& method);

    // The Keychain's credential when it is 64 lower-case hex digits; otherwise a new random one,
    // stored first. Throws `KeychainError` (a read or write failure; nothing is written after a
    // failed read).
    static QString persistedCredential(const Keychain& keychain);
    // Whether a text is a well-formed credential.
    static bool isWellFormedCredential(const QString& text);

private:
    struct ActivationResult {
        std::optional<QString> token;
        std::exception_ptr error;
    };
    using Waiter = std::shared_ptr<ResumeOnce<QString>>;

    void startActivation();
    void finishActivation(ActivationResult result);
    static Task<void> activate(std::shared_ptr<BetaAccessStore> store);

    const QUrl baseURL_;
    const std::shared_ptr<HttpTransport> transport_;
    Clock& clock_;
    const CredentialLoader loadCredential_;

    // Touched only on the actor.
    std::optional<QString> cachedToken_;
    bool activationRunning_ = false;
    std::map<quint64, Waiter> waiters_;
    quint64 nextWaiter_ = 0;
    bool activated_ = false;
    std::optional<Duration> lastWarmUp_;
};

} // namespace tazel
