#pragma once

#include "TazelKit/Support/KeychainBackend.h"

#include <chrono>

namespace tazel {

// The desktop's secret store through QtKeychain (the Secret Service on Linux), with the
// plain-text fallback switched off. QtKeychain's jobs are asynchronous; each call here runs one
// job on a worker thread with its own event loop (one for the whole process, since QtKeychain
// queues every job through one executor) and waits for it, so the caller's thread (the main
// thread, too) blocks without running its event loop re-entrantly. A store that
// does not answer within `timeout` (a pending unlock prompt, a hung service) fails with
// `KeychainStatus::interactionNotAllowed`.
class QtKeychainBackend : public KeychainBackend {
public:
    explicit QtKeychainBackend(std::chrono::milliseconds timeout = std::chrono::seconds(60));

    int32_t read(const QString& service, const QString& account, QByteArray& value) override;
    int32_t write(const QString& service, const QString& account, const QByteArray& value) override;
    int32_t remove(const QString& service, const QString& account) override;

    struct Outcome;

private:
    enum class Operation { read, write, remove };
    Outcome run(Operation operation, const QString& service, const QString& account, const QByteArray& value);

    std::chrono::milliseconds timeout_;
};

} // namespace tazel
