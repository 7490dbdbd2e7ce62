/*
 * Passes the answers through a fixed series of checks, where the first one that fails gives a skip
 * with its own reason; the order therefore settles which reason is reported. explicit_ does not
 * repeat the series: it adjusts copies of the answers and the config and hands them to decide.
 * acceptsVoice stands apart and judges a single score answer. Nothing is kept between calls except
 * constant keys and option sets.
 */
#include "TazelKit/Zub/AutomaticModeSelector.h"

#include <algorithm>
#include <cmath>

namespace tazel::AutomaticModeSelector {

namespace {

const QString isCompleteKey = QStringLiteral("is_complete");
const QString needsEditKey = QStringLiteral("needs_edit");
const QString contextKey = QStringLiteral("context");
const QString editSizeKey = QStringLiteral("edit_size");

const ZubAnswer::Options& contextOptions() {
    static const ZubAnswer::Options options = [] {
        ZubAnswer::Options raw;
        for (const ContextKind kind : ContextKind::allCases()) {
            raw.insert(kind.rawValue());
        }
        return raw;
    }();
    return options;
}

const ZubAnswer::Options& editSizeOptions() {
    static const ZubAnswer::Options options{QStringLiteral("typo"), QStringLiteral("polish"),
                                            QStringLiteral("rewrite")};
    return options;
}

const ZubAnswer::Options& scoreOptions() {
    static const ZubAnswer::Options options{QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("2"),
                                            QStringLiteral("3"), QStringLiteral("4")};
    return options;
}

// A missing answer and one without a usable yes probability both give none, which decide reports
// as invalid.
std::optional<double> yesProbability(const Answers& answers, const QString& key) {
    const auto found = answers.find(key);
    return found == answers.end() ? std::nullopt : found->second.yesProbability();
}

const ZubAnswer* answer(const Answers& answers, const QString& key) {
    const auto found = answers.find(key);
    return found == answers.end() ? nullptr : &found->second;
}

} // namespace

AutomaticDecision decide(const Answers& answers, std::optional<ContextKind> cachedContext,
                         EditLevel appCeiling, const ZubPolicyConfig& config) {
    using Reason = AutomaticDecision::Reason;
    if (!config.isValid() || answers.empty()) {
        return {ContextKind::other, EditLevel::skip, Reason::invalid};
    }
    const std::optional<double> complete = yesProbability(answers, isCompleteKey);
    const std::optional<double> needsEdit = yesProbability(answers, needsEditKey);
    if (!complete || !needsEdit) {
        return {ContextKind::other, EditLevel::skip, Reason::invalid};
    }
    // Tested before needs_edit, so a text that fails both reports incomplete. A probability equal
    // to its threshold passes.
    if (*complete < config.complete) {
        return {ContextKind::other, EditLevel::skip, Reason::incomplete};
    }
    if (*needsEdit < config.needsEdit) {
        return {ContextKind::other, EditLevel::skip, Reason::noEdit};
    }

    ContextKind context = ContextKind::other;
    // A cached context is taken without a confidence check, and the "context" answer is then
    // neither needed nor read.
    if (cachedContext) {
        context = *cachedContext;
    } else {
        const ZubAnswer* contextAnswer = answer(answers, contextKey);
        const std::optional<QString> choice =
            contextAnswer ? contextAnswer->validChoice(contextOptions()) : std::nullopt;
        const std::optional<ContextKind> kind = choice ? ContextKind::fromRawValue(*choice) : std::nullopt;
        if (!kind) {
            return {ContextKind::other, EditLevel::skip, Reason::invalid};
        }
        // Must precede the confidence test: a doubtful answer for an excluded kind would otherwise
        // turn into other and lose its exclusion.
        if (kind->ceiling() == EditLevel::skip) {
            return {*kind, EditLevel::skip, Reason::excluded};
        }
        context = *contextAnswer->confidence < config.context ? ContextKind(ContextKind::other) : *kind;
    }
    // Catches a cached context with a skip ceiling, which the branch above did not test, and an
    // application lowered to skip.
    if (context.ceiling() == EditLevel::skip || appCeiling == EditLevel::skip) {
        return {context, EditLevel::skip, Reason::excluded};
    }

    const ZubAnswer* sizeAnswer = answer(answers, editSizeKey);
    const std::optional<QString> size =
        sizeAnswer ? sizeAnswer->validChoice(editSizeOptions()) : std::nullopt;
    const std::optional<EditLevel> sized = size ? EditLevel::fromRawValue(*size) : std::nullopt;
    if (!sized) {
        return {context, EditLevel::skip, Reason::invalid};
    }
    // Doubt about the size costs one level, before the ceilings cap the result.
    EditLevel level = *sizeAnswer->confidence < config.editSize ? sized->reduced() : *sized;
    level = std::min({level, appCeiling, context.ceiling()});
    // Both ceilings are above skip here and no size option is skip, so only the reduction for low
    // confidence can lead to this case.
    if (level == EditLevel::skip) {
        return {context, EditLevel::skip, Reason::uncertainSize};
    }
    return {context, level, Reason::eligible};
}

AutomaticDecision explicit_(const Answers& answers, std::optional<ContextKind> cachedContext,
                            EditLevel appCeiling, const ZubPolicyConfig& config) {
    const std::optional<double> needsEdit = yesProbability(answers, needsEditKey);
    // Exactly 0.5 is refused, and the negated comparison refuses NaN as well. A bad config or
    // empty answers also report noEdit here, where decide would say invalid.
    if (!config.isValid() || answers.empty() || !needsEdit || !(*needsEdit > 0.5)) {
        return {cachedContext.value_or(ContextKind::other), EditLevel::skip,
                AutomaticDecision::Reason::noEdit};
    }
    // decide refuses answers without a usable is_complete, so a certain yes replaces whatever the
    // service said.
    Answers completed = answers;
    ZubAnswer complete;
    complete.type = QStringLiteral("noul");
    complete.noul = 1.0;
    completed.insert_or_assign(isCompleteKey, complete);

    std::optional<ContextKind> context = cachedContext;
    // Without this, a missing "context" answer would make decide return invalid. An answer that is
    // present but malformed still does.
    if (!context && !answers.contains(contextKey)) {
        context = ContextKind::other;
    }

    // At zero thresholds a low confidence neither turns the context into other nor reduces the
    // size. decide calls isValid on this copy too, so zero has to remain a valid threshold.
    ZubPolicyConfig relaxed = config;
    relaxed.complete = 0;
    relaxed.needsEdit = 0;
    relaxed.context = 0;
    relaxed.editSize = 0;
    return decide(completed, context, appCeiling, relaxed);
}

bool acceptsVoice(const std::optional<ZubAnswer>& voice, const ZubPolicyConfig& config) {
    if (!config.isValid() || !voice || voice->type != QLatin1String("score") ||
        !voice->validDistribution(scoreOptions())) {
        return false;
    }
    if (!voice->score || !std::isfinite(*voice->score) || *voice->score < 0 || *voice->score > 4) {
        return false;
    }
    if (*voice->confidence < config.voiceConfidence) {
        return false;
    }
    // Weights each option by its probability: 0.4 on "3" and 0.6 on "4" give 1.2 + 2.4 = 3.6.
    double expected = 0;
    for (const auto& [option, probability] : *voice->probabilities) {
        expected += option.toDouble() * probability;
    }
    // For an expected 3.6, a stated score of 3.65 passes and 3.7 fails. The bound lies just above
    // 0.055 to leave room for floating-point rounding.
    if (std::abs(expected - *voice->score) > 0.055000001) {
        return false;
    }
    // Brings the 0 to 4 score to the range 0 to 1, so 3.6 is compared as 0.9.
    return *voice->score * 0.25 >= config.voice;
}

} // namespace tazel::AutomaticModeSelector
