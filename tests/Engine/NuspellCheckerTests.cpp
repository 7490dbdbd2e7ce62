/*
 * Checks spelling with the Hunspell dictionaries installed on the machine and a real language
 * recognizer. Suite set-up confirms that the dictionary files exist, then builds one checker that
 * the tests share through a static pointer until tear-down deletes it. Some tests ask the checker
 * directly for misspelled ranges, languages and guesses. Others go through SpellCheckPass, which
 * takes the checker, a recognizer and the preferred languages together and returns text hunks or a
 * corrected string. Ranges are written as a start and a length.
 */
#include "TazelKit/Engine/Spelling/CldLanguageRecognizer.h"
#include "TazelKit/Engine/Spelling/NuspellChecker.h"
#include "TazelKit/Engine/Spelling/SpellCheckPass.h"

#include "MisspellingCorpus.h"
#include "tests/Common/TextHunkPrinting.h"

#include <gtest/gtest.h>

#include <thread>

namespace tazel {
namespace {

// The Hunspell dictionaries that scripts/install-deps installs.
std::vector<std::filesystem::path> systemDictionaries() {
    std::vector<std::filesystem::path> files;
    // These base names double as language codes: availableLanguages() is expected to report just
    // these four, "fr" without a region included.
    for (const char* name : {"en_US", "de_DE", "fr", "es_ES"}) {
        files.emplace_back(std::string("/usr/share/hunspell/") + name + ".aff");
    }
    return files;
}

class NuspellCheckerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        for (const auto& file : systemDictionaries()) {
            if (!std::filesystem::exists(file)) {
                // GTEST_FAIL returns from the function, so with a dictionary missing the checker
                // is not built and the pointer stays null.
                GTEST_FAIL() << "missing dictionary " << file << ": run scripts/install-deps";
            }
        }
        checker = new NuspellChecker(systemDictionaries(), QStringLiteral("en_US"));
    }
    static void TearDownTestSuite() {
        delete checker;
        checker = nullptr;
    }

    SpellCheckPass::Services services(QStringList preferred = {"en_US"}) {
        return {*checker, recognizer, std::move(preferred)};
    }

    // Shared by the whole suite, so whatever state it keeps, such as the tags it has handed out,
    // carries over from one test to the next. The recognizer below is built anew for each test.
    static NuspellChecker* checker;
    CldLanguageRecognizer recognizer;
};

NuspellChecker* NuspellCheckerTest::checker = nullptr;

TEST_F(NuspellCheckerTest, FindsTheFirstMisspelledWordFromAnOffset) {
    const QString text = QStringLiteral("I saw teh cat, don't you? It\u2019s x2 and abc123 tehx");
    const int tag = checker->uniqueSpellDocumentTag();
    EXPECT_EQ(checker->checkSpelling(text, 0, "en_US", false, tag), (TextRange{6, 3}));
    // Digits make no misspelling; the next one is the last word.
    EXPECT_EQ(checker->checkSpelling(text, 9, "en_US", false, tag), (TextRange{text.size() - 4, 4}));
    // An offset inside a word starts at the next word.
    EXPECT_EQ(checker->checkSpelling(QStringLiteral("tehx teh"), 1, "en_US", false, tag), (TextRange{5, 3}));
    // From offset 4 only "and" and "the" remain, both correct. The flag decides whether the search
    // wraps: with false it ends there, with true it goes back to the start and finds "teh" at 0.
    EXPECT_EQ(checker->checkSpelling(QStringLiteral("teh and the"), 4, "en_US", false, tag), std::nullopt);
    EXPECT_EQ(checker->checkSpelling(QStringLiteral("teh and the"), 4, "en_US", true, tag),
              (TextRange{0, 3}));
    // Offset 40 lies past the end of a three-character text, which gives no result even with
    // wrapping on.
    EXPECT_EQ(checker->checkSpelling(QStringLiteral("teh"), 40, "en_US", true, tag), std::nullopt);
    EXPECT_NE(checker->uniqueSpellDocumentTag(), tag);
}

TEST_F(NuspellCheckerTest, ChecksInTheLanguageAskedFor) {
    const QString german = QString::fromUtf8("Ich habe das gr\u00fcne Haus gesehen");
    EXPECT_EQ(checker->checkSpelling(german, 0, "de_DE", false, 1), std::nullopt);
    // The same sentence fails at its first word in English, which shows that the language argument
    // picks the dictionary.
    EXPECT_EQ(checker->checkSpelling(german, 0, "en_US", false, 1), (TextRange{0, 3}));
    EXPECT_EQ(checker->checkSpelling(QStringLiteral("Je suis tr\u00e8s content"), 0, "fr", false, 1),
              std::nullopt);
    EXPECT_EQ(checker->checkSpelling(QStringLiteral("El perro come"), 0, "es_ES", false, 1), std::nullopt);
    // A language without a dictionary checks in the current one.
    EXPECT_EQ(checker->checkSpelling(QStringLiteral("the cat teh"), 0, "xx_YY", false, 1), (TextRange{8, 3}));
    // The list comes back in alphabetical order, not in the order the dictionaries were passed in.
    // The current language is still the one given at construction, although the checks above asked
    // for others.
    EXPECT_EQ(checker->availableLanguages(), (QStringList{"de_DE", "en_US", "es_ES", "fr"}));
    EXPECT_EQ(checker->language(), QStringLiteral("en_US"));
}

TEST_F(NuspellCheckerTest, GuessesPutPlausibleSlipsFirst) {
    const std::optional<QStringList> guesses = checker->guesses({0, 3}, QStringLiteral("teh"), "en_US", 1);
    ASSERT_TRUE(guesses);
    // Only a place among the first three guesses is required, so the exact ranking may shift with
    // the dictionary.
    EXPECT_TRUE(guesses->mid(0, 3).contains(QStringLiteral("the"))) << guesses->join(u',').toStdString();
    // The range {2, 5} would end at 7 in a text of length 3, so there are no guesses at all.
    EXPECT_EQ(checker->guesses({2, 5}, QStringLiteral("teh"), "en_US", 1), std::nullopt);
}

TEST_F(NuspellCheckerTest, PassFixesSlipsWithTheRealDictionary) {
    const QString text = QStringLiteral("I saw teh cat and THe dog at https://teh.example/teh with recieve.");
    // Both "teh" in the URL are left alone, and "THe" is a slip of case only. The starts count
    // from the beginning of the typed text: "recieve" is at 58, after the 23 characters of the
    // URL.
    EXPECT_EQ(SpellCheckPass::corrections(text, services()),
              (std::vector<TextHunk>{
                  {{6, 3}, "teh", "the"}, {{18, 3}, "THe", "The"}, {{58, 7}, "recieve", "receive"}}));
    // With true as the second argument, a slip at the very end of the text is left as typed.
    EXPECT_EQ(SpellCheckPass::corrected(QStringLiteral("I think teh"), true, services()), std::nullopt);
}

// Common misspellings mid-sentence: no fix splits a word in two, and no sentence of correct words
// is changed. Misspellings that only the slower similar-word search knows are fixed too.
TEST_F(NuspellCheckerTest, MisspellingsMidSentenceAreNeverSplit) {
    const std::vector<test::MisspellingSentence> sentences =
        test::misspellingSentences(QStringLiteral(TAZEL_TESTS_DIR "/Engine/data/misspellings.txt"));
    // The corpus reader returns an empty list when it can't open the file, and the loop below
    // would then pass without checking anything.
    ASSERT_GE(sentences.size(), 300u);
    for (const test::MisspellingSentence& sentence : sentences) {
        for (const TextHunk& hunk : SpellCheckPass::corrections(sentence.typed, services())) {
            EXPECT_FALSE(hunk.replacement.contains(u' ') || hunk.replacement.contains(u'-'))
                << sentence.typed.toStdString() << " -> " << hunk.replacement.toStdString();
        }
        EXPECT_EQ(SpellCheckPass::corrected(sentence.meant, false, services()), std::nullopt)
            << sentence.meant.toStdString();
    }
    // Having no fix is a valid answer: "syntaxe" stays as typed, while "basicly" below is
    // corrected.
    EXPECT_EQ(SpellCheckPass::corrected(QStringLiteral("The syntaxe is wrong here."), false, services()),
              std::nullopt);
    EXPECT_EQ(SpellCheckPass::corrected(QStringLiteral("It was basicly over."), false, services()),
              QStringLiteral("It was basically over."));
}

TEST_F(NuspellCheckerTest, RecognizerPicksAmongTheConstraints) {
    const QString german =
        QStringLiteral("Ich habe gestern das neue Buch gelesen und es hat mir sehr gefallen.");
    const std::optional<LanguageHypothesis> found = recognizer.dominantLanguage(german, {"en", "de"});
    ASSERT_TRUE(found);
    EXPECT_EQ(found->language, QStringLiteral("de"));
    EXPECT_GE(found->probability, 0.8);
    const std::optional<LanguageHypothesis> outside = recognizer.dominantLanguage(german, {"en", "fr"});
    // With German not among the constraints, the recognizer may give no answer or a wrong one, but
    // never a language outside the list.
    EXPECT_TRUE(!outside || outside->language != QStringLiteral("de"));
    EXPECT_EQ(recognizer.dominantLanguage(QString(), {"en", "de"}), std::nullopt);

    // The recognizer answers with bare codes such as "de"; the pass must turn that into the
    // matching entry of the preferred list, "de_DE".
    EXPECT_EQ(SpellCheckPass::spellingLanguage(german, services({"en_US", "de_DE"})),
              QStringLiteral("de_DE"));
    EXPECT_EQ(
        SpellCheckPass::spellingLanguage(QStringLiteral("I read a new book yesterday and liked it a lot."),
                                         services({"en_US", "de_DE"})),
        QStringLiteral("en_US"));
}

// Several threads share one checker; each must see the same answers as a lone caller.
TEST_F(NuspellCheckerTest, ServesSeveralThreadsAtOnce) {
    const QString text = QStringLiteral("teh cat sat on teh mat and recieve THe post");
    const std::vector<TextHunk> expected = SpellCheckPass::corrections(text, services());
    // Two "teh", one "recieve" and one "THe" make four. Stopping here on another count keeps the
    // threads from being compared with an empty or partial list.
    ASSERT_EQ(expected.size(), 4u);
    std::vector<std::vector<TextHunk>> results(4);
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < results.size(); ++t) {
        // The index is captured by value because the loop goes on changing it. Each thread writes
        // only its own element of a vector that is already at full size, so the results need no
        // lock.
        threads.emplace_back([&, t] {
            const CldLanguageRecognizer ownRecognizer;
            for (int round = 0; round < 10; ++round) {
                // The threads also offer German, while the expected fixes came from English alone;
                // the results must still agree.
                results[t] = SpellCheckPass::corrections(text, {*checker, ownRecognizer, {"en_US", "de_DE"}});
            }
        });
    }
    // Joining comes before the results are read, and a thread destroyed while still joinable would
    // end the program.
    for (std::thread& thread : threads) {
        thread.join();
    }
    for (const std::vector<TextHunk>& result : results) {
        EXPECT_EQ(result, expected);
    }
}

} // namespace
} // namespace tazel
