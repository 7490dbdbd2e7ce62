/*
 * Checks how FixRequestScheduler shares, caches, refuses and cancels runs of a FixEngine. The
 * provider holds its calls by default, so a test decides when a run ends: request() starts a
 * caller, waitForHeld() or waitForCallers() waits for a known state, and answer() releases a call.
 * Those waits fix the order in which requests arrive; without them two tasks could reach the
 * scheduler either way round. The virtual clock drives the engine's time limits, while `now` alone
 * decides when a cached outcome expires.
 */
#include "TazelKit/Engine/Fix/FixRequestScheduler.h"
#include "TazelKit/Engine/Fix/ProviderError.h"
#include "TazelKit/Support/Async/CancellationError.h"
#include "TazelKit/Support/Async/TaskHandle.h"
#include "TazelKit/Support/Async/VirtualClock.h"

#include "tests/Common/AsyncTesting.h"
#include "tests/Common/FakeFixProvider.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>

namespace tazel {
namespace {

using Priority = FixRequestScheduler::Priority;
using Step = test::FakeFixProvider::Step;

// A plain request from a chat application in US English.
FixContext makeContext() {
    return FixContext{.appBundleID = QStringLiteral("com.example.chat"),
                      .localeIdentifier = QStringLiteral("en_US")};
}

// Whether the request ended with the standard cancellation error.
template <typename T>
bool endedCancelled(const TaskHandle<T>& handle) {
    // A normal outcome gives false. An error of another type is not caught, so it fails the test
    // instead of passing for a missing cancellation.
    try {
        test::runUntilFinished(handle);
    } catch (const CancellationError&) {
        return true;
    }
    return false;
}

class FixRequestSchedulerTest : public ::testing::Test {
protected:
    // Held calls keep a run open, so that a second request can meet it while it is still going.
    // Tests that need no overlap replace this default with a reply.
    FixRequestSchedulerTest() { provider->setDefault(Step::hold()); }
    // Runs the scheduler's cancelled work to its end while the clock it sleeps on still exists.
    ~FixRequestSchedulerTest() override {
        scheduler.reset();
        drainTasks();
    }

    // The defaults keep an outcome for 60 seconds and leave room for far more than a test stores,
    // so a cache test passes only the limit it is about. Expiry is read from `now`, which a test
    // sets directly.
    std::unique_ptr<FixRequestScheduler> makeScheduler(double ttl = 60, qsizetype capacity = 64,
                                                       qsizetype byteLimit = 256000) {
        const FixEngine engine =
            FixEngine(provider, clock, 10, 30, true).withSpelling(test::fakeSpelling({{"teh", "the"}}));
        return std::make_unique<FixRequestScheduler>(engine, ttl, capacity, byteLimit,
                                                     [this] { return now.load(); });
    }

    // The task keeps a reference to `target`, so the scheduler has to exist until the task has
    // called it. The remaining arguments are copied, which lets a caller change its own context
    // right after this returns.
    TaskHandle<FixOutcome> request(FixRequestScheduler& target, QString text, FixContext context,
                                   Priority priority = Priority::foreground,
                                   std::optional<InlineAction> action = std::nullopt,
                                   QString configuration = QStringLiteral("managed|m|false")) {
        return spawn([&target, text, context, priority, action, configuration]() -> Task<FixOutcome> {
            co_return co_await target.fix(text, context, action, configuration, priority);
        });
    }

    TaskHandle<FixOutcome> request(QString text, Priority priority = Priority::foreground,
                                   FixContext context = makeContext()) {
        return request(*scheduler, std::move(text), std::move(context), priority);
    }

    // Waits until `count` callers wait on runs: the scheduler has taken in every request made.
    void waitForCallers(qsizetype count) {
        // waitingCount() has to be awaited, so each turn of the loop runs a small task on the main
        // thread to ask for it. The number must match exactly; one caller too many keeps the wait
        // from succeeding.
        ASSERT_TRUE(test::pumpUntil([&] {
            return test::runOnMain([this]() -> Task<qsizetype> {
                       co_return co_await scheduler->waitingCount();
                   }) == count;
        }));
    }

    void waitForHeld(std::size_t count) {
        ASSERT_TRUE(test::pumpUntil([&] { return provider->heldCount() == count; }))
            << "held calls: " << provider->heldCount();
    }

    // Answers the oldest waiting call, and waits for the answer to reach the callers.
    FixOutcome answer(const TaskHandle<FixOutcome>& handle, const QString& text) {
        // The engine reaches the provider some time after the request was made, so there may be
        // nothing to release yet. The oldest held call is answered whatever `handle` belongs to;
        // with several calls held, a test has to make sure the right one comes first. EXPECT is
        // used because ASSERT cannot stand in a function that returns a value.
        EXPECT_TRUE(test::pumpUntil([&] { return provider->heldCount() > 0; }));
        EXPECT_TRUE(provider->release(text));
        return test::runUntilFinished(handle);
    }

    VirtualClock clock;
    std::atomic<double> now{1000};
    std::shared_ptr<test::FakeFixProvider> provider = std::make_shared<test::FakeFixProvider>(clock);
    // Declared last because makeScheduler() uses the clock, `now` and the provider, which have to
    // be initialised before it.
    std::unique_ptr<FixRequestScheduler> scheduler = makeScheduler();
};

TEST_F(FixRequestSchedulerTest, IdenticalRequestsShareOneRunAndStreamToEveryCaller) {
    // The callbacks may run on another thread than the test, so the list is guarded.
    std::mutex mutex;
    QStringList received;
    auto recording = [&](const QString& tag) {
        FixContext spec = makeContext();
        // The tag is copied because the parameter ends when recording() returns; the mutex and the
        // list are taken by reference and live until the end of the test.
        spec.onDelta = [&, tag](const QString& text) {
            const std::lock_guard lock(mutex);
            received.append(tag + ":" + text);
        };
        return spec;
    };
    // A held step that also carries two pieces of text to stream. They have to reach both callers.
    provider->script(Step{std::nullopt, nullptr, 0, true, {"The", " cat"}});
    const auto first = request("teh cat", Priority::foreground, recording("a"));
    waitForHeld(1);
    const auto second = request("teh cat", Priority::foreground, recording("b"));
    // The second caller must have joined before the answer is released. Otherwise it could find
    // the finished outcome in the cache and receive no pieces.
    waitForCallers(2);

    EXPECT_EQ(answer(first, "The cat"), FixOutcome::changed("The cat"));
    EXPECT_EQ(test::runUntilFinished(second), FixOutcome::changed("The cat"));
    EXPECT_EQ(provider->callCount(), 1u);
    // The order between the two callers is not fixed, so the list is sorted and the test checks
    // who got which piece. A blank sorts before a letter, which puts "a: cat" ahead of "a:The".
    received.sort();
    EXPECT_EQ(received, (QStringList{"a: cat", "a:The", "b: cat", "b:The"}));
    // The engine was asked without inline-command lookup: the action is already resolved.
    EXPECT_FALSE(provider->calls().front().context.allowsInlineActions);
}

TEST_F(FixRequestSchedulerTest, CachedOutcomeServesUntilJustBeforeItsExpiry) {
    EXPECT_EQ(answer(request("teh cat"), "The cat"), FixOutcome::changed("The cat"));

    // Stored at 1000 with a lifetime of 60, the outcome still serves at 1059.999 and no longer at
    // exactly 1060.
    now = 1000 + 59.999;
    EXPECT_EQ(test::runUntilFinished(request("teh cat")), FixOutcome::changed("The cat"));
    EXPECT_EQ(provider->callCount(), 1u);

    now = 1060;
    const auto expired = request("teh cat");
    waitForHeld(1);
    EXPECT_EQ(provider->callCount(), 2u);
    // The new reply differs from the cached one, which shows that this outcome comes from the
    // second run.
    EXPECT_EQ(answer(expired, "The cat!"), FixOutcome::changed("The cat!"));
}

TEST_F(FixRequestSchedulerTest, UnchangedOutcomeIsCached) {
    EXPECT_EQ(answer(request("The cat."), "The cat."), FixOutcome::unchanged());
    EXPECT_EQ(test::runUntilFinished(request("The cat.")), FixOutcome::unchanged());
    EXPECT_EQ(provider->callCount(), 1u);
}

struct UncachedCase {
    const char* name;
    bool question;
    Step step;
};

class FixRequestSchedulerUncached : public FixRequestSchedulerTest,
                                    public ::testing::WithParamInterface<UncachedCase> {};

TEST_P(FixRequestSchedulerUncached, RunsTheEngineAgain) {
    provider->setDefault(GetParam().step);
    FixContext spec = makeContext();
    spec.isQuestion = GetParam().question;
    for (int attempt = 0; attempt < 2; ++attempt) {
        // The error case throws a ProviderError and the others return an outcome; both are fine
        // here, since only the number of runs counts. Each attempt is finished before the next
        // begins, so the second cannot join the first.
        try {
            (void)test::runUntilFinished(request("teh cat", Priority::foreground, spec));
        } catch (const ProviderError&) {
        }
    }
    EXPECT_EQ(provider->callCount(), 2u);
}

// The reply of the first case would be cached for a plain fix; the question flag alone keeps it
// out.
INSTANTIATE_TEST_SUITE_P(
    Cases, FixRequestSchedulerUncached,
    ::testing::Values(UncachedCase{"QuestionFlag", true, Step::reply("The cat")},
                      UncachedCase{"Refused", false, Step::fail(ProviderError::refused())},
                      UncachedCase{"Error", false, Step::fail(ProviderError::http(400))},
                      // Out of reach: the local spelling pass answers.
                      UncachedCase{"SpellingOnly", false, Step::fail(ProviderError::network("down"))}),
    [](const auto& info) { return std::string(info.param.name); });

// The context does not say that this is a question. The ask action is enough to keep the answer
// out of the cache.
TEST_F(FixRequestSchedulerTest, AskActionIsNeverCached) {
    provider->setDefault(Step::reply("Paris."));
    for (int attempt = 0; attempt < 2; ++attempt) {
        const auto handle = request(*scheduler, "capital?", makeContext(), Priority::foreground,
                                    InlineAction::ask("capital?"));
        EXPECT_EQ(test::runUntilFinished(handle), FixOutcome::changed("Paris."));
    }
    EXPECT_EQ(provider->callCount(), 2u);
}

TEST_F(FixRequestSchedulerTest, EngineErrorReachesEveryCallerAndIsNotCached) {
    const auto first = request("teh cat");
    waitForHeld(1);
    const auto second = request("teh cat");
    waitForCallers(2);
    // One release ends the run for both callers. The call count of 1 below shows that the second
    // shared this failure and did not run into one of its own.
    ASSERT_TRUE(provider->releaseThrowing(std::make_exception_ptr(ProviderError::http(400, {}, "bad"))));
    for (const auto& handle : {first, second}) {
        try {
            test::runUntilFinished(handle);
            ADD_FAILURE() << "expected the engine's error";
        } catch (const ProviderError& error) {
            EXPECT_EQ(error, ProviderError::http(400, {}, "bad"));
        }
    }
    EXPECT_EQ(provider->callCount(), 1u);
}

TEST_F(FixRequestSchedulerTest, BackgroundWithAnotherKeyIsRefusedWhileForegroundRuns) {
    const auto foreground = request("teh cat");
    waitForHeld(1);
    // Refused outright, without waiting for the foreground run to end: the provider still holds
    // one call only.
    EXPECT_TRUE(endedCancelled(request("teh dog", Priority::background)));
    EXPECT_EQ(provider->callCount(), 1u);
    EXPECT_EQ(answer(foreground, "The cat"), FixOutcome::changed("The cat"));
}

// A matching key is enough to join: the background request shares the foreground run, where one
// with another text would be refused.
TEST_F(FixRequestSchedulerTest, BackgroundIdenticalToForegroundJoinsIt) {
    const auto foreground = request("teh cat");
    waitForHeld(1);
    const auto background = request("teh cat", Priority::background);
    waitForCallers(2);
    EXPECT_EQ(answer(foreground, "The cat"), FixOutcome::changed("The cat"));
    EXPECT_EQ(test::runUntilFinished(background), FixOutcome::changed("The cat"));
    EXPECT_EQ(provider->callCount(), 1u);
}

TEST_F(FixRequestSchedulerTest, ForegroundPreemptsBackgroundWork) {
    const auto background = request("teh dog", Priority::background);
    waitForHeld(1);
    const auto foreground = request("teh cat");
    EXPECT_TRUE(endedCancelled(background));
    // Both conditions matter. answer() releases the oldest held call, so the cancelled background
    // call has to be gone and the foreground call has to have arrived first.
    ASSERT_TRUE(
        test::pumpUntil([&] { return provider->cancelledCalls() == 1 && provider->heldCount() == 1; }));
    EXPECT_EQ(answer(foreground, "The cat"), FixOutcome::changed("The cat"));
}

// Two background requests with different keys do not run side by side; the later one wins, unlike
// foreground requests, which may overlap as in the invalidate test.
TEST_F(FixRequestSchedulerTest, NewerBackgroundRequestReplacesTheOlder) {
    const auto older = request("teh dog", Priority::background);
    waitForHeld(1);
    const auto newer = request("teh cat", Priority::background);
    EXPECT_TRUE(endedCancelled(older));
    ASSERT_TRUE(
        test::pumpUntil([&] { return provider->cancelledCalls() == 1 && provider->heldCount() == 1; }));
    EXPECT_EQ(answer(newer, "The cat"), FixOutcome::changed("The cat"));
    // The cancelled run's outcome was never stored.
    const auto again = request("teh dog", Priority::background);
    waitForHeld(1);
    // The three calls are the cancelled run, the one that replaced it and this one.
    EXPECT_EQ(provider->callCount(), 3u);
    EXPECT_EQ(answer(again, "The dog"), FixOutcome::changed("The dog"));
}

TEST_F(FixRequestSchedulerTest, ForegroundJoiningBackgroundRunMakesItForeground) {
    const auto background = request("teh cat", Priority::background);
    waitForHeld(1);
    const auto foreground = request("teh cat");
    waitForCallers(2);
    // Now a foreground run: other background work is refused, and the run itself survives.
    EXPECT_TRUE(endedCancelled(request("teh dog", Priority::background)));
    // The run is the one the background caller began, so both handles get its answer and the
    // provider has been called once.
    EXPECT_EQ(answer(background, "The cat"), FixOutcome::changed("The cat"));
    EXPECT_EQ(test::runUntilFinished(foreground), FixOutcome::changed("The cat"));
    EXPECT_EQ(provider->callCount(), 1u);
}

TEST_F(FixRequestSchedulerTest, ForegroundServedFromCacheCancelsBackground) {
    EXPECT_EQ(answer(request("teh cat"), "The cat"), FixOutcome::changed("The cat"));
    const auto background = request("teh dog", Priority::background);
    waitForHeld(1);
    // This request needs no run of its own, and yet it ends the background work as any other
    // foreground request does.
    EXPECT_EQ(test::runUntilFinished(request("teh cat")), FixOutcome::changed("The cat"));
    EXPECT_TRUE(endedCancelled(background));
}

TEST_F(FixRequestSchedulerTest, LocalActionsBypassTheSchedulerAndCancelBackgroundWork) {
    const auto background = request("teh dog", Priority::background);
    waitForHeld(1);
    for (int attempt = 0; attempt < 2; ++attempt) {
        const auto local =
            request(*scheduler, "2+3", makeContext(), Priority::foreground, InlineAction::calculate("2+3"));
        EXPECT_EQ(test::runUntilFinished(local), FixOutcome::changed("5"));
    }
    EXPECT_TRUE(endedCancelled(background));
    // Never joined, never cached, never through the provider.
    EXPECT_EQ(provider->callCount(), 1u);
}

TEST_F(FixRequestSchedulerTest, CancelledSoleCallerStopsTheRunAndItsLateOutcomeIsDropped) {
    const auto caller = request("teh cat");
    waitForHeld(1);
    caller.cancel();
    EXPECT_TRUE(endedCancelled(caller));
    // Waits until the old call has left the provider. While it was still held, the waitForHeld(1)
    // below could be met by it and not by the new run.
    ASSERT_TRUE(test::pumpUntil([&] { return provider->cancelledCalls() == 1; }));
    // Asked again: nothing was cached, the engine runs anew.
    const auto again = request("teh cat");
    waitForHeld(1);
    EXPECT_EQ(provider->callCount(), 2u);
    EXPECT_EQ(answer(again, "The cat"), FixOutcome::changed("The cat"));
}

TEST_F(FixRequestSchedulerTest, OneOfThreeCallersCancelledTheOthersKeepWaiting) {
    std::atomic<int> cancelledDeltas{0};
    FixContext spec = makeContext();
    // Counts the pieces that reach the caller that leaves. The run streams "The cat" only after
    // that caller has gone, so the count has to stay at 0.
    spec.onDelta = [&](const QString&) { ++cancelledDeltas; };
    provider->script(Step{std::nullopt, nullptr, 0, true, {"The cat"}});
    const auto first = request("teh cat");
    waitForHeld(1);
    const auto leaving = request("teh cat", Priority::foreground, spec);
    const auto third = request("teh cat");
    waitForCallers(3);
    leaving.cancel();
    EXPECT_TRUE(endedCancelled(leaving));
    // Two callers still wait, so the run must not be cancelled with the third.
    EXPECT_EQ(provider->cancelledCalls(), 0);
    EXPECT_EQ(answer(first, "The cat"), FixOutcome::changed("The cat"));
    EXPECT_EQ(test::runUntilFinished(third), FixOutcome::changed("The cat"));
    EXPECT_EQ(cancelledDeltas.load(), 0);
}

TEST_F(FixRequestSchedulerTest, InvalidateCancelsEverythingAndEmptiesTheCache) {
    EXPECT_EQ(answer(request("teh cat"), "The cat"), FixOutcome::changed("The cat"));
    // Foreground requests with different keys run at the same time, so both calls are held when
    // invalidate() is called.
    const auto one = request("teh dog");
    const auto two = request("teh cow");
    waitForHeld(2);
    (void)scheduler->invalidate();
    EXPECT_TRUE(endedCancelled(one));
    EXPECT_TRUE(endedCancelled(two));
    ASSERT_TRUE(test::pumpUntil([&] { return provider->cancelledCalls() == 2; }));

    const auto cachedBefore = request("teh cat");
    waitForHeld(1);
    // Four calls: the first "teh cat", the two cancelled runs, and "teh cat" again, because its
    // outcome is gone from the cache although `now` has not moved.
    EXPECT_EQ(provider->callCount(), 4u);
    EXPECT_EQ(answer(cachedBefore, "The cat"), FixOutcome::changed("The cat"));
}

TEST_F(FixRequestSchedulerTest, DestroyingTheSchedulerAnswersItsCallers) {
    const auto caller = request("teh cat");
    waitForHeld(1);
    // The caller is still waiting and has to be given a cancellation instead of waiting forever.
    // The fixture's destructor resets the pointer again, which does nothing on an empty one.
    scheduler.reset();
    EXPECT_TRUE(endedCancelled(caller));
}

// `change` edits the inputs of the second request only. `sameKey` says whether that request should
// still join the first one's run.
struct KeyCase {
    const char* name;
    std::function<void(FixContext&, std::optional<InlineAction>&, QString&)> change;
    bool sameKey;
};

class FixRequestSchedulerKeys : public FixRequestSchedulerTest,
                                public ::testing::WithParamInterface<KeyCase> {};

TEST_P(FixRequestSchedulerKeys, DecideWhetherRequestsShareARun) {
    FixContext spec = makeContext();
    // Custom instructions are set from the start so that one case can replace them and another can
    // vary just the blanks around them.
    spec.customInstructions = QStringLiteral("be kind");
    std::optional<InlineAction> action;
    QString configuration = QStringLiteral("managed|m|false");
    const auto first = request(*scheduler, "teh cat", spec, Priority::foreground, action, configuration);
    waitForHeld(1);
    GetParam().change(spec, action, configuration);
    const auto second = request(*scheduler, "teh cat", spec, Priority::foreground, action, configuration);
    // The two results need different waits. A joined request makes no new provider call and shows
    // up only as a second caller, while a separate run shows up as a second held call.
    if (GetParam().sameKey) {
        waitForCallers(2);
        EXPECT_EQ(provider->callCount(), 1u);
    } else {
        waitForHeld(2);
        EXPECT_EQ(provider->callCount(), 2u);
    }
    (void)scheduler->invalidate();
    EXPECT_TRUE(endedCancelled(first));
    EXPECT_TRUE(endedCancelled(second));
}

// Each input that can influence the answer separates two runs, and a shorter locale such as "en"
// is not taken for "en_US". The last three cases may share a run: blanks around the instructions,
// a callback, and permission for inline commands in a text that has none.
INSTANTIATE_TEST_SUITE_P(
    Cases, FixRequestSchedulerKeys,
    ::testing::Values(
        KeyCase{"Configuration", [](auto&, auto&, QString& c) { c = "claude|m|false"; }, false},
        KeyCase{"App", [](FixContext& s, auto&, auto&) { s.appBundleID = "com.example.mail"; }, false},
        KeyCase{"Locale", [](FixContext& s, auto&, auto&) { s.localeIdentifier = "de_DE"; }, false},
        KeyCase{"LocaleWithoutRegion", [](FixContext& s, auto&, auto&) { s.localeIdentifier = "en"; }, false},
        KeyCase{"WritingMode", [](FixContext& s, auto&, auto&) { s.writingMode = WritingMode::write; },
                false},
        KeyCase{"Unfinished", [](FixContext& s, auto&, auto&) { s.mayBeUnfinished = true; }, false},
        KeyCase{"Question", [](FixContext& s, auto&, auto&) { s.isQuestion = true; }, false},
        KeyCase{"Rewrite", [](FixContext& s, auto&, auto&) { s.rewrite = RewriteInstruction::shorter(); },
                false},
        KeyCase{"Instructions", [](FixContext& s, auto&, auto&) { s.customInstructions = "be brief"; },
                false},
        KeyCase{"Action",
                [](auto&, std::optional<InlineAction>& a, auto&) {
                    a = InlineAction::rewrite(RewriteInstruction::shorter(), "teh cat");
                },
                false},
        KeyCase{"InstructionsSameAfterSanitising",
                [](FixContext& s, auto&, auto&) { s.customInstructions = "  be kind \n"; }, true},
        KeyCase{"CallbacksOnly", [](FixContext& s, auto&, auto&) { s.onDelta = [](const QString&) {}; },
                true},
        KeyCase{"AllowsInlineActionsWithoutCommand",
                [](FixContext& s, auto&, auto&) { s.allowsInlineActions = true; }, true}),
    [](const auto& info) { return std::string(info.param.name); });

// Entries leave in the order they were stored. With room for two, serving "one" does not renew its
// place, so "three" pushes it out and "two" remains: the repeat of "two" keeps the count at 3, and
// "one" needs a fourth call.
TEST_F(FixRequestSchedulerTest, CapacityEvictsTheOldestStoredEvenWhenJustServed) {
    scheduler = makeScheduler(60, 2);
    provider->setDefault(Step::reply("Fixed"));
    for (const char* text : {"one", "two"}) {
        test::runUntilFinished(request(text));
    }
    test::runUntilFinished(request("one")); // served from the cache; its place stays first
    EXPECT_EQ(provider->callCount(), 2u);
    test::runUntilFinished(request("three")); // evicts "one"
    test::runUntilFinished(request("two"));
    EXPECT_EQ(provider->callCount(), 3u);
    test::runUntilFinished(request("one"));
    EXPECT_EQ(provider->callCount(), 4u);
}

TEST_F(FixRequestSchedulerTest, EntryLargerThanTheByteLimitStoresAndEvictsNothing) {
    // "one" -> "Fixed": 2 * 3 + 5 + 16 ("com.example.chat") + 5 ("en_US") + 15 (configuration) = 47 bytes;
    // "a much longer" -> "Fixed": 67 bytes.
    scheduler = makeScheduler(60, 64, 60);
    provider->setDefault(Step::reply("Fixed"));
    test::runUntilFinished(request("one"));
    test::runUntilFinished(request("a much longer"));
    test::runUntilFinished(request("one"));
    // The second request for "one" came from the cache. Had the large entry pushed it out first,
    // this would be 3.
    EXPECT_EQ(provider->callCount(), 2u);
    test::runUntilFinished(request("a much longer"));
    EXPECT_EQ(provider->callCount(), 3u);
}

TEST_F(FixRequestSchedulerTest, ByteLimitPushesOutTheOldest) {
    // After "six" the sum would be 3 * 47 = 141, so "one" goes and 94 bytes remain, within the
    // limit of 100. "two" and "six" are then served without a call.
    scheduler = makeScheduler(60, 64, 100); // two 47-byte entries fit, three do not
    provider->setDefault(Step::reply("Fixed"));
    for (const char* text : {"one", "two", "six"}) {
        test::runUntilFinished(request(text));
    }
    test::runUntilFinished(request("two"));
    test::runUntilFinished(request("six"));
    EXPECT_EQ(provider->callCount(), 3u);
    test::runUntilFinished(request("one"));
    EXPECT_EQ(provider->callCount(), 4u);
}

struct LimitCase {
    const char* name;
    double ttl;
    qsizetype capacity;
};

class FixRequestSchedulerNoCache : public FixRequestSchedulerTest,
                                   public ::testing::WithParamInterface<LimitCase> {};

// Each of these limits has to switch the cache off, so the same text asked twice in a row costs
// two calls.
TEST_P(FixRequestSchedulerNoCache, NeverCaches) {
    scheduler = makeScheduler(GetParam().ttl, GetParam().capacity);
    provider->setDefault(Step::reply("Fixed"));
    test::runUntilFinished(request("one"));
    test::runUntilFinished(request("one"));
    EXPECT_EQ(provider->callCount(), 2u);
}

// NaN has its own case because comparisons such as `ttl <= 0` are false for it, so a test for
// small values alone would let it through.
INSTANTIATE_TEST_SUITE_P(Cases, FixRequestSchedulerNoCache,
                         ::testing::Values(LimitCase{"ZeroTtl", 0, 64}, LimitCase{"NegativeTtl", -5, 64},
                                           LimitCase{"NanTtl", std::nan(""), 64},
                                           LimitCase{"ZeroCapacity", 60, 0},
                                           LimitCase{"NegativeCapacity", 60, -3}),
                         [](const auto& info) { return std::string(info.param.name); });

// The accessors give the limits in force and not the numbers passed in: -1, -2 and -3 all read
// back as 0.
TEST(FixRequestSchedulerLimits, NegativeValuesCountAsZero) {
    VirtualClock clock;
    const FixRequestScheduler scheduler(
        FixEngine(std::make_shared<test::FakeFixProvider>(clock), clock, 10, 30, false), -1, -2, -3,
        [&clock] { return clock.uptimeSeconds(); });
    EXPECT_EQ(scheduler.ttl(), 0);
    EXPECT_EQ(scheduler.capacity(), 0);
    EXPECT_EQ(scheduler.byteLimit(), 0);
}

} // namespace
} // namespace tazel
