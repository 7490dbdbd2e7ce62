/*
 * Asks the decision service for classifications, suggestions and automatic edits, checking limits
 * before each send and the version after each reply. classify and suggestions differ just in the
 * path they pass to answers. generate keeps two outcomes apart: a refused request or a wrong
 * version throws, while a reply whose text cannot be used gives none.
 */
#include "TazelKit/Zub/ManagedDecisionProvider.h"

#include "TazelKit/Providers/BetaError.h"
#include "TazelKit/Zub/AutomaticModeSelector.h"
#include "TazelKit/Zub/ZubReply.h"

namespace tazel {

Task<DecisionProvider::Answers> ManagedDecisionProvider::classify(QString text, ContextSignals fieldSignals,
                                                                  std::optional<ContextKind> context) {
    return answers(QStringLiteral("v2/decision"), std::move(text), std::move(fieldSignals), context);
}

Task<DecisionProvider::Answers> ManagedDecisionProvider::suggestions(QString text,
                                                                     ContextSignals fieldSignals,
                                                                     std::optional<ContextKind> context) {
    return answers(QStringLiteral("v2/suggestions"), std::move(text), std::move(fieldSignals), context);
}

Task<DecisionProvider::Answers> ManagedDecisionProvider::answers(QString path, QString text,
                                                                 ContextSignals fieldSignals,
                                                                 std::optional<ContextKind> context) {
    // Exactly 800 units are still sent; 801 or an empty text throws.
    if (text.isEmpty() || text.size() > maximumTextLength) {
        throw BetaError(BetaError::invalidInput);
    }
    const QByteArray body =
        co_await transport_.send(path, text, fieldSignals, std::nullopt, context, std::nullopt);
    ZubReply::Answers reply = ZubReply::Answers::decode(body);
    if (reply.version != 1) {
        throw BetaError(BetaError::unavailable);
    }
    co_return std::move(reply.answers);
}

Task<std::optional<QString>> ManagedDecisionProvider::generate(QString text, ContextSignals fieldSignals,
                                                               ContextKind context, EditLevel level) {
    // Levels are compared by their order, so one above the context's ceiling is refused before
    // anything is sent.
    if ((level != EditLevel::polish && level != EditLevel::rewrite) || level > context.ceiling() ||
        text.size() > maximumTextLength) {
        throw BetaError(BetaError::invalidInput);
    }
    // text is passed without a move because the reply is compared with it below.
    const QByteArray body = co_await transport_.send(QStringLiteral("v2/automatic-edit"), text, fieldSignals,
                                                     std::nullopt, context, level);
    const ZubReply::Result reply = ZubReply::Result::decode(body);
    if (reply.version != 1) {
        throw BetaError(BetaError::unavailable);
    }
    // The presence test must come first, as the later ones dereference the text. 1600 units pass
    // and 1601 give none; an edit equal to the input also gives none, as it would change nothing.
    if (!reply.text || reply.text->isEmpty() || reply.text->size() > maximumEditLength ||
        *reply.text == text || !AutomaticModeSelector::acceptsVoice(reply.voice, ZubPolicyConfig())) {
        co_return std::nullopt;
    }
    co_return reply.text;
}

} // namespace tazel
