#pragma once

#include "TazelKit/Support/Async/SerialExecutor.h"
#include "TazelKit/Support/Async/Task.h"
#include "TazelKit/Support/KeychainBackend.h"
#include "TazelKit/Support/KeychainError.h"

#include <QString>

#include <memory>
#include <optional>

namespace tazel {

// The program's secrets: one text per account under one service, kept as UTF-8 bytes in the
// desktop's secret store. Usable from any thread. `get`, `set` and `delete_` block until the store
// answers (a locked keyring may hold them for up to a minute): the main thread uses `read`, `write`
// and `remove`, which ask the store off the calling thread, one call at a time in the order they
// were made, so that a removal still waiting for the store never undoes a later save. Copies share
// that order.
//
//     Keychain keychain(QString::fromLatin1(Keychain::defaultService), backend);
//     keychain.set(key, Keychain::apiKeyAccount);
//     std::optional<QString> key = keychain.get(Keychain::apiKeyAccount);
//
// Tests pass an `InMemoryKeychainBackend`. `delete` is spelled `delete_` (a keyword in C++).
class Keychain {
public:
    static constexpr const char* defaultService = "com.hethan.vossel";
    static constexpr const char* apiKeyAccount = "anthropic-api-key";

    Keychain(QString service, std::shared_ptr<KeychainBackend> backend);

    const QString& service() const { return service_; }

    // The text of the account's item; none when there is no item. Throws `KeychainError`:
    // `invalidData` when the value is not UTF-8, `unexpectedStatus` for any failure.
    std::optional<QString> get(const QString& account) const;
    // Stores the text as the account's item (added, or its value replaced; an empty text is kept
    // as an empty item). Throws `KeychainError::unexpectedStatus`.
    void set(const QString& text, const QString& account) const;
    // Removes the account's item; no item is no error. Throws `KeychainError::unexpectedStatus`.
    void delete_(const QString& account) const;

    // The same three operations as tasks: the store is asked on the thread pool, after the calls
    // made before, while the awaiting task (the main loop with it) goes on; they throw what their
    // blocking forms throw.
    Task<std::optional<QString>> read(QString account) const;
    Task<void> write(QString text, QString account) const;
    Task<void> remove(QString account) const;

    // Strict UTF-8 decoding (a byte-order mark is kept as a character); none when invalid.
    static std::optional<QString> decodeUtf8(const QByteArray& bytes);

private:
    QString service_;
    std::shared_ptr<KeychainBackend> backend_;
    std::shared_ptr<SerialExecutor> queue_;
};

} // namespace tazel
