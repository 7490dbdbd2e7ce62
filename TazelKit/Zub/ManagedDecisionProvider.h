#pragma once

#include "TazelKit/Zub/DecisionProvider.h"
#include "TazelKit/Zub/ZubTransport.h"

namespace tazel {

// Decisions from the decision service: "v2/decision", "v2/suggestions" and "v2/automatic-edit".
// Requests over a limit fail with `BetaError::invalidInput` before anything is sent; a reply
// that does not decode throws `ZubDecodingError`; a reply of another version `unavailable`.
class ManagedDecisionProvider final : public DecisionProvider {
public:
    static constexpr qsizetype maximumTextLength = 800;
    static constexpr qsizetype maximumEditLength = 1600;

    explicit ManagedDecisionProvider(ZubTransport transport) : transport_(std::move(transport)) {}

    Task<Answers> classify(QString text, ContextSignals fieldSignals,
                           std::optional<ContextKind> context) override;
    Task<Answers> suggestions(QString text, ContextSignals fieldSignals,
                              std::optional<ContextKind> context) override;
    // The edited text when the reply has one that is new, at most 1600 units long, and keeps the
    // writer's voice; otherwise none. Only polish and rewrite within the context's ceiling are asked.
    Task<std::optional<QString>> generate(QString text, ContextSignals fieldSignals, ContextKind context,
                                          EditLevel level) override;

private:
    Task<Answers> answers(QString path, QString text, ContextSignals fieldSignals,
                          std::optional<ContextKind> context);

    ZubTransport transport_;
};

} // namespace tazel
