/*
 * Runs one request from field text to candidate. Ceilings and remembered contexts can end it
 * before the provider is called; otherwise the provider classifies the text, the selector decides,
 * and the edit comes from the spelling pass or a second provider call. After each wait the code
 * returns to the main thread and compares the ceilings' revision with the one read at the start,
 * so a lowering in between discards the result. A BetaError from classification leads to
 * spellingFallback instead.
 */
#include "TazelKit/Zub/AutomaticEditEngine.h"

#include "TazelKit/Engine/Text/TextDiff.h"
#include "TazelKit/Providers/BetaError.h"
#include "TazelKit/Support/Async/Cancellation.h"
#include "TazelKit/Support/Async/CancellationError.h"
#include "TazelKit/Support/Async/Clock.h"
#include "TazelKit/Zub/AppEditCeilings.h"
#include "TazelKit/Zub/AutomaticModeSelector.h"

#include <algorithm>

namespace tazel {

namespace {

using Reason = AutomaticDecision::Reason;

// Whether an edited text may be offered: new, and exactly what its safe hunks make of the original.
bool passesResultCheck(const QString& original, const std::optional<QString>& edited) {
    if (!edited || *edited == original) {
        return false;
    }
    // One skipped hunk fails the check, so an edit is offered whole or not at all.
    const TextDiff::SafeHunks safe = TextDiff::safeHunks(original, *edited);
    return safe.skipped == 0 && TextDiff::apply(safe.hunks, original) == *edited;
}

// No hunks gives none rather than the unchanged text, so callers can take a value to mean that
// something was corrected.
std::optional<QString> applied(const std::vector<TextHunk>& hunks, const QString& text) {
    return hunks.empty() ? std::nullopt : std::optional<QString>(TextDiff::apply(hunks, text));
}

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

} // namespace

AutomaticEditEngine::AutomaticEditEngine(std::shared_ptr<DecisionProvider> provider,
                                         AppEditCeilings& ceilings, const Clock& clock,
                                         SpellCheckPass::Services spelling)
    : provider_(std::move(provider))
    , ceilings_(ceilings)
    , clock_(clock)
    , spelling_(std::move(spelling)) {
}

Task<AutomaticEditEngine::Candidate> AutomaticEditEngine::candidate(QString text, ContextSignals fieldSignals,
                                                                    bool explicitFix) {
    // The shared pointer passed along keeps the engine alive while the coroutine is suspended,
    // even if its owner lets go. Text and signals go by value for the same reason.
    return run(shared_from_this(), std::move(text), std::move(fieldSignals), explicitFix);
}

Task<AutomaticEditEngine::Candidate> AutomaticEditEngine::run(std::shared_ptr<AutomaticEditEngine> self,
                                                              QString text, ContextSignals fieldSignals,
                                                              bool explicitFix) {
    co_await resumeOnMain();
    if (text.size() > maximumTextLength) {
        throw BetaError(BetaError::invalidInput);
    }
    const EditLevel appCeiling = explicitFix
                                     ? EditLevel(EditLevel::rewrite)
                                     : self->ceilings_.ceiling(fieldSignals.bundleID.value_or(QString()));
    // Read with no suspension after the ceiling, so this revision belongs to the ceiling used
    // below.
    const std::uint64_t revision = self->ceilings_.revision();
    const std::optional<ContextKind> cached = self->context(fieldSignals);
    if (!explicitFix && appCeiling == EditLevel::skip) {
        co_return Candidate{{cached.value_or(ContextKind::other), EditLevel::skip, Reason::excluded},
                            std::nullopt};
    }
    // Holds for an explicit fix too: a remembered context with a skip ceiling ends the request
    // without calling the provider.
    if (cached && cached->ceiling() == EditLevel::skip) {
        co_return Candidate{{*cached, EditLevel::skip, Reason::excluded}, std::nullopt};
    }

    DecisionProvider::Answers answers;
    // C++ allows no co_await inside a catch block, so the failure is carried out of it and handled
    // after the return to the main thread.
    std::exception_ptr serviceFailure;
    try {
        answers = co_await self->provider_->classify(text, fieldSignals, cached);
    } catch (const BetaError&) {
        serviceFailure = std::current_exception();
    }
    co_await resumeOnMain();
    if (serviceFailure) {
        co_return self->spellingFallback(text, cached, explicitFix, revision, serviceFailure);
    }
    // Comes before remember, so a cancelled or outdated request leaves no context behind.
    if (isCancelled() || self->ceilings_.revision() != revision) {
        throw CancellationError();
    }
    // Serves later requests: the decision below still uses the context looked up before the call.
    self->remember(answers, fieldSignals);

    const ZubPolicyConfig config;
    AutomaticDecision decision = explicitFix
                                     ? AutomaticModeSelector::explicit_(answers, cached, appCeiling, config)
                                     : AutomaticModeSelector::decide(answers, cached, appCeiling, config);
    std::optional<QString> edited;
    // These three reasons rule out a larger edit but not a spelling correction. Excluded and
    // invalid decisions get no local pass.
    if (!explicitFix && decision.level == EditLevel::skip &&
        (decision.reason == Reason::incomplete || decision.reason == Reason::noEdit ||
         decision.reason == Reason::uncertainSize)) {
        // A word that reaches the end of the text may still be being typed: leave it alone.
        std::vector<TextHunk> hunks = SpellCheckPass::corrections(text, self->spelling_);
        // In a text of 10 units, a hunk whose range ends at 10 is dropped and one that ends at 4
        // stays.
        std::erase_if(hunks, [&](const TextHunk& hunk) { return hunk.range.end() >= text.size(); });
        edited = applied(hunks, text);
        // Without a remaining correction the decision keeps its skip level and its first reason.
        if (edited) {
            decision = {decision.context, EditLevel::typo, Reason::localSpelling};
        }
    }
    if (!edited && decision.reason != Reason::localSpelling) {
        if (decision.level == EditLevel::polish || decision.level == EditLevel::rewrite) {
            // Errors from this call are not caught here, so they reach the caller without a
            // spelling attempt.
            edited = co_await self->provider_->generate(text, fieldSignals, decision.context, decision.level);
            co_await resumeOnMain();
        } else if (decision.level == EditLevel::typo) {
            edited = applied(SpellCheckPass::corrections(text, self->spelling_), text);
        }
    }
    if (isCancelled() || self->ceilings_.revision() != revision) {
        throw CancellationError();
    }
    // Only the text is cleared. The decision may still name a level such as polish, so callers
    // must look at the text to know whether there is something to write.
    if (!passesResultCheck(text, edited)) {
        edited.reset();
    }
    co_return Candidate{decision, edited};
}

AutomaticEditEngine::Candidate
AutomaticEditEngine::spellingFallback(const QString& text, std::optional<ContextKind> cached,
                                      bool explicitFix, std::uint64_t revision,
                                      const std::exception_ptr& failure) const {
    checkCancellation();
    // A ceiling lowered meanwhile ends in the service failure here, not in a CancellationError as
    // in run.
    if (ceilings_.revision() != revision) {
        std::rethrow_exception(failure);
    }
    const std::optional<QString> corrected = SpellCheckPass::corrected(text, !explicitFix, spelling_);
    if (!passesResultCheck(text, corrected)) {
        std::rethrow_exception(failure);
    }
    return Candidate{{cached.value_or(ContextKind::other), EditLevel::typo, Reason::localSpelling},
                     corrected};
}

std::optional<ContextKind> AutomaticEditEngine::context(const ContextSignals& fieldSignals) const {
    const auto found = contexts_.find(fieldSignals.encode());
    // Entries expire on reading: at 599 seconds the context is still used, at 600 it is not.
    if (found == contexts_.end() || clock_.wallNow() - found->second.at >= contextLifetime) {
        return std::nullopt;
    }
    return found->second.kind;
}

void AutomaticEditEngine::remember(const DecisionProvider::Answers& answers,
                                   const ContextSignals& fieldSignals) {
    const auto found = answers.find(QStringLiteral("context"));
    const std::optional<QString> choice =
        found == answers.end() ? std::nullopt : found->second.validChoice(contextOptions());
    const std::optional<ContextKind> kind = choice ? ContextKind::fromRawValue(*choice) : std::nullopt;
    // An answer without a valid context leaves an earlier entry for these signals as it was.
    if (!kind) {
        return;
    }
    // Bounds the map without tracking age: with 64 entries held, the next store empties it and
    // leaves one, even if its key was already present.
    if (contexts_.size() >= contextCapacity) {
        contexts_.clear();
    }
    // A kind with a skip ceiling is kept at any confidence, so that doubt does not open an
    // excluded context. Another kind at 0.74 is remembered as other, at 0.75 as itself. Reading
    // confidence relies on validChoice giving a choice only when confidence is set.
    const bool keep = kind->ceiling() == EditLevel::skip || *found->second.confidence >= rememberedConfidence;
    contexts_.insert_or_assign(
        fieldSignals.encode(),
        ContextEntry{keep ? *kind : ContextKind(ContextKind::other), clock_.wallNow()});
}

} // namespace tazel
