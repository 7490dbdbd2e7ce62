#pragma once

#include "TazelKit/Engine/Spelling/SpellCheckPass.h"
#include "TazelKit/Support/Async/Task.h"
#include "TazelKit/Zub/AutomaticDecision.h"
#include "TazelKit/Zub/ContextSignals.h"
#include "TazelKit/Zub/DecisionProvider.h"

#include <QString>

#include <chrono>
#include <map>
#include <memory>
#include <optional>

namespace tazel {

class AppEditCeilings;
class Clock;

// Turns a captured field's text into one candidate edit: asks the decision service to classify
// it, decides with the policy within the application's ceiling, and gets the edited text from the
// service (polish, rewrite) or the local spelling pass (typo). When the service fails with a
// managed-service error, the local spelling pass stands in. Every text it returns has passed the
// safe-hunk check. Remembers the writing context decided for each set of field signals for ten
// minutes. Main thread only; own it through a shared pointer.
class AutomaticEditEngine : public std::enable_shared_from_this<AutomaticEditEngine> {
public:
    struct Candidate {
        AutomaticDecision decision;
        // The complete edited text of the field; none when nothing is to be written.
        std::optional<QString> text;
    };

    static constexpr qsizetype maximumTextLength = 800;
    static constexpr std::chrono::seconds contextLifetime{600};
    static constexpr std::size_t contextCapacity = 64;
    static constexpr double rememberedConfidence = 0.75;

    // `ceilings` and `clock` outlive the engine; `clock` gives the wall time of remembered contexts.
    AutomaticEditEngine(std::shared_ptr<DecisionProvider> provider, AppEditCeilings& ceilings,
                        const Clock& clock, SpellCheckPass::Services spelling);

    AppEditCeilings& ceilings() const { return ceilings_; }

    // The candidate for the field's text; `explicitFix` for a fix the user asked for (no
    // application ceiling, no trailing-word pass). Throws `BetaError` (a text over 800 units, or
    // a service failure the spelling pass cannot stand in for), `CancellationError` (also when a
    // ceiling was lowered meanwhile) and the provider's other errors.
    Task<Candidate> candidate(QString text, ContextSignals fieldSignals, bool explicitFix);
    // Forgets every remembered context.
    void invalidate() { contexts_.clear(); }

private:
    struct ContextEntry {
        ContextKind kind;
        std::chrono::system_clock::time_point at;
    };

    static Task<Candidate> run(std::shared_ptr<AutomaticEditEngine> self, QString text,
                               ContextSignals fieldSignals, bool explicitFix);
    std::optional<ContextKind> context(const ContextSignals& fieldSignals) const;
    void remember(const DecisionProvider::Answers& answers, const ContextSignals& fieldSignals);
    // The local spelling candidate when the service failed with `failure`; rethrows it otherwise.
    Candidate spellingFallback(const QString& text, std::optional<ContextKind> cached, bool explicitFix,
                               std::uint64_t revision, const std::exception_ptr& failure) const;

    std::shared_ptr<DecisionProvider> provider_;
    AppEditCeilings& ceilings_;
    const Clock& clock_;
    SpellCheckPass::Services spelling_;
    std::map<QByteArray, ContextEntry> contexts_;
};

} // namespace tazel
