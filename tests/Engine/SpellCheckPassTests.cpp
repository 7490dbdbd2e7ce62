/*
 * Checks a spelling pass that finds misspelt words in a text and replaces those for which a
 * believable guess exists. The first tests run whole texts through corrections and corrected, with
 * a fake checker and a fake language recognizer in place of real ones. The later ones take the
 * decisions apart: choose ranks the guesses, slip names the typing mistake behind a guess, and
 * keyDistance and editDistance supply the measures. The last group covers spellingLanguage, which
 * picks the language that a pass checks in.
 */
#include "TazelKit/Engine/Spelling/SpellCheckPass.h"

#include "tests/Common/FakeSpellChecker.h"
#include "tests/Common/TextHunkPrinting.h"

#include <gtest/gtest.h>

namespace tazel {
namespace {

using SpellCheckPass::Slip;

// GoogleTest builds a new fixture for each test, so words, guesses and call records changed by one
// test do not reach the next.
class SpellCheckPassTest : public ::testing::Test {
protected:
    SpellCheckPassTest() {
        for (const char* word :
             {"the",   "cat", "sat", "on",   "mat", "i",  "think", "a",    "and", "to",  "see",
              "hello", "dog", "is",  "here", "now", "at", "visit", "mail", "ask", "run", "some"}) {
            checker.words.insert(QString::fromLatin1(word));
        }
        // Guesses are listed by the exact spelling typed, so "teh" and "Teh" need entries of their
        // own. "Teh", "co-op", "x2" and "paris" have guesses on purpose: when the pass leaves them
        // alone, that is its own decision and not a lack of guesses.
        checker.suggestions = {
            {"teh", {"the", "tea", "ten"}},
            {"helllo", {"hello"}},
            {"hekllo", {"hello"}},
            {"Teh", {"The"}},
            {"co-op", {"coop"}},
            {"x2", {"x"}},
            {"paris", {"Paris"}},
            {"cta", {"cat"}},
            {"alot", {"a lot", "aloft"}},
        };
    }

    // Put together anew for each call, so a test can change the recognizer's answer or the
    // preferred languages between two calls.
    SpellCheckPass::Services services() { return {checker, recognizer, preferred}; }

    std::vector<TextHunk> corrections(const QString& text) {
        return SpellCheckPass::corrections(text, services());
    }

    FakeSpellChecker checker;
    FakeLanguageRecognizer recognizer;
    QStringList preferred{QStringLiteral("en_US")};
};

TEST_F(SpellCheckPassTest, CorrectsMisspelledWordsWithPlausibleGuesses) {
    // A hunk holds the start and length in the text, then the old and the new wording.
    EXPECT_EQ(corrections(QStringLiteral("teh cat sat")), (std::vector<TextHunk>{{{0, 3}, "teh", "the"}}));
    EXPECT_EQ(corrections(QStringLiteral("see helllo now")),
              (std::vector<TextHunk>{{{4, 6}, "helllo", "hello"}}));
    // "a lot" would split the word: the next guess is taken.
    EXPECT_EQ(corrections(QStringLiteral("a alot")), (std::vector<TextHunk>{{{2, 4}, "alot", "aloft"}}));
    // Two corrections in one text, both with positions counted in the text as typed.
    EXPECT_EQ(corrections(QStringLiteral("teh cta")),
              (std::vector<TextHunk>{{{0, 3}, "teh", "the"}, {{4, 3}, "cta", "cat"}}));
    // The single shorter guess does not only drop a doubled letter.
    EXPECT_TRUE(corrections(QStringLiteral("see hekllo")).empty());
    // Every call carries the one shared document tag.
    ASSERT_FALSE(checker.askedTags.isEmpty());
    // Five passes have run by now, and together they took a single tag from the checker.
    EXPECT_EQ(checker.tagsHandedOut, 1);
    // The assertion that the list is not empty is needed, because all_of is true for an empty
    // list.
    EXPECT_TRUE(
        std::all_of(checker.askedTags.begin(), checker.askedTags.end(), [](int t) { return t == 101; }));
}

TEST_F(SpellCheckPassTest, LeavesWordsTheStepMustNotTouch) {
    // Each text has a different reason to be left alone: a capital, a hyphen, a digit, a guess
    // that would add a capital, then a mail address, a link, a mention, a hashtag and code in
    // backticks. The last five contain a misspelling that might be corrected if it stood on its
    // own.
    for (const char* text : {"Teh cat", "to co-op", "x2 now", "the paris", "mail me at jon@exmaple.com",
                             "visit https://teh.io/teh", "ask @teh now", "see #teh", "run `teh` now"}) {
        EXPECT_TRUE(corrections(QString::fromUtf8(text)).empty()) << text;
    }
}

TEST_F(SpellCheckPassTest, LengthLimits) {
    EXPECT_TRUE(corrections(QString()).empty());
    // Three letters and 1997 blanks make exactly 2000 characters, the longest text that is still
    // checked.
    QString longest = QStringLiteral("teh") + QString(1997, u' ');
    ASSERT_EQ(longest.size(), 2000);
    EXPECT_EQ(corrections(longest).size(), 1u);
    // One more blank makes 2001, and the whole text is skipped, although "teh" still stands at its
    // start.
    EXPECT_TRUE(corrections(longest + u' ').empty());
}

TEST_F(SpellCheckPassTest, RepairsShiftSlipsTheCheckerAccepts) {
    EXPECT_EQ(corrections(QStringLiteral("THe cat")), (std::vector<TextHunk>{{{0, 3}, "THe", "The"}}));
    // Shift slips and ordinary misspellings end up in one list in text order: "HEllo" at 4, then
    // "teh" at 11.
    EXPECT_EQ(corrections(QStringLiteral("see HEllo, teh")),
              (std::vector<TextHunk>{{{4, 5}, "HEllo", "Hello"}, {{11, 3}, "teh", "the"}}));
    // "THat" has the shape of a shift slip, but "that" is not among the fixture's words, so the
    // repaired form is not accepted. "THe" would be repaired on its own; attached to "@x" or "x.",
    // or inside backticks, it is left alone.
    for (const char* text : {"the IDs", "the PCs", "the USA", "the URLs", "McDonald", "THe@x", "x.THe", "DRt",
                             "the THat", "see `THe` now"}) {
        EXPECT_TRUE(corrections(QString::fromUtf8(text)).empty()) << text;
    }
}

TEST_F(SpellCheckPassTest, CorrectedSparesTheTrailingWordWhenAsked) {
    // The misspelling is the last word and is spared. As nothing else changes, the result is empty
    // rather than a copy of the text.
    EXPECT_EQ(SpellCheckPass::corrected(QStringLiteral("I think teh"), true, services()), std::nullopt);
    EXPECT_EQ(SpellCheckPass::corrected(QStringLiteral("I think teh"), false, services()),
              QStringLiteral("I think the"));
    // Sparing applies to the last word alone, so an earlier mistake is still corrected.
    EXPECT_EQ(SpellCheckPass::corrected(QStringLiteral("teh cat"), true, services()),
              QStringLiteral("the cat"));
    EXPECT_EQ(SpellCheckPass::corrected(QStringLiteral("teh cta"), true, services()),
              QStringLiteral("the cta"));
    EXPECT_EQ(SpellCheckPass::corrected(QStringLiteral("the cat"), false, services()), std::nullopt);
}

// Misspellings the quick guesses know nothing of may ask the checker's slower search for similar
// words: once a pass, and only for words long enough to take a guess two edits away.
TEST_F(SpellCheckPassTest, AsksForSimilarWordsOnceAPassWhenTheQuickGuessesAreEmpty) {
    // Inserted beside the guesses from the constructor. This word has a quick guess, so its entry
    // in the slower list, "relieve", must not be used.
    checker.suggestions.insert(QStringLiteral("recieve"), {QStringLiteral("receive")});
    checker.similar = {{"basicly", {"basically", "basic"}},
                       {"accidently", {"accidentally"}},
                       {"helo", {"hello"}},
                       {"recieve", {"relieve"}}};
    // "helo" has four letters, too few for the slower search, and stays. "recieve" uses its quick
    // guess. "basicly" takes the one search of this pass, which leaves "accidently" uncorrected
    // even though a similar word is listed for it.
    EXPECT_EQ(corrections(QStringLiteral("helo, recieve basicly and accidently")),
              (std::vector<TextHunk>{{{6, 7}, "recieve", "receive"}, {{14, 7}, "basicly", "basically"}}));
    EXPECT_EQ(checker.similarWordsAsked, QStringList{"basicly"});
    // A later pass may search again.
    EXPECT_EQ(corrections(QStringLiteral("accidently")),
              (std::vector<TextHunk>{{{0, 10}, "accidently", "accidentally"}}));
}

struct ChooseCase {
    const char* name;
    QString word;
    QStringList guesses;
    // Empty when no guess is good enough and the word should stay as typed.
    std::optional<QString> expected;
};

class SpellCheckPassChoose : public ::testing::TestWithParam<ChooseCase> {};

TEST_P(SpellCheckPassChoose, RanksGuessesBySlip) {
    EXPECT_EQ(SpellCheckPass::choose(GetParam().guesses, GetParam().word), GetParam().expected);
}

// Three guesses are looked at: with "the" in fourth place, "ten" wins, since n lies diagonally
// below h. Guesses containing a blank or hyphen that split the word drop out, so "syntaxe" skips
// "syntax e", refuses the shorter "syntax" and takes "syntaxes". Two edits are too many for the
// five letters of "hlelp". A lone guess may differ by an unnamed slip, but among several the best
// must be a known one: "abxdeyg" passes alone and fails beside "axcdezg". A guess listed twice
// still counts as one.
INSTANTIATE_TEST_SUITE_P(
    Cases, SpellCheckPassChoose,
    ::testing::Values(
        ChooseCase{"transpositionRanksFirst", "teh", {"ten", "tea", "the"}, QStringLiteral("the")},
        ChooseCase{"doubledLetter", "helllo", {"hello"}, QStringLiteral("hello")},
        ChooseCase{"shorterGuessNotDoubled", "hekllo", {"hello"}, std::nullopt},
        ChooseCase{"onlyFirstThreeGuesses", "teh", {"ten", "tea", "tee", "the"}, QStringLiteral("ten")},
        ChooseCase{"capitalRefused", "paris", {"Paris"}, std::nullopt},
        ChooseCase{"digitRefused", "abc", {"ab1"}, std::nullopt},
        // A guess that splits the typed word is never a slip of it.
        ChooseCase{"splitRefused", "alot", {"a lot"}, std::nullopt},
        ChooseCase{"splitRefusedWhenFirst",
                   "syntaxe",
                   {"syntax e", "syntax", "syntaxes"},
                   QStringLiteral("syntaxes")},
        ChooseCase{"hyphenSplitRefused", "email", {"e-mail"}, std::nullopt},
        ChooseCase{"doubledBeatsOmission", "alot", {"a lot", "allot"}, QStringLiteral("allot")},
        ChooseCase{"canonicallyEqualGuessIsTheWord",
                   QString::fromUtf8("cafe\u0301"),
                   {QString::fromUtf8("caf\u00e9")},
                   std::nullopt},
        ChooseCase{"fiveLettersDistanceTwoRefused", "hlelp", {"hello"}, std::nullopt},
        ChooseCase{"sixLettersDistanceTwoAllowed", "becasu", {"becasue"}, QStringLiteral("becasue")},
        ChooseCase{"sixLettersDistanceThreeRefused", "abcdef", {"abxyzf"}, std::nullopt},
        ChooseCase{"twoGuessesBestSlipOther", "abcdefg", {"abxdeyg", "axcdezg"}, std::nullopt},
        ChooseCase{"oneGuessWhateverItsSlip", "abcdefg", {"abxdeyg"}, QStringLiteral("abxdeyg")},
        ChooseCase{"earlierGuessWinsATie", "cst", {"cat", "cut"}, QStringLiteral("cat")},
        ChooseCase{"keyNeighbourBeatsExtraLetter", "cst", {"cs", "cat"}, QStringLiteral("cat")},
        ChooseCase{"sameGuessTwice", "teh", {"tea", "tea"}, QStringLiteral("tea")},
        ChooseCase{"guessEqualToWord", "teh", {"teh"}, std::nullopt},
        ChooseCase{"noGuesses", "teh", {}, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

// The guess comes first and the typed word second, the same order as in the call to slip.
struct SlipCase {
    const char* guess;
    const char* word;
    Slip expected;
};

class SpellCheckPassSlip : public ::testing::TestWithParam<SlipCase> {};

TEST_P(SpellCheckPassSlip, ClassifiesTheDifference) {
    EXPECT_EQ(SpellCheckPass::slip(QString::fromUtf8(GetParam().guess), QString::fromUtf8(GetParam().word)),
              GetParam().expected)
        << GetParam().guess << " for " << GetParam().word;
}

// A lost or repeated letter counts as doubled when it equals its neighbour: "helo" for "hello" is
// doubledLetter, "hllo" is omission. Letter case is ignored for the swap in "The" and "teh", but a
// difference in case alone is no named slip. Two swaps, as in "badc", are not one either. In the
// last row both forms of the accented letter are equal, and the final plain e differs from it, so
// it is extra and not doubled.
INSTANTIATE_TEST_SUITE_P(
    Cases, SpellCheckPassSlip,
    ::testing::Values(SlipCase{"the", "teh", Slip::transposition},
                      SlipCase{"hello", "helllo", Slip::doubledLetter},
                      SlipCase{"hello", "helo", Slip::doubledLetter},
                      SlipCase{"hello", "hllo", Slip::omission}, SlipCase{"cat", "cst", Slip::sameRowKey},
                      SlipCase{"dog", "fog", Slip::sameRowKey}, SlipCase{"sat", "wat", Slip::diagonalKey},
                      SlipCase{"sat", "xat", Slip::diagonalKey}, SlipCase{"sat", "qat", Slip::other},
                      SlipCase{"sat", "cat", Slip::other}, SlipCase{"cat", "cart", Slip::extraLetter},
                      SlipCase{"abc", "abcde", Slip::other}, SlipCase{"abcd", "badc", Slip::other},
                      SlipCase{"Cat", "cat", Slip::other}, SlipCase{"The", "teh", Slip::transposition},
                      // The doubled letter at either end of the word: its missing neighbour is never equal.
                      SlipCase{"at", "aat", Slip::doubledLetter}, SlipCase{"at", "att", Slip::doubledLetter},
                      SlipCase{"at", "xat", Slip::extraLetter}, SlipCase{"at", "atx", Slip::extraLetter},
                      SlipCase{"caf\u00e9", "cafe\u0301e", Slip::extraLetter}));

TEST(SpellCheckPass, KeyDistance) {
    const QString s = QStringLiteral("s");
    for (const char* neighbour : {"w", "e", "z", "x"}) {
        EXPECT_EQ(SpellCheckPass::keyDistance(s, QString::fromLatin1(neighbour)), Slip::diagonalKey)
            << neighbour;
        // The measure must not depend on which of the two keys was meant.
        EXPECT_EQ(SpellCheckPass::keyDistance(QString::fromLatin1(neighbour), s), Slip::diagonalKey)
            << neighbour;
    }
    for (const char* beside : {"a", "d"}) {
        EXPECT_EQ(SpellCheckPass::keyDistance(s, QString::fromLatin1(beside)), Slip::sameRowKey) << beside;
    }
    // On the keyboard q and c are one place too far to the side. The same key, its capital and a
    // digit have no distance at all, so the result is empty and not zero.
    for (const char* far : {"q", "c", "f", "s", "p", "1", "S"}) {
        EXPECT_EQ(SpellCheckPass::keyDistance(s, QString::fromLatin1(far)), std::nullopt) << far;
    }
    EXPECT_EQ(SpellCheckPass::keyDistance(QStringLiteral("q"), QStringLiteral("z")),
              std::nullopt); // two rows
}

TEST(SpellCheckPass, EditDistanceCountsAdjacentSwapsOnce) {
    // "teh" to "the" costs one, as a swap. "ca" to "abc" costs three, because swapped letters may
    // not be edited again: swapping them and then putting b in between would have made two. A
    // difference in case costs one, and so does the emoji, although it takes two UTF-16 units.
    const struct {
        const char* a;
        const char* b;
        int distance;
    } rows[] = {{"", "abc", 3},           {"abc", "", 3},    {"teh", "the", 1},    {"ca", "abc", 3},
                {"kitten", "sitting", 3}, {"Cat", "cat", 1}, {"a lot", "alot", 1}, {"\U0001F600a", "a", 1}};
    for (const auto& row : rows) {
        EXPECT_EQ(SpellCheckPass::editDistance(QString::fromUtf8(row.a), QString::fromUtf8(row.b)),
                  row.distance)
            << row.a << " / " << row.b;
    }
}

TEST(SpellCheckPass, ShiftSlipFix) {
    // The repair needs two capitals followed by small letters. A single s after them is left
    // alone, as in "IDs" and "MYs", while "MYsy" has one letter more and becomes "Mysy". A later
    // capital, as in "THeY", also prevents it. The accented capital shows that the rule is not
    // limited to ASCII letters.
    const struct {
        const char* word;
        std::optional<QString> fixed;
    } rows[] = {{"THe", QStringLiteral("The")}, {"HEllo", QStringLiteral("Hello")},
                {"IDs", std::nullopt},          {"PCs", std::nullopt},
                {"DRt", std::nullopt},          {"USA", std::nullopt},
                {"Hello", std::nullopt},        {"TH", std::nullopt},
                {"THeY", std::nullopt},         {"\u00c9Tat", QString::fromUtf8("\u00c9tat")},
                {"MYs", std::nullopt},          {"MYsy", QStringLiteral("Mysy")}};
    for (const auto& row : rows) {
        EXPECT_EQ(SpellCheckPass::shiftSlipFix(QString::fromUtf8(row.word)), row.fixed) << row.word;
    }
}

TEST(SpellCheckPass, WordTests) {
    // Blanks around the word do not count; a blank inside it does.
    EXPECT_TRUE(SpellCheckPass::isSingleWord(QStringLiteral("  hello ")));
    EXPECT_TRUE(SpellCheckPass::isSingleWord(QString(40, u'a')));
    // Forty characters are the limit, and the forty-first makes it no longer a word.
    EXPECT_FALSE(SpellCheckPass::isSingleWord(QString(41, u'a')));
    EXPECT_FALSE(SpellCheckPass::isSingleWord(QStringLiteral("two words")));
    EXPECT_FALSE(SpellCheckPass::isSingleWord(QStringLiteral(" \n ")));

    EXPECT_TRUE(SpellCheckPass::isCandidate(QStringLiteral("teh")));
    EXPECT_TRUE(SpellCheckPass::isCandidate(QString::fromUtf8("don\u2019t")));
    EXPECT_TRUE(SpellCheckPass::isCandidate(QString::fromUtf8("cafe\u0301")));
    // Refused for a capital, for having two letters where three are enough, for a hyphen, for
    // digits inside or at the end, and for being empty.
    for (const char* word : {"Teh", "to", "co-op", "x2y", "abc1", ""}) {
        EXPECT_FALSE(SpellCheckPass::isCandidate(QString::fromUtf8(word))) << word;
    }
}

class SpellingLanguageTest : public SpellCheckPassTest {
protected:
    // Runs after the base constructor, so these lists replace its defaults. No dictionary matches
    // "it_IT", "de_CH" has just other German ones, and "en_GB" repeats a language already named.
    SpellingLanguageTest() {
        checker.languages = {"en_US", "de_DE", "de_AT", "fr"};
        preferred = {"en_US", "de_CH", "fr", "it_IT", "en_GB"};
    }
};

TEST_F(SpellingLanguageTest, RecognizedAmongTheUsersLanguages) {
    const QString text = QStringLiteral("Ich habe das Haus gesehen");
    recognizer.answer = LanguageHypothesis{"de", 0.9};
    EXPECT_EQ(SpellCheckPass::spellingLanguage(text, services()), QStringLiteral("de_DE"));
    // The recognizer is offered plain language codes in the user's order: Italian is missing for
    // want of a dictionary, and English appears once despite two entries.
    EXPECT_EQ(recognizer.lastConstraints, (QStringList{"en", "de", "fr"}));
    recognizer.answer = LanguageHypothesis{"fr", 0.8};
    EXPECT_EQ(SpellCheckPass::spellingLanguage(text, services()), QStringLiteral("fr"));
    // Just below the limit: 0.8 was enough for French above, while 0.79 falls back to the current
    // language.
    recognizer.answer = LanguageHypothesis{"de", 0.79};
    EXPECT_EQ(SpellCheckPass::spellingLanguage(text, services()), QStringLiteral("en_US"));
    recognizer.answer = std::nullopt;
    EXPECT_EQ(SpellCheckPass::spellingLanguage(text, services()), QStringLiteral("en_US"));
    // The pass checks in the language it found.
    recognizer.answer = LanguageHypothesis{"de", 1.0};
    // Run for its effect on the fake checker, which records the languages it is asked for; the
    // result is not needed.
    corrections(text);
    EXPECT_TRUE(checker.askedLanguages.contains(QStringLiteral("de_DE")));
}

TEST_F(SpellingLanguageTest, FewWordsOrOneCandidateUseTheCurrentLanguage) {
    // Full confidence, so a fallback below cannot come from a doubtful recognition.
    recognizer.answer = LanguageHypothesis{"de", 1.0};
    // Three words are too few. The double blank and the line break must not be counted as further
    // words.
    EXPECT_EQ(SpellCheckPass::spellingLanguage(QStringLiteral("Ich habe  das\n"), services()),
              QStringLiteral("en_US"));
    // Without an Italian dictionary both remaining entries are German, so there is nothing to
    // choose between. The result is still the current language, not the one candidate.
    preferred = {"de_DE", "it_IT", "de_AT"};
    EXPECT_EQ(SpellCheckPass::spellingLanguage(QStringLiteral("Ich habe das Haus gesehen"), services()),
              QStringLiteral("en_US"));
    // In both cases the decision falls before the recognizer is asked.
    EXPECT_EQ(recognizer.calls, 0);
}

} // namespace
} // namespace tazel
