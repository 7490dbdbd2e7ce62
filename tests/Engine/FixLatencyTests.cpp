/*
 * Checks the times and the log line that FixLatency derives from its marks. A test moves
 * ManualClock, marks a stage and reads the result through finish() or elapsed(), in milliseconds
 * since the record was made. The first mark of a stage is the one that counts, also when several
 * threads set it.
 */
#include "TazelKit/Engine/Fix/FixLatency.h"

#include "tests/Common/LogCapture.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

#include <atomic>
#include <thread>
#include <vector>

namespace tazel {
namespace {

// A clock the test moves by hand, in seconds of uptime.
struct ManualClock {
    // Atomic because worker threads read the time through function() while the test moves it.
    std::atomic<double> now{1000.0};
    // The returned function points back to this clock, so the clock has to be declared before the
    // FixLatency that uses it and outlive it.
    FixLatency::UptimeClock function() {
        return [this] { return now.load(); };
    }
};

TEST(FixLatency, LineListsMarkedStagesInDeclarationOrder) {
    ManualClock clock;
    FixLatency latency(clock.function());
    clock.now = 1000.0123;
    latency.mark(FixLatency::Stage::captured);
    clock.now = 1000.0201;
    latency.mark(FixLatency::Stage::acknowledged);
    clock.now = 1000.4;
    latency.mark(FixLatency::Stage::firstText);
    clock.now = 1000.9;
    // A second mark for the same stage is ignored: the line below shows 400.00ms from 1000.4, not
    // 900.00ms.
    latency.mark(FixLatency::Stage::firstText);
    clock.now = 1001.0;
    latency.mark(FixLatency::Stage::written);
    clock.now = 1001.0125;

    // "acknowledged" stands before "captured" although it was marked later. Each number is the
    // distance from 1000.0: 1000.0201 gives 20.10ms.
    EXPECT_EQ(latency.finish(), QStringLiteral("Fix latency id=%1 acknowledged=20.10ms captured=12.30ms "
                                               "firstText=400.00ms written=1000.00ms total=1012.50ms")
                                    .arg(latency.id()));
}

TEST(FixLatency, NothingMarkedLeavesTwoSpacesBeforeTotal) {
    ManualClock clock;
    FixLatency latency(clock.function());
    clock.now = 1000.0125;
    const test::LogCapture log;
    // The stage list is empty, but the blanks on both sides of it remain.
    EXPECT_EQ(latency.finish(), QStringLiteral("Fix latency id=%1  total=12.50ms").arg(latency.id()));
    EXPECT_TRUE(log.contains(u"com.hethan.vossel.app"_qs, QtInfoMsg,
                             QStringLiteral("Fix latency id=%1  total=12.50ms").arg(latency.id())));
    // Finishing does not end the record: a later mark shows in the next line.
    latency.mark(FixLatency::Stage::validated);
    EXPECT_EQ(latency.finish(),
              QStringLiteral("Fix latency id=%1 validated=12.50ms total=12.50ms").arg(latency.id()));
}

TEST(FixLatency, IdIsAFreshUuidAndMarksFromManyThreadsKeepTheFirst) {
    FixLatency a;
    FixLatency b;
    static const QRegularExpression uuid(
        QStringLiteral("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$"));
    EXPECT_TRUE(uuid.match(a.id()).hasMatch()) << a.id().toStdString();
    EXPECT_NE(a.id(), b.id());

    ManualClock clock;
    FixLatency latency(clock.function());
    clock.now = 1000.005;
    latency.mark(FixLatency::Stage::firstByte);
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i) {
        threads.emplace_back([&] {
            for (int j = 0; j < 200; ++j) {
                latency.mark(FixLatency::Stage::firstByte);
                latency.mark(FixLatency::Stage::firstText);
            }
        });
    }
    // The threads may still be marking when the clock jumps, so firstText can get either time and
    // only its presence is checked. firstByte was marked before they started and has to stay at 5
    // ms.
    clock.now = 1000.5;
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_NEAR(*latency.elapsed(FixLatency::Stage::firstByte), 5.0, 1e-6);
    EXPECT_TRUE(latency.elapsed(FixLatency::Stage::firstText));
    EXPECT_FALSE(latency.elapsed(FixLatency::Stage::written));
}

} // namespace
} // namespace tazel
