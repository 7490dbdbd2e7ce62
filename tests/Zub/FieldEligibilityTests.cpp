/*
 * Checks how FieldEligibility decides whether a field's text may be used. The metadata rules run
 * first and give the first rejection in a fixed order; after they pass, read() calls the supplied
 * reader and checks the length of the text and, for automatic intent, its content. The tables
 * apply small changes to one accepted baseline field or feed it different texts, so a row shows
 * the effect of just what it changes. Further tests pin how search and address fields are
 * recognised and which short names Rejection::logReason gives to exceptions.
 */
#include "TazelKit/Zub/FieldEligibility.h"

#include "TazelKit/Providers/BetaError.h"
#include "TazelKit/Support/Async/CancellationError.h"
#include "TazelKit/Support/TimeoutError.h"
#include "TazelKit/TextAccess/TextAccessError.h"
#include "tests/Common/QtPrinters.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <stdexcept>

namespace tazel {
namespace {

using Intent = FieldEligibility::Intent;
using Rejection = FieldEligibility::Rejection;

// The baseline has to pass under both intents, which the PlainField row confirms; otherwise a
// rejection in another row could not be put down to that row's change.
FieldMetadata plainField() {
    return FieldMetadata(QStringLiteral("com.apple.mail"), QStringLiteral("AXTextArea"), std::nullopt);
}

// The rejection, or "accepted".
std::string outcome(const FieldEligibility::ReadResult& result) {
    // get_if gives null when the variant holds no Rejection, so an accepted read is reported
    // without comparing the text it carries.
    if (const Rejection* rejection = std::get_if<Rejection>(&result)) {
        return rejection->rawValue().toStdString();
    }
    return "accepted";
}

// The metadata passed here is accepted by the default rules, so as long as the configuration is
// valid the outcome depends on the text, the intent and the limits in `rules`.
std::string readOutcome(const QString& text, Intent intent = Intent::automatic,
                        const FieldEligibility& rules = FieldEligibility()) {
    return outcome(rules.read(plainField(), intent, [&] { return std::optional<QString>(text); }));
}

// One row of the metadata table. `change` may alter the field, the rules or both, and the two
// strings are the outcomes expected for the same change under either intent, since some rules bind
// automatic use alone.
struct RuleCase {
    const char* name;
    std::function<void(FieldMetadata&, FieldEligibility&)> change;
    std::string automatic;
    std::string instruction;
};

// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of RuleCase; without it a failure would print the raw bytes of the struct.
void PrintTo(const RuleCase& c, std::ostream* out) {
    *out << c.name;
}

class EligibilityRules : public ::testing::TestWithParam<RuleCase> {};

TEST_P(EligibilityRules, GiveTheFirstRejectionInOrder) {
    const RuleCase& c = GetParam();
    FieldMetadata metadata = plainField();
    FieldEligibility rules;
    c.change(metadata, rules);
    // Rejections are compared by raw value, with "accepted" for none, so that a table row can
    // state either result as a plain string.
    const auto expect = [&](Intent intent, const std::string& expected) {
        const std::optional<Rejection> rejection = rules.rejection(metadata, intent);
        EXPECT_EQ(rejection ? rejection->rawValue().toStdString() : "accepted", expected);
    };
    expect(Intent::automatic, c.automatic);
    expect(Intent::instruction, c.instruction);
}

// The row names become test name suffixes through the lambda at the end, so they must be unique
// and hold nothing but letters, digits and underscores. Rows that break several rules at once are
// the ones that fix the order of the checks.
INSTANTIATE_TEST_SUITE_P(
    Cases, EligibilityRules,
    ::testing::Values(
        RuleCase{"PlainField", [](FieldMetadata&, FieldEligibility&) {}, "accepted", "accepted"},
        RuleCase{"InvalidConfigurationBeforeAllElse",
                 [](FieldMetadata& m, FieldEligibility& r) {
                     // The configuration and the role are both unacceptable here, so the result
                     // shows that the rules validate themselves before they look at the field.
                     r.config.minimumWords = 0;
                     m.role = QStringLiteral("AXSecureTextField");
                 },
                 "invalidConfig", "invalidConfig"},
        RuleCase{"NoInstructionLength",
                 [](FieldMetadata&, FieldEligibility& r) { r.maximumInstructionUTF16 = 0; }, "invalidConfig",
                 "invalidConfig"},
        RuleCase{"SecureSubroleUnderTextFieldRole",
                 [](FieldMetadata& m, FieldEligibility&) {
                     // An ordinary role does not hide a secure subrole. The cleared bundle
                     // identifier gives "excludedApp" by itself in the next row, so getting
                     // "secure" proves that this check comes earlier.
                     m.role = QStringLiteral("AXTextField");
                     m.subrole = QStringLiteral("AXSecureTextField");
                     m.bundleID.clear();
                 },
                 "secure", "secure"},
        RuleCase{"NoBundleIdentifier", [](FieldMetadata& m, FieldEligibility&) { m.bundleID.clear(); },
                 "excludedApp", "excludedApp"},
        RuleCase{
            "JetBrainsPrefix",
            [](FieldMetadata& m, FieldEligibility&) { m.bundleID = QStringLiteral("com.jetbrains.pycharm"); },
            "excludedApp", "excludedApp"},
        RuleCase{
            "ThisProgram",
            [](FieldMetadata& m, FieldEligibility&) { m.bundleID = QStringLiteral("com.hethan.vossel"); },
            "excludedApp", "excludedApp"},
        RuleCase{
            "KittyTerminal",
            [](FieldMetadata& m, FieldEligibility&) { m.bundleID = QStringLiteral("net.kovidgoyal.kitty"); },
            "excludedApp", "excludedApp"},
        RuleCase{"DisabledBeforeSearch",
                 [](FieldMetadata& m, FieldEligibility&) {
                     // A search subrole alone gives "search", so this combination puts the user's
                     // switch ahead of the search check.
                     m.userDisabled = true;
                     m.subrole = QStringLiteral("AXSearchField");
                 },
                 "disabled", "disabled"},
        RuleCase{"SearchSubrole",
                 [](FieldMetadata& m, FieldEligibility&) { m.subrole = QStringLiteral("AXSearchField"); },
                 "search", "search"},
        RuleCase{"AddressField",
                 [](FieldMetadata& m, FieldEligibility&) {
                     // Being read-only is also a ground for rejection, so "search" shows which of
                     // the two is tested first.
                     m.isSearchOrAddress = true;
                     m.isEditable = false;
                 },
                 "search", "search"},
        RuleCase{"ReadOnlyBeforeComposing",
                 [](FieldMetadata& m, FieldEligibility&) {
                     // Both flags reject a field by themselves; the pair fixes "readOnly" ahead of
                     // "composing".
                     m.isEditable = false;
                     m.isComposing = true;
                 },
                 "readOnly", "readOnly"},
        RuleCase{"Composing", [](FieldMetadata& m, FieldEligibility&) { m.isComposing = true; }, "composing",
                 "composing"},
        RuleCase{"CeilingBeforeSelection",
                 [](FieldMetadata& m, FieldEligibility&) {
                     // Three obstacles to automatic use are set together and the ceiling is
                     // reported first. An instruction is accepted despite all three, because they
                     // don't apply to that intent.
                     m.appCeiling = EditLevel::skip;
                     m.hasSelection = true;
                     m.supportsAutomaticWrite = false;
                 },
                 "ceiling", "accepted"},
        RuleCase{"SelectionBeforeWriteSupport",
                 [](FieldMetadata& m, FieldEligibility&) {
                     // The missing write support gives "unsupportedWrite" in the next row, where
                     // there is no selection, so here the selection must be tested before it.
                     m.hasSelection = true;
                     m.supportsAutomaticWrite = false;
                 },
                 "selected", "accepted"},
        RuleCase{"NoAutomaticWrite",
                 [](FieldMetadata& m, FieldEligibility&) { m.supportsAutomaticWrite = false; },
                 "unsupportedWrite", "accepted"}),
    [](const ::testing::TestParamInfo<RuleCase>& info) { return std::string(info.param.name); });

TEST(EligibilityRead, ARejectedFieldIsNotRead) {
    FieldMetadata metadata = plainField();
    metadata.isComposing = true;
    // The result alone would not reveal a reader that was called and then ignored, so the flag
    // records the call. Moving the read ahead of the metadata rules would leave the outcome the
    // same but fail on this flag.
    bool read = false;
    const auto result = FieldEligibility().read(metadata, Intent::automatic, [&] {
        read = true;
        return std::optional<QString>(QStringLiteral("Hello there."));
    });
    EXPECT_EQ(outcome(result), "composing");
    EXPECT_FALSE(read);
}

TEST(EligibilityRead, UnreadableTextIsUnavailable) {
    // An empty optional means that the text could not be read, which differs from an empty string:
    // that one is "tooShort" for automatic intent and accepted for an instruction.
    for (const Intent intent : {Intent::automatic, Intent::instruction}) {
        EXPECT_EQ(
            outcome(FieldEligibility().read(plainField(), intent, [] { return std::optional<QString>(); })),
            "unavailable");
    }
}

// A text of `units` UTF-16 units made of words whose last character is outside the basic plane.
QString textOfLength(qsizetype units) {
    QString text;
    // Whole five-unit words are added until the text reaches or passes units - 2, then the surplus
    // is cut off. For 800 the loop stops at 800 units and truncation leaves 798, with room for the
    // final two-unit character.
    while (text.size() < units - 2) {
        text += QStringLiteral("word ");
    }
    text.truncate(units - 2);
    // The cut falls right after a blank when units - 2 is a multiple of five, as for 802. The
    // blank is replaced so that the last character stays attached to a word.
    if (text.endsWith(QLatin1Char(' '))) {
        text[text.size() - 1] = QLatin1Char('a');
    }
    // U+1F600 is a surrogate pair, so it adds two units but one code point. `units` must therefore
    // be at least 2 for the length to come out right.
    return text + QString::fromUtf8("\U0001F600");
}

// Both limits are inclusive: 800 units for automatic intent and 24000 for an instruction. The
// 801-unit text has just 800 code points, so a check that counted code points would let it
// through; the 24001-unit text works the same way.
TEST(EligibilityRead, LengthLimitsCountUtf16Units) {
    EXPECT_EQ(readOutcome(textOfLength(800)), "accepted");
    EXPECT_EQ(readOutcome(textOfLength(801)), "tooLong");
    EXPECT_EQ(readOutcome(textOfLength(24000), Intent::instruction), "accepted");
    EXPECT_EQ(readOutcome(textOfLength(24001), Intent::instruction), "tooLong");
}

TEST(EligibilityRead, InstructionTextsSkipTheContentRules) {
    // With automatic intent, texts like these are refused as "tooShort", "literal" or "code". An
    // instruction may start from an empty field or a bare link, so it gets past those rules.
    for (const char* text : {"", "   ", "https://example.com", "let me know"}) {
        EXPECT_EQ(readOutcome(QString::fromUtf8(text), Intent::instruction), "accepted") << text;
    }
}

// A UTF-8 text and the outcome of reading it with automatic intent and default rules.
struct ContentCase {
    const char* name;
    const char* text;
    std::string expected;
};

void PrintTo(const ContentCase& c, std::ostream* out) {
    *out << c.name;
}

class EligibilityContent : public ::testing::TestWithParam<ContentCase> {};

TEST_P(EligibilityContent, RefusesWhatIsNoProse) {
    EXPECT_EQ(readOutcome(QString::fromUtf8(GetParam().text)), GetParam().expected);
}

// "seeits /xy" has one letter more than the row before it: twice the 4 matched units is 8, below
// its 9 non-blank characters, so it passes. The punctuation row ends in a semicolon yet gives
// "tooShort", which places the word count before the code check. The code rows show that a keyword
// is matched with its case, that blanks may stand before a command or after a trailing brace, and
// that a command needs a blank after it, so "gitlab" is not taken for "git".
INSTANTIATE_TEST_SUITE_P(
    Cases, EligibilityContent,
    ::testing::Values(
        ContentCase{"Prose", "Thanks for the notes, I will send the draft tomorrow.", "accepted"},
        ContentCase{"Empty", "", "tooShort"}, ContentCase{"BlanksOnly", " \n\t ", "tooShort"},
        ContentCase{"PunctuationOnly", "?! ... -- ;", "tooShort"},
        ContentCase{"OneWord", "hello", "accepted"},
        ContentCase{"LoneUrl", "https://example.com/a/b?c=d", "literal"},
        ContentCase{"LoneWwwAddressUpperCase", "WWW.EXAMPLE.COM", "literal"},
        ContentCase{"LonePath", "/usr/local/bin/tazel", "literal"},
        ContentCase{"HomePath", "~/notes.txt", "literal"},
        ContentCase{"WindowsPath", "C:\\Users\\me", "literal"},
        ContentCase{"EmailAddress", "me@example.org", "literal"},
        // The path's match " /xy" takes its leading blank: 4 units against 8 non-blank characters.
        ContentCase{"ExactlyHalfIsLiteral", "seeit /xy", "literal"},
        ContentCase{"JustUnderHalfIsNot", "seeits /xy", "accepted"},
        ContentCase{"TwentyWordsWithOneLink",
                    "I looked at the plan you sent this morning and it reads well overall, see "
                    "https://ex.am/p for my notes",
                    "accepted"},
        ContentCase{"LetMeKnowIsCode", "Sounds good.\nlet me know when", "code"},
        ContentCase{"CapitalLetIsNot", "Sounds good.\nLet me know when", "accepted"},
        ContentCase{"Backtick", "use `make` here", "code"},
        ContentCase{"TrailingSemicolon", "first line;\nsecond line", "code"},
        ContentCase{"TrailingBraceWithBlanks", "if it works {  \nthen fine", "code"},
        ContentCase{"ShellCommand", "  git push origin main", "code"},
        ContentCase{"PythonThree", "python3 run.py please", "code"},
        ContentCase{"CommandWithoutBlankIsNot", "gitlab is down again", "accepted"}),
    [](const ::testing::TestParamInfo<ContentCase>& info) { return std::string(info.param.name); });

TEST(EligibilityContent, MinimumWordsCountsWordSegments) {
    FieldEligibility rules;
    // Punctuation adds no words: "two words, really?" counts three and just meets the minimum,
    // while "two words!" counts two and falls short.
    rules.config.minimumWords = 3;
    EXPECT_EQ(readOutcome(QStringLiteral("two words, really?"), Intent::automatic, rules), "accepted");
    EXPECT_EQ(readOutcome(QStringLiteral("two words!"), Intent::automatic, rules), "tooShort");
    // Japanese is written without blanks, so this sentence checks that a text with no separators
    // still yields enough words for the default minimum.
    EXPECT_EQ(readOutcome(QString::fromUtf8("日本語の文章です"), Intent::automatic, FieldEligibility()),
              "accepted");
}

TEST(EligibilityMetadata, SearchAndAddressFields) {
    const auto looks = [](const char* subrole, const char* placeholder, const char* identifier) {
        // A null pointer stands for an attribute the field doesn't have, which is kept apart from
        // an empty one.
        const auto optional = [](const char* text) {
            return text ? std::optional<QString>(QString::fromUtf8(text)) : std::nullopt;
        };
        return FieldMetadata::looksLikeSearchOrAddress(optional(subrole), optional(placeholder),
                                                       optional(identifier));
    };
    EXPECT_TRUE(looks("AXSearchField", nullptr, nullptr));
    EXPECT_TRUE(looks(nullptr, "Search mail", nullptr));
    // The mixed-case identifier has to match although more text follows the telling part, so
    // neither an exact nor a lower-case comparison of the raw string would do.
    EXPECT_TRUE(looks(nullptr, nullptr, "URLBar-input"));
    EXPECT_TRUE(looks(nullptr, "Address", "bar"))
        << "the placeholder and identifier are read with a blank between";
    EXPECT_FALSE(looks(nullptr, "Write a message", "composer"));
    EXPECT_FALSE(looks(nullptr, nullptr, nullptr));
}

// The error is held as an exception_ptr because the rows include values unrelated to
// std::exception, even an int, which no common base class could carry.
struct ReasonCase {
    const char* name;
    std::exception_ptr error;
    const char* reason;
};

void PrintTo(const ReasonCase& c, std::ostream* out) {
    *out << c.name;
}

class LogReason : public ::testing::TestWithParam<ReasonCase> {};

TEST_P(LogReason, NamesEachKindOfError) {
    EXPECT_EQ(Rejection::logReason(GetParam().error), QString::fromLatin1(GetParam().reason));
}

// Has no base class, so its name can come from the type alone. It also lives in an unnamed
// namespace, and the expected reason leaves that qualifier out.
struct NotAnException {};

// The reasons leave out what the errors carry: "Mail", the 15 of the timeout and the message
// "boom" appear in none of them. BetaError rows use the raw value after the type name, so `paused`
// reads "beta_paused"; "runtime_error" comes without its std:: prefix.
INSTANTIATE_TEST_SUITE_P(
    Cases, LogReason,
    ::testing::Values(
        ReasonCase{"Rejection", std::make_exception_ptr(Rejection(Rejection::tooShort)), "tooShort"},
        ReasonCase{"Quota", std::make_exception_ptr(BetaError(BetaError::quotaExhausted)),
                   "BetaError.quota_exhausted"},
        ReasonCase{"Paused", std::make_exception_ptr(BetaError(BetaError::paused)), "BetaError.beta_paused"},
        ReasonCase{"FocusChanged",
                   std::make_exception_ptr(TextAccessError(TextAccessError::Case::focusChanged)),
                   "focusChanged"},
        ReasonCase{"AccessWithPayload",
                   std::make_exception_ptr(TextAccessError::disabledForApp(QStringLiteral("Mail"))),
                   "disabledForApp"},
        ReasonCase{"Timeout", std::make_exception_ptr(TimeoutError(15)), "TimeoutError"},
        ReasonCase{"Cancellation", std::make_exception_ptr(CancellationError()), "CancellationError"},
        ReasonCase{"StandardError", std::make_exception_ptr(std::runtime_error("boom")), "runtime_error"},
        ReasonCase{"AnyType", std::make_exception_ptr(NotAnException()), "NotAnException"},
        ReasonCase{"Integer", std::make_exception_ptr(7), "int"}),
    [](const ::testing::TestParamInfo<ReasonCase>& info) { return std::string(info.param.name); });

} // namespace
} // namespace tazel
