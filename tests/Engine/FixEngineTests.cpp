/*
 * Runs a FixEngine against a scripted provider and a virtual clock, and checks which outcome or
 * error each kind of request ends with: plain fixes, local actions, questions, rewrites and
 * translations. The fixture holds the clock, the provider and a fake speller. start() puts a call
 * on a worker task, run() also waits for its outcome, and errorOf() with thrown() turn a failure
 * into a value that can be compared. A reply has to be scripted before the request starts. Tests
 * of time limits start the request first and move the clock once the timers are pending.
 */
#include "TazelKit/Engine/Fix/FixEngine.h"
#include "TazelKit/Engine/Fix/FixEngineError.h"
#include "TazelKit/Engine/Fix/ProviderError.h"
#include "TazelKit/Engine/LocalTools/InlineActionError.h"
#include "TazelKit/Providers/BetaError.h"
#include "TazelKit/Support/Async/CancellationError.h"
#include "TazelKit/Support/Async/TaskHandle.h"
#include "TazelKit/Support/Async/VirtualClock.h"
#include "TazelKit/Support/Timeout.h"

#include "tests/Common/AsyncTesting.h"
#include "tests/Common/FakeFixProvider.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>

#include <atomic>

namespace tazel {
namespace {

using Step = test::FakeFixProvider::Step;

// The defaults describe a finished text with no mode, no rewrite and no inline commands, so a test
// names only what it varies. The arguments are positional: setting mayBeUnfinished means spelling
// out the four before it.
FixContext makeContext(std::optional<WritingMode> mode = std::nullopt, bool allowsInlineActions = false,
                       bool isQuestion = false, std::optional<RewriteInstruction> rewrite = std::nullopt,
                       bool mayBeUnfinished = false) {
    return FixContext{
        .appBundleID = QStringLiteral("com.example.chat"),
        .localeIdentifier = QStringLiteral("en_US"),
        .mayBeUnfinished = mayBeUnfinished,
        .allowsInlineActions = allowsInlineActions,
        .isQuestion = isQuestion,
        .rewrite = std::move(rewrite),
        .writingMode = mode,
    };
}

// The error a finished request threw, as an exception pointer (null for an outcome).
template <typename T>
std::exception_ptr errorOf(const TaskHandle<T>& handle) {
    // A successful result is discarded here, so a test that needs the outcome too has to wait on
    // the handle again or use run().
    try {
        test::runUntilFinished(handle);
    } catch (...) {
        return std::current_exception();
    }
    return nullptr;
}

// Gives a copy of the error if it can be caught as an E. No error and an error of another type
// both give nullopt, so comparing the result with an expected E fails the test in either case
// instead of letting a foreign exception out.
template <typename E>
std::optional<E> thrown(const std::exception_ptr& error) {
    try {
        // std::rethrow_exception must not be given a null pointer, and errorOf() returns null for
        // a request that succeeded.
        if (error) {
            std::rethrow_exception(error);
        }
    } catch (const E& matched) {
        return matched;
    } catch (...) {
    }
    return std::nullopt;
}

// GoogleTest builds a new fixture for each test, so the provider's call count and spellingCalls
// start at zero and cover that test alone.
class FixEngineTest : public ::testing::Test {
protected:
    // Makes an engine that allows 10 seconds for a plain fix and 30 for a question; the timeout
    // tests below depend on these two numbers. The speller is wrapped to record its thread and
    // count its calls. The wrapper keeps `this`, so the fixture has to outlive each engine made
    // here.
    FixEngine engine(bool usesSpellCheck = true) {
        return FixEngine(provider, clock, 10, 30, usesSpellCheck).withSpelling([this](const QString& text) {
            spellingThreadIsMain = QThread::currentThread() == QCoreApplication::instance()->thread();
            ++spellingCalls;
            return spelling(text);
        });
    }

    // Runs the engine on a worker thread, as the scheduler does.
    TaskHandle<FixOutcome> start(QString text, FixContext context = makeContext(),
                                 std::optional<InlineAction> action = std::nullopt,
                                 bool usesSpellCheck = true) {
        // The engine is built on the calling thread and captured by value with the text, context
        // and action, because start() can return, and its parameters end, before the task has run.
        return spawnDetached(TaskPriority::userInitiated,
                             [engine = engine(usesSpellCheck), text, context, action]() -> Task<FixOutcome> {
                                 co_return co_await engine.fix(text, context, action);
                             });
    }

    // An error thrown by the engine comes out of this call, so a test that expects one uses
    // start() with errorOf() instead.
    FixOutcome run(QString text, FixContext context = makeContext(),
                   std::optional<InlineAction> action = std::nullopt) {
        return test::runUntilFinished(start(std::move(text), std::move(context), std::move(action)));
    }

    // Advances the virtual clock once the provider's call and the deadline are both waiting on it.
    void advanceWhenWaiting(double seconds) {
        // The two timers are the provider's scripted delay and the engine's deadline. If the clock
        // moved before both were set, the late one would count from the new time and not fire when
        // the test expects it. A failed ASSERT_TRUE leaves only this helper, with the clock
        // unmoved.
        ASSERT_TRUE(test::pumpUntil([&] { return clock.pendingTimers() >= 2; }));
        clock.advance(durationFromSeconds(seconds));
    }

    // Members are initialised in the order they are declared, and the provider is built from the
    // clock, so the clock has to stay above it.
    VirtualClock clock;
    std::shared_ptr<test::FakeFixProvider> provider = std::make_shared<test::FakeFixProvider>(clock);
    // These are the only two words the speller corrects. A text such as "hello" or "the cat sat"
    // gives the local pass nothing to do, and some tests rely on that.
    FixEngine::Spelling spelling = test::fakeSpelling({{"teh", "the"}, {"wrold", "world"}});
    // Both are set inside the speller, which may run on another thread than the code that reads
    // them, hence the atomics.
    mutable std::atomic<bool> spellingThreadIsMain{false};
    mutable std::atomic<int> spellingCalls{0};
};

// Blanks around a single word do not keep it from the local path: they are set aside for the
// lookup and put back around the correction.
TEST_F(FixEngineTest, SingleMisspelledWordIsFixedLocallyOnTheMainThread) {
    EXPECT_EQ(run("teh"), FixOutcome::changed("the"));
    EXPECT_EQ(run("  teh "), FixOutcome::changed("  the "));
    EXPECT_EQ(provider->callCount(), 0u);
    // The request runs on a worker task, so this holds only if the engine hands the spelling call
    // over to the main thread.
    EXPECT_TRUE(spellingThreadIsMain);
}

// Each text fails a different condition of the local path, and each has to cost one provider call,
// which makes three in the end.
TEST_F(FixEngineTest, WordsTheLocalPathDoesNotSettleGoToTheConnection) {
    provider->setDefault(Step::reply("The world"));
    const QString longWord = QString(41, QChar('x'));
    EXPECT_EQ(run("teh wrold"), FixOutcome::changed("The world")); // two words
    provider->setDefault(Step::reply(longWord));
    // The reply repeats the text, so the outcome is the same as if nobody had been asked. Only the
    // count of 3 at the end shows that this request did reach the provider.
    EXPECT_EQ(run(longWord), FixOutcome::unchanged()); // 41 characters
    provider->setDefault(Step::reply("Hello"));
    EXPECT_EQ(run("hello"), FixOutcome::changed("Hello")); // nothing to correct locally
    EXPECT_EQ(provider->callCount(), 3u);
}

TEST_F(FixEngineTest, WithoutSpellCheckASingleWordGoesToTheConnection) {
    provider->setDefault(Step::reply("the"));
    EXPECT_EQ(test::runUntilFinished(start("teh", makeContext(), std::nullopt, false)),
              FixOutcome::changed("the"));
    EXPECT_EQ(provider->callCount(), 1u);
    // A zero here shows that switching the spell check off keeps the speller from being called at
    // all, rather than just ignoring its result.
    EXPECT_EQ(spellingCalls, 0);
}

// Both texts consist of code alone: a fenced block in the code mode, and a code span handed to the
// technical rewrite. No reply is scripted, since the provider must not be asked in either case.
TEST_F(FixEngineTest, CodeWithoutProseIsLeftAlone) {
    EXPECT_EQ(run("```\nlet x = 1\n```", makeContext(WritingMode::code)), FixOutcome::unchanged());
    EXPECT_EQ(
        run("`x = 1`", makeContext(), InlineAction::rewrite(RewriteInstruction::technical(), "`x = 1`")),
        FixOutcome::unchanged());
    EXPECT_EQ(provider->callCount(), 0u);
}

TEST_F(FixEngineTest, CodeSpansInProseKeepTheirText) {
    provider->setDefault(Step::reply("Please run `npm install` now."));
    // The reply corrects the prose and also the code span. In the code mode the caller's own `npm
    // instal` is put back into the corrected sentence, misspelling included.
    EXPECT_EQ(run("plese run `npm instal` now.", makeContext(WritingMode::code)),
              FixOutcome::changed("Please run `npm instal` now."));
    // Outside the code mode the same answer is taken as it is.
    EXPECT_EQ(run("plese run `npm instal` now.", makeContext(WritingMode::write)),
              FixOutcome::changed("Please run `npm install` now."));
}

// A local action computes from its own argument, while the text supplies the blanks around the
// result: "2+3" gives "5", and "  2+3 " turns that into "  5 ".
TEST_F(FixEngineTest, LocalActionsNeverReachTheConnection) {
    EXPECT_EQ(run("  2+3 ", makeContext(), InlineAction::calculate("2+3")), FixOutcome::changed("  5 "));
    EXPECT_EQ(
        run("hello there", makeContext(), InlineAction::transform(TextTransform::uppercase, "hello there")),
        FixOutcome::changed("HELLO THERE"));
    // A transform that alters nothing is reported as unchanged, not as a change to the same text.
    EXPECT_EQ(run("HELLO", makeContext(), InlineAction::transform(TextTransform::uppercase, "HELLO")),
              FixOutcome::unchanged());
    // The wording for "tomorrow" depends on the day the test runs, so only the kind of outcome can
    // be compared.
    EXPECT_EQ(run("@date tomorrow", makeContext(), InlineAction::date("tomorrow")).kind(),
              FixOutcome::Kind::changed);
    // An expression that cannot be evaluated is thrown as an error; it is neither returned as
    // unchanged nor passed on to the provider.
    EXPECT_EQ(thrown<InlineActionError>(errorOf(start("2+", makeContext(), InlineAction::calculate("2+")))),
              InlineActionError(InlineActionError::invalidExpression));
    EXPECT_EQ(provider->callCount(), 0u);
}

TEST_F(FixEngineTest, DateAnswersAreWrittenInTheWholeLocale) {
    // Serbian in Latin script: "sr_RS" alone would be written in Cyrillic.
    const FixContext latin{.appBundleID = QStringLiteral("com.example.chat"),
                           .localeIdentifier = QStringLiteral("sr_Latn_RS")};
    // A fixed date gives the same answer on any day, so here the whole wording can be checked.
    const FixOutcome outcome = run("@date 2026-12-25", latin, InlineAction::date("2026-12-25"));
    EXPECT_EQ(outcome, FixOutcome::changed(QStringLiteral("petak, 25. decembar 2026.")));
}

TEST_F(FixEngineTest, PlainFixSendsTheCallersContextAndNormalises) {
    provider->setDefault(Step::reply("<text>I think we should.</text>"));
    const FixContext context =
        makeContext(WritingMode::message, false, true, RewriteInstruction::shorter(), true);
    // The reply loses its <text> tags and also the final full stop, which the caller's text did
    // not have.
    EXPECT_EQ(run("I think we shoud", context), FixOutcome::changed("I think we should"));
    const auto calls = provider->calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].text, "I think we shoud");
    // Without an inline action the caller's question flag and rewrite reach the provider as they
    // were given. An ask action sets them itself, as QuestionReplacesOnlyTheCommand shows.
    EXPECT_TRUE(calls[0].context.isQuestion);
    EXPECT_EQ(calls[0].context.rewrite, RewriteInstruction::shorter());
}

TEST_F(FixEngineTest, InlineCommandInTheTextIsPlainTextWhenNotAllowed) {
    provider->setDefault(Step::reply("Hi @ask what time is it?"));
    EXPECT_EQ(run("hi @ask what time is it?"), FixOutcome::changed("Hi @ask what time is it?"));
    // With inline actions not allowed and no action passed, the provider gets the whole sentence,
    // "@ask" included, and the request is not marked as a question.
    EXPECT_EQ(provider->calls().front().text, "hi @ask what time is it?");
    EXPECT_FALSE(provider->calls().front().context.isQuestion);
}

TEST_F(FixEngineTest, QuestionReplacesOnlyTheCommand) {
    provider->setDefault(Step::reply("Paris."));
    const QString text = "Trip notes\n@ask capital of France?";
    // The same parser result supplies the question for the action and, through replacing(), the
    // expected text, so the test does not have to spell out where the command begins and ends.
    const std::optional<InlineAction::AskCommand> command = InlineAction::askCommand(text);
    ASSERT_TRUE(command);
    const FixOutcome outcome = run(text, makeContext(), InlineAction::ask(command->question));
    EXPECT_EQ(outcome, FixOutcome::changed(command->replacing(text, "Paris.")));
    EXPECT_TRUE(outcome.text().startsWith("Trip notes\n"));
    const auto call = provider->calls().front();
    // Only the question is sent as the text to answer; the line "Trip notes" stays behind and is
    // joined to the answer afterwards. The question flag is true although makeContext() left it
    // false, because the ask action sets it.
    EXPECT_EQ(call.text, command->question);
    EXPECT_TRUE(call.context.isQuestion);
    EXPECT_FALSE(call.context.rewrite.has_value());
}

// The text holds no "@ask" command, so the answer takes the place of everything but the outer
// blanks. The thinking part is dropped, and "Paris." stands between the two spaces and the line
// break of the text.
TEST_F(FixEngineTest, QuestionWithoutCommandReplacesTheTextKeepingItsBlanks) {
    provider->setDefault(Step::reply("  <thinking>hm</thinking>Paris.\n"));
    EXPECT_EQ(run("  capital of France?\n", makeContext(), InlineAction::ask("capital of France?")),
              FixOutcome::changed("  Paris.\n"));
}

// An empty question is refused before the provider is asked. After that, each scripted reply is
// used up by the one request that follows it.
TEST_F(FixEngineTest, QuestionChecks) {
    EXPECT_EQ(thrown<InlineActionError>(errorOf(start("@ask", makeContext(), InlineAction::ask("")))),
              InlineActionError(InlineActionError::emptyQuestion));
    EXPECT_EQ(provider->callCount(), 0u);

    // A reply that declines to answer must not be written into the user's text, so it becomes an
    // error.
    provider->script(Step::reply("I appreciate the question, but I can't."));
    EXPECT_EQ(thrown<FixEngineError>(errorOf(start("q?", makeContext(), InlineAction::ask("q?")))),
              FixEngineError::notACorrection());
    // A reply of nothing but blanks counts as empty. Accepting it would wipe out the question.
    provider->script(Step::reply(" \n "));
    EXPECT_EQ(thrown<FixEngineError>(errorOf(start("q?", makeContext(), InlineAction::ask("q?")))),
              FixEngineError::emptyResult());
    // An answer equal to the text leaves nothing to write and is reported as unchanged, as for a
    // plain fix.
    provider->script(Step::reply("q?"));
    EXPECT_EQ(run("q?", makeContext(), InlineAction::ask("q?")), FixOutcome::unchanged());
}

// Twenty seconds lie beyond the 10 second limit of a plain fix and within the 30 of a question, so
// the answer arrives only if the engine picks the question's limit.
TEST_F(FixEngineTest, QuestionAnsweredAfterTwentySecondsIsAccepted) {
    provider->script(Step::after(20, "Paris."));
    const auto question = start("q?", makeContext(), InlineAction::ask("q?"));
    advanceWhenWaiting(20);
    EXPECT_EQ(test::runUntilFinished(question), FixOutcome::changed("Paris."));
}

TEST_F(FixEngineTest, PlainFixAnsweredAfterElevenSecondsTimesOut) {
    provider->script(Step::after(11, "Hello there"));
    // The spell check is off so that no local correction can stand in for the late answer; the
    // timeout itself then reaches the caller, carrying the limit of 10 that was passed.
    const auto plain = start("helo there", makeContext(), std::nullopt, false);
    advanceWhenWaiting(10); // the deadline passes; the answer would come a second later
    EXPECT_EQ(thrown<TimeoutError>(errorOf(plain)), TimeoutError(10));
}

// The larger of the two limits applies to a question: 20 and 5 give 20, 10 and 30 give 30.
TEST_F(FixEngineTest, QuestionTimeoutIsNeverShorterThanTheTimeout) {
    const FixEngine engine(provider, clock, 20, 5, true);
    EXPECT_EQ(engine.questionTimeout(), 20);
    EXPECT_EQ(FixEngine(provider, clock, 10, 30, true).questionTimeout(), 30);
}

// `valid` judges the language and the text together: the case NothingToTranslate has a good
// language and fails for its empty text.
struct TranslationCase {
    // Becomes part of the test's name, so it has to be unique in the list and made of letters and
    // digits.
    const char* name;
    QString language;
    QString text;
    bool valid;
};

class FixEngineTranslation : public FixEngineTest, public ::testing::WithParamInterface<TranslationCase> {};

TEST_P(FixEngineTranslation, ChecksTheLanguage) {
    // The reply is the same for each language, because the cases are about the request being
    // accepted and not about the translation.
    provider->setDefault(Step::reply("Ol\u00e1"));
    const TranslationCase& c = GetParam();
    const auto handle = start(c.text, makeContext(),
                              InlineAction::rewrite(RewriteInstruction::translate(c.language), c.text));
    const std::exception_ptr error = errorOf(handle);
    if (c.valid) {
        EXPECT_EQ(error, nullptr);
        EXPECT_EQ(provider->calls().front().context.rewrite, RewriteInstruction::translate(c.language));
    } else {
        // An invalid request has to fail before the provider is asked, which the call count of 0
        // confirms.
        EXPECT_EQ(thrown<InlineActionError>(error), InlineActionError(InlineActionError::invalidTranslation));
        EXPECT_EQ(provider->callCount(), 0u);
    }
}

// The cases come in pairs around each limit. Sixty letters pass and sixty-one fail, a tab passes
// and a line break fails, and a hyphen with parentheses passes while an exclamation mark or digits
// alone fail.
INSTANTIATE_TEST_SUITE_P(
    Cases, FixEngineTranslation,
    ::testing::Values(TranslationCase{"TwoWords", "Brazilian Portuguese", "Hello", true},
                      TranslationCase{"ScriptAndRegion", "zh-Hant (Taiwan)", "Hello", true},
                      TranslationCase{"Tab", "Swiss\tGerman", "Hello", true},
                      TranslationCase{"Exclamation", "French!", "Hello", false},
                      TranslationCase{"Digits", "123", "Hello", false},
                      TranslationCase{"LineBreak", "Fren\nch", "Hello", false},
                      TranslationCase{"SixtyOneCharacters", QString(61, QChar('a')), "Hello", false},
                      TranslationCase{"SixtyCharacters", QString(60, QChar('a')), "Hello", true},
                      TranslationCase{"Empty", "", "Hello", false},
                      TranslationCase{"NothingToTranslate", "Spanish", "", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FixEngineTest, RewriteChecksAndCleaning) {
    // The text still holds the command, but the rewrite has nothing to work on. The engine judges
    // the action's own text, so this is an error.
    EXPECT_EQ(thrown<InlineActionError>(errorOf(start(
                  "@shorter", makeContext(), InlineAction::rewrite(RewriteInstruction::shorter(), "")))),
              InlineActionError(InlineActionError::emptyRewrite));

    // The reply needs three cleanings: the thinking part goes, the <text> tags go, and the em dash
    // becomes a hyphen because the user's text has none. That leaves "Short - and sweet", which
    // then gets the single blanks that surrounded the text.
    provider->script(
        Step::reply(QString::fromUtf8("<thinking>plan</thinking>\n<text>Short \u2014 and sweet</text>")));
    EXPECT_EQ(run(" a long and winding text ", makeContext(),
                  InlineAction::rewrite(RewriteInstruction::shorter(), "a long and winding text")),
              FixOutcome::changed(" Short - and sweet "));
    const auto call = provider->calls().back();
    // The provider gets the action's text, without the outer blanks of the text the result is put
    // back into.
    EXPECT_EQ(call.text, "a long and winding text");
    EXPECT_EQ(call.context.rewrite, RewriteInstruction::shorter());
    EXPECT_FALSE(call.context.isQuestion);

    provider->script(Step::reply("\n\t "));
    EXPECT_EQ(thrown<FixEngineError>(errorOf(start(
                  "text", makeContext(), InlineAction::rewrite(RewriteInstruction::clearer(), "text")))),
              FixEngineError::emptyResult());
}

// The user's em dashes stay in every kind of answer; one the connection adds becomes a hyphen.
TEST_F(FixEngineTest, TheUsersEmDashesStay) {
    // The text has an em dash in the same place as the reply, so the reply's dash is kept.
    const QString fix = QString::fromUtf8("Caf\u00e9 \u2014 teh freind.");
    provider->script(Step::reply(QString::fromUtf8("Caf\u00e9 \u2014 the friend.")));
    EXPECT_EQ(run(fix), FixOutcome::changed(QString::fromUtf8("Caf\u00e9 \u2014 the friend.")));

    const QString rewrite = QString::fromUtf8("ship it \u2014 then rest");
    // One em dash in the text, two in the reply. The one before "then rest" is the user's and
    // stays; the one before "today" is new and becomes a hyphen.
    provider->script(Step::reply(QString::fromUtf8("Ship \u2014 then rest \u2014 today.")));
    EXPECT_EQ(run(rewrite, makeContext(), InlineAction::rewrite(RewriteInstruction::clearer(), rewrite)),
              FixOutcome::changed(QString::fromUtf8("Ship \u2014 then rest - today.")));

    const QString question = QString::fromUtf8("what does the dash in 'now \u2014 later' do?");
    provider->script(
        Step::reply(QString::fromUtf8("In 'now \u2014 later' it marks a pause \u2014 a break.")));
    const FixOutcome answer = run(question, makeContext(), InlineAction::ask(question));
    EXPECT_EQ(answer,
              FixOutcome::changed(QString::fromUtf8("In 'now \u2014 later' it marks a pause - a break.")))
        << answer.text().toStdString();
}

// A refusal is returned and not thrown, for a plain fix and a question alike, so callers have to
// look for it among the outcomes. It does not lead to local spelling either, although the speller
// knows "teh".
TEST_F(FixEngineTest, RefusalIsAnOutcome) {
    provider->setDefault(Step::fail(ProviderError::refused()));
    EXPECT_EQ(run("teh cat"), FixOutcome::refused());
    EXPECT_EQ(run("q?", makeContext(), InlineAction::ask("q?")), FixOutcome::refused());
}

// The exception pointer lets one table hold BetaError and ProviderError cases side by side.
struct FallbackCase {
    const char* name;
    std::exception_ptr error;
    bool fallsBack;
};

class FixEngineFallback : public FixEngineTest, public ::testing::WithParamInterface<FallbackCase> {};

TEST_P(FixEngineFallback, UsesLocalSpellingOnlyWhenOutOfReach) {
    // Set as the default and not scripted once, because a case that falls back sends the request
    // twice: first to see that nothing is thrown, then to compare the outcome.
    provider->setDefault(Step{std::nullopt, GetParam().error, 0, false, {}});
    const std::exception_ptr error = errorOf(start("teh cat sat"));
    if (GetParam().fallsBack) {
        EXPECT_EQ(error, nullptr);
        EXPECT_EQ(run("teh cat sat"), FixOutcome::spellingOnly("the cat sat"));
    } else {
        EXPECT_NE(error, nullptr);
        // An error that does not fall back must leave the speller uncalled, not just have its
        // result thrown away.
        EXPECT_EQ(spellingCalls, 0);
    }
}

// Having no usable connection leads to local spelling, and that includes a missing key and a 503.
// A 400, a malformed stream and an exhausted quota do not: these have to reach the caller as
// errors.
INSTANTIATE_TEST_SUITE_P(
    Cases, FixEngineFallback,
    ::testing::Values(
        FallbackCase{"BetaOffline", std::make_exception_ptr(BetaError(BetaError::offline)), true},
        FallbackCase{"BetaUnavailable", std::make_exception_ptr(BetaError(BetaError::unavailable)), true},
        FallbackCase{"Network", std::make_exception_ptr(ProviderError::network("down")), true},
        FallbackCase{"MissingKey", std::make_exception_ptr(ProviderError::missingAPIKey()), true},
        FallbackCase{"Overloaded", std::make_exception_ptr(ProviderError::http(503)), true},
        FallbackCase{"QuotaExhausted", std::make_exception_ptr(BetaError(BetaError::quotaExhausted)), false},
        FallbackCase{"Malformed", std::make_exception_ptr(ProviderError::malformedStream("x")), false},
        FallbackCase{"BadRequest", std::make_exception_ptr(ProviderError::http(400)), false}),
    [](const auto& info) { return std::string(info.param.name); });

// With the local tools as the connection the spelling pass is the whole plain fix: a text it
// leaves alone needs nothing, whatever else the connection could not do; every other request
// fails with the connection's own message, and the local commands still answer.
TEST_F(FixEngineTest, TheLocalToolsAnswerAPlainFixThemselves) {
    const ProviderError needsModel = ProviderError::needsModel(QStringLiteral("Improve needs a key."));
    provider->setDefault(Step::fail(needsModel));
    EXPECT_EQ(run("teh cat sat"), FixOutcome::spellingOnly("the cat sat"));
    // Here a text with nothing to correct ends as unchanged. After a timeout the same situation
    // throws the timeout instead, see TimedOutPlainFixWithNothingToCorrectThrowsTheTimeout.
    EXPECT_EQ(run("The weather is nice today."), FixOutcome::unchanged());
    EXPECT_EQ(run("The weather is nice today.", makeContext(std::nullopt, false, false, std::nullopt, true)),
              FixOutcome::unchanged()); // an always-on check
    // With the spell check off there is no local pass to run, and the plain fix still ends as
    // unchanged rather than with the connection's error.
    EXPECT_EQ(test::runUntilFinished(start("The weather is nice.", makeContext(), std::nullopt, false)),
              FixOutcome::unchanged());
    // The speller could correct "teh" here, but a corrected spelling is not the rewrite that was
    // asked for, so the error goes to the caller.
    EXPECT_EQ(thrown<ProviderError>(
                  errorOf(start("teh cat sat", makeContext(),
                                InlineAction::rewrite(RewriteInstruction::clearer(), "teh cat sat")))),
              needsModel);
    EXPECT_EQ(thrown<ProviderError>(errorOf(start("q?", makeContext(), InlineAction::ask("q?")))),
              needsModel);
    EXPECT_EQ(run("  2+3 ", makeContext(), InlineAction::calculate("2+3")), FixOutcome::changed("  5 "));
}

TEST_F(FixEngineTest, TimedOutPlainFixFallsBackToLocalSpelling) {
    // The answer is due one second after the 10 second deadline, so moving the clock by 10 fires
    // the deadline alone.
    provider->setDefault(Step::after(11, "ignored"));
    const auto misspelled = start("teh cat sat");
    advanceWhenWaiting(10);
    EXPECT_EQ(test::runUntilFinished(misspelled), FixOutcome::spellingOnly("the cat sat"));
}

// The speller finds nothing in this text, so there is no partial result to offer, and the caller
// is told that the fix did not happen.
TEST_F(FixEngineTest, TimedOutPlainFixWithNothingToCorrectThrowsTheTimeout) {
    provider->setDefault(Step::after(11, "ignored"));
    const auto correct = start("the cat sat");
    advanceWhenWaiting(10);
    EXPECT_EQ(thrown<TimeoutError>(errorOf(correct)), TimeoutError(10));
}

TEST_F(FixEngineTest, TimedOutQuestionNeverFallsBack) {
    provider->setDefault(Step::after(31, "ignored"));
    // The question contains "teh" on purpose: the speller would have something to correct, so the
    // zero count below shows that the fallback was not tried.
    const auto question = start("q?", makeContext(), InlineAction::ask("teh q?"));
    advanceWhenWaiting(30);
    EXPECT_EQ(thrown<TimeoutError>(errorOf(question)), TimeoutError(30));
    EXPECT_EQ(spellingCalls, 0);
}

// The connection did answer, only with a lead-in sentence instead of a bare correction. That is no
// failure to reach it, so the local spelling does not step in and the error is thrown.
TEST_F(FixEngineTest, RejectedAnswerThrowsTheCheck) {
    provider->setDefault(Step::reply("Sure, here is the corrected text: The cat sat."));
    EXPECT_EQ(thrown<FixEngineError>(errorOf(start("teh cat sat"))), FixEngineError::notACorrection());
}

TEST_F(FixEngineTest, CancelledCallerGetsCancellation) {
    provider->setDefault(Step::hold());
    const auto handle = start("teh cat sat");
    // Cancelling before the call has reached the provider could end the request without the
    // provider seeing it, and cancelledCalls() would then stay at 0.
    ASSERT_TRUE(test::pumpUntil([&] { return provider->heldCount() == 1; }));
    handle.cancel();
    EXPECT_TRUE(thrown<CancellationError>(errorOf(handle)).has_value());
    // Needs its own wait, since the caller may get its error before the provider has recorded the
    // cancelled call.
    ASSERT_TRUE(test::pumpUntil([&] { return provider->cancelledCalls() == 1; }));
    EXPECT_EQ(spellingCalls, 0); // no fallback after a cancellation
}

// A 429 counts as out of reach even though a server answered, while a 400 and a busy BetaError do
// not. Foreign exceptions and a null pointer give false, so a caller may pass an error pointer on
// without checking it first.
TEST(FixEngineReachability, ClassifiesErrors) {
    EXPECT_TRUE(FixEngine::isReachabilityFailure(std::make_exception_ptr(TimeoutError(10))));
    EXPECT_TRUE(FixEngine::isReachabilityFailure(std::make_exception_ptr(ProviderError::http(429))));
    EXPECT_FALSE(FixEngine::isReachabilityFailure(std::make_exception_ptr(ProviderError::http(400))));
    EXPECT_FALSE(FixEngine::isReachabilityFailure(std::make_exception_ptr(BetaError(BetaError::busy))));
    EXPECT_FALSE(FixEngine::isReachabilityFailure(std::make_exception_ptr(CancellationError())));
    EXPECT_FALSE(FixEngine::isReachabilityFailure(std::make_exception_ptr(std::runtime_error("x"))));
    EXPECT_FALSE(FixEngine::isReachabilityFailure(nullptr));
}

} // namespace
} // namespace tazel
