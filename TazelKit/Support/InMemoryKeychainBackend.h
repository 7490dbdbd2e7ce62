#pragma once

#include "TazelKit/Support/KeychainBackend.h"

#include <QHash>
#include <QPair>

#include <condition_variable>
#include <mutex>
#include <optional>

namespace tazel {

// A secret store in memory, for tests and demonstrations. Thread-safe. `failWith` makes every
// later call answer with a failure status until it is cleared, so callers' error paths can be
// driven; `holdRemovals` makes removals wait, as a locked keyring does, until the hold is lifted;
// `calls` counts the operations that reached it.
class InMemoryKeychainBackend : public KeychainBackend {
public:
    int32_t read(const QString& service, const QString& account, QByteArray& value) override;
    int32_t write(const QString& service, const QString& account, const QByteArray& value) override;
    int32_t remove(const QString& service, const QString& account) override;

    void failWith(std::optional<int32_t> status);
    void holdRemovals(bool held);
    // Removals waiting for the hold to be lifted.
    int waitingRemovals() const;
    // The stored bytes, or none; lets tests plant values no text would produce.
    std::optional<QByteArray> item(const QString& service, const QString& account) const;
    void setItem(const QString& service, const QString& account, const QByteArray& value);
    int calls() const;

private:
    using Key = QPair<QString, QString>;
    mutable std::mutex mutex_;
    std::condition_variable removalsReleased_;
    QHash<Key, QByteArray> items_;
    std::optional<int32_t> failure_;
    int calls_ = 0;
    bool removalsHeld_ = false;
    int waitingRemovals_ = 0;
};

} // namespace tazel
