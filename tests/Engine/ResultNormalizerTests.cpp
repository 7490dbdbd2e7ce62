/*
 * Checks how an answer is cleaned and then judged against the text it was made from. The small
 * helpers (tags, thinking blocks, dashes, ending punctuation, word splitting) are tested on their
 * own first, then together through normalize, which returns the cleaned text or throws a
 * FixEngineError. validateRewrite and validateAnswer give no text back and speak through the error
 * alone. thrownBy turns such a throw into an optional, so that accepted and refused inputs can sit
 * in one table and be compared with ==. Most tables lie on both sides of a limit, so moving a
 * limit by one breaks a named case.
 */
#include "TazelKit/Engine/Fix/ResultNormalizer.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>

namespace tazel {
namespace {

namespace RN = ResultNormalizer;

// Runs a check and reports the error it threw, if any.
std::optional<FixEngineError> thrownBy(const std::function<void()>& check) {
    // Just FixEngineError is caught here. An exception of another type leaves the helper and fails
    // the running test, so it cannot be mistaken for a refusal.
    try {
        check();
    } catch (const FixEngineError& error) {
        return error;
    }
    // An empty optional means that the check returned normally. Tables that expect std::nullopt
    // therefore expect the input to be accepted.
    return std::nullopt;
}

// Builds inputs whose length is easy to work out: repeated("ab", 20) has 40 characters. A count of
// zero or less gives an empty string.
QString repeated(const QString& unit, int count) {
    QString text;
    for (int i = 0; i < count; ++i) {
        text += unit;
    }
    return text;
}

// One row for stripTags. The name becomes the end of the test's name, so it must be unique within
// its table and made of letters, digits or underscores.
struct CleaningCase {
    const char* name;
    QString answer;
    QString original;
    QString expected;
};

class StripTags : public ::testing::TestWithParam<CleaningCase> {};

TEST_P(StripTags, Cleans) {
    EXPECT_EQ(RN::stripTags(GetParam().answer, GetParam().original), GetParam().expected);
}

// The original decides how much is cut. With "x" as the original, "<text>first</text> and
// <text>second</text> tail" gives "second", the content of the last opening tag. When the original
// itself holds "<text>", the same rule would return just "b" from "<text>a <text>b</text>
// c</text>", so there the outer pair goes and the user's inner tags stay. An answer without tags
// comes back as it is.
INSTANTIATE_TEST_SUITE_P(
    Cases, StripTags,
    ::testing::Values(
        CleaningCase{"WrappedText", "<text>Hello there.</text>", "hello there", "Hello there."},
        CleaningCase{"WrappedWithBlanks", "  <text locale=\"en_US\">\nHello.\n</text>\n", "hello", "Hello."},
        CleaningCase{
            "ReplyAroundTaggedText",
            "Sure, here it is:\n<text locale=\"en_US\" app=\"x\">\nFixed text.\n</text>\nHope this helps!",
            "fixd text", "Fixed text."},
        CleaningCase{"LastOpeningTagWins", "<text>first</text> and <text>second</text> tail", "x", "second"},
        // Nothing inside the last tag pair: only a closing tag at the very end goes.
        CleaningCase{"EmptyInsideKeepsWholeAnswer", "Answer <text></text>", "x", "Answer <text>"},
        CleaningCase{"OriginalWithTagKeepsInnerTags", "<text>a <text>b</text> c</text>", "a <text>b</text> c",
                     "a <text>b</text> c"},
        CleaningCase{"NoTags", "Plain answer", "plain", "Plain answer"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ResultNormalizer, StripsThinkingBlocksInAnyCase) {
    // Opening and closing tag may differ in letter case, the block may span lines, and the blank
    // lines after it go too, so the result starts at "Result".
    EXPECT_EQ(RN::stripThinkingTags("<THINKING>plan\nmore</Thinking>\n\nResult"), "Result");
    // Each block ends at its nearest closing tag. A match reaching to the last one would swallow
    // the "A" between the two blocks. The opening tag may carry attributes.
    EXPECT_EQ(RN::stripThinkingTags("<thinking a=\"1\">x</thinking> A <thinking>y</thinking>B"), "A B");
    EXPECT_EQ(RN::stripThinkingTags("no blocks here"), "no blocks here");
}

// The strings stay UTF-8 bytes here and become QString inside the test through fromUtf8, which the
// dashes and accented letters need.
struct DashCase {
    const char* name;
    const char* answer;
    const char* original;
    const char* expected;
};

class EmDashes : public ::testing::TestWithParam<DashCase> {};

// The rule keeps the connection from adding em dashes; the user's own stay.
TEST_P(EmDashes, OnlyThoseTheAnswerAddsBecomeHyphens) {
    const DashCase& c = GetParam();
    EXPECT_EQ(RN::withoutEmDashes(QString::fromUtf8(c.answer), QString::fromUtf8(c.original)),
              QString::fromUtf8(c.expected));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EmDashes,
    ::testing::Values(
        DashCase{"AddedBetweenWords", "one\u2014two", "one two", "one-two"},
        DashCase{"AddedKeepsItsSpaces", "one \u2014 two \u2013 three", "one, two \u2013 three",
                 "one - two \u2013 three"},
        DashCase{"UsersDashStays", "Caf\u00e9 \u2014 the friend.", "Caf\u00e9 \u2014 teh freind.",
                 "Caf\u00e9 \u2014 the friend."},
        DashCase{"UsersDashBetweenFixedWordsStays", "the\u2014friend", "teh\u2014freind", "the\u2014friend"},
        DashCase{"UsersStaysAddedGoes", "A \u2014 b \u2014 c", "a \u2014 b, c", "A \u2014 b - c"},
        DashCase{"SecondDashOfTheAnswer", "a \u2014 b \u2014 c", "a \u2014 b c", "a \u2014 b - c"},
        DashCase{"NoDashUnchanged", "Text \u00e9", "text e\u0301", "Text \u00e9"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ResultNormalizer, PlainFixKeepsTheUsersDashes) {
    EXPECT_EQ(RN::normalize(QString::fromUtf8("Caf\u00e9 \u2014 the friend."),
                            QString::fromUtf8("Caf\u00e9 \u2014 teh freind."), false),
              QString::fromUtf8("Caf\u00e9 \u2014 the friend."));
    EXPECT_EQ(RN::normalize(QString::fromUtf8("<text>We met \u2014 briefly \u2014 today.</text>"),
                            QString::fromUtf8("we met \u2014 briefly, today"), false),
              QString::fromUtf8("We met \u2014 briefly - today."));
}

TEST(ResultNormalizer, WordsSplitOutsideLettersMarksAndDigits) {
    // Words come back in lower case, accented capitals included. The hyphen splits "3rd-floor" in
    // two, while digits and letters stay together in "3rd".
    EXPECT_EQ(
        RN::words(QString::fromUtf8("Caf\u00e9s 3rd-floor, NA\u00cfVE!")),
        (QStringList{QString::fromUtf8("caf\u00e9s"), "3rd", "floor", QString::fromUtf8("na\u00efve")}));
    // A combining accent must not split its word, and it is not merged with its letter either: the
    // decomposed form comes back as typed. \U0001D7D9 is a digit that takes two UTF-16 units, so a
    // splitter looking at single units would not see a digit and would lose it.
    EXPECT_EQ(RN::words(QString::fromUtf8("e\u0301t\u00e9 \U0001D7D9x")),
              (QStringList{QString::fromUtf8("e\u0301t\u00e9"), QString::fromUtf8("\U0001D7D9x")}));
    EXPECT_TRUE(RN::words(" -- ").isEmpty());
}

TEST(ResultNormalizer, AnApostropheBetweenLettersStaysInItsWord) {
    // Either apostrophe becomes the plain one; elsewhere an apostrophe still splits.
    EXPECT_EQ(
        RN::words(QString::fromUtf8("Don't it\u2019s Caf\u00e9's e\u0301'x")),
        (QStringList{"don't", "it's", QString::fromUtf8("caf\u00e9's"), QString::fromUtf8("e\u0301'x")}));
    // An apostrophe needs a letter on both sides. In "90's" a digit stands before it, so the word
    // falls into "90" and "s"; quotes around a word and an apostrophe at its edge are dropped.
    EXPECT_EQ(RN::words("'quoted' 90's rock' n 'roll"),
              (QStringList{"quoted", "90", "s", "rock", "n", "roll"}));
}

// Apostrophes added by a fix are corrections, not replies: the word test pairs "dont" with
// "don't" even where few words survive unchanged.
TEST(ResultNormalizer, AddedApostrophesAreCorrections) {
    // Too few words survive here for the plain count. In the first row just "i" and "fox" of seven
    // words come back unchanged, and in the last row none of four, so acceptance depends on
    // pairing each misspelt word with its correction.
    const std::vector<std::pair<const char*, const char*>> cases{
        {"i dont beleive teh brwn fox jumsp", "I don't believe the brown fox jumps."},
        {"i dont beleive teh brwn fox jumsp", "I don\u2019t believe the brown fox jumps."},
        {"its teh brwn foxs den", "It's the brown fox's den."},
        {"cant beleive teh brwn", "Can't believe the brown."},
    };
    for (const auto& [original, answer] : cases) {
        EXPECT_TRUE(RN::looksLikeCorrection(QString::fromUtf8(answer), QString::fromUtf8(original)))
            << original;
        // The whole pipeline must also hand the answer back untouched, with the curly apostrophe
        // still curly and the added full stop kept, since the last argument is false.
        EXPECT_EQ(RN::normalize(QString::fromUtf8(answer), QString::fromUtf8(original), false),
                  QString::fromUtf8(answer));
    }
    // A word that differs in more than its apostrophes still has to be a single spelling edit.
    EXPECT_FALSE(RN::looksLikeCorrection("won't believe the brown", "cant beleive teh brwn"));
}

struct SpellingCase {
    const char* original;
    const char* answer;
    bool accepted;
};

// Four words with no word in common, so only the position-by-position spelling test can pass them.
class SpellingEdits : public ::testing::TestWithParam<SpellingCase> {};

// The words after the first are the same three misspellings in each row, and their corrections are
// accepted swaps of neighbouring letters. The first word therefore decides the outcome.
TEST_P(SpellingEdits, DecideTheWordTest) {
    EXPECT_EQ(RN::looksLikeCorrection(GetParam().answer, GetParam().original), GetParam().accepted)
        << GetParam().original << " -> " << GetParam().answer;
}

// Short words get less room: "cat" to "cut" is refused, though the swap "teh" to "the" passes at
// the same length. For an added or dropped letter the shorter word counts: "house" from "hous" has
// four letters left and passes, "col" from "colr" has three and fails. "tommorow" to "tomorrow"
// drops an m and doubles the r beside it, which is taken as one slip from six letters on. In the
// row ending in "extra" one word of four survives, and five words cannot be paired with four.
INSTANTIATE_TEST_SUITE_P(
    Cases, SpellingEdits,
    ::testing::Values(
        SpellingCase{"recieve teh thier wierd", "receive the their weird", true},
        SpellingCase{"cat teh thier wierd", "cut the their weird", false},     // 3-letter substitution
        SpellingCase{"colour teh thier wierd", "color the their weird", true}, // deletion, shorter 5
        SpellingCase{"colr teh thier wierd", "col the their weird", false},    // shorter below 4
        SpellingCase{"hous teh thier wierd", "house the their weird", true},   // insertion
        SpellingCase{"caat teh thier wierd", "coot the their weird", false},   // two substitutions
        SpellingCase{"ab1c teh thier wierd", "ab2c the their weird", false},   // digits
        SpellingCase{"nai\u0308ve teh thier wierd", "naive the their weird", false},
        SpellingCase{"abcd teh thier wierd", "abcd the their weird extra", false},
        // A doubled letter typed one letter away from its place: two edits, one slip.
        SpellingCase{"tommorow teh thier wierd", "tomorrow the their weird", true},
        SpellingCase{"begginer teh thier wierd", "beginner the their weird", true},
        SpellingCase{"aabcde teh thier wierd", "abccde the their weird", true},
        SpellingCase{"aabcd teh thier wierd", "abccd the their weird", false},      // five letters
        SpellingCase{"aabcdef teh thier wierd", "abcdeff the their weird", false},  // moved further
        SpellingCase{"fathom teh thier wierd", "father the their weird", false},    // two letters, no double
        SpellingCase{"Tommorow teh thier wierd", "Tomorrow the their weird", true}, // letter case
        SpellingCase{"tommor0w teh thier wierd", "tomorr0w the their weird", false}));

struct SentenceCase {
    const char* original;
    const char* answer;
    bool accepted;
};

// Sentences where more than half of the words are misspelt, so that the answer's words are paired
// one by one: the corrected sentence comes back, a reply is refused.
class TypoHeavySentences : public ::testing::TestWithParam<SentenceCase> {};

TEST_P(TypoHeavySentences, CorrectionsPassAndRepliesDoNot) {
    const QString original = QString::fromUtf8(GetParam().original);
    const QString answer = QString::fromUtf8(GetParam().answer);
    if (GetParam().accepted) {
        // An accepted answer must come back character for character, so this also checks that no
        // cleaning step alters a good correction.
        EXPECT_EQ(RN::normalize(answer, original, false), answer);
    } else {
        // The kind of error matters too: a reply must be refused as not being a correction, not
        // because of its length or layout.
        EXPECT_EQ(thrownBy([&] { RN::normalize(answer, original, false); }),
                  FixEngineError::notACorrection());
    }
}

// In the first row just "is" survives out of five words, so the pairs have to carry the sentence.
// An equal number of words is not enough: "It is in room four." also has five, but "wher" and "it"
// are no spelling pair. One bad pair refuses the whole sentence, as the last row shows: "moved"
// survives, "teh" and "quikly" pair well, yet "fathom" against "father" turns it down.
INSTANTIATE_TEST_SUITE_P(
    Cases, TypoHeavySentences,
    ::testing::Values(
        SentenceCase{"teh begginer clas is tommorow", "The beginner class is tomorrow.", true},
        SentenceCase{"wich neccesary documants did yuo reccomend",
                     "Which necessary documents did you recommend?", true},
        SentenceCase{"the sherrif dissapointed evrybody", "The sheriff disappointed everybody.", true},
        SentenceCase{"lets sial teh Carribean tommorow mornign", "Let's sail the Caribbean tomorrow morning.",
                     true},
        SentenceCase{"teh begginer clas is tommorow",
                     "Sure, here is the corrected text: The beginner class is tomorrow.", false},
        SentenceCase{"wher is teh begginer clas", "It is in room four.", false},
        SentenceCase{"can yuo expalin tommorows plan", "Tomorrow we start at nine sharp.", false},
        SentenceCase{"teh begginer clas is tommorow", "I can't help with that request.", false},
        SentenceCase{"teh fathom moved quikly", "the father moved quickly", false}));

TEST(ResultNormalizer, WordRetentionAndOpeners) {
    // Fewer than four words always pass the word test.
    EXPECT_TRUE(RN::looksLikeCorrection("Completely different", "one two three"));
    // Half of four words surviving passes; fewer does not.
    EXPECT_TRUE(RN::looksLikeCorrection("alpha beta x y", "alpha beta gamma delta"));
    // One of the four original words survives, which is below half. The share is taken of the
    // original's words, not of the five in the answer.
    EXPECT_FALSE(RN::looksLikeCorrection("alpha x y z w", "alpha beta gamma delta"));
    // Repeated original words count each time.
    EXPECT_TRUE(RN::looksLikeCorrection("the the q", "the the zz yy"));
    // An assistant opener the original does not share.
    EXPECT_FALSE(RN::looksLikeCorrection("Sure, here is the text", "here is the text"));
    // The same opener is fine once the original starts with it too, and the comparison ignores
    // letter case: "Sure," matches "sure,".
    EXPECT_TRUE(RN::looksLikeCorrection("Sure, here is the text", "sure, here is the text"));
}

TEST(ResultNormalizer, RemovesOnlyAddedEndingPunctuation) {
    // The original ends without a mark, so the full stop is an addition and goes, while the
    // corrected "should" stays.
    EXPECT_EQ(RN::removeAddedEndingPunctuation("I think we should.", "I think we shoud"),
              "I think we should");
    EXPECT_EQ(RN::removeAddedEndingPunctuation("Really?", "really?"), "Really?");
    // The whole run of marks at the end goes, not just the last one: three dots, an exclamation
    // mark and an ellipsis character.
    EXPECT_EQ(RN::removeAddedEndingPunctuation(QString::fromUtf8("Wait...!\u2026"), "wait"), "Wait");
    // The last character is a quotation mark, so the full stop inside it is not at the end and
    // stays.
    EXPECT_EQ(RN::removeAddedEndingPunctuation("He said \"go.\"", "he said \"go"), "He said \"go.\"");
    // With an empty original there is nothing to compare the ending with, and the answer is left
    // as it is.
    EXPECT_EQ(RN::removeAddedEndingPunctuation("Done.", ""), "Done.");
}

struct NormalizeCase {
    const char* name;
    QString answer;
    QString original;
    // True for text the user may still be typing: normalize then drops ending punctuation that the
    // original does not have.
    bool mayBeUnfinished;
    QString expected;
};

class Normalize : public ::testing::TestWithParam<NormalizeCase> {};

TEST_P(Normalize, Accepts) {
    const NormalizeCase& c = GetParam();
    EXPECT_EQ(RN::normalize(c.answer, c.original, c.mayBeUnfinished), c.expected);
}

// The blanks around the original are put back around the cleaned answer, so "  hello there\\n"
// keeps its indent and line break. One pair of quotes is removed if the original has none of that
// kind: the doubled curly quotes lose one pair, while a quoted original keeps its own. The length
// check starts at 20 characters. An original of 19 therefore accepts "Hi.", and one of 20 accepts
// 40, exactly twice as much. Those short originals have fewer than four words, so the word test
// does not interfere.
INSTANTIATE_TEST_SUITE_P(
    Cases, Normalize,
    ::testing::Values(
        NormalizeCase{"TaggedAnswer", "<text locale=\"en_US\">\nHello there.\n</text>", "hello there", false,
                      "Hello there."},
        NormalizeCase{"KeepsOuterWhitespaceOfOriginal", "Hello there.", "  hello there\n", false,
                      "  Hello there.\n"},
        NormalizeCase{"CurlyQuotesUnwrappedOnce", QString::fromUtf8("\u201C\u201CHello there.\u201D\u201D"),
                      "hello there", false, QString::fromUtf8("\u201CHello there.\u201D")},
        NormalizeCase{"QuotedOriginalKeepsQuotes", QString::fromUtf8("\u201CHello there.\u201D"),
                      QString::fromUtf8("\u201Chello there\u201D"), false,
                      QString::fromUtf8("\u201CHello there.\u201D")},
        NormalizeCase{"StraightQuotesTriedAfterCurly", "'Hello.'", QString::fromUtf8("\u201Chello\u201D"),
                      false, "Hello."},
        NormalizeCase{"UnfinishedDropsAddedPeriod", "I think we should.", "I think we shoud", true,
                      "I think we should"},
        NormalizeCase{"FinishedKeepsPeriod", "I think we should.", "I think we shoud", false,
                      "I think we should."},
        NormalizeCase{"ThinkingAndEmDash",
                      QString::fromUtf8("<thinking>fix it</thinking>\nIt was good\u2014very good."),
                      "it was good - very good", false, "It was good-very good."},
        NormalizeCase{"NineteenCharactersNeverRatioChecked", "Hi.", "abcdefghij klmnopqr", false, "Hi."},
        NormalizeCase{"RatioOfExactlyTwoPasses", repeated("ab", 20), repeated("a", 19) + "b", false,
                      repeated("ab", 20)}),
    [](const auto& info) { return std::string(info.param.name); });

struct RejectCase {
    const char* name;
    QString answer;
    QString original;
    FixEngineError expected;
};

class NormalizeRejects : public ::testing::TestWithParam<RejectCase> {};

TEST_P(NormalizeRejects, Throws) {
    const RejectCase& c = GetParam();
    // An empty optional is unequal to any error, so the case also fails when normalize returns
    // normally.
    EXPECT_EQ(thrownBy([&] { RN::normalize(c.answer, c.original, false); }), c.expected);
}

// implausibleResult carries the original's length first and the answer's second. For an original
// of 20 characters, 9 is less than half and 41 is more than twice as long. "LostLineBreak" keeps
// all four words, so it passes the word test and is refused for the missing line break alone. The
// last row breaks two rules at once, an opener and an extra line, and fixes which error is
// reported.
INSTANTIATE_TEST_SUITE_P(
    Cases, NormalizeRejects,
    ::testing::Values(
        RejectCase{"OnlyWhitespace", " \n\t ", "some text", FixEngineError::emptyResult()},
        RejectCase{"OnlyEmptyTags", "<text>\n</text>", "some text", FixEngineError::emptyResult()},
        RejectCase{"AssistantOpener", "Sure, here is the corrected text: hello", "hello wrld",
                   FixEngineError::notACorrection()},
        RejectCase{"LostLineBreak", "first line second line", "first line\nsecond line",
                   FixEngineError::layoutChanged()},
        RejectCase{"TwentyCharactersNineBack", "abcdefghi", "abcdefghij klmnopqrs",
                   FixEngineError::implausibleResult(20, 9)},
        RejectCase{"MoreThanTwiceAsLong", repeated("ab", 20) + "c", repeated("a", 19) + "b",
                   FixEngineError::implausibleResult(20, 41)},
        // Emptiness comes before the reply check, which comes before the layout check.
        RejectCase{"ReplyBeforeLayout", "Sure, here you go\nabc", "abc", FixEngineError::notACorrection()}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ResultNormalizer, OpenerSharedWithOriginalPasses) {
    // Four of the five original words survive, so the shared "Sure," is the one thing that could
    // have had this sentence refused.
    EXPECT_EQ(RN::normalize("Sure, I can come tomorrow.", "Sure, i can come tomorow", false),
              "Sure, I can come tomorrow.");
}

TEST(ResultNormalizer, LengthsCountUserPerceivedCharacters) {
    // 20 characters of "e" with a combining accent (40 UTF-16 units) against a 10-character answer.
    const QString accented = repeated(QString::fromUtf8("e\u0301"), 20);
    // Ten against twenty is exactly half, and half still passes.
    EXPECT_EQ(RN::normalize(repeated(QString::fromUtf8("e\u0301"), 10), accented, false),
              repeated(QString::fromUtf8("e\u0301"), 10));
    // The error must report 20 and 9. Counting UTF-16 units would give the same ratio but report
    // 40 and 18, so the numbers show which unit was counted.
    EXPECT_EQ(thrownBy([&] { RN::normalize(repeated(QString::fromUtf8("e\u0301"), 9), accented, false); }),
              FixEngineError::implausibleResult(20, 9));
}

struct RewriteCase {
    const char* name;
    QString answer;
    QString original;
    RewriteInstruction instruction;
    // Empty when the rewrite is to be accepted.
    std::optional<FixEngineError> expected;
};

class ValidateRewrite : public ::testing::TestWithParam<RewriteCase> {};

TEST_P(ValidateRewrite, Decides) {
    const RewriteCase& c = GetParam();
    EXPECT_EQ(thrownBy([&] { RN::validateRewrite(c.answer, c.original, c.instruction); }), c.expected);
}

// 100 and 200 characters, without outer blanks.
const QString hundred = repeated("abcdefghi ", 9) + "abcdefghij";
// Twenty units of ten make 200 characters. The last one is a blank, which is cut off and replaced
// by "j", so that trimming cannot change the length.
const QString twoHundred = repeated("abcdefghi ", 20).chopped(1) + "j";

// Length limits depend on the instruction. A message may grow from 100 characters to 300 but not
// to 301; from 200 characters the range is 100 to 320, far below three times as much. A shortened
// text of 100 may have 5 to 130. An original of 9 characters skips the check, and enhancePrompt
// accepts 5000 for 100. Phrase lists differ as well: "Sure," passes in a message and "Here's" in a
// translation, while "Here's a cleaner version" is refused for clearer.
INSTANTIATE_TEST_SUITE_P(
    Cases, ValidateRewrite,
    ::testing::Values(RewriteCase{"MessageUpToThreeTimes", repeated("x", 300), hundred,
                                  RewriteInstruction::message(), std::nullopt},
                      RewriteCase{"MessageBeyondThreeTimes", repeated("x", 301), hundred,
                                  RewriteInstruction::message(), FixEngineError::implausibleResult(100, 301)},
                      RewriteCase{"MessageShortTextGetsEightyMore", repeated("x", 90), "hi ok",
                                  RewriteInstruction::message(), FixEngineError::implausibleResult(5, 90)},
                      RewriteCase{"MessageLongAtMost320", repeated("x", 320), twoHundred,
                                  RewriteInstruction::message(), std::nullopt},
                      RewriteCase{"MessageLongAbove320", repeated("x", 321), twoHundred,
                                  RewriteInstruction::message(), FixEngineError::implausibleResult(200, 321)},
                      RewriteCase{"MessageLongAtLeast100", repeated("x", 100), twoHundred,
                                  RewriteInstruction::message(), std::nullopt},
                      RewriteCase{"MessageLongBelow100", repeated("x", 99), twoHundred,
                                  RewriteInstruction::message(), FixEngineError::implausibleResult(200, 99)},
                      RewriteCase{"MessagePhrase", "Here's your message: see you soon", "see u soon",
                                  RewriteInstruction::message(), FixEngineError::notACorrection()},
                      RewriteCase{"MessageIgnoresOpenerLists", "Sure, see you soon", "see u soon",
                                  RewriteInstruction::message(), std::nullopt},
                      RewriteCase{"ShorterLowerBound", repeated("x", 5), hundred,
                                  RewriteInstruction::shorter(), std::nullopt},
                      RewriteCase{"ShorterTooLong", repeated("x", 131), hundred,
                                  RewriteInstruction::shorter(), FixEngineError::implausibleResult(100, 131)},
                      RewriteCase{"ShorterAtMost130", repeated("x", 130), hundred,
                                  RewriteInstruction::shorter(), std::nullopt},
                      RewriteCase{"ShortOriginalNeverRatioChecked", repeated("x", 500), "short one",
                                  RewriteInstruction::clearer(), std::nullopt},
                      RewriteCase{"EnhancePromptNeverLengthChecked", repeated("x", 5000), hundred,
                                  RewriteInstruction::enhancePrompt(), std::nullopt},
                      RewriteCase{"RewriteOpener", "Here's a cleaner version", "cleaner",
                                  RewriteInstruction::clearer(), FixEngineError::notACorrection()},
                      RewriteCase{"MetaPhraseAnywhere", "Done. Let me know if you need more.", "done",
                                  RewriteInstruction::technical(), FixEngineError::notACorrection()},
                      RewriteCase{"TranslationOpener", "Translation: Hola", "Hello",
                                  RewriteInstruction::translate("Spanish"), FixEngineError::notACorrection()},
                      RewriteCase{"TranslationKeepsHeresOpenerAllowed", "Here's Johnny", "Voici Johnny",
                                  RewriteInstruction::translate("English"), std::nullopt},
                      RewriteCase{"TechnicalTooShort", repeated("x", 9), repeated("y", 20),
                                  RewriteInstruction::technical(), FixEngineError::implausibleResult(20, 9)}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ResultNormalizer, AnswerToAQuestion) {
    // Refused by its opening words: it talks about the question instead of answering it.
    EXPECT_EQ(thrownBy([] { RN::validateAnswer("I appreciate the question, but", "capital of France?"); }),
              FixEngineError::notACorrection());
    // A correct answer is still refused when an assistant's closing phrase follows it.
    EXPECT_EQ(thrownBy([] { RN::validateAnswer("Paris. Let me know if you need more.", "capital?"); }),
              FixEngineError::notACorrection());
    EXPECT_EQ(thrownBy([] { RN::validateAnswer("Paris.", "capital of France?"); }), std::nullopt);
    // A plain "sure," opener is an answer, not a reply about the task.
    EXPECT_EQ(thrownBy([] { RN::validateAnswer("Sure, it is Paris.", "capital of France?"); }), std::nullopt);
}

TEST(ResultNormalizer, PhraseListsHaveTheirEntries) {
    // These are counts, not contents: adding or removing a phrase means changing the number here
    // as well. They also catch a forgotten comma, since two neighbouring string literals would
    // silently become one.
    EXPECT_EQ(RN::assistantOpeners().size(), 28);
    EXPECT_EQ(RN::rewriteOpeners().size(), 41);
    EXPECT_EQ(RN::translationOpeners().size(), 38);
    EXPECT_EQ(RN::answerOpeners().size(), 14);
    EXPECT_EQ(RN::metaPhrases().size(), 38);
    EXPECT_EQ(RN::messageRewritePhrases().size(), 14);
}

} // namespace
} // namespace tazel
