#pragma once

#include "Platform/TextRange.h"

#include <QString>
#include <QStringList>

#include <mutex>
#include <optional>

namespace tazel {

// The system spell checker as the local spelling pass uses it. Implementations are safe to call
// from several threads at once. Language identifiers are dictionary names such as "en_US" or "fr".
class SpellChecker {
public:
    virtual ~SpellChecker() = default;

    // The languages the checker has dictionaries for.
    virtual QStringList availableLanguages() const = 0;
    // The language it checks when asked for no particular one.
    virtual QString language() const = 0;
    // A new spell-document tag: words ignored or learnt for one document stay with its tag.
    virtual int uniqueSpellDocumentTag() = 0;

    // The first misspelled word starting at or after `offset`, continuing from the start of the
    // text up to `offset` when `wrap` is set; none when every word is spelled right.
    virtual std::optional<TextRange> checkSpelling(const QString& text, qsizetype offset,
                                                   const QString& language, bool wrap, int tag) = 0;
    // Suggestions for the word in `range`, best first; none when the checker cannot say.
    virtual std::optional<QStringList> guesses(TextRange range, const QString& text, const QString& language,
                                               int tag) = 0;
    // Words that share the most letter n-grams with the one in `range`, best first: a search over
    // the whole word list that finds what the quick guesses miss, and costs far more. None when the
    // checker has no such search.
    virtual std::optional<QStringList> similarWords(TextRange /*range*/, const QString& /*text*/,
                                                    const QString& /*language*/, int /*tag*/) {
        return std::nullopt;
    }

    // One tag for every caller that shares this checker, obtained on first use.
    int sharedDocumentTag() {
        std::call_once(tagOnce_, [this] { tag_ = uniqueSpellDocumentTag(); });
        return tag_;
    }

private:
    std::once_flag tagOnce_;
    int tag_ = 0;
};

} // namespace tazel
