#pragma once

#include "TazelKit/Engine/Spelling/LanguageRecognizer.h"

namespace tazel {

// The language recognizer over CLD2. CLD2 reports up to three languages with the share of the
// text each takes; restricted to the constraints, a language's probability is its share among
// the constrained languages CLD2 reported.
class CldLanguageRecognizer final : public LanguageRecognizer {
public:
    std::optional<LanguageHypothesis> dominantLanguage(const QString& text,
                                                       const QStringList& constraints) const override;
};

} // namespace tazel
