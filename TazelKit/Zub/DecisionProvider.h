#pragma once

#include "TazelKit/Support/Async/Task.h"
#include "TazelKit/Zub/ContextKind.h"
#include "TazelKit/Zub/ContextSignals.h"
#include "TazelKit/Zub/EditLevel.h"
#include "TazelKit/Zub/ZubAnswer.h"

#include <QString>

#include <map>
#include <optional>

namespace tazel {

// A source of decisions about a field's text: the answers of a decision request, the answers of
// a suggestion request, and an edited text at a given level.
class DecisionProvider {
public:
    using Answers = std::map<QString, ZubAnswer>;

    virtual ~DecisionProvider() = default;

    virtual Task<Answers> classify(QString text, ContextSignals fieldSignals,
                                   std::optional<ContextKind> context) = 0;
    virtual Task<Answers> suggestions(QString text, ContextSignals fieldSignals,
                                      std::optional<ContextKind> context) = 0;
    virtual Task<std::optional<QString>> generate(QString text, ContextSignals fieldSignals,
                                                  ContextKind context, EditLevel level) = 0;
};

// Every operation fails with `BetaError::unavailable` and sends nothing.
class UnavailableDecisionProvider final : public DecisionProvider {
public:
    Task<Answers> classify(QString text, ContextSignals fieldSignals,
                           std::optional<ContextKind> context) override;
    Task<Answers> suggestions(QString text, ContextSignals fieldSignals,
                              std::optional<ContextKind> context) override;
    Task<std::optional<QString>> generate(QString text, ContextSignals fieldSignals, ContextKind context,
                                          EditLevel level) override;
};

} // namespace tazel
