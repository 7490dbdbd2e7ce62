/*
 * Keeps secrets in a hash keyed by service and account, with one mutex guarding the items, the
 * call count and the switches that make calls fail or removals wait. The three backend operations
 * count themselves first and then obey those switches, while `item` and `setItem` reach the hash
 * directly.
 */
#include "TazelKit/Support/InMemoryKeychainBackend.h"

#include "TazelKit/Support/KeychainError.h"

namespace tazel {

int32_t InMemoryKeychainBackend::read(const QString& service, const QString& account, QByteArray& value) {
    const std::lock_guard lock(mutex_);
    ++calls_;
    // The failure is tested before the lookup, so `value` stays untouched and a missing item also
    // answers with the set status.
    if (failure_) {
        return *failure_;
    }
    const auto it = items_.constFind(Key(service, account));
    if (it == items_.cend()) {
        return KeychainStatus::itemNotFound;
    }
    value = *it;
    return KeychainStatus::success;
}

int32_t InMemoryKeychainBackend::write(const QString& service, const QString& account,
                                       const QByteArray& value) {
    const std::lock_guard lock(mutex_);
    ++calls_;
    if (failure_) {
        return *failure_;
    }
    items_.insert(Key(service, account), value);
    return KeychainStatus::success;
}

int32_t InMemoryKeychainBackend::remove(const QString& service, const QString& account) {
    // A unique_lock, because the wait below has to release the mutex; otherwise `holdRemovals`
    // could not lift the hold, nor could other calls go on.
    std::unique_lock lock(mutex_);
    ++calls_;
    ++waitingRemovals_;
    removalsReleased_.wait(lock, [this] { return !removalsHeld_; });
    --waitingRemovals_;
    // Looked at after the wait, so a failure set while the removal was held still applies to it.
    if (failure_) {
        return *failure_;
    }
    return items_.remove(Key(service, account)) ? KeychainStatus::success : KeychainStatus::itemNotFound;
}

void InMemoryKeychainBackend::failWith(std::optional<int32_t> status) {
    const std::lock_guard lock(mutex_);
    failure_ = status;
}

void InMemoryKeychainBackend::holdRemovals(bool held) {
    {
        const std::lock_guard lock(mutex_);
        removalsHeld_ = held;
    }
    // Wakes every waiting removal; each tests the flag again, so a call that sets the hold
    // releases none.
    removalsReleased_.notify_all();
}

int InMemoryKeychainBackend::waitingRemovals() const {
    const std::lock_guard lock(mutex_);
    return waitingRemovals_;
}

// Neither counted nor subject to the set failure, so a test can look at the store without changing
// what it measures.
std::optional<QByteArray> InMemoryKeychainBackend::item(const QString& service,
                                                        const QString& account) const {
    const std::lock_guard lock(mutex_);
    const auto it = items_.constFind(Key(service, account));
    return it == items_.cend() ? std::nullopt : std::optional<QByteArray>(*it);
}

void InMemoryKeychainBackend::setItem(const QString& service, const QString& account,
                                      const QByteArray& value) {
    const std::lock_guard lock(mutex_);
    items_.insert(Key(service, account), value);
}

int InMemoryKeychainBackend::calls() const {
    const std::lock_guard lock(mutex_);
    return calls_;
}

} // namespace tazel
