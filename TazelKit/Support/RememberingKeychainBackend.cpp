/*
 * Keeps the store's answers in memory, so that a repeated read of the same service and account
 * does not reach the store again. Writes and removals go to the store first and then update or
 * drop the kept answer through changed. The mutex guards the answers and the change counts but is
 * not held during store calls, so a slow store does not block reads that are already answered.
 */
#include "TazelKit/Support/RememberingKeychainBackend.h"

#include "TazelKit/Support/KeychainError.h"

namespace tazel {

RememberingKeychainBackend::RememberingKeychainBackend(std::shared_ptr<KeychainBackend> store)
    : store_(std::move(store)) {
}

int32_t RememberingKeychainBackend::read(const QString& service, const QString& account, QByteArray& value) {
    const Key key(service, account);
    quint64 changesBefore = 0;
    {
        const std::lock_guard lock(mutex_);
        if (const auto kept = answers_.constFind(key); kept != answers_.constEnd()) {
            if (kept->status == KeychainStatus::success) {
                value = kept->value;
            }
            // Failures are kept too: the same status is repeated until a write or removal touches
            // the key.
            return kept->status;
        }
        changesBefore = changes_.value(key);
    }
    QByteArray read;
    const int32_t status = store_->read(service, account, read);
    {
        const std::lock_guard lock(mutex_);
        // Keeps the answer only if the key did not change during the store call. If the count was
        // 3 and a write made it 4, this value may be old, so it is returned but not kept.
        if (changes_.value(key) == changesBefore) {
            answers_.insert(key, Answer{status, status == KeychainStatus::success ? read : QByteArray()});
        }
    }
    if (status == KeychainStatus::success) {
        value = std::move(read);
    }
    return status;
}

int32_t RememberingKeychainBackend::write(const QString& service, const QString& account,
                                          const QByteArray& value) {
    const int32_t status = store_->write(service, account, value);
    changed(Key(service, account),
            status == KeychainStatus::success ? std::optional<Answer>(Answer{status, value}) : std::nullopt);
    return status;
}

int32_t RememberingKeychainBackend::remove(const QString& service, const QString& account) {
    const int32_t status = store_->remove(service, account);
    // An entry that was already missing is as good as removed, so both results are remembered as
    // not found.
    const bool gone = status == KeychainStatus::success || status == KeychainStatus::itemNotFound;
    changed(Key(service, account),
            gone ? std::optional<Answer>(Answer{KeychainStatus::itemNotFound, {}}) : std::nullopt);
    return status;
}

void RememberingKeychainBackend::changed(const Key& key, std::optional<Answer> answer) {
    const std::lock_guard lock(mutex_);
    // Counted even when the store call failed, so a read still under way cannot keep an answer
    // from before it.
    ++changes_[key];
    if (answer) {
        answers_.insert(key, std::move(*answer));
    } else {
        answers_.remove(key);
    }
}

} // namespace tazel
