/*
 * Turns a failed secret-store operation into text for the user. `errorDescription` treats a
 * missing keyring first, then falls back to the number plus the text `statusMessage` has for it.
 */
#include "TazelKit/Support/KeychainError.h"

namespace tazel {

bool KeychainError::isKeyringMissing() const {
    return kind_ == Kind::unexpectedStatus && status_ == KeychainStatus::notAvailable;
}

QString KeychainError::errorDescription() const {
    // Must come before the switch: this is also an `unexpectedStatus` and would otherwise get the
    // numbered wording.
    if (isKeyringMissing()) {
        return QStringLiteral("No system keyring is running: your Anthropic key can't be stored.");
    }
    switch (kind_) {
    case Kind::unexpectedStatus:
        // Status -25293 gives "System keyring error -25293: The user name or passphrase you
        // entered is not correct."; a status without a text ends in "unknown". Passing both
        // arguments in one `arg` call fills both places in a single pass.
        return QStringLiteral("System keyring error %1: %2")
            .arg(QString::number(status_), statusMessage(status_).value_or(QStringLiteral("unknown")));
    case Kind::invalidData:
        return QStringLiteral("System keyring item was not valid UTF-8 text.");
    }
    return {};
}

std::optional<QString> KeychainError::statusMessage(int32_t status) {
    namespace S = KeychainStatus;
    switch (status) {
    case S::success:
        return QStringLiteral("No error.");
    case S::unimplemented:
        return QStringLiteral("Function or operation not implemented.");
    case S::parameter:
        return QStringLiteral("One or more parameters passed to a function were not valid.");
    case S::userCanceled:
        return QStringLiteral("User canceled the operation.");
    case S::internalComponent:
        return QStringLiteral("An internal component failed.");
    case S::notAvailable:
        return QStringLiteral("No keyring is available. You may need to restart your computer.");
    case S::authFailed:
        return QStringLiteral("The user name or passphrase you entered is not correct.");
    case S::duplicateItem:
        return QStringLiteral("The specified item already exists in the keyring.");
    case S::itemNotFound:
        return QStringLiteral("The specified item could not be found in the keyring.");
    case S::interactionNotAllowed:
        return QStringLiteral("User interaction is not allowed.");
    // Any other number has no text, which leaves the choice of a substitute to the caller.
    default:
        return std::nullopt;
    }
}

} // namespace tazel
