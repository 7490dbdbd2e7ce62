#pragma once

#include "TazelKit/Zub/DecisionProvider.h"

#include <exception>
#include <functional>
#include <optional>
#include <vector>

namespace tazel::test {

// A decision provider with scripted answers: `classify` gives `answers` (or throws
// `classifyError`), `generate` gives `generated` (or throws `generateError`); each call is
// recorded. `duringClassify` runs inside `classify`, before it answers; `beforeClassifyAnswers`, when
// set, is awaited after it (a slow service).
class FakeDecisionProvider : public DecisionProvider {
public:
    struct Call {
        QString operation;
        QString text;
        std::optional<ContextKind> context;
        std::optional<EditLevel> level;
    };

    Answers answers;
    std::exception_ptr classifyError;
    std::optional<QString> generated;
    std::exception_ptr generateError;
    std::function<void()> duringClassify;
    std::function<Task<void>()> beforeClassifyAnswers;
    std::vector<Call> calls;

    Task<Answers> classify(QString text, ContextSignals fieldSignals,
                           std::optional<ContextKind> context) override;
    Task<Answers> suggestions(QString text, ContextSignals fieldSignals,
                              std::optional<ContextKind> context) override;
    Task<std::optional<QString>> generate(QString text, ContextSignals fieldSignals, ContextKind context,
                                          EditLevel level) override;
};

} // namespace tazel::test
