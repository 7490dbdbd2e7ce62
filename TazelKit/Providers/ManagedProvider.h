#pragma once

#include "TazelKit/Engine/Fix/FixProvider.h"
#include "TazelKit/Providers/BetaAccessStore.h"
#include "TazelKit/Providers/BetaError.h"

#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace tazel {

class UserDefaults;

// The connection to the maker's managed service. One `fix` sends the text (wrapped in the user
// message) and the system prompt to "v1/transform" with the installation credential, reads the
// streamed events and returns the finished text. It keeps no state between calls and never
// retries.
//
// Failures: a `BetaError` (the service's error envelope, `offline` without network, `unavailable`
// for everything else that goes wrong), `ProviderError::refused` when the model declined (as on
// the Anthropic connection), or `CancellationError`. When the calling task is cancelled after the
// request was prepared, the service is told to stop ("v1/cancel", sent twice 0.2 s apart). When
// the service no longer knows the credential ("unregistered"), the access store forgets its
// registration so that the next call registers again.
//
// Every call that ends in a result or a failure is reported once to `onUsage` (none on success
// and on a refusal, else the error thrown); a cancelled call is not reported. `onUsage`,
// `webSearch` and the context's callbacks are called on the thread that runs `fix`.
class ManagedProvider final : public FixProvider {
public:
    using UsageReport = std::function<void(const std::optional<BetaError>&)>;
    using WebSearch = std::function<bool()>;

    // The most bytes of a streamed reply, and of an error body, that are read.
    static constexpr qint64 maximumReplyBytes = 262144;
    static constexpr qint64 maximumErrorBytes = 8192;
    static constexpr std::chrono::seconds cancelTimeout{5};
    static constexpr std::chrono::milliseconds cancelRepeatDelay{200};

    // Whether questions may use web search: the user's "askWebSearch" setting in `defaults`, read
    // at each call.
    static WebSearch storedWebSearch(const UserDefaults& defaults);

    // The repeated cancel waits on `clock`, which outlives the provider and its calls.
    ManagedProvider(std::shared_ptr<BetaAccessStore> access, Clock& clock, UsageReport onUsage,
                    WebSearch webSearch);

    QString name() const override { return QStringLiteral("Tazel"); }
    Task<QString> fix(QString text, FixContext context) override;
    // Makes sure the credential is registered (at most one call per 45 s), in a task of its own.
    void warmUp() override;

private:
    const std::shared_ptr<BetaAccessStore> access_;
    Clock& clock_;
    const UsageReport onUsage_;
    const WebSearch webSearch_;
};

} // namespace tazel
