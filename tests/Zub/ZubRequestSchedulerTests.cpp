/*
 * Tests how the request scheduler shares, limits, cancels and caches exchanges, and how it derives
 * their keys. Scripted exchanges replace the network: a caller spawned under a key starts the
 * exchange of that name, the test waits for the start, then ends it by hand and reads what each
 * caller received. A virtual clock drives the age of cached replies, so expiry needs no real
 * waiting. The start and cancel counts tell a shared or cached reply from a new exchange.
 */
#include "TazelKit/Zub/ZubRequestScheduler.h"

#include "TazelKit/Providers/BetaError.h"
#include "TazelKit/Support/Async/Cancellation.h"
#include "TazelKit/Support/Async/CancellationError.h"
#include "TazelKit/Support/Async/CheckedContinuation.h"
#include "TazelKit/Support/Async/VirtualClock.h"
#include "TazelKit/Zub/FieldEligibility.h"
#include "TazelKit/Zub/ZubDecodingError.h"
#include "tests/Common/AsyncTesting.h"
#include "tests/Common/QtPrinters.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

#include <map>
#include <mutex>
#include <variant>

namespace tazel {
namespace {

using namespace std::chrono_literals;

// Exchanges that the test ends by hand: each waits until `finish` or `fail` names it, or until its
// task is cancelled.
class ScriptedExchanges {
public:
    // The returned callable keeps a plain pointer to this object, which therefore has to outlive
    // the exchanges. exchange() is a static coroutine that takes the name by value, so the name
    // lives in the coroutine frame after the callable is gone.
    ZubRequestScheduler::Operation operation(const QString& name) {
        return [this, name] { return exchange(this, name); };
    }

    int started(const QString& name) const { return count(started_, name); }
    int cancelled(const QString& name) const { return count(cancelled_, name); }

    // Both end the latest exchange started under the name; take() throws for a name that has not
    // started, so tests call waitForStart() first.
    void finish(const QString& name, const QByteArray& data) { take(name)->end(data); }
    void fail(const QString& name, std::exception_ptr error) { take(name)->end(std::move(error)); }

private:
    // One exchange's way back. An end that comes before the exchange suspends is kept for it.
    class Slot {
    public:
        using End = std::variant<QByteArray, std::exception_ptr>;

        void set(CheckedContinuation<QByteArray> continuation) {
            std::unique_lock lock(mutex_);
            if (!end_) {
                continuation_ = continuation;
                return;
            }
            const End end = *end_;
            // The lock is released first so that whatever resuming sets off does not run under it;
            // a call back into this slot would otherwise block on its own mutex.
            lock.unlock();
            deliver(continuation, end);
        }
        // True when this call ended the exchange.
        bool cancel() { return end(std::make_exception_ptr(CancellationError())); }
        // The first end wins and later ones return false, so a finish racing with a cancellation
        // resumes the continuation once. Taking the continuation out under the lock serves the
        // same purpose.
        bool end(End end) {
            std::unique_lock lock(mutex_);
            if (end_) {
                return false;
            }
            end_ = end;
            const auto continuation = std::exchange(continuation_, std::nullopt);
            lock.unlock();
            if (continuation) {
                deliver(*continuation, end);
            }
            return true;
        }

    private:
        static void deliver(const CheckedContinuation<QByteArray>& continuation, const End& end) {
            if (const auto* data = std::get_if<QByteArray>(&end)) {
                continuation.resume(*data);
            } else {
                continuation.resumeThrowing(std::get<std::exception_ptr>(end));
            }
        }
        std::mutex mutex_;
        std::optional<End> end_;
        std::optional<CheckedContinuation<QByteArray>> continuation_;
    };

    int count(const std::map<QString, int>& counts, const QString& name) const {
        const std::lock_guard lock(mutex_);
        const auto found = counts.find(name);
        return found == counts.end() ? 0 : found->second;
    }
    std::shared_ptr<Slot> take(const QString& name) {
        const std::lock_guard lock(mutex_);
        return pending_.at(name);
    }

    static Task<QByteArray> exchange(ScriptedExchanges* self, QString name) {
        const std::shared_ptr<Slot> slot = std::make_shared<Slot>();
        {
            const std::lock_guard lock(self->mutex_);
            // The start is counted and the slot published before the coroutine suspends, so a test
            // can see the start and finish the exchange while no continuation exists yet; the slot
            // holds that end until set().
            ++self->started_[name];
            self->pending_[name] = slot;
        }
        // Counts only a cancellation that really ended the exchange; one arriving after finish()
        // or fail() finds the slot ended and leaves the count alone.
        const CancellationHandler onCancel([self, slot, name] {
            if (slot->cancel()) {
                const std::lock_guard lock(self->mutex_);
                ++self->cancelled_[name];
            }
        });
        auto suspend = [slot](CheckedContinuation<QByteArray> continuation) { slot->set(continuation); };
        QByteArray data =
            co_await withCheckedContinuation<QByteArray>("scripted exchange", std::move(suspend));
        co_return data;
    }
    mutable std::mutex mutex_;
    std::map<QString, int> started_;
    std::map<QString, int> cancelled_;
    std::map<QString, std::shared_ptr<Slot>> pending_;
};

class ZubRequestSchedulerTest : public ::testing::Test {
protected:
    // A caller asking under `key`; the exchange, when one starts, is the scripted one named `key`.
    TaskHandle<QByteArray> call(const QString& key, bool foreground = true) {
        return spawn(
            [this, key, foreground] { return scheduler->run(key, foreground, exchanges.operation(key)); });
    }
    // The count is compared exactly: 2 waits for a second exchange under the same key, as after an
    // expired reply. A failing ASSERT_TRUE leaves only this helper, not the test.
    void waitForStart(const QString& key, int count = 1) {
        ASSERT_TRUE(test::pumpUntil([&] { return exchanges.started(key) == count; }));
    }
    // The reply, or the log reason of the caller's error.
    static QString outcome(const TaskHandle<QByteArray>& handle) {
        if (!test::pumpUntil([&] { return handle.isFinished(); })) {
            return QStringLiteral("unfinished");
        }
        try {
            return QString::fromUtf8(handle.result());
        } catch (...) {
            return FieldEligibility::Rejection::logReason(std::current_exception());
        }
    }
    void invalidate() {
        test::runUntilFinished(spawn([this] { return scheduler->invalidate(); }));
    }

    VirtualClock clock;
    ScriptedExchanges exchanges;
    std::shared_ptr<ZubRequestScheduler> scheduler = ZubRequestScheduler::make(clock);
};

TEST_F(ZubRequestSchedulerTest, JoinedCallersShareOneExchangeAndItsReplyIsCached) {
    const auto first = call("a");
    const auto second = call("a");
    waitForStart("a");
    // Gives the second caller a turn to join before the reply arrives; otherwise it could be
    // served from the cache and the test would not cover sharing.
    test::pumpMainLoop();
    exchanges.finish("a", "reply");
    EXPECT_EQ(outcome(first), "reply");
    EXPECT_EQ(outcome(second), "reply");
    EXPECT_EQ(outcome(call("a")), "reply");
    EXPECT_EQ(exchanges.started("a"), 1);
}

// Two background exchanges fill the limit, so a third background caller is refused without
// starting. A foreground caller under the same key then cancels both of them, not just the one
// whose place it needs.
TEST_F(ZubRequestSchedulerTest, AForegroundCallerPreemptsBackgroundExchangesOfOtherKeys) {
    const auto first = call("a", false);
    const auto second = call("b", false);
    waitForStart("a");
    waitForStart("b");
    EXPECT_EQ(outcome(call("c", false)), "BetaError.beta_unavailable") << "two exchanges are the limit";
    EXPECT_EQ(exchanges.started("c"), 0);

    const auto foreground = call("c", true);
    EXPECT_EQ(outcome(first), "CancellationError");
    EXPECT_EQ(outcome(second), "CancellationError");
    EXPECT_EQ(exchanges.cancelled("a"), 1);
    EXPECT_EQ(exchanges.cancelled("b"), 1);
    waitForStart("c");
    exchanges.finish("c", "mine");
    EXPECT_EQ(outcome(foreground), "mine");
}

// Joining needs no free place, yet the foreground call still cancels b. Its own exchange a goes on
// and answers the background caller as well.
TEST_F(ZubRequestSchedulerTest, AForegroundCallerJoiningItsKeyStillPreemptsOthers) {
    const auto background = call("a", false);
    const auto other = call("b", false);
    waitForStart("a");
    waitForStart("b");
    const auto joining = call("a", true);
    EXPECT_EQ(outcome(other), "CancellationError");
    exchanges.finish("a", "shared");
    EXPECT_EQ(outcome(background), "shared");
    EXPECT_EQ(outcome(joining), "shared");
}

// With both places held by foreground exchanges, even a foreground caller is refused and nothing
// is cancelled.
TEST_F(ZubRequestSchedulerTest, ForegroundExchangesAreNeverPreempted) {
    const auto first = call("a", true);
    const auto second = call("b", true);
    waitForStart("a");
    waitForStart("b");
    EXPECT_EQ(outcome(call("c", true)), "BetaError.beta_unavailable");
    EXPECT_EQ(exchanges.cancelled("a") + exchanges.cancelled("b"), 0);
    exchanges.finish("a", "1");
    exchanges.finish("b", "2");
    EXPECT_EQ(outcome(first), "1");
    EXPECT_EQ(outcome(second), "2");
}

TEST_F(ZubRequestSchedulerTest, CachedRepliesLiveUnderThirtySecondsOfWallTime) {
    const auto first = call("a");
    waitForStart("a");
    exchanges.finish("a", "old");
    EXPECT_EQ(outcome(first), "old");
    // At 29.9 s the reply is still served; another 0.1 s makes exactly 30 s, which already counts
    // as expired, so a second exchange starts.
    clock.advance(29900ms);
    EXPECT_EQ(outcome(call("a")), "old");
    clock.advance(100ms);
    const auto renewed = call("a");
    waitForStart("a", 2);
    exchanges.finish("a", "new");
    EXPECT_EQ(outcome(renewed), "new");
}

// Keys 0 to 31 bring 32 replies and key 32 the thirty-third. Afterwards 32 is answered with its
// start count still 1, while 0 has to start a second exchange.
TEST_F(ZubRequestSchedulerTest, TheThirtyThirdReplyEmptiesTheCache) {
    for (int i = 0; i < 33; ++i) {
        const QString key = QString::number(i);
        const auto caller = call(key);
        waitForStart(key);
        exchanges.finish(key, key.toUtf8());
        ASSERT_EQ(outcome(caller), key);
    }
    EXPECT_EQ(outcome(call("32")), "32");
    EXPECT_EQ(exchanges.started("32"), 1) << "the newest reply stayed";
    const auto oldest = call("0");
    waitForStart("0", 2);
    exchanges.finish("0", "again");
    EXPECT_EQ(outcome(oldest), "again");
}

// One failure goes to both joined callers. The next call starts a second exchange instead of
// receiving the stored error.
TEST_F(ZubRequestSchedulerTest, FailuresReachEveryCallerAndAreNotCached) {
    const auto first = call("a");
    const auto second = call("a");
    waitForStart("a");
    test::pumpMainLoop();
    exchanges.fail("a", std::make_exception_ptr(BetaError(BetaError::busy)));
    EXPECT_EQ(outcome(first), "BetaError.busy");
    EXPECT_EQ(outcome(second), "BetaError.busy");
    const auto retry = call("a");
    waitForStart("a", 2);
    exchanges.finish("a", "ok");
    EXPECT_EQ(outcome(retry), "ok");
}

// Cancelling one of two callers ends that caller alone, and the exchange still answers the other.
// Under b both callers leave, so the exchange is cancelled, once.
TEST_F(ZubRequestSchedulerTest, AnExchangeGoesOnWhileSomeoneWaitsAndStopsWithTheLastCaller) {
    const auto first = call("a");
    const auto second = call("a");
    waitForStart("a");
    test::pumpMainLoop();
    first.cancel();
    test::pumpMainLoop();
    EXPECT_EQ(exchanges.cancelled("a"), 0);
    exchanges.finish("a", "for the second");
    EXPECT_EQ(outcome(second), "for the second");
    EXPECT_EQ(outcome(first), "CancellationError");

    const auto third = call("b");
    const auto fourth = call("b");
    waitForStart("b");
    test::pumpMainLoop();
    third.cancel();
    fourth.cancel();
    EXPECT_EQ(outcome(third), "CancellationError");
    EXPECT_EQ(outcome(fourth), "CancellationError");
    EXPECT_EQ(exchanges.cancelled("b"), 1);
}

// A running exchange ends with CancellationError for its caller, and the finished reply for a is
// dropped too, so the start count of a goes to 2.
TEST_F(ZubRequestSchedulerTest, InvalidateCancelsExchangesAndForgetsTheCache) {
    const auto cached = call("a");
    waitForStart("a");
    exchanges.finish("a", "cached");
    EXPECT_EQ(outcome(cached), "cached");
    const auto waiting = call("b");
    waitForStart("b");
    invalidate();
    EXPECT_EQ(outcome(waiting), "CancellationError");
    const auto again = call("a");
    waitForStart("a", 2);
    exchanges.finish("a", "fresh");
    EXPECT_EQ(outcome(again), "fresh");
}

TEST_F(ZubRequestSchedulerTest, ACancelledCallerStartsNothing) {
    const auto caller = spawn([this]() -> Task<QByteArray> {
        checkCancellation();
        co_return co_await scheduler->run("a", true, exchanges.operation("a"));
    });
    // The main loop has not been pumped since spawn(), so the body meets the cancellation at its
    // first statement and the scheduler is not asked.
    caller.cancel();
    EXPECT_EQ(outcome(caller), "CancellationError");
    EXPECT_EQ(exchanges.started("a"), 0);
}

// The key is a string of 64 lower-case hexadecimal digits. A different or absent requestID and a
// reordered nested object leave it unchanged, because otherwise two equal requests could not be
// joined or cached.
TEST(ZubRequestKey, IgnoresTheRequestIdentifierAndMemberOrder) {
    const QString path = QStringLiteral("https://zub.example/v2/decision:explicit");
    const QString key = ZubRequestScheduler::key(
        path, "token",
        R"({"requestID":"A","version":1,"text":"hi","signals":{"app":"Mail","role":"AXTextArea"}})");
    EXPECT_TRUE(QRegularExpression("^[0-9a-f]{64}$").match(key).hasMatch()) << key.toStdString();
    EXPECT_EQ(
        key,
        ZubRequestScheduler::key(
            path, "token",
            R"({"signals":{"role":"AXTextArea","app":"Mail"},"text":"hi","version":1,"requestID":"B"})"));
    EXPECT_EQ(
        key, ZubRequestScheduler::key(
                 path, "token", R"({"version":1,"text":"hi","signals":{"app":"Mail","role":"AXTextArea"}})"));

    const QByteArray payload = R"({"version":1,"text":"hi"})";
    const QString base = ZubRequestScheduler::key(path, "token", payload);
    // Each row changes one part against the base: the token, the host, the endpoint, or the part
    // after the colon. Replies must not be shared across any of these.
    for (const auto& [otherPath, token] : std::initializer_list<std::pair<QString, QString>>{
             {path, "other token"},
             {"https://other.example/v2/decision:explicit", "token"},
             {"https://zub.example/v2/suggestions:explicit", "token"},
             {"https://zub.example/v2/decision:automatic", "token"}}) {
        EXPECT_NE(ZubRequestScheduler::key(otherPath, token, payload), base) << otherPath.toStdString();
    }
    EXPECT_NE(ZubRequestScheduler::key(path, "token", R"({"version":1,"text":"hi!"})"), base);
}

TEST(ZubRequestKey, RefusesPayloadsThatAreNoObject) {
    // An array parses but is no object, which gives BetaError; text that does not parse gives
    // ZubDecodingError.
    EXPECT_THROW(ZubRequestScheduler::key("p", "t", "[1]"), BetaError);
    EXPECT_THROW(ZubRequestScheduler::key("p", "t", "{"), ZubDecodingError);
}

} // namespace
} // namespace tazel
