/*
 * Checks the limits on automatic checking and the store of earlier outcomes, mostly with times
 * passed in by hand, so that a minute or ten minutes costs no waiting. The budget refuses a check
 * when one field has had ten in the last minute or all fields together twenty, and it keeps the
 * breaker state in the Field that the caller owns. The cache gives back the outcome stored under a
 * key until it is too old or pushed out by newer keys.
 */
#include "App/AlwaysOn/AlwaysOnRequestBudget.h"
#include "App/AlwaysOn/CheckedTextCache.h"
#include "TazelKit/Support/Async/VirtualClock.h"
#include "tests/Common/LogCapture.h"
#include "tests/Common/QtPrinters.h"

#include <gtest/gtest.h>

namespace tazel {
namespace {

using namespace std::chrono_literals;
using Field = AlwaysOnRequestBudget::Field;

const QString focusLog = QStringLiteral("com.hethan.vossel.focus");
const QString breakerLine = QStringLiteral("Field breaker tripped: 10 checks/min in one field");
const QString rateLine = QStringLiteral("Rate limit: 20 checks/min reached; skipping");

// Counts exact matches, so that a line logged once can be told from one logged at each refusal.
qsizetype linesWith(const test::LogCapture& log, const QString& text) {
    const auto entries = log.entries(focusLog);
    return std::count_if(entries.begin(), entries.end(), [&](const auto& e) { return e.message == text; });
}

TEST(AlwaysOnRequestBudget, TheEleventhCheckOfAFieldTripsItsBreakerOnce) {
    AlwaysOnRequestBudget budget;
    Field field;
    test::LogCapture log;
    for (int i = 0; i < 10; ++i) {
        EXPECT_TRUE(budget.allowRequest(&field, 1s * i)) << i;
    }
    // Checks at 0 to 9 s fill the field's ten places. These two are refused and take no place
    // themselves, or the check at 60.001 s would still find eleven.
    EXPECT_FALSE(budget.allowRequest(&field, 30s));
    EXPECT_FALSE(budget.allowRequest(&field, 31s));
    EXPECT_TRUE(field.tripped);
    EXPECT_EQ(linesWith(log, breakerLine), 1);
    // Once the first check is more than a minute old, the field may check again and the breaker
    // is reset.
    EXPECT_TRUE(budget.allowRequest(&field, 60s + 1ms));
    EXPECT_FALSE(field.tripped);
    // The check at 0 s has left, but those at 1 to 9 s and at 60.001 s make ten again, so the
    // breaker trips and logs a second time.
    EXPECT_FALSE(budget.allowRequest(&field, 60s + 2ms));
    EXPECT_EQ(linesWith(log, breakerLine), 2);
    EXPECT_FALSE(budget.allowRequest(nullptr, 61s)) << "no watched field";
}

TEST(AlwaysOnRequestBudget, TwentyChecksAMinuteOverAllFields) {
    struct Case {
        const char* name;
        Duration oldestAge; // how long before the 21st check the first one started
        bool allowed;
    };
    const Case cases[] = {
        {"oldest exactly a minute back still counts", 60s, false},
        {"oldest just over a minute back has left", 60s + 1ms, true},
    };
    for (const auto& c : cases) {
        AlwaysOnRequestBudget budget;
        std::vector<Field> fields(4);
        for (int i = 0; i < 20; ++i) {
            // Five checks for each of four fields stay under the field limit of ten, so only the
            // overall limit can refuse the next one.
            ASSERT_TRUE(budget.allowRequest(&fields[size_t(i % 4)], 1ms * i)) << c.name;
        }
        Field tripped;
        tripped.tripped = true;
        test::LogCapture log;
        // The first check started at 0, so its age equals the time of the 21st. At 60.001 s it
        // drops out and 19 remain.
        const Duration now = c.oldestAge;
        EXPECT_EQ(budget.allowRequest(&tripped, now), c.allowed) << c.name;
        EXPECT_EQ(linesWith(log, rateLine), c.allowed ? 0 : 1) << c.name;
        EXPECT_EQ(tripped.tripped, !c.allowed) << c.name << ": the rate limit keeps a tripped breaker";
    }
}

// The coordinator reads the continuous clock: setting the date back does not keep old checks in
// the window.
TEST(AlwaysOnRequestBudget, SettingTheWallClockBackDoesNotStopChecking) {
    VirtualClock clock;
    AlwaysOnRequestBudget budget;
    Field field;
    std::vector<Field> others(2);
    for (int i = 0; i < 20; ++i) {
        ASSERT_TRUE(budget.allowRequest(&others[size_t(i % 2)], clock.continuousTime()));
    }
    // By the wall clock the 20 checks would now lie in the future and stay in the window; 61 s on
    // the continuous clock lets them leave.
    clock.setWallNow(clock.wallNow() - 1h);
    clock.advance(61s);
    EXPECT_TRUE(budget.allowRequest(&field, clock.continuousTime()));
}

TEST(CheckedTextCache, ServesEntriesUpToTheirLifetime) {
    struct Case {
        const char* name;
        Duration age;
        bool served;
    };
    const Case cases[] = {
        {"600 s old", 600s, true},
        {"600.001 s old", 600s + 1ms, false},
    };
    for (const auto& c : cases) {
        CheckedTextCache cache;
        const QString key =
            CheckedTextCache::key({"c", "Hello wrold", "", "managed", "en_US", "message", "app"});
        cache.remember(key, FixOutcome::changed(QStringLiteral("Hello world")), 10s);
        const auto outcome = cache.cached(key, 10s + c.age);
        EXPECT_EQ(outcome.has_value(), c.served) << c.name;
        // Looking up an expired entry also removes it.
        EXPECT_EQ(cache.count(), c.served ? 1 : 0) << c.name;
    }
}

TEST(CheckedTextCache, TheThreeHundredAndFirstKeyEvictsTheOldest) {
    CheckedTextCache cache;
    const auto keyOf = [](int i) { return CheckedTextCache::key({"c", QString::number(i)}); };
    for (int i = 0; i < 300; ++i) {
        cache.remember(keyOf(i), FixOutcome::unchanged(), 1s);
    }
    cache.remember(keyOf(0), FixOutcome::refused(), 2s); // an existing key keeps its place
    cache.remember(keyOf(300), FixOutcome::unchanged(), 3s);
    EXPECT_EQ(cache.count(), 300);
    // Key 0 was stored again at 2 s and yet goes first: eviction follows the first insertion, not
    // the latest store.
    EXPECT_FALSE(cache.cached(keyOf(0), 4s));
    EXPECT_TRUE(cache.cached(keyOf(1), 4s));
    EXPECT_TRUE(cache.cached(keyOf(300), 4s));
}

TEST(CheckedTextCache, KeysKeepTheirPartsApart) {
    // Joined with bare quotes, both lists would read the same, as three parts a, b and c; escaping
    // the inner quotes keeps them apart.
    EXPECT_NE(CheckedTextCache::key({"a\",\"b", "c"}), CheckedTextCache::key({"a", "b\",\"c"}));
    EXPECT_NE(CheckedTextCache::key({"ab", ""}), CheckedTextCache::key({"a", "b"}));
    EXPECT_EQ(CheckedTextCache::key({"u", "text"}), QStringLiteral("[\"u\",\"text\"]"));
}

} // namespace
} // namespace tazel
