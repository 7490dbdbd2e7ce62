#pragma once

#include "TazelKit/Engine/Text/TextHunk.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace tazel {

class LanguageRecognizer;
class SpellChecker;

// Fixes obvious typing slips without any AI connection: misspelled lower-case words whose
// suggestion is a close, plausible slip of the typed word (by a small keyboard model), and words
// typed with Shift held one letter too long ("THe"). Runs on the calling thread; the checker it
// consults guards itself. Positions are UTF-16 units; "characters" are grapheme clusters.
namespace SpellCheckPass {

inline constexpr qsizetype maximumLength = 2000;         // longest text checked (UTF-16 units)
inline constexpr qsizetype minimumWordLength = 3;        // shortest word corrected (characters)
inline constexpr qsizetype maximumSingleWordLength = 40; // longest single word (characters)
// A misspelling without quick guesses may ask the checker's slower search for similar words, once
// a pass, and only when it has enough characters for a guess two edits away to be taken: shorter
// words take one-edit guesses only, and the quick guesses already hold every one of those.
inline constexpr int maximumSimilarWordSearches = 1;
inline constexpr qsizetype minimumSimilarWordLength = 6;

// How a typed word differs from a suggestion; a smaller value ranks first.
enum class Slip {
    transposition = 0, // two adjacent letters swapped
    doubledLetter = 1, // one letter more or less, next to the same letter
    omission = 2,      // one letter missing elsewhere
    sameRowKey = 3,    // one letter replaced by its neighbour on the same keyboard row
    diagonalKey = 4,   // one letter replaced by a neighbour on the row above or below
    extraLetter = 5,   // one letter too many elsewhere
    other = 6,
};

// What the pass consults. Tests pass fakes; `platform` gives the system's.
struct Services {
    SpellChecker& checker;
    const LanguageRecognizer& recognizer;
    QStringList preferredLanguages; // the user's, most preferred first ("de_DE", "en")
};

// The given checker and recognizer (the program's nuspell checker and CLD2 recognizer) with the
// system locale's languages.
Services platform(SpellChecker& checker, const LanguageRecognizer& recognizer);

// Corrections located in `text`, ascending by location; none for an empty text or one longer
// than `maximumLength`.
std::vector<TextHunk> corrections(const QString& text, const Services& services);

// The text with its corrections applied, or none when there is nothing to correct. Sparing the
// trailing word drops a correction that reaches the end of the text (the word may be unfinished).
std::optional<QString> corrected(const QString& text, bool sparingTrailingWord, const Services& services);

// One word of at most `maximumSingleWordLength` characters, blanks around it aside.
bool isSingleWord(const QString& text);
// At least 3 characters, only letters and apostrophes, starting lower-case.
bool isCandidate(const QString& word);

// The replacement among the first three guesses, or none. A guess that splits the word (a space or
// hyphen the typed word lacks, "syntax e" for "syntaxe") is never taken.
std::optional<QString> choose(const QStringList& guesses, const QString& word);
// The guess when it is an acceptable replacement of the typed word.
std::optional<QString> accept(const QString& guess, const QString& word);
Slip slip(const QString& guess, const QString& word);
// Optimal string alignment distance over characters, case-sensitive.
int editDistance(const QString& a, const QString& b);
// "THe" to "The", or none.
std::optional<QString> shiftSlipFix(const QString& word);
// The checker's language for the text: the recognized one among the user's languages, or the
// checker's current language.
QString spellingLanguage(const QString& text, const Services& services);
// Whether two letters are neighbours on a QWERTY keyboard: same row, or the row above or below.
std::optional<Slip> keyDistance(const QString& a, const QString& b);

} // namespace SpellCheckPass
} // namespace tazel
