/*
 * Stores texts as UTF-8 bytes through a backend and turns its status codes into results or
 * `KeychainError`. The blocking `get`, `set` and `delete_` do the work; `read`, `write` and
 * `remove` wrap them in closures that `inOrder` spawns on the serial queue and awaits. Copies of a
 * Keychain hold the same backend and queue, which is what keeps their calls in one order.
 */
#include "TazelKit/Support/Keychain.h"

#include "TazelKit/Support/Async/TaskHandle.h"

#include <QStringDecoder>

namespace tazel {

Keychain::Keychain(QString service, std::shared_ptr<KeychainBackend> backend)
    : service_(std::move(service))
    , backend_(std::move(backend))
    , queue_(SerialExecutor::make()) {
}

std::optional<QString> Keychain::get(const QString& account) const {
    QByteArray value;
    const int32_t status = backend_->read(service_, account, value);
    // Tested before the general failure, so that an absent item is an empty result and not an
    // exception.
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
    // An item that is already gone counts as removed, so deleting twice does not throw.
    if (status != KeychainStatus::success && status != KeychainStatus::itemNotFound) {
        throw KeychainError::unexpectedStatus(status);
    }
}

namespace {

// Runs one blocking call of the store on `queue` and awaits it; the call is queued before this
// returns, so calls made one after the other reach the store in that order.
template <typename T, typename Call>
Task<T> inOrder(std::shared_ptr<Executor> queue, Call call) {
    // The two branches let one template serve calls with and without a result, since a coroutine
    // returning Task<void> cannot return a value.
    auto run = [call = std::move(call)]() -> Task<T> {
        if constexpr (std::is_void_v<T>) {
            call();
            co_return;
        } else {
            co_return call();
        }
    };
    const TaskHandle<T> handle = spawnOn(std::move(queue), std::move(run));
    co_return co_await handle;
}

} // namespace

Task<std::optional<QString>> Keychain::read(QString account) const {
    // The closure owns a copy of the Keychain and of the account, so the queued call does not
    // depend on this object or the caller's string still being there when its turn comes.
    auto call = [keychain = *this, account = std::move(account)] { return keychain.get(account); };
    co_return co_await inOrder<std::optional<QString>>(queue_, std::move(call));
}

Task<void> Keychain::write(QString text, QString account) const {
    auto call = [keychain = *this, text = std::move(text), account = std::move(account)] {
        keychain.set(text, account);
    };
    co_await inOrder<void>(queue_, std::move(call));
}

Task<void> Keychain::remove(QString account) const {
    auto call = [keychain = *this, account = std::move(account)] { keychain.delete_(account); };
    co_await inOrder<void>(queue_, std::move(call));
}

std::optional<QString> Keychain::decodeUtf8(const QByteArray& bytes) {
    // Stateless makes a sequence cut off at the end an error instead of saving it for a next call.
    // ConvertInitialBom keeps a leading byte-order mark, so the text encodes back to the same
    // bytes.
    QStringDecoder decoder(QStringConverter::Utf8,
                           QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
    // `decode` returns a lazy proxy; converting it to QString runs the decoder, which must happen
    // before `hasError` is asked.
    QString text = decoder.decode(bytes);
    if (decoder.hasError()) {
        return std::nullopt;
    }
    return text;
}

} // namespace tazel
