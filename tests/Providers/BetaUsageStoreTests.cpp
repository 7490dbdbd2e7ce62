#include "TazelKit/Providers/BetaUsageStore.h"

#include "TazelKit/Providers/BetaUsageText.h"
#include "TazelKit/Support/Async/Async.h"
#include "TazelKit/Support/Async/VirtualClock.h"
#include "tests/Common/AsyncTesting.h"
#include "tests/Providers/ProviderTesting.h"

#include <gtest/gtest.h>

#include <deque>
#include <memory>

namespace tazel {
namespace {

using namespace std::chrono_literals;
using Kind = BetaError::Value;

// 2026-03-15 12:00 UTC.
constexpr double march15 = 1773576000.0;

// A status source whose fetches wait until the test answers them, oldest first.
class HeldFetches {
public:
    BetaUsageStore::FetchStatus fetch() {
        return [this]() -> Task<BetaStatus> {
            ++count_;
            const auto pending = std::make_shared<ResumeOnce<BetaStatus>>();
            pending_.push_back(pending);
            const CancellationHandler onCancel([pending] { pending->resumeThrowing(CancellationError()); });
            auto install = [pending](CheckedContinuation<BetaStatus> c) { pending->install(std::move(c)); };
            co_return co_await withCheckedContinuation<BetaStatus>("fetch", std::move(install));
        };
    }
    void answer(const BetaStatus& status) { take()->resume(status); }
    template <typename E>
    void fail(E error) {
        take()->resumeThrowing(std::move(error));
    }
    int count() const { return count_; }
    std::size_t waiting() const { return pending_.size(); }

private:
    std::shared_ptr<ResumeOnce<BetaStatus>> take() {
        EXPECT_FALSE(pending_.empty());
        auto first = pending_.front();
        pending_.pop_front();
        return first;
    }
    int count_ = 0;
    std::deque<std::shared_ptr<ResumeOnce<BetaStatus>>> pending_;
};

class BetaUsageStoreTest : public ::testing::Test {
protected:
    TaskHandle<void> startRefresh() {
        return spawn([this]() -> Task<void> { co_await store.refresh(); });
    }
    // A refresh answered at once with `status` (none: failing with `error`).
    void refreshWith(const BetaStatus& status) {
        const TaskHandle<void> refresh = startRefresh();
        settle();
        fetches.answer(status);
        test::runUntilFinished(refresh);
    }
    // Lets a pending settle delay pass and the fetch start.
    void settle() {
        test::pumpMainLoop();
        clock.advance(500ms);
        test::pumpMainLoop();
    }

    VirtualClock clock;
    HeldFetches fetches;
    BetaUsageStore store{fetches.fetch(), clock, QLocale(QStringLiteral("en_US")), QStringLiteral("UTC")};
};

TEST_F(BetaUsageStoreTest, AFreshStoreInvitesAFirstCheck) {
    EXPECT_FALSE(store.exhausted());
    EXPECT_EQ(store.resetSummary(), QStringLiteral("Renews next month."));
    EXPECT_EQ(store.menuSummary(), QStringLiteral("Free beta \u00B7 Check allowance\u2026"));
    EXPECT_EQ(store.summary(), QStringLiteral("Up to 2,000 free AI calls each month. No account needed."));
    EXPECT_TRUE(store.needsRefresh().value());
    EXPECT_EQ(store.revision().value(), 0);
}

TEST_F(BetaUsageStoreTest, AFreshStatusIsDescribedWithGroupedNumbersAndTheRenewalDate) {
    refreshWith(BetaStatus{2000, 12, 1988, march15});
    EXPECT_FALSE(store.needsRefresh().value());
    EXPECT_EQ(store.menuSummary(), QStringLiteral("Free beta \u00B7 Up to 1,988 calls left"));
    EXPECT_EQ(store.summary(), QStringLiteral("12 calls used \u00B7 Up to 1,988 left. Resets Mar 15."));

    store.noteResult(std::nullopt);
    EXPECT_EQ(store.menuSummary(), QStringLiteral("Free beta \u00B7 Check allowance\u2026"));
    EXPECT_EQ(store.summary(), QStringLiteral("Updating your allowance\u2026 Local tools are unlimited."));
}

TEST(BetaUsageText, RenewalDatesFollowTheLocaleAndTimeZone) {
    EXPECT_EQ(BetaUsageText::renewalDate(march15, QLocale(QStringLiteral("en_US")), QStringLiteral("UTC")),
              QStringLiteral("Mar 15"));
    // 2026-03-01 00:30 UTC is still 28 February in New York.
    EXPECT_EQ(BetaUsageText::renewalDate(1772325000.0, QLocale(QStringLiteral("en_US")),
                                         QStringLiteral("America/New_York")),
              QStringLiteral("Feb 28"));
    EXPECT_EQ(BetaUsageText::renewalDate(march15, QLocale(QStringLiteral("de_DE")), QStringLiteral("UTC")),
              QStringLiteral("15. M\u00E4rz"));
    EXPECT_EQ(BetaUsageText::count(1234567, QLocale(QStringLiteral("en_US"))), QStringLiteral("1,234,567"));
    EXPECT_EQ(BetaUsageText::count(1988, QLocale(QStringLiteral("de_DE"))), QStringLiteral("1.988"));
}

TEST_F(BetaUsageStoreTest, AnExhaustedAllowanceShowsAtOnce) {
    struct Case {
        const char* name;
        std::optional<BetaStatus> before;
        BetaStatus after;
    };
    for (const Case& c :
         {Case{"no status", std::nullopt, BetaStatus{2000, 0, 0, std::nullopt}},
          Case{"a status", BetaStatus{2000, 1990, 10, march15}, BetaStatus{2000, 1990, 0, march15}}}) {
        SCOPED_TRACE(c.name);
        BetaUsageStore fresh(fetches.fetch(), clock, QLocale(QStringLiteral("en_US")), QStringLiteral("UTC"));
        if (c.before) {
            const TaskHandle<void> refresh = spawn([&fresh]() -> Task<void> { co_await fresh.refresh(); });
            test::pumpMainLoop();
            fetches.answer(*c.before);
            test::runUntilFinished(refresh);
        }
        fresh.noteResult(BetaError(Kind::quotaExhausted));
        EXPECT_EQ(fresh.status().value(), c.after);
        EXPECT_TRUE(fresh.exhausted());
        EXPECT_EQ(fresh.menuSummary(), QStringLiteral("Monthly allowance used \u00B7 Options\u2026"));
        EXPECT_EQ(fresh.summary(), QStringLiteral("Monthly allowance used. ") + fresh.resetSummary() +
                                       QStringLiteral(" Math and formatting still work."));
    }
}

TEST_F(BetaUsageStoreTest, AFetchedStatusClearsOnlyTheErrorsItAnswers) {
    struct Case {
        const char* name;
        std::optional<BetaError> noted;
        BetaStatus fetched;
        std::optional<Kind> errorAfter;
    };
    const BetaStatus plenty{2000, 12, 1988, std::nullopt};
    const std::vector<Case> cases{
        {"paused stays", BetaError(Kind::paused), plenty, Kind::paused},
        {"busy stays", BetaError(Kind::busy), plenty, Kind::busy},
        {"offline clears", BetaError(Kind::offline), plenty, std::nullopt},
        {"unregistered clears", BetaError(Kind::unregistered), plenty, std::nullopt},
        {"quota clears", BetaError(Kind::quotaExhausted), plenty, std::nullopt},
        {"none left after a success", std::nullopt, BetaStatus{2000, 2000, 0, std::nullopt},
         Kind::quotaExhausted},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BetaUsageStore fresh(fetches.fetch(), clock, QLocale(QStringLiteral("en_US")), QStringLiteral("UTC"));
        fresh.noteResult(c.noted);
        const TaskHandle<void> refresh = spawn([&fresh]() -> Task<void> { co_await fresh.refresh(); });
        settle();
        fetches.answer(c.fetched);
        test::runUntilFinished(refresh);
        EXPECT_EQ(fresh.status().value(), c.fetched);
        ASSERT_EQ(fresh.error().value().has_value(), c.errorAfter.has_value());
        if (c.errorAfter) {
            EXPECT_EQ(*fresh.error().value(), *c.errorAfter);
        }
    }
}

TEST_F(BetaUsageStoreTest, APausedServiceIsShownUntilTheNextCall) {
    store.noteResult(BetaError(Kind::paused));
    refreshWith(BetaStatus{2000, 12, 1988, std::nullopt});
    EXPECT_EQ(store.menuSummary(), QStringLiteral("Free beta \u00B7 Connection help\u2026"));
    EXPECT_EQ(store.summary(), BetaError(Kind::paused).errorDescription());
    store.noteResult(std::nullopt);
    EXPECT_FALSE(store.error().value());
}

TEST_F(BetaUsageStoreTest, AFailedFetchKeepsTheStatusAndTheNextSuccessClearsItsError) {
    BetaStatus last{2000, 12, 1988, std::nullopt};
    refreshWith(last);
    struct Case {
        const char* name;
        std::function<void()> fail;
        Kind expected;
    };
    const std::vector<Case> cases{
        {"service error", [&] { fetches.fail(BetaError(Kind::busy)); }, Kind::busy},
        {"other error", [&] { fetches.fail(BetaStatus::DecodingError(QStringLiteral("bad"))); },
         Kind::unavailable},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TaskHandle<void> failing = startRefresh();
        test::pumpMainLoop();
        c.fail();
        test::runUntilFinished(failing);
        ASSERT_TRUE(store.error().value());
        EXPECT_EQ(*store.error().value(), c.expected);
        EXPECT_EQ(store.status().value(), last);
        EXPECT_FALSE(store.isRefreshing().value());

        last.used += 1;
        last.remaining -= 1;
        refreshWith(last);
        EXPECT_FALSE(store.error().value());
    }
}

TEST_F(BetaUsageStoreTest, OnlyTheFirstRefreshAfterANotedCallWaits) {
    const TaskHandle<void> first = startRefresh();
    test::pumpMainLoop();
    EXPECT_EQ(fetches.count(), 1); // at start-up: no wait
    fetches.answer(BetaStatus{2000, 0, 2000, std::nullopt});
    test::runUntilFinished(first);

    store.noteResult(std::nullopt);
    const TaskHandle<void> second = startRefresh();
    test::pumpMainLoop();
    clock.advance(499ms);
    test::pumpMainLoop();
    EXPECT_EQ(fetches.count(), 1);
    clock.advance(1ms);
    test::pumpMainLoop();
    EXPECT_EQ(fetches.count(), 2);
    fetches.answer(BetaStatus{2000, 1, 1999, std::nullopt});
    test::runUntilFinished(second);
    EXPECT_EQ(store.status().value()->used, 1);
}

TEST_F(BetaUsageStoreTest, RefreshesWhileOneRunsAreJoinedOrQueuedOnce) {
    // Nothing noted meanwhile: the second request is dropped.
    const TaskHandle<void> first = startRefresh();
    test::pumpMainLoop();
    test::runUntilFinished(startRefresh());
    fetches.answer(BetaStatus{2000, 0, 2000, std::nullopt});
    test::runUntilFinished(first);
    test::pumpMainLoop();
    EXPECT_EQ(fetches.count(), 1);

    // A call noted meanwhile: one more fetch after the running one, whose status is dropped.
    const TaskHandle<void> running = startRefresh();
    test::pumpMainLoop();
    store.noteResult(std::nullopt);
    for (int i = 0; i < 3; ++i) {
        test::runUntilFinished(startRefresh());
    }
    EXPECT_EQ(fetches.count(), 2);
    fetches.answer(BetaStatus{2000, 5, 1995, std::nullopt});
    test::runUntilFinished(running);
    EXPECT_EQ(store.status().value()->used, 0);
    EXPECT_TRUE(store.needsRefresh().value());

    settle();
    ASSERT_EQ(fetches.count(), 3);
    fetches.answer(BetaStatus{2000, 6, 1994, std::nullopt});
    ASSERT_TRUE(test::pumpUntil([&] { return !store.isRefreshing().value(); }));
    EXPECT_EQ(store.status().value()->used, 6);
    EXPECT_FALSE(store.needsRefresh().value());
}

TEST_F(BetaUsageStoreTest, ACancelledRefreshChangesNothing) {
    store.noteResult(BetaError(Kind::busy));
    const TaskHandle<void> refresh = startRefresh();
    test::pumpMainLoop();
    refresh.cancel();
    test::runUntilFinished(refresh);
    EXPECT_FALSE(store.isRefreshing().value());
    EXPECT_EQ(*store.error().value(), Kind::busy);
    EXPECT_FALSE(store.status().value());
    EXPECT_TRUE(store.needsRefresh().value());
    EXPECT_EQ(fetches.count(), 0); // cancelled during the settle delay
}

TEST(BetaUsageStoreLifetime, AStoreDestroyedDuringTheSettleWaitIsNotTouchedAfterIt) {
    VirtualClock clock;
    HeldFetches fetches;
    auto store = std::make_unique<BetaUsageStore>(fetches.fetch(), clock, QLocale(QStringLiteral("en_US")),
                                                  QStringLiteral("UTC"));
    store->noteResult(std::nullopt);
    BetaUsageStore* const raw = store.get();
    const TaskHandle<void> refresh = spawn([raw]() -> Task<void> { co_await raw->refresh(); });
    test::pumpMainLoop();
    ASSERT_TRUE(store->isRefreshing().value());

    store.reset();
    clock.advance(500ms);
    test::runUntilFinished(refresh);
    EXPECT_EQ(fetches.count(), 0);
}

} // namespace
} // namespace tazel
