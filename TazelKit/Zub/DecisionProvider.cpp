/*
 * Implements a provider whose three operations are coroutines that throw as soon as their body
 * runs, without looking at their arguments.
 */
#include "TazelKit/Zub/DecisionProvider.h"

#include "TazelKit/Providers/BetaError.h"

namespace tazel {

Task<DecisionProvider::Answers> UnavailableDecisionProvider::classify(QString, ContextSignals,
                                                                      std::optional<ContextKind>) {
    throw BetaError(BetaError::unavailable);
    // Never reached, but it makes the function a coroutine; without it the exception would leave
    // the call directly instead of going to the task's promise.
    co_return Answers();
}

Task<DecisionProvider::Answers> UnavailableDecisionProvider::suggestions(QString, ContextSignals,
                                                                         std::optional<ContextKind>) {
    throw BetaError(BetaError::unavailable);
    co_return Answers();
}

Task<std::optional<QString>> UnavailableDecisionProvider::generate(QString, ContextSignals, ContextKind,
                                                                   EditLevel) {
    throw BetaError(BetaError::unavailable);
    co_return std::nullopt;
}

} // namespace tazel
