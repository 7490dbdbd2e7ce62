#pragma once

#include "TazelKit/Support/KeychainBackend.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>

namespace tazel {

class WorkerThread;

// The desktop's secret store through QtKeychain (the Secret Service on Linux), with the
// plain-text fallback switched off. QtKeychain's jobs are asynchronous; each call here runs one
// job on the backend's worker thread with its own event loop and waits for it, so the caller's
// thread (the main thread, too) blocks without running its event loop re-entrantly. A store that
// does not answer within `timeout` (a pending unlock prompt, a hung service) fails with
// `KeychainStatus::interactionNotAllowed`. Where `storeIsRunning` answers false (no keyring on
// the session bus: neither a Secret Service nor KDE's wallet), a call fails at once with
// `KeychainStatus::notAvailable` and QtKeychain is not asked: it would wait for its bus calls to
// time out, or start a store that prompts.
//
// QtKeychain queues every job of the process through one executor that stays with the thread of
// the first job: a process makes one backend and keeps it to the end (the composition root's
// owner of shared services, a test suite), and every secret goes through that one.
class QtKeychainBackend : public KeychainBackend {
public:
    explicit QtKeychainBackend(std::chrono::milliseconds timeout = std::chrono::seconds(60),
                               std::function<bool()> storeIsRunning = {});
    ~QtKeychainBackend() override;
    QtKeychainBackend(const QtKeychainBackend&) = delete;
    QtKeychainBackend& operator=(const QtKeychainBackend&) = delete;

    int32_t read(const QString& service, const QString& account, QByteArray& value) override;
    int32_t write(const QString& service, const QString& account, const QByteArray& value) override;
    int32_t remove(const QString& service, const QString& account) override;

    struct Outcome;

private:
    enum class Operation { read, write, remove };
    Outcome run(Operation operation, const QString& service, const QString& account, const QByteArray& value);

    std::chrono::milliseconds timeout_;
    std::function<bool()> storeIsRunning_;
    std::atomic<bool> toldMissing_ = false;
    // The thread that starts every QtKeychain job and receives its result.
    std::unique_ptr<WorkerThread> worker_;
};

} // namespace tazel
