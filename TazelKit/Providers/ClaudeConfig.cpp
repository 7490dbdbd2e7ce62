/*
 * Works out which optional features a request may use for the chosen model and settings. Support
 * is judged from the text of the model ID alone, by prefix or exact match, so an unlisted ID
 * counts as supporting effort and the thinking switch, but not fast mode or fallbacks.
 */
#include "TazelKit/Providers/ClaudeConfig.h"

#include "TazelKit/Engine/Fix/FixContext.h"

#include <QStringList>

namespace tazel {

namespace {

bool startsWithAny(const QString& model, std::initializer_list<QStringView> prefixes) {
    for (const QStringView prefix : prefixes) {
        if (model.startsWith(prefix)) { // case-sensitive by default
            return true;
        }
    }
    return false;
}

} // namespace

const QList<ClaudeConfig::ModelOption>& ClaudeConfig::models() {
    // Built on the first call and kept for the rest of the run, so the returned reference stays
    // valid.
    static const QList<ModelOption> options = {
        {QStringLiteral("claude-haiku-5-5"), QStringLiteral("Claude Haiku 5.5 (fastest)")},
        {QStringLiteral("claude-haiku-4-5"), QStringLiteral("Claude Haiku 4.5")},
        {QStringLiteral("claude-sonnet-5"), QStringLiteral("Claude Sonnet 5")},
        {QStringLiteral("claude-opus-5"), QStringLiteral("Claude Opus 5 (best quality)")},
    };
    return options;
}

QString ClaudeConfig::defaultModel() {
    return QStringLiteral("claude-haiku-5-5");
}

QString ClaudeConfig::fallbackBetaHeader() {
    return QStringLiteral("server-side-fallback-2026-07-01");
}

QString ClaudeConfig::fastModeBetaHeader() {
    return QStringLiteral("fast-mode-2026-02-01");
}

QString ClaudeConfig::webSearchToolType() {
    return QStringLiteral("web_search_20250305");
}

// The prefix "claude-haiku-4" covers "claude-haiku-4-5" but not "claude-haiku-5-5", and
// "claude-sonnet-4-5" does not cover "claude-sonnet-5".
bool ClaudeConfig::isLegacyThinking() const {
    return startsWithAny(model, {u"claude-haiku-4", u"claude-sonnet-4-5", u"claude-3"});
}

bool ClaudeConfig::supportsEffort() const {
    return !isLegacyThinking();
}

// Compares whole IDs, so an ID with a suffix does not count.
bool ClaudeConfig::supportsFastMode() const {
    return model == u"claude-opus-5" || model == u"claude-opus-4-8";
}

bool ClaudeConfig::supportsFallbacks() const {
    return model == u"claude-opus-5" || startsWithAny(model, {u"claude-fable", u"claude-mythos"});
}

// The Haiku prefix also excludes "claude-haiku-5-5", which is not legacy: the default model
// supports effort but gets no thinking parameter.
bool ClaudeConfig::supportsExplicitThinkingDisable() const {
    return !isLegacyThinking() && !startsWithAny(model, {u"claude-fable", u"claude-mythos", u"claude-haiku"});
}

std::optional<ClaudeThinking> ClaudeConfig::thinkingParameter() const {
    // Nothing is different from "disabled": the parameter is left out and thinkingEnabled has no
    // effect.
    if (!supportsExplicitThinkingDisable()) {
        return std::nullopt;
    }
    return ClaudeThinking{thinkingEnabled ? QStringLiteral("adaptive") : QStringLiteral("disabled")};
}

std::optional<QString> ClaudeConfig::betaHeader() const {
    QStringList values;
    if (effectiveFallbacks()) {
        values.append(fallbackBetaHeader());
    }
    if (effectiveFastMode()) {
        values.append(fastModeBetaHeader());
    }
    // No value means no header at all, rather than an empty one; two values share one header,
    // separated by a comma.
    if (values.isEmpty()) {
        return std::nullopt;
    }
    return values.join(u',');
}

bool ClaudeConfig::usesWebSearch(const FixContext& context) const {
    return webSearchEnabled && context.isQuestion;
}

} // namespace tazel
