#pragma once

#include "TazelKit/Engine/Fix/FixProvider.h"
#include "TazelKit/Providers/ProviderChoice.h"

#include <functional>
#include <memory>

namespace tazel {

// The connection the fix engine holds: forwards every call to the connection that the user's
// current choice names, asking for the choice anew at each call (managed to `managed`, auto and
// claude to `claude`, local to `local`), so a changed setting applies to the next request without
// a rebuild. Errors pass through unchanged; nothing is retried elsewhere.
class RoutingProvider final : public FixProvider {
public:
    // Called on the caller's thread at every call; must be safe from any thread.
    using Choice = std::function<ProviderChoice()>;

    RoutingProvider(std::shared_ptr<FixProvider> claude, std::shared_ptr<FixProvider> local,
                    std::shared_ptr<FixProvider> managed, Choice choice);

    QString name() const override;
    Task<QString> fix(QString text, FixContext context) override;
    void warmUp() override;

private:
    const std::shared_ptr<FixProvider>& picked() const;

    const std::shared_ptr<FixProvider> claude_;
    const std::shared_ptr<FixProvider> local_;
    const std::shared_ptr<FixProvider> managed_;
    const Choice choice_;
};

} // namespace tazel
