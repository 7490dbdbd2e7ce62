#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <memory>

namespace tazel {

// Where Keychain items live: one byte value per service and account. Every call returns a
// status of `KeychainStatus` (success, item not found, or a failure). Implementations are safe to
// call from any thread.
class KeychainBackend {
public:
    virtual ~KeychainBackend() = default;

    // Success with the value in `value`, or item not found, or a failure.
    virtual int32_t read(const QString& service, const QString& account, QByteArray& value) = 0;
    // Adds the item or replaces its value.
    virtual int32_t write(const QString& service, const QString& account, const QByteArray& value) = 0;
    // Success, or item not found when there was none, or a failure.
    virtual int32_t remove(const QString& service, const QString& account) = 0;
};

} // namespace tazel
