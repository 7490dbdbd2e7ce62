#pragma once

#include "TazelKit/Support/Error.h"

#include <QString>

#include <cstdint>
#include <optional>

namespace tazel {

// A failed Keychain operation.
class KeychainError : public Error {
public:
    enum class Kind {
        // The secret store answered with a status other than success or "item not found".
        unexpectedStatus,
        // An item was found but its value was missing or not valid UTF-8.
        invalidData,
    };

    static KeychainError unexpectedStatus(int32_t status) {
        return KeychainError(Kind::unexpectedStatus, status);
    }
    static KeychainError invalidData() { return KeychainError(Kind::invalidData, 0); }

    Kind kind() const { return kind_; }
    // The status of `unexpectedStatus`; 0 for `invalidData`.
    int32_t status() const { return status_; }

    // Whether the desktop has no secret store running at all (`notAvailable`).
    bool isKeyringMissing() const;

    // "System keyring error <status>: <message>" (the message for that status, or "unknown"), or
    // "System keyring item was not valid UTF-8 text."; with no keyring running, what that means to
    // the user: "No system keyring is running: your Anthropic key can't be stored.".
    QString errorDescription() const override;

    // The text the secret store gives for a status, when it has one.
    static std::optional<QString> statusMessage(int32_t status);

    friend bool operator==(const KeychainError& a, const KeychainError& b) {
        return a.kind_ == b.kind_ && a.status_ == b.status_;
    }

private:
    KeychainError(Kind kind, int32_t status) : kind_(kind), status_(status) {}

    Kind kind_;
    int32_t status_;
};

// Status codes of secret-store operations (the platform's numbering, so messages and logs read
// the same everywhere).
namespace KeychainStatus {
inline constexpr int32_t success = 0;
inline constexpr int32_t unimplemented = -4;
inline constexpr int32_t parameter = -50;
inline constexpr int32_t userCanceled = -128;
inline constexpr int32_t internalComponent = -2070;
inline constexpr int32_t notAvailable = -25291;
inline constexpr int32_t authFailed = -25293;
inline constexpr int32_t duplicateItem = -25299;
inline constexpr int32_t itemNotFound = -25300;
inline constexpr int32_t interactionNotAllowed = -25308;
} // namespace KeychainStatus

} // namespace tazel
