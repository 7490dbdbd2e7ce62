/*
 * Turns asynchronous QtKeychain jobs into blocking calls that answer with a KeychainStatus code.
 * The public calls all go through run, which posts a lambda to the worker thread; there the job is
 * built and started, and its finished signal puts an Outcome into a promise. The calling thread
 * waits on the matching future for at most the time-out. The two threads share nothing of a call
 * but that promise, since the arguments are copied into the lambda.
 */
#include "TazelKit/Support/QtKeychainBackend.h"

#include "TazelKit/Support/KeychainError.h"
#include "TazelKit/Support/Log.h"
#include "TazelKit/Support/WorkerThread.h"

#include <qt6keychain/keychain.h>

#include <future>
#include <memory>

namespace tazel {

struct QtKeychainBackend::Outcome {
    int32_t status = KeychainStatus::success;
    QByteArray value;
};

namespace {

int32_t statusOf(QKeychain::Error error) {
    switch (error) {
    case QKeychain::NoError:
        return KeychainStatus::success;
    case QKeychain::EntryNotFound:
        return KeychainStatus::itemNotFound;
    case QKeychain::AccessDeniedByUser:
        return KeychainStatus::userCanceled;
    case QKeychain::AccessDenied:
        return KeychainStatus::authFailed;
    case QKeychain::NoBackendAvailable:
        return KeychainStatus::notAvailable;
    case QKeychain::NotImplemented:
        return KeychainStatus::unimplemented;
    case QKeychain::CouldNotDeleteEntry:
    case QKeychain::OtherError:
        return KeychainStatus::internalComponent;
    }
    // With no default label above, a compiler that checks switches can point out an enumerator
    // without a case. A value outside the listed ones still ends here as a general failure.
    return KeychainStatus::internalComponent;
}

} // namespace

QtKeychainBackend::QtKeychainBackend(std::chrono::milliseconds timeout, std::function<bool()> storeIsRunning)
    : timeout_(timeout)
    , storeIsRunning_(std::move(storeIsRunning))
    , worker_(std::make_unique<WorkerThread>(QStringLiteral("Keychain"))) {
}

// Defined here because deleting the worker needs the full WorkerThread type, which the header only
// declares.
QtKeychainBackend::~QtKeychainBackend() = default;

int32_t QtKeychainBackend::read(const QString& service, const QString& account, QByteArray& value) {
    Outcome outcome = run(Operation::read, service, account, {});
    // On failure the caller's value stays untouched, so the status has to be checked before the
    // value is used.
    if (outcome.status == KeychainStatus::success) {
        value = std::move(outcome.value);
    }
    return outcome.status;
}

int32_t QtKeychainBackend::write(const QString& service, const QString& account, const QByteArray& value) {
    return run(Operation::write, service, account, value).status;
}

int32_t QtKeychainBackend::remove(const QString& service, const QString& account) {
    return run(Operation::remove, service, account, {}).status;
}

QtKeychainBackend::Outcome QtKeychainBackend::run(Operation operation, const QString& service,
                                                  const QString& account, const QByteArray& value) {
    // Asked again on every call, so a store that starts later is picked up. The atomic exchange
    // lets one caller log the message, even when several threads get here together.
    if (storeIsRunning_ && !storeIsRunning_()) {
        if (!toldMissing_.exchange(true)) {
            qCInfo(Log::settings, "No system keyring is running (none on the session bus)");
        }
        return Outcome{KeychainStatus::notAvailable, {}};
    }
    // Shared between this call and the job's callback: after a time-out run has returned, yet the
    // job may still finish and needs a live promise to set.
    auto promise = std::make_shared<std::promise<Outcome>>();
    std::future<Outcome> future = promise->get_future();

    // Must not be reached from the worker thread itself, as the wait below would then block the
    // event loop that the job needs.
    QMetaObject::invokeMethod(worker_->context(), [operation, service, account, value, promise] {
        QKeychain::Job* job = nullptr;
        switch (operation) {
        case Operation::read: {
            auto* read = new QKeychain::ReadPasswordJob(service);
            read->setKey(account);
            job = read;
            break;
        }
        case Operation::write: {
            auto* write = new QKeychain::WritePasswordJob(service);
            write->setKey(account);
            write->setBinaryData(value);
            job = write;
            break;
        }
        case Operation::remove: {
            auto* remove = new QKeychain::DeletePasswordJob(service);
            remove->setKey(account);
            job = remove;
            break;
        }
        }
        job->setInsecureFallback(false);
        job->setAutoDelete(true);
        // Connected before start, so the result cannot be missed.
        QObject::connect(job, &QKeychain::Job::finished, [promise](QKeychain::Job* finished) {
            Outcome outcome;
            outcome.status = statusOf(finished->error());
            // A missing entry is an ordinary answer to a lookup, so it is returned without a
            // warning.
            if (finished->error() != QKeychain::NoError && finished->error() != QKeychain::EntryNotFound) {
                qCWarning(Log::settings, "Keychain operation failed: %s",
                          qUtf8Printable(finished->errorString()));
            }
            if (auto* read = qobject_cast<QKeychain::ReadPasswordJob*>(finished);
                read != nullptr && outcome.status == KeychainStatus::success) {
                outcome.value = read->binaryData();
            }
            promise->set_value(std::move(outcome));
        });
        job->start();
    });

    // Giving up does not cancel the job; a late result goes into the promise and nobody reads it.
    if (future.wait_for(timeout_) != std::future_status::ready) {
        qCWarning(Log::settings, "Keychain did not answer in time");
        return Outcome{KeychainStatus::interactionNotAllowed, {}};
    }
    return future.get();
}

} // namespace tazel
