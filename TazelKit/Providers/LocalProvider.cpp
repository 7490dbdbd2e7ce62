#include "TazelKit/Providers/LocalProvider.h"

#include "TazelKit/Engine/Fix/ProviderError.h"

#include <optional>

namespace tazel {

namespace {

// The action as the user asked for it: the action bar's names of the rewrites, "Ask" for a
// question; none for a plain fix (which the engine answers without this connection).
std::optional<QString> actionName(const FixContext& context) {
    if (context.isQuestion) {
        return QStringLiteral("Ask");
    }
    if (!context.rewrite) {
        return std::nullopt;
    }
    switch (context.rewrite->kind()) {
    case RewriteInstruction::Kind::message:
        return QStringLiteral("Message");
    case RewriteInstruction::Kind::technical:
        return QStringLiteral("Code");
    case RewriteInstruction::Kind::shorter:
        return QStringLiteral("Concise");
    case RewriteInstruction::Kind::clearer:
        return QStringLiteral("Improve");
    case RewriteInstruction::Kind::enhancePrompt:
        return QStringLiteral("Enhance Prompt");
    case RewriteInstruction::Kind::translate:
        return QStringLiteral("Translate");
    }
    return std::nullopt;
}

} // namespace

QString LocalProvider::summary() {
    return QStringLiteral("Spelling, calculations and dates, lists and letter case. Nothing leaves this "
                          "computer.");
}

QString LocalProvider::needsModelMessage(const FixContext& context) {
    const std::optional<QString> action = actionName(context);
    return (action ? *action + QStringLiteral(" needs") : QStringLiteral("Grammar fixes need")) +
           QStringLiteral(" an AI connection. Choose Custom model in Settings \u2192 Advanced and add your "
                          "Anthropic key.");
}

Task<QString> LocalProvider::fix(QString, FixContext context) {
    throw ProviderError::needsModel(needsModelMessage(context));
    co_return QString();
}

} // namespace tazel
