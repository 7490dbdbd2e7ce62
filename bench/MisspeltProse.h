/*
 * Builds a correct text and a misspelt copy of it from a fixed word list, with nothing random, so
 * repeated runs get the same input.
 */
#pragma once

#include <QString>
#include <QStringList>

#include <utility>

namespace tazel::bench {

struct Texts {
    QString original;
    QString corrected;
};

// Prose of exactly 2,000 units in which five words, spread over the text, are misspelt.
inline Texts misspeltProse() {
    const QStringList words = {"the",    "quick", "brown",   "fox",   "jumps", "over",   "lazy",
                               "dog",    "while", "people",  "talk",  "about", "simple", "food",
                               "before", "lunch", "arrives", "today", "and",   "then"};
    QString corrected;
    for (int i = 0; corrected.size() < 2000; ++i) {
        corrected += words[i % words.size()] + (i % 11 == 10 ? QStringLiteral(". ") : QStringLiteral(" "));
    }
    // The loop ends at 2,000 units or just above, so the cut to 1,999 leaves room for the closing
    // full stop.
    corrected.truncate(1999);
    corrected += QLatin1Char('.');
    QString original = corrected;
    for (const qsizetype at : {100, 500, 900, 1300, 1800}) {
        // Steps back from an index to the start of its word; a swap keeps the length, so offsets
        // match in both texts.
        const qsizetype start = original.lastIndexOf(QLatin1Char(' '), at) + 1;
        std::swap(original[start], original[start + 1]); // "teh", "qiuck", ...
    }
    return {original, corrected};
}

} // namespace tazel::bench
