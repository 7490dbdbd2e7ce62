/*
 * Answers from public fields that the test fills in, and records each call before any hook, wait
 * or error, so a call that fails is still in `calls`.
 */
#include "tests/Common/FakeDecisionProvider.h"

namespace tazel::test {

Task<DecisionProvider::Answers> FakeDecisionProvider::classify(QString text, ContextSignals,
                                                               std::optional<ContextKind> context) {
    calls.push_back({QStringLiteral("classify"), text, context, std::nullopt});
    if (duringClassify) {
        duringClassify();
    }
    if (beforeClassifyAnswers) {
        co_await beforeClassifyAnswers();
    }
    // Error and answers are read only after both hooks, so a hook can still change the result of
    // the call in progress. The error stays set and is thrown again by later calls until the test
    // clears it.
    if (classifyError) {
        std::rethrow_exception(classifyError);
    }
    co_return answers;
}

Task<DecisionProvider::Answers> FakeDecisionProvider::suggestions(QString text, ContextSignals,
                                                                  std::optional<ContextKind> context) {
    calls.push_back({QStringLiteral("suggestions"), text, context, std::nullopt});
    co_return answers;
}

Task<std::optional<QString>> FakeDecisionProvider::generate(QString text, ContextSignals, ContextKind context,
                                                            EditLevel level) {
    calls.push_back({QStringLiteral("generate"), text, context, level});
    if (generateError) {
        std::rethrow_exception(generateError);
    }
    co_return generated;
}

} // namespace tazel::test
