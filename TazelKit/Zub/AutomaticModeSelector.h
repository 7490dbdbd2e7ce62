#pragma once

#include "TazelKit/Zub/AutomaticDecision.h"
#include "TazelKit/Zub/ContextKind.h"
#include "TazelKit/Zub/EditLevel.h"
#include "TazelKit/Zub/ZubAnswer.h"
#include "TazelKit/Zub/ZubPolicyConfig.h"

#include <QString>

#include <map>
#include <optional>

namespace tazel {

// Turns the decision service's answers about a text into decisions. Pure functions: malformed or
// missing answers give an `invalid` decision, never an error.
namespace AutomaticModeSelector {

using Answers = std::map<QString, ZubAnswer>;

// The decision after a typing pause. Reads "is_complete" and "needs_edit" (yes probabilities),
// then the context (`cachedContext` when given, else the "context" choice) and "edit_size",
// and caps the level at the lower of `appCeiling` and the context's ceiling.
AutomaticDecision decide(const Answers& answers, std::optional<ContextKind> cachedContext,
                         EditLevel appCeiling, const ZubPolicyConfig& config);

// The decision for a fix the user asked for (named with a trailing underscore: `explicit` is a
// keyword). Needs a "needs_edit" yes probability above 0.5, then decides as `decide` does with
// the text taken as complete and the four thresholds at zero; the ceilings still apply.
AutomaticDecision explicit_(const Answers& answers, std::optional<ContextKind> cachedContext,
                            EditLevel appCeiling, const ZubPolicyConfig& config);

// Whether a generated edit keeps the writer's voice: a consistent "score" answer (its expected
// value within 0.055 of the score) whose score × 0.25 reaches `config.voice`.
bool acceptsVoice(const std::optional<ZubAnswer>& voice, const ZubPolicyConfig& config);

} // namespace AutomaticModeSelector

} // namespace tazel
