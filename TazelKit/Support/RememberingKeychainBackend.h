#pragma once

#include "TazelKit/Support/KeychainBackend.h"

#include <QHash>
#include <QPair>

#include <memory>
#include <mutex>
#include <optional>

namespace tazel {

// The desktop's secret store, asked once per item: a read's answer (the value, no item, or a
// refusal such as no keyring running, a locked keyring whose prompt was dismissed, or no answer
// in time) is kept and given again until this process writes or removes the item. The program
// reads its key at every request (every typing pause with always-on checking): this way the
// keyring is asked, and its prompts shown, once, not again and again. A write or removal asks the
// store every time; its success becomes the kept answer, its failure drops it, and a read that
// was under way meanwhile keeps nothing. Safe from any thread; the store is never asked under the
// lock.
class RememberingKeychainBackend final : public KeychainBackend {
public:
    explicit RememberingKeychainBackend(std::shared_ptr<KeychainBackend> store);

    int32_t read(const QString& service, const QString& account, QByteArray& value) override;
    int32_t write(const QString& service, const QString& account, const QByteArray& value) override;
    int32_t remove(const QString& service, const QString& account) override;

private:
    struct Answer {
        int32_t status;
        QByteArray value;
    };
    using Key = QPair<QString, QString>;

    // Records the outcome of a write or removal.
    void changed(const Key& key, std::optional<Answer> answer);

    const std::shared_ptr<KeychainBackend> store_;
    std::mutex mutex_;
    QHash<Key, Answer> answers_;
    // Writes and removals so far, per item: a read keeps its answer only when none came between.
    QHash<Key, quint64> changes_;
};

} // namespace tazel
