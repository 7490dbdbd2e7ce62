/*
 * Forwards each call to one of three connections, selected through `picked`. The choice function
 * is called without a test, so it must not be empty, and a picked connection must not be null.
 */
#include "TazelKit/Providers/RoutingProvider.h"

namespace tazel {

RoutingProvider::RoutingProvider(std::shared_ptr<FixProvider> claude, std::shared_ptr<FixProvider> local,
                                 std::shared_ptr<FixProvider> managed, Choice choice)
    : claude_(std::move(claude))
    , local_(std::move(local))
    , managed_(std::move(managed))
    , choice_(std::move(choice)) {
}

const std::shared_ptr<FixProvider>& RoutingProvider::picked() const {
    switch (choice_()) {
    case ProviderChoice::managed:
        return managed_;
    case ProviderChoice::auto_:
    case ProviderChoice::claude:
        return claude_;
    case ProviderChoice::local:
        return local_;
    }
    // Reached only by a value outside the enumeration; the function returns a reference, so it
    // still has to name a member.
    return managed_;
}

QString RoutingProvider::name() const {
    return picked()->name();
}

Task<QString> RoutingProvider::fix(QString text, FixContext context) {
    // The choice is read once per call; the picked connection is kept for the whole call.
    const std::shared_ptr<FixProvider> provider = picked();
    co_return co_await provider->fix(std::move(text), std::move(context));
}

void RoutingProvider::warmUp() {
    picked()->warmUp();
}

} // namespace tazel
