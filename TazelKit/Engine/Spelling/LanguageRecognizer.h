#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace tazel {

struct LanguageHypothesis {
    QString language;   // a language code such as "en" or "de"
    double probability; // 0 to 1, among the languages the recognizer was allowed
};

// Recognizes the language of a text. Implementations are safe to call from several threads.
class LanguageRecognizer {
public:
    virtual ~LanguageRecognizer() = default;

    // The most likely of the `constraints` (language codes) for the text, or none when the text
    // shows none of them.
    virtual std::optional<LanguageHypothesis> dominantLanguage(const QString& text,
                                                               const QStringList& constraints) const = 0;
};

} // namespace tazel
