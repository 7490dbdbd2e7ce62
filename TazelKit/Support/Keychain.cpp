#include "TazelKit/Support/Keychain.h"

#include <QStringDecoder>

namespace tazel {

Keychain::Keychain(QString service, std::shared_ptr<KeychainBackend> backend)
    : service_(std::move(service))
    , backend_(std::move(backend)) {
}

std::optional<QString> Keychain::get(const QString& account) const {
    QByteArray value;
    const int32_t status = backend_->read(service_, account, value);
    if (status == KeychainStatus::itemNotFound) {
        return std::nullopt;
    }
    if (status != KeychainStatus::success) {
        throw KeychainError::unexpectedStatus(status);
    }
    std::optional<QString> text = decodeUtf8(value);
    if (!text) {
        throw KeychainError::invalidData();
    }
    return text;
}

void Keychain::set(const QString& text, const QString& account) const {
    const int32_t status = backend_->write(service_, account, text.toUtf8());
    if (status != KeychainStatus::success) {
        throw KeychainError::unexpectedStatus(status);
    }
}

void Keychain::delete_(const QString& account) const {
    const int32_t status = backend_->remove(service_, account);
    if (status != KeychainStatus::success && status != KeychainStatus::itemNotFound) {
        throw KeychainError::unexpectedStatus(status);
    }
}

std::optional<QString> Keychain::decodeUtf8(const QByteArray& bytes) {
    QStringDecoder decoder(QStringConverter::Utf8,
                           QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
    QString text = decoder.decode(bytes);
    if (decoder.hasError()) {
        return std::nullopt;
    }
    return text;
}

} // namespace tazel
