/*
 * Pins down the decisions of AutomaticModeSelector through three tables of cases and a few plain
 * tests for invalid configurations. Each row for decide and explicit_ takes a fresh set of
 * confident sample answers, applies its own change, and compares the whole result: context, edit
 * level and reason. Several rows spoil two answers at once, so the order of the rules is tested
 * along with their limits. The voice rows skip the sample answers and hand acceptsVoice one built
 * score, expecting only yes or no.
 */
#include "TazelKit/Zub/AutomaticModeSelector.h"

#include "tests/Common/QtPrinters.h"
#include "tests/Zub/ZubAnswerSamples.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <ostream>

namespace tazel {

namespace {

using namespace test;
using Answers = AutomaticModeSelector::Answers;
using Reason = AutomaticDecision::Reason;

// One row for decide. A row that expects eligible at rewrite has to leave the ceiling at rewrite
// too, because the application ceiling, the context's own ceiling and the size answer each pull
// the level down.
struct DecideCase {
    // Becomes the last part of the test's name, so it has to be unique within the table and made
    // of letters, digits or underscores, as GoogleTest demands of parameter names.
    const char* name;
    // Edits the row's own copy of the sample answers, so no row can influence another. An empty
    // lambda keeps them all confident.
    std::function<void(Answers&)> change;
    // With nullopt the context must come from the answers. With a value the context answer isn't
    // needed, and the cached kind is still subject to exclusion and to its ceiling: workChat turns
    // a confident rewrite into polish.
    std::optional<ContextKind> cachedContext;
    // The highest level the application permits. A ceiling of typo merely caps the result, while
    // skip turns it into excluded and still reports the context that was found.
    EditLevel appCeiling;
    AutomaticDecision expected;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// DecideCase. Without it a failing row would be printed as raw bytes.
void PrintTo(const DecideCase& c, std::ostream* out) {
    *out << c.name;
}

// Rows about the size answer show how strict its check is. The chosen option may trail the most
// probable one by a millionth: typo at 0.4 passes beside polish at 0.4000009 and is invalid beside
// 0.4000011. The surplus is taken off rewrite, so the sum stays 1 and can't be the cause. The
// options must be exactly typo, polish and rewrite; an additional skip is refused even at
// probability 0.
class Decide : public ::testing::TestWithParam<DecideCase> {};

// Thresholds include their own value: completeness passes at 0.85 and fails at 0.8499, and a
// context keeps its kind at confidence 0.75 but becomes other, capped at typo, at 0.74. A doubtful
// size drops one level instead of failing outright: rewrite at 0.69 gives polish, while typo at
// 0.5 has only skip below it and reports uncertainSize.
TEST_P(Decide, FollowsTheRulesInOrder) {
    const DecideCase& c = GetParam();
    Answers answers = confidentAnswers();
    c.change(answers);
    EXPECT_EQ(AutomaticModeSelector::decide(answers, c.cachedContext, c.appCeiling, ZubPolicyConfig()),
              c.expected);
}

// Replaces the sample answer under that key. A plain insert would keep the existing entry, and the
// row would then test the unchanged samples without anyone noticing.
void set(Answers& answers, const char* key, ZubAnswer answer) {
    answers.insert_or_assign(QString::fromLatin1(key), std::move(answer));
}

// The expected reasons reveal the order of the rules. The form of is_complete and needs_edit comes
// first: a needs_edit of the wrong type is invalid even though is_complete is 0.1. Completeness
// comes before the need for an edit, so 0.8499 says incomplete even with needs_edit at 0.
// Decisions that fail before the context is settled report other, while a bad size answer keeps
// the context already found. A search context is excluded even at confidence 0.1, so doubt doesn't
// turn it into other.
INSTANTIATE_TEST_SUITE_P(
    Cases, Decide,
    ::testing::Values(
        DecideCase{"AllConfident", [](Answers&) {}, std::nullopt, EditLevel::rewrite,
                   {ContextKind::formalEmail, EditLevel::rewrite, Reason::eligible}},
        DecideCase{"CompleteExactlyAtThresholdPasses", [](Answers& a) { set(a, "is_complete", noulAnswer(0.85)); },
                   std::nullopt, EditLevel::rewrite, {ContextKind::formalEmail, EditLevel::rewrite, Reason::eligible}},
        DecideCase{"CompleteJustBelowIsIncompleteEvenWithoutNeedForEdit",
                   [](Answers& a) {
                       set(a, "is_complete", noulAnswer(0.8499));
                       set(a, "needs_edit", noulAnswer(0));
                   },
                   std::nullopt, EditLevel::rewrite, {ContextKind::other, EditLevel::skip, Reason::incomplete}},
        DecideCase{"NeedsEditAsChoiceIsInvalidEvenWhenIncomplete",
                   [](Answers& a) {
                       set(a, "is_complete", noulAnswer(0.1));
                       set(a, "needs_edit", sizeAnswer(QStringLiteral("typo"), 0.9));
                   },
                   std::nullopt, EditLevel::rewrite, {ContextKind::other, EditLevel::skip, Reason::invalid}},
        DecideCase{"MissingCompleteness", [](Answers& a) { a.erase(QStringLiteral("is_complete")); }, std::nullopt,
                   EditLevel::rewrite, {ContextKind::other, EditLevel::skip, Reason::invalid}},
        DecideCase{"YesProbabilityAboveOne", [](Answers& a) { set(a, "needs_edit", noulAnswer(1.01)); },
                   std::nullopt, EditLevel::rewrite, {ContextKind::other, EditLevel::skip, Reason::invalid}},
        DecideCase{"NeedsEditBelowThreshold", [](Answers& a) { set(a, "needs_edit", noulAnswer(0.84)); },
                   std::nullopt, EditLevel::rewrite, {ContextKind::other, EditLevel::skip, Reason::noEdit}},
        DecideCase{"ContextSumWithinTolerance",
                   [](Answers& a) { set(a, "context", contextAnswer(QStringLiteral("formal_email"), 0.9, 0.65, 1.04)); },
                   std::nullopt, EditLevel::rewrite, {ContextKind::formalEmail, EditLevel::rewrite, Reason::eligible}},
        DecideCase{"ContextSumBeyondTolerance",
                   [](Answers& a) { set(a, "context", contextAnswer(QStringLiteral("formal_email"), 0.9, 0.65, 1.05)); },
                   std::nullopt, EditLevel::rewrite, {ContextKind::other, EditLevel::skip, Reason::invalid}},
        DecideCase{"ContextMissing", [](Answers& a) { a.erase(QStringLiteral("context")); }, std::nullopt,
                   EditLevel::rewrite, {ContextKind::other, EditLevel::skip, Reason::invalid}},
        DecideCase{"UncertainSearchIsStillExcluded",
                   [](Answers& a) { set(a, "context", contextAnswer(QStringLiteral("search"), 0.1)); }, std::nullopt,
                   EditLevel::rewrite, {ContextKind::search, EditLevel::skip, Reason::excluded}},
        DecideCase{"UncertainContextBecomesOtherCappedAtTypo",
                   [](Answers& a) { set(a, "context", contextAnswer(QStringLiteral("formal_email"), 0.74)); },
                   std::nullopt, EditLevel::rewrite, {ContextKind::other, EditLevel::typo, Reason::eligible}},
        DecideCase{"ContextConfidenceAtThresholdKeepsKind",
                   [](Answers& a) { set(a, "context", contextAnswer(QStringLiteral("formal_email"), 0.75)); },
                   std::nullopt, EditLevel::rewrite, {ContextKind::formalEmail, EditLevel::rewrite, Reason::eligible}},
        DecideCase{"ContextChoiceNotMostProbable",
                   [](Answers& a) { set(a, "context", contextAnswer(QStringLiteral("formal_email"), 0.9, 0.1)); },
                   std::nullopt, EditLevel::rewrite, {ContextKind::other, EditLevel::skip, Reason::invalid}},
        DecideCase{"CachedContextIgnoresContextAnswer",
                   [](Answers& a) {
                       // Removing the answer proves that the cache alone settles the context,
                       // since the same removal without a cache is invalid. The size at 0.69 then
                       // shows that the later rules still run.
                       a.erase(QStringLiteral("context"));
                       set(a, "edit_size", sizeAnswer(QStringLiteral("rewrite"), 0.69));
                   },
                   ContextKind::formalEmail, EditLevel::rewrite,
                   {ContextKind::formalEmail, EditLevel::polish, Reason::eligible}},
        DecideCase{"CachedCodeContextIsExcluded", [](Answers&) {}, ContextKind::codeOrCommit, EditLevel::rewrite,
                   {ContextKind::codeOrCommit, EditLevel::skip, Reason::excluded}},
        DecideCase{"ApplicationCeilingSkipIsExcluded", [](Answers&) {}, std::nullopt, EditLevel::skip,
                   {ContextKind::formalEmail, EditLevel::skip, Reason::excluded}},
        DecideCase{"ApplicationCeilingCapsLevel", [](Answers&) {}, std::nullopt, EditLevel::typo,
                   {ContextKind::formalEmail, EditLevel::typo, Reason::eligible}},
        DecideCase{"ContextCeilingCapsLevel", [](Answers&) {}, ContextKind::workChat, EditLevel::rewrite,
                   {ContextKind::workChat, EditLevel::polish, Reason::eligible}},
        DecideCase{"UncertainTypoReducesToSkip",
                   [](Answers& a) { set(a, "edit_size", sizeAnswer(QStringLiteral("typo"), 0.5)); }, std::nullopt,
                   EditLevel::rewrite, {ContextKind::formalEmail, EditLevel::skip, Reason::uncertainSize}},
        DecideCase{"SizeNotMostProbable",
                   [](Answers& a) {
                       set(a, "edit_size",
                           choiceAnswer(QStringLiteral("typo"), 0.9,
                                        {{QStringLiteral("typo"), 0.4},
                                         {QStringLiteral("polish"), 0.4000011},
                                         {QStringLiteral("rewrite"), 0.2 - 0.0000011}}));
                   },
                   std::nullopt, EditLevel::rewrite, {ContextKind::formalEmail, EditLevel::skip, Reason::invalid}},
        DecideCase{"SizeTiedWithinOneMillionthIsAccepted",
                   [](Answers& a) {
                       set(a, "edit_size",
                           choiceAnswer(QStringLiteral("typo"), 0.9,
                                        {{QStringLiteral("typo"), 0.4},
                                         {QStringLiteral("polish"), 0.4000009},
                                         {QStringLiteral("rewrite"), 0.2 - 0.0000009}}));
                   },
                   std::nullopt, EditLevel::rewrite, {ContextKind::formalEmail, EditLevel::typo, Reason::eligible}},
        DecideCase{"SizeWithExtraOption",
                   [](Answers& a) {
                       set(a, "edit_size",
                           choiceAnswer(QStringLiteral("typo"), 0.9,
                                        {{QStringLiteral("typo"), 0.6},
                                         {QStringLiteral("polish"), 0.2},
                                         {QStringLiteral("rewrite"), 0.2},
                                         {QStringLiteral("skip"), 0}}));
                   },
                   std::nullopt, EditLevel::rewrite, {ContextKind::formalEmail, EditLevel::skip, Reason::invalid}},
        DecideCase{"SizeSkipIsNoOption",
                   [](Answers& a) {
                       set(a, "edit_size",
                           choiceAnswer(QStringLiteral("skip"), 0.9,
                                        {{QStringLiteral("typo"), 0.6},
                                         {QStringLiteral("polish"), 0.2},
                                         {QStringLiteral("rewrite"), 0.2}}));
                   },
                   std::nullopt, EditLevel::rewrite, {ContextKind::formalEmail, EditLevel::skip, Reason::invalid}},
        DecideCase{"SizeConfidenceNotFinite",
                   [](Answers& a) {
                       ZubAnswer size = sizeAnswer(QStringLiteral("rewrite"), 0.9);
                       // Each ordered comparison with NaN is false, so a mere test for being below
                       // the threshold would let this rewrite through. The expected invalid
                       // requires an explicit check for a finite number.
                       size.confidence = std::numeric_limits<double>::quiet_NaN();
                       set(a, "edit_size", size);
                   },
                   std::nullopt, EditLevel::rewrite, {ContextKind::formalEmail, EditLevel::skip, Reason::invalid}}),
    [](const ::testing::TestParamInfo<DecideCase>& info) { return std::string(info.param.name); });

// A plain TEST can share the name Decide with the fixture above because the table runs as the
// suite Cases/Decide, so GoogleTest doesn't see one suite with two fixture classes.
TEST(Decide, InvalidConfigurationOrNoAnswers) {
    ZubPolicyConfig invalid;
    invalid.minimumWords = 0;
    const AutomaticDecision expected{ContextKind::other, EditLevel::skip, Reason::invalid};
    // These answers are eligible under the default configuration, as the AllConfident row shows,
    // so only the zero minimumWords can account for the refusal.
    EXPECT_EQ(AutomaticModeSelector::decide(confidentAnswers(), std::nullopt, EditLevel::rewrite, invalid),
              expected);
    // An empty set has no is_complete, so it ends like the MissingCompleteness row and not as a
    // text that needs no edit.
    EXPECT_EQ(AutomaticModeSelector::decide({}, std::nullopt, EditLevel::rewrite, ZubPolicyConfig()),
              expected);
}

// One row for explicit_, with the same fields and meaning as DecideCase. It is a type of its own
// so that each fixture has its own table and printer.
struct ExplicitCase {
    const char* name;
    std::function<void(Answers&)> change;
    std::optional<ContextKind> cachedContext;
    EditLevel appCeiling;
    AutomaticDecision expected;
};

void PrintTo(const ExplicitCase& c, std::ostream* out) {
    *out << c.name;
}

class Explicit : public ::testing::TestWithParam<ExplicitCase> {};

// Here needs_edit has to exceed one half: 0.5 is noEdit, 0.51 goes on. A missing needs_edit also
// means noEdit, where decide would call it invalid. What stays in force is the form of the
// answers, the cached context and the application ceiling.
TEST_P(Explicit, DecidesAtZeroThresholdsOnceAnEditIsWanted) {
    const ExplicitCase& c = GetParam();
    Answers answers = confidentAnswers();
    c.change(answers);
    EXPECT_EQ(AutomaticModeSelector::explicit_(answers, c.cachedContext, c.appCeiling, ZubPolicyConfig()),
              c.expected);
}

// Completeness has no say in this table: is_complete may be absent or 0 and the edit still goes
// ahead. A missing context becomes other, which caps the confident rewrite at typo, but a context
// that is present and malformed remains invalid. The two must not be merged into one fallback.
INSTANTIATE_TEST_SUITE_P(
    Cases, Explicit,
    ::testing::Values(ExplicitCase{"NeedsEditExactlyHalfIsNoEdit",
                                   [](Answers& a) { set(a, "needs_edit", noulAnswer(0.5)); },
                                   ContextKind::workChat,
                                   EditLevel::rewrite,
                                   {ContextKind::workChat, EditLevel::skip, Reason::noEdit}},
                      ExplicitCase{"NoEditWithoutCacheSaysOther",
                                   [](Answers& a) { a.erase(QStringLiteral("needs_edit")); },
                                   std::nullopt,
                                   EditLevel::rewrite,
                                   {ContextKind::other, EditLevel::skip, Reason::noEdit}},
                      ExplicitCase{"WithoutCompletenessDecidesAtZeroThresholds",
                                   [](Answers& a) {
                                       // Everything here would stop decide: no completeness, 0.51
                                       // for the edit, and 0.01 for context and size. The result
                                       // still keeps formalEmail and typo, so neither is lowered
                                       // for doubt.
                                       a.erase(QStringLiteral("is_complete"));
                                       set(a, "needs_edit", noulAnswer(0.51));
                                       set(a, "context", contextAnswer(QStringLiteral("formal_email"), 0.01));
                                       set(a, "edit_size", sizeAnswer(QStringLiteral("typo"), 0.01));
                                   },
                                   std::nullopt,
                                   EditLevel::rewrite,
                                   {ContextKind::formalEmail, EditLevel::typo, Reason::eligible}},
                      ExplicitCase{"LowCompletenessIsReplaced",
                                   [](Answers& a) { set(a, "is_complete", noulAnswer(0)); },
                                   std::nullopt,
                                   EditLevel::rewrite,
                                   {ContextKind::formalEmail, EditLevel::rewrite, Reason::eligible}},
                      ExplicitCase{"NoContextAnswerMeansOther",
                                   [](Answers& a) { a.erase(QStringLiteral("context")); },
                                   std::nullopt,
                                   EditLevel::rewrite,
                                   {ContextKind::other, EditLevel::typo, Reason::eligible}},
                      ExplicitCase{"MalformedContextStaysInvalid",
                                   [](Answers& a) {
                                       set(a, "context",
                                           contextAnswer(QStringLiteral("formal_email"), 0.9, 0.65, 1.2));
                                   },
                                   std::nullopt,
                                   EditLevel::rewrite,
                                   {ContextKind::other, EditLevel::skip, Reason::invalid}},
                      ExplicitCase{"CachedContextAndApplicationCeilingStillApply",
                                   [](Answers&) {},
                                   ContextKind::casualEmail,
                                   EditLevel::typo,
                                   {ContextKind::casualEmail, EditLevel::typo, Reason::eligible}},
                      ExplicitCase{"ApplicationCeilingSkip",
                                   [](Answers&) {},
                                   std::nullopt,
                                   EditLevel::skip,
                                   {ContextKind::formalEmail, EditLevel::skip, Reason::excluded}}),
    [](const ::testing::TestParamInfo<ExplicitCase>& info) { return std::string(info.param.name); });

TEST(Explicit, InvalidConfigurationIsNoEdit) {
    ZubPolicyConfig invalid;
    invalid.holdSeconds = 0;
    // Unlike decide, which answers other and invalid, this keeps the cached context and says
    // noEdit. The parentheses around the expected value are needed because the preprocessor would
    // otherwise split the braces at their commas into further macro arguments.
    EXPECT_EQ(AutomaticModeSelector::explicit_(confidentAnswers(), ContextKind::search, EditLevel::rewrite,
                                               invalid),
              (AutomaticDecision{ContextKind::search, EditLevel::skip, Reason::noEdit}));
}

// A voice answer over "0".."4" with the given probabilities (which set the expected score).
ZubAnswer voiceAnswer(double score, double confidence, std::array<double, 5> probabilities) {
    ZubAnswer answer;
    answer.type = QStringLiteral("score");
    // Stored as given and not computed from the probabilities, so that a row can make the two
    // disagree, as with 3.26 beside an expectation of 3.2.
    answer.score = score;
    answer.confidence = confidence;
    std::map<QString, double> distribution;
    for (int option = 0; option < 5; ++option) {
        distribution.emplace(QString::number(option), probabilities[static_cast<std::size_t>(option)]);
    }
    answer.probabilities = distribution;
    return answer;
}

// One row for acceptsVoice. The voice is optional because an absent answer is a case of its own
// and must be refused.
struct VoiceCase {
    const char* name;
    std::optional<ZubAnswer> voice;
    bool accepted;
};

void PrintTo(const VoiceCase& c, std::ostream* out) {
    *out << c.name;
}

class AcceptsVoice : public ::testing::TestWithParam<VoiceCase> {};

// Score 3.2 and confidence 0.75 are just enough; 3.19 or 0.74 is not. The score may differ from
// the expectation by 0.05, so 3.25 passes against 3.2 and 3.26 fails. A score of 4.01 lies within
// that tolerance of its expectation 4, which leaves the upper end of the scale as the reason for
// refusing it.
TEST_P(AcceptsVoice, NeedsAConsistentHighScore) {
    EXPECT_EQ(AutomaticModeSelector::acceptsVoice(GetParam().voice, ZubPolicyConfig()), GetParam().accepted);
}

// Expected values: {0, 0, 0, 0.8, 0.2} gives 3.2; {0, 0, 0.05, 0.71, 0.24} gives 3.19.
INSTANTIATE_TEST_SUITE_P(
    Cases, AcceptsVoice,
    ::testing::Values(
        VoiceCase{"ScoreOfThreePointTwo", voiceAnswer(3.2, 0.75, {0, 0, 0, 0.8, 0.2}), true},
        VoiceCase{"ScoreOfThreePointOneNine", voiceAnswer(3.19, 0.75, {0, 0, 0.05, 0.71, 0.24}), false},
        VoiceCase{"ExpectationWithinTolerance", voiceAnswer(3.25, 0.75, {0, 0, 0, 0.8, 0.2}), true},
        VoiceCase{"ExpectationSixHundredthsOff", voiceAnswer(3.26, 0.75, {0, 0, 0, 0.8, 0.2}), false},
        VoiceCase{"ConfidenceBelowThreshold", voiceAnswer(3.2, 0.74, {0, 0, 0, 0.8, 0.2}), false},
        VoiceCase{"ScoreAboveFour", voiceAnswer(4.01, 0.9, {0, 0, 0, 0, 1}), false},
        VoiceCase{"DistributionMissingAnOption",
                  [] {
                      ZubAnswer answer = voiceAnswer(3.2, 0.75, {0, 0, 0, 0.8, 0.2});
                      // The removed option had probability 0, so the sum and the expectation of
                      // 3.2 don't change. Only the check for a complete set of options can refuse
                      // this answer.
                      answer.probabilities->erase(QStringLiteral("0"));
                      return answer;
                  }(),
                  false},
        VoiceCase{"NotAScore",
                  [] {
                      ZubAnswer answer = voiceAnswer(3.2, 0.75, {0, 0, 0, 0.8, 0.2});
                      // All numbers are those of the accepted first row, so the type alone
                      // decides.
                      answer.type = QStringLiteral("choice");
                      return answer;
                  }(),
                  false},
        VoiceCase{"Absent", std::nullopt, false}),
    [](const ::testing::TestParamInfo<VoiceCase>& info) { return std::string(info.param.name); });

TEST(AcceptsVoice, RefusedUnderAnInvalidConfiguration) {
    ZubPolicyConfig invalid;
    invalid.voice = std::numeric_limits<double>::infinity();
    // The answer is as strong as the scale allows, with score 4, a matching expectation and
    // confidence 1, so the refusal has to come from the configuration.
    EXPECT_FALSE(AutomaticModeSelector::acceptsVoice(voiceAnswer(4, 1, {0, 0, 0, 0, 1}), invalid));
}

} // namespace
} // namespace tazel
