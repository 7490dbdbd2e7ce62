/*
 * Runs the automatic edit engine with a scripted decision service, a small spell checker and a
 * virtual clock. A request goes from the length check, the application's ceiling and the
 * remembered field context to classification, then to a generated rewrite, to local spelling or to
 * no edit. Explicit requests take the same path but pass the ceiling and have the last word
 * corrected too. The helpers turn a thrown error into its log word, and the provider's recorded
 * calls show how far a request got.
 */
#include "TazelKit/Zub/AutomaticEditEngine.h"

#include "TazelKit/Providers/BetaError.h"
#include "TazelKit/Support/Async/VirtualClock.h"
#include "TazelKit/Zub/AppEditCeilings.h"
#include "TazelKit/Zub/FieldEligibility.h"
#include "tests/Common/AsyncTesting.h"
#include "tests/Common/FakeDecisionProvider.h"
#include "tests/Common/FakeSpellChecker.h"
#include "tests/Common/QtPrinters.h"
#include "tests/Common/TemporaryDefaults.h"
#include "tests/Zub/ZubAnswerSamples.h"

#include <gtest/gtest.h>

#include <ostream>
#include <variant>

namespace tazel {

namespace {

using namespace std::chrono_literals;
using namespace test;
using Reason = AutomaticDecision::Reason;

class AutomaticEditEngineTest : public ::testing::Test {
protected:
    // The checker knows only these words, and a misspelling can be mended locally only if it has a
    // suggestion here. The bundle identifier is the one the tests lower in the ceilings.
    AutomaticEditEngineTest() {
        for (const char* word : {"the", "cat", "sat", "on", "mat", "see", "you", "soon", "thanks", "and"}) {
            checker.words.insert(QString::fromLatin1(word));
        }
        checker.suggestions = {{"teh", {"the"}}, {"cta", {"cat"}}, {"soom", {"soon"}}};
        signals_.bundleID = QStringLiteral("com.apple.mail");
        signals_.window = QStringLiteral("Reply");
    }

    // The candidate, or the log reason of the failure.
    std::variant<AutomaticEditEngine::Candidate, QString> candidate(const QString& text,
                                                                    bool explicitFix = false) {
        // The text is copied into the closure, so the spawned request does not depend on the
        // caller's temporary string.
        const auto handle =
            spawn([this, text, explicitFix] { return engine->candidate(text, signals_, explicitFix); });
        try {
            return test::runUntilFinished(handle);
        } catch (...) {
            return FieldEligibility::Rejection::logReason(std::current_exception());
        }
    }
    // Throws if the request failed, so a test expecting a candidate cannot mistake an error for a
    // decision.
    static AutomaticDecision decisionOf(const std::variant<AutomaticEditEngine::Candidate, QString>& result) {
        return std::get<AutomaticEditEngine::Candidate>(result).decision;
    }
    static std::optional<QString>
    textOf(const std::variant<AutomaticEditEngine::Candidate, QString>& result) {
        return std::get<AutomaticEditEngine::Candidate>(result).text;
    }
    int callsTo(const char* operation) const {
        return static_cast<int>(std::count_if(provider->calls.begin(), provider->calls.end(),
                                              [&](const auto& call) { return call.operation == operation; }));
    }
    // The context the engine passed to its latest classification.
    std::optional<ContextKind> lastClassifiedContext() const {
        const auto found = std::find_if(provider->calls.rbegin(), provider->calls.rend(),
                                        [](const auto& call) { return call.operation == "classify"; });
        // Empty both when no classification took place and when the latest one was given no
        // context. Tests that must tell these apart also count the calls.
        return found == provider->calls.rend() ? std::nullopt : found->context;
    }
    void answerNoEdit() {
        provider->answers = confidentAnswers();
        // Replaces just this one answer and keeps the remaining confident ones, which makes noEdit
        // the result wherever local spelling finds nothing.
        provider->answers.insert_or_assign("needs_edit", noulAnswer(0.1));
    }

    VirtualClock clock;
    TemporaryDefaults defaults;
    // The declaration order matters: the ceilings need the defaults and the clock above them, and
    // the engine at the end is built from the members before it.
    AppEditCeilings ceilings{defaults.defaults(), clock};
    FakeSpellChecker checker;
    FakeLanguageRecognizer recognizer;
    ContextSignals signals_;
    std::shared_ptr<FakeDecisionProvider> provider = std::make_shared<FakeDecisionProvider>();
    std::shared_ptr<AutomaticEditEngine> engine = std::make_shared<AutomaticEditEngine>(
        provider, ceilings, clock, SpellCheckPass::Services{checker, recognizer, {QStringLiteral("en_US")}});
};

TEST_F(AutomaticEditEngineTest, TextLimitIsEightHundredUnits) {
    answerNoEdit();
    EXPECT_EQ(decisionOf(candidate(QString(800, 'a'))).reason, Reason::noEdit);
    EXPECT_EQ(std::get<QString>(candidate(QString(801, 'a'))), "BetaError.invalid_input");
    // Two requests but one classification: the text of 801 units is turned away before the service
    // is asked.
    EXPECT_EQ(callsTo("classify"), 1);
}

TEST_F(AutomaticEditEngineTest, ARewriteComesFromTheServiceAndMustBeSafe) {
    provider->answers = confidentAnswers();
    provider->generated = QStringLiteral("Thanks, see you soon.");
    const auto result = candidate(QStringLiteral("thanks see you soon"));
    EXPECT_EQ(decisionOf(result),
              (AutomaticDecision{ContextKind::formalEmail, EditLevel::rewrite, Reason::eligible}));
    EXPECT_EQ(textOf(result), QStringLiteral("Thanks, see you soon."));

    provider->generated = QStringLiteral("Thanks, see https://other.example soon.");
    // The decision stays eligible although the text is dropped. A caller has to look at both,
    // since an eligible candidate may carry no text.
    const auto unsafe = candidate(QStringLiteral("thanks see https://ex.am soon"));
    EXPECT_EQ(decisionOf(unsafe).reason, Reason::eligible);
    EXPECT_EQ(textOf(unsafe), std::nullopt) << "a changed link is refused";

    // A rewrite equal to the input is dropped as well, so there is never a write that changes
    // nothing.
    provider->generated = QStringLiteral("thanks see you");
    EXPECT_EQ(textOf(candidate(QStringLiteral("thanks see you"))), std::nullopt) << "no change";
}

// The last word may still be in the middle of being typed, so automatic mode leaves it alone. In
// "teh cat sat on teh" only the first word is corrected; when the last is the only mistake, no
// edit remains.
TEST_F(AutomaticEditEngineTest, AutomaticModeSparesTheTrailingWord) {
    answerNoEdit();
    const auto both = candidate(QStringLiteral("teh cat sat on teh"));
    // A local correction reports the context as other and the level as typo, whatever context the
    // classification named.
    EXPECT_EQ(decisionOf(both),
              (AutomaticDecision{ContextKind::other, EditLevel::typo, Reason::localSpelling}));
    EXPECT_EQ(textOf(both), QStringLiteral("the cat sat on teh"));

    const auto onlyLast = candidate(QStringLiteral("the cat sat on teh"));
    EXPECT_EQ(decisionOf(onlyLast), (AutomaticDecision{ContextKind::other, EditLevel::skip, Reason::noEdit}));
    EXPECT_EQ(textOf(onlyLast), std::nullopt);
    EXPECT_EQ(callsTo("generate"), 0);
}

TEST_F(AutomaticEditEngineTest, ExplicitModeNeverRunsTheTrailingWordPass) {
    provider->answers = confidentAnswers();
    // Not enough for an edit. In automatic mode "teh" at the start would now be corrected locally,
    // but an explicit request ends here with noEdit.
    provider->answers.insert_or_assign("needs_edit", noulAnswer(0.5));
    const auto result = candidate(QStringLiteral("teh cat sat"), true);
    EXPECT_EQ(decisionOf(result), (AutomaticDecision{ContextKind::other, EditLevel::skip, Reason::noEdit}));
    EXPECT_EQ(textOf(result), std::nullopt);
}

TEST_F(AutomaticEditEngineTest, ASkipCeilingEndsAutomaticRequestsOnly) {
    for (int i = 0; i < 4; ++i) {
        ceilings.lower("com.apple.mail");
    }
    provider->answers = confidentAnswers();
    provider->generated = QStringLiteral("Thanks, see you soon.");
    EXPECT_EQ(decisionOf(candidate(QStringLiteral("thanks see you soon"))),
              (AutomaticDecision{ContextKind::other, EditLevel::skip, Reason::excluded}));
    // The ceiling is looked at before the service, so an application at skip costs no request at
    // all.
    EXPECT_EQ(callsTo("classify"), 0);
    // The user asked for this edit, so the same ceiling does not hold it back.
    EXPECT_EQ(decisionOf(candidate(QStringLiteral("thanks see you soon"), true)).level, EditLevel::rewrite);
}

TEST_F(AutomaticEditEngineTest, RemembersTheContextOfAFieldForTenMinutes) {
    provider->answers = confidentAnswers();
    // Even at 0.3 the search context is taken as it is, whereas the formal_email answer in the
    // next test counts as uncertain at 0.7.
    provider->answers.insert_or_assign("context", contextAnswer("search", 0.3));
    EXPECT_EQ(decisionOf(candidate(QStringLiteral("cat videos"))).context, ContextKind::search);
    EXPECT_EQ(decisionOf(candidate(QStringLiteral("cat videos"), true)),
              (AutomaticDecision{ContextKind::search, EditLevel::skip, Reason::excluded}));
    EXPECT_EQ(callsTo("classify"), 1) << "the remembered search context ends both modes";
    // Exactly ten minutes is already too old; the next test shows that 599 s is still remembered.
    clock.advance(600s);
    answerNoEdit();
    (void)candidate(QStringLiteral("cat videos"));
    EXPECT_EQ(callsTo("classify"), 2);
    EXPECT_EQ(lastClassifiedContext(), std::nullopt) << "600 s old is forgotten";
}

TEST_F(AutomaticEditEngineTest, AnUncertainContextIsRememberedAsOther) {
    provider->answers = confidentAnswers();
    // Too uncertain to be called formal e-mail, but not thrown away: the field is remembered as
    // other, and that is what the next classification is given.
    provider->answers.insert_or_assign("context", contextAnswer("formal_email", 0.7));
    provider->generated = std::nullopt;
    (void)candidate(QStringLiteral("see you soon"));
    clock.advance(599s);
    (void)candidate(QStringLiteral("see you soon"));
    EXPECT_EQ(lastClassifiedContext(), ContextKind::other);
    // No time passes between this and the next request, so the context is gone because of the call
    // and not because of its age.
    engine->invalidate();
    (void)candidate(QStringLiteral("see you soon"));
    EXPECT_EQ(lastClassifiedContext(), std::nullopt);
}

// The window title is part of what identifies a field, so windows 0 to 63 fill the memory with 64
// entries. Window 64 empties it and is then stored as the only one.
TEST_F(AutomaticEditEngineTest, TheSixtyFifthFieldEmptiesTheMemoryFirst) {
    provider->answers = confidentAnswers();
    provider->answers.insert_or_assign("context", contextAnswer("work_chat", 0.9));
    const ContextSignals first = signals_;
    for (int i = 0; i < 64; ++i) {
        signals_.window = QStringLiteral("Window %1").arg(i);
        (void)candidate(QStringLiteral("see you soon"));
    }
    // Requested twice: the first call stores the context and the second shows that it was kept.
    signals_.window = QStringLiteral("Window 64");
    (void)candidate(QStringLiteral("see you soon"));
    (void)candidate(QStringLiteral("see you soon"));
    EXPECT_EQ(lastClassifiedContext(), ContextKind::workChat) << "the newest entry stays";
    signals_ = first;
    signals_.window = QStringLiteral("Window 0");
    (void)candidate(QStringLiteral("see you soon"));
    EXPECT_EQ(lastClassifiedContext(), std::nullopt) << "the older ones are gone";
}

// With the service offline the engine still corrects what the checker can. Automatic mode spares
// the final "teh" here too, while an explicit request also turns it into "the".
TEST_F(AutomaticEditEngineTest, AManagedServiceFailureFallsBackToLocalSpelling) {
    provider->classifyError = std::make_exception_ptr(BetaError(BetaError::offline));
    const auto automatic = candidate(QStringLiteral("the cta sat on teh"));
    EXPECT_EQ(decisionOf(automatic),
              (AutomaticDecision{ContextKind::other, EditLevel::typo, Reason::localSpelling}));
    EXPECT_EQ(textOf(automatic), QStringLiteral("the cat sat on teh"));
    EXPECT_EQ(textOf(candidate(QStringLiteral("the cta sat on teh"), true)),
              QStringLiteral("the cat sat on the"));
    // Nothing to correct locally, so the service's error is reported instead of a misleading "no
    // edit".
    EXPECT_EQ(std::get<QString>(candidate(QStringLiteral("the cat sat"), true)), "BetaError.offline");

    provider->classifyError = std::make_exception_ptr(std::runtime_error("undecodable"));
    EXPECT_EQ(std::get<QString>(candidate(QStringLiteral("the cta sat"), true)), "runtime_error")
        << "only managed-service errors fall back";
}

TEST_F(AutomaticEditEngineTest, GenerationErrorsPassThrough) {
    provider->answers = confidentAnswers();
    // The fallback covers classification alone. "teh" could be mended locally, but once a rewrite
    // was decided on, its failure goes to the caller.
    provider->generateError = std::make_exception_ptr(BetaError(BetaError::busy));
    EXPECT_EQ(std::get<QString>(candidate(QStringLiteral("teh cat sat"))), "BetaError.busy");
}

// The ceiling drops from rewrite to polish while the classification is under way. The answer was
// asked for under the old limit, so the request ends as cancelled instead of returning a rewrite.
TEST_F(AutomaticEditEngineTest, ALoweredCeilingOvertakesTheRequest) {
    provider->answers = confidentAnswers();
    provider->generated = QStringLiteral("Thanks, see you soon.");
    provider->duringClassify = [this] { ceilings.lower("com.apple.mail"); };
    EXPECT_EQ(std::get<QString>(candidate(QStringLiteral("thanks see you soon"))), "CancellationError");
    // The hook is still set, so the ceiling moves during this request too. Now the service's own
    // error comes out, and "cta" is not corrected locally as it was in the offline test.
    provider->classifyError = std::make_exception_ptr(BetaError(BetaError::unavailable));
    EXPECT_EQ(std::get<QString>(candidate(QStringLiteral("the cta sat on teh"))),
              "BetaError.beta_unavailable");
}

} // namespace
} // namespace tazel
