/*
 * Proposes spelling corrections for a text and applies them on request. The pass first settles one
 * language for the whole text, then walks the misspelled words from left to right, drops those in
 * protected ranges or of an unsuitable shape, and lets the guess rules pick at most one
 * replacement for each. A separate search repairs words typed with two leading capitals, and both
 * sets of hunks are merged in text order. The guess rules work on whole characters in canonical
 * form, while ranges count UTF-16 units.
 */
#include "TazelKit/Engine/Spelling/SpellCheckPass.h"

#include "TazelKit/Engine/Spelling/LanguageRecognizer.h"
#include "TazelKit/Engine/Spelling/SpellChecker.h"
#include "TazelKit/Engine/Text/TextDiff.h"
#include "TazelKit/Support/Characters.h"
#include "TazelKit/Support/Regex.h"
#include "TazelKit/Support/Unicode.h"

#include <QLocale>

#include <unicode/uchar.h>

#include <algorithm>
#include <array>
#include <cmath>

namespace tazel::SpellCheckPass {

namespace {

using Letters = std::vector<QString>;

// The characters of a word in canonical form, so that characters compare under canonical
// equivalence (a precomposed letter equals the letter with its combining mark).
Letters lettersOf(const QString& word) {
    return Characters::split(Unicode::canonicalForm(word));
}

// Gives 0 for an empty string, which is neither a letter nor of either case, so the tests below
// answer false for it.
char32_t firstScalar(const QString& character) {
    return character.isEmpty() ? 0 : character.toUcs4().value(0);
}

bool isLetter(const QString& character) {
    return QChar::isLetter(firstScalar(character));
}

bool isApostrophe(const QString& character) {
    return character == u"'" || character == u"\u2019";
}

bool isLowercase(const QString& character) {
    return QChar::isLower(firstScalar(character));
}

bool isUppercase(const QString& character) {
    return QChar::isUpper(firstScalar(character));
}

// Matches exactly two capitals followed by lowercase letters, such as "THe". The lookbehind skips
// matches inside a longer word, handle, tag, path or hyphenated name, and the lookahead refuses
// "THeM", where another capital follows. The pattern is built once, on first use.
const Regex& shiftSlipPattern() {
    static const Regex pattern(
        QString::fromUtf8(R"((?<![\p{L}\p{N}_'’@#./-])\p{Lu}{2}\p{Ll}+(?![\p{L}\p{N}_@]))"));
    return pattern;
}

struct KeyPosition {
    int row;
    int column;
};

// Knows only the unaccented lowercase letters of a QWERTY layout, so callers must lower the case
// first. "e" gives row 0, column 2; "é" gives none.
std::optional<KeyPosition> keyPosition(const QString& character) {
    static const std::array<QString, 3> rows = {QStringLiteral("qwertyuiop"), QStringLiteral("asdfghjkl"),
                                                QStringLiteral("zxcvbnm")};
    if (character.size() != 1) {
        return std::nullopt;
    }
    for (int row = 0; row < static_cast<int>(rows.size()); ++row) {
        const qsizetype column = rows[static_cast<std::size_t>(row)].indexOf(character[0]);
        if (column >= 0) {
            return KeyPosition{row, static_cast<int>(column)};
        }
    }
    return std::nullopt;
}

// Counts the places where a word is split, so that accept can refuse a guess that adds one.
qsizetype wordBreaks(const QString& text) {
    return text.count(u' ') + text.count(u'-');
}

bool sharesUnit(TextRange range, const std::vector<TextRange>& spans) {
    return std::any_of(spans.begin(), spans.end(),
                       [&](TextRange span) { return span.intersection(range).has_value(); });
}

std::vector<TextHunk> shiftSlips(const QString& text, const std::vector<TextRange>& protectedSpans,
                                 const QString& language, const Services& services) {
    std::vector<TextHunk> found;
    for (const RegexMatch& match : shiftSlipPattern().allMatches(text)) {
        const TextRange range = match.range();
        if (sharesUnit(range, protectedSpans)) {
            continue;
        }
        const QString typed = match.captured(text);
        // The pattern checks only the shape; shiftSlipFix also turns away plurals such as "PCs"
        // and units such as "GHz".
        const std::optional<QString> repaired = shiftSlipFix(typed);
        if (!repaired) {
            continue;
        }
        // The repaired word is checked as a text of its own, from offset 0 and without wrapping,
        // so its surroundings cannot affect the answer. A repair the dictionary rejects is
        // dropped.
        const std::optional<TextRange> misspelled = services.checker.checkSpelling(
            *repaired, 0, language, false, services.checker.sharedDocumentTag());
        if (misspelled && misspelled->length > 0) {
            continue;
        }
        found.push_back(TextHunk{range, typed, *repaired});
    }
    return found;
}

QStringList systemPreferredLanguages() {
    QStringList languages;
    for (QString language : QLocale::system().uiLanguages()) {
        // Qt gives names such as "en-US", while dictionary names and the code splitting in
        // spellingLanguage use an underscore.
        languages << language.replace(u'-', u'_');
    }
    return languages;
}

// Counts the changes from blank to non-blank, so runs of spaces add nothing and a text written
// without spaces is one word.
qsizetype whiteSpaceSeparatedWords(const QString& text) {
    qsizetype words = 0;
    bool inWord = false;
    for (const char32_t scalar : text.toUcs4()) {
        const bool blank = u_hasBinaryProperty(static_cast<UChar32>(scalar), UCHAR_WHITE_SPACE);
        if (!blank && !inWord) {
            ++words;
        }
        inWord = !blank;
    }
    return words;
}

} // namespace

Services platform(SpellChecker& checker, const LanguageRecognizer& recognizer) {
    // The system's languages are read here once; a later change to them needs a new Services. The
    // recognizer is held by reference and must outlive the result.
    return Services{checker, recognizer, systemPreferredLanguages()};
}

std::vector<TextHunk> corrections(const QString& text, const Services& services) {
    if (text.isEmpty() || text.size() > maximumLength) {
        return {};
    }
    const QString language = spellingLanguage(text, services);
    const std::vector<TextRange> protectedSpans = TextDiff::protectedRanges(text);
    const int tag = services.checker.sharedDocumentTag();
    // Counts the slow searches over the whole text, not for each word, which bounds the time one
    // call can spend on them.
    int similarWordSearches = 0;
    std::vector<TextHunk> found;
    qsizetype position = 0;
    while (position < text.size()) {
        const std::optional<TextRange> misspelled =
            services.checker.checkSpelling(text, position, language, false, tag);
        // A range that does not move forward would scan forever; one past the text ends the scan.
        if (!misspelled || misspelled->length < 1 || misspelled->end() <= position) {
            break;
        }
        // Moves past the word before any filter runs, so each "continue" below still makes
        // progress.
        position = misspelled->end();
        if (position > text.size()) {
            break;
        }
        const QString word = text.mid(misspelled->location, misspelled->length);
        if (!isCandidate(word) || sharesUnit(*misspelled, protectedSpans)) {
            continue;
        }
        std::optional<QStringList> guesses = services.checker.guesses(*misspelled, text, language, tag);
        // The slow search runs only when the quick guesses are missing or empty, the allowance is
        // not used up and the word is long enough.
        if ((!guesses || guesses->isEmpty()) && similarWordSearches < maximumSimilarWordSearches &&
            Characters::count(word) >= minimumSimilarWordLength) {
            ++similarWordSearches;
            guesses = services.checker.similarWords(*misspelled, text, language, tag);
        }
        if (!guesses || guesses->isEmpty()) {
            continue;
        }
        if (const std::optional<QString> replacement = choose(*guesses, word)) {
            found.push_back(TextHunk{*misspelled, word, *replacement});
        }
    }
    // isCandidate refuses words that begin with a capital, so a word such as "THe" gets its
    // correction only here.
    std::vector<TextHunk> shifted = shiftSlips(text, protectedSpans, language, services);
    found.insert(found.end(), std::make_move_iterator(shifted.begin()),
                 std::make_move_iterator(shifted.end()));
    // The shift slips were appended after the other hunks, so the two runs must be brought back
    // into text order.
    std::stable_sort(found.begin(), found.end(), [](const TextHunk& a, const TextHunk& b) {
        return a.range.location < b.range.location;
    });
    return found;
}

std::optional<QString> corrected(const QString& text, bool sparingTrailingWord, const Services& services) {
    std::vector<TextHunk> hunks = corrections(text, services);
    if (sparingTrailingWord) {
        // Leaves a word alone when it touches the end of the text and may still be unfinished. In
        // "helo wrld" the hunk for "wrld" ends at 9, the text's length, and is dropped; with a
        // space after it, it stays.
        std::erase_if(hunks, [&](const TextHunk& hunk) { return hunk.range.end() >= text.size(); });
    }
    if (hunks.empty()) {
        return std::nullopt;
    }
    return TextDiff::apply(hunks, text);
}

// Blanks around the word are ignored, but one inside it makes the answer false. The length is
// counted in characters after trimming.
bool isSingleWord(const QString& text) {
    const QString trimmed = text.trimmed();
    return !trimmed.isEmpty() && Characters::count(trimmed) <= maximumSingleWordLength &&
           std::none_of(trimmed.begin(), trimmed.end(), [](QChar unit) { return unit.isSpace(); });
}

// Takes words of letters and apostrophes that start in lowercase, which leaves out names and words
// at the start of a sentence. The length test comes first because front() needs at least one
// character.
bool isCandidate(const QString& word) {
    const Letters letters = Characters::split(word);
    return static_cast<qsizetype>(letters.size()) >= minimumWordLength &&
           std::all_of(letters.begin(), letters.end(),
                       [](const QString& c) { return isLetter(c) || isApostrophe(c); }) &&
           isLowercase(letters.front());
}

// Returns the guess unchanged if it is a cautious enough replacement for the word, otherwise none.
// The tests are independent, and failing one is enough.
std::optional<QString> accept(const QString& guess, const QString& word) {
    // A guess may not split the word further: "a lot" for "alot" has one break against none and is
    // refused.
    if (guess.isEmpty() || Unicode::canonicallyEqual(guess, word) || wordBreaks(guess) > wordBreaks(word)) {
        return std::nullopt;
    }
    const Letters guessLetters = lettersOf(guess);
    const auto wordLength = static_cast<qsizetype>(lettersOf(word).size());
    // A shorter guess is allowed only when it drops a repeated letter: "runnning" may become
    // "running", but "thex" may not become "the".
    if (static_cast<qsizetype>(guessLetters.size()) < wordLength &&
        slip(guess, word) != Slip::doubledLetter) {
        return std::nullopt;
    }
    const bool plain = std::all_of(guessLetters.begin(), guessLetters.end(), [](const QString& c) {
        return isLetter(c) || isApostrophe(c) || c == u" ";
    });
    // Refuses guesses with capitals, so "paris" is not turned into "Paris".
    if (!plain || !Unicode::canonicallyEqual(guess, guess.toLower())) {
        return std::nullopt;
    }
    // Words of up to five characters may differ by one edit, longer ones by two. A swap of
    // neighbours counts as one, so "teh" can still become "the".
    const int allowed = wordLength < 6 ? 1 : 2;
    if (editDistance(guess, word) > allowed) {
        return std::nullopt;
    }
    return guess;
}

// Picks the replacement from the first three guesses. A single acceptable guess is taken as it is;
// several must be told apart by the kind of slip that explains them.
std::optional<QString> choose(const QStringList& guesses, const QString& word) {
    QStringList accepted;
    for (const QString& guess : guesses.mid(0, 3)) {
        const bool seen = std::any_of(accepted.begin(), accepted.end(), [&](const QString& earlier) {
            return Unicode::canonicallyEqual(earlier, guess);
        });
        if (accept(guess, word) && !seen) {
            accepted << guess;
        }
    }
    if (accepted.isEmpty()) {
        return std::nullopt;
    }
    if (accepted.size() == 1) {
        return accepted.front();
    }
    const QString* best = &accepted.front();
    Slip bestSlip = slip(*best, word);
    for (const QString& guess : accepted) {
        const Slip kind = slip(guess, word);
        // The order in which the Slip values are declared ranks them, lowest first, so reordering
        // them changes the choice. On a tie the checker's earlier guess stays.
        if (kind < bestSlip) {
            best = &guess;
            bestSlip = kind;
        }
    }
    // Several guesses with no recognised slip among them are too uncertain, so the word is left as
    // typed.
    if (bestSlip == Slip::other) {
        return std::nullopt;
    }
    return *best;
}

// Names the single typing mistake that would turn the guess into the word, ignoring case, or gives
// Slip::other when one mistake does not explain the difference.
Slip slip(const QString& guess, const QString& word) {
    const Letters typed = lettersOf(word.toLower());
    const Letters suggested = lettersOf(guess.toLower());
    if (typed.size() != suggested.size()) {
        const bool typedShorter = typed.size() < suggested.size();
        const Letters& longer = typedShorter ? suggested : typed;
        const Letters& shorter = typedShorter ? typed : suggested;
        // One mistake adds or drops at most one character, so a larger gap in length cannot be
        // explained.
        if (longer.size() != shorter.size() + 1) {
            return Slip::other;
        }
        bool removalWorks = false;
        for (std::size_t i = 0; i < longer.size(); ++i) {
            // Without element i, the longer equals the shorter: its first i match, and the rest
            // matches shifted by one.
            const bool removes = std::equal(longer.begin(), longer.begin() + static_cast<std::ptrdiff_t>(i),
                                            shorter.begin()) &&
                                 std::equal(longer.begin() + static_cast<std::ptrdiff_t>(i) + 1, longer.end(),
                                            shorter.begin() + static_cast<std::ptrdiff_t>(i));
            if (!removes) {
                continue;
            }
            // A neighbour past either end of the word is missing and never equal.
            const bool besideSame = (i > 0 && longer[i] == longer[i - 1]) ||
                                    (i + 1 < longer.size() && longer[i] == longer[i + 1]);
            // Counts in both directions: "helo" for "hello" and "helllo" for "hello" both differ
            // by one letter of a repeated pair.
            if (besideSame) {
                return Slip::doubledLetter;
            }
            removalWorks = true;
        }
        if (!removalWorks) {
            return Slip::other;
        }
        // "thn" for "then" is an omission; "thre" for "the" has an extra letter.
        return typedShorter ? Slip::omission : Slip::extraLetter;
    }
    std::vector<std::size_t> differing;
    for (std::size_t i = 0; i < typed.size(); ++i) {
        if (typed[i] != suggested[i]) {
            differing.push_back(i);
        }
    }
    if (differing.size() == 1) {
        const std::size_t i = differing.front();
        // For "thw" and "the" only w and e differ. They are neighbours on the top row, so the
        // result is sameRowKey; keys that are not neighbours, or not on the map, give other.
        return keyDistance(typed[i], suggested[i]).value_or(Slip::other);
    }
    if (differing.size() == 2 && differing[1] == differing[0] + 1) {
        const std::size_t i = differing[0];
        // For "teh" and "the" positions 1 and 2 differ and hold each other's letters.
        if (typed[i] == suggested[i + 1] && typed[i + 1] == suggested[i]) {
            return Slip::transposition;
        }
    }
    return Slip::other;
}

std::optional<Slip> keyDistance(const QString& a, const QString& b) {
    const std::optional<KeyPosition> first = keyPosition(a);
    const std::optional<KeyPosition> second = keyPosition(b);
    if (!first || !second) {
        return std::nullopt;
    }
    const int dr = second->row - first->row;
    const int dc = second->column - first->column;
    if (dr == 0) {
        // The same key has distance 0 and is no slip.
        return std::abs(dc) == 1 ? std::optional(Slip::sameRowKey) : std::nullopt;
    }
    if (std::abs(dr) == 1) {
        // Each row sits half a key to the right of the row above it.
        return std::abs(dc + 0.5 * dr) <= 1.0 ? std::optional(Slip::diagonalKey) : std::nullopt;
    }
    return std::nullopt;
}

// Counts insertions, deletions, substitutions and swaps of neighbours, each as one edit, over
// characters in canonical form. Cell d[i][j] holds the distance between the first i characters of
// one word and the first j of the other, so an empty word is as far away as the other is long.
int editDistance(const QString& a, const QString& b) {
    const Letters x = lettersOf(a);
    const Letters y = lettersOf(b);
    const std::size_t n = x.size();
    const std::size_t m = y.size();
    std::vector<std::vector<int>> d(n + 1, std::vector<int>(m + 1, 0));
    for (std::size_t i = 0; i <= n; ++i) {
        d[i][0] = static_cast<int>(i);
    }
    for (std::size_t j = 0; j <= m; ++j) {
        d[0][j] = static_cast<int>(j);
    }
    for (std::size_t i = 1; i <= n; ++i) {
        for (std::size_t j = 1; j <= m; ++j) {
            const int cost = x[i - 1] == y[j - 1] ? 0 : 1;
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
            // Looks two cells back to count a swap as one edit: "teh" to "the" costs 1, where two
            // substitutions would cost 2.
            if (i > 1 && j > 1 && x[i - 1] == y[j - 2] && x[i - 2] == y[j - 1]) {
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
            }
        }
    }
    return d[n][m];
}

std::optional<QString> shiftSlipFix(const QString& word) {
    const Letters letters = Characters::split(word);
    if (letters.size() < 3 || !isUppercase(letters[0]) || !isUppercase(letters[1]) ||
        !std::all_of(letters.begin() + 2, letters.end(), isLowercase)) {
        return std::nullopt;
    }
    // Three letters ending in "s" are read as the plural of an abbreviation, such as "TVs", and
    // left alone.
    if (letters.size() == 3 && letters[2] == u"s") {
        return std::nullopt;
    }
    // Without a vowel after the capitals the word is more likely a unit or an abbreviation, such
    // as "GHz", than a slip.
    const bool vowel = std::any_of(letters.begin() + 2, letters.end(), [](const QString& c) {
        return c.size() == 1 && QStringLiteral("aeiouy").contains(c[0]);
    });
    if (!vowel) {
        return std::nullopt;
    }
    // Keeps the first character as typed and lowers the rest, so "THe" becomes "The".
    return letters[0] + word.mid(letters[0].size()).toLower();
}

// Chooses one dictionary for the whole text. The recognizer is asked only when there is enough
// text and a real choice between languages; in every other case the checker's current language
// stands.
QString spellingLanguage(const QString& text, const Services& services) {
    const QStringList available = services.checker.availableLanguages();
    const auto firstWithPrefix = [&](const QString& code) -> std::optional<QString> {
        for (const QString& language : available) {
            // Takes the first match in the checker's own order, so that order decides which
            // regional variant is used.
            if (language.startsWith(code + u'_')) {
                return language;
            }
        }
        return std::nullopt;
    };
    QStringList candidates;
    for (const QString& preferred : services.preferredLanguages) {
        const QString code = preferred.section(u'_', 0, 0);
        // Keeps the user's order and drops repeats: en_US and en_GB together add a single "en".
        if ((available.contains(code) || firstWithPrefix(code)) && !candidates.contains(code)) {
            candidates << code;
        }
    }
    if (whiteSpaceSeparatedWords(text) < 4 || candidates.size() < 2) {
        return services.checker.language();
    }
    const std::optional<LanguageHypothesis> best = services.recognizer.dominantLanguage(text, candidates);
    // A weaker lead falls through to the current language: 60 of 80 allowed percent is 0.75 and
    // not enough.
    if (best && best->probability >= 0.8) {
        // A dictionary named by the bare code is preferred to a regional one.
        if (available.contains(best->language)) {
            return best->language;
        }
        if (const std::optional<QString> variant = firstWithPrefix(best->language)) {
            return *variant;
        }
    }
    return services.checker.language();
}

} // namespace tazel::SpellCheckPass
