#include "TazelKit/Support/Log.h"

#include "tests/Common/LogCapture.h"
#include "tests/Common/TemporaryDefaults.h"

#include <gtest/gtest.h>

#include <thread>

namespace tazel {
namespace {

TEST(LogTest, VerboseFollowsTheUserDefaultAtEveryCall) {
    test::TemporaryDefaults defaults;
    EXPECT_FALSE(Log::verbose(defaults.defaults()));
    const std::vector<std::pair<PlistValue, bool>> stored = {
        {true, true}, {false, false}, {"YES", true}, {"no", false}, {1, true}, {QByteArray("1"), false},
    };
    for (const auto& [value, expected] : stored) {
        defaults.defaults().set("verboseLogging", value);
        EXPECT_EQ(Log::verbose(defaults.defaults()), expected) << qPrintable(describe(value));
    }
    defaults.defaults().remove("verboseLogging");
    EXPECT_FALSE(Log::verbose(defaults.defaults()));
}

TEST(LogTest, EightCategoriesUnderTheProgramsSubsystem) {
    EXPECT_STREQ(Log::subsystem, "com.hethan.vossel");
    const std::vector<std::pair<const QLoggingCategory*, const char*>> categories = {
        {&Log::app(), "com.hethan.vossel.app"},
        {&Log::hotkey(), "com.hethan.vossel.hotkey"},
        {&Log::textAccess(), "com.hethan.vossel.textaccess"},
        {&Log::engine(), "com.hethan.vossel.engine"},
        {&Log::provider(), "com.hethan.vossel.provider"},
        {&Log::overlay(), "com.hethan.vossel.overlay"},
        {&Log::focus(), "com.hethan.vossel.focus"},
        {&Log::settings(), "com.hethan.vossel.settings"},
    };
    for (const auto& [category, name] : categories) {
        EXPECT_STREQ(category->categoryName(), name);
    }
}

TEST(LogTest, FirstUseFromTwoThreadsGivesOneLogger) {
    const QLoggingCategory* seen[2] = {};
    std::thread a([&] { seen[0] = &Log::focus(); });
    std::thread b([&] { seen[1] = &Log::focus(); });
    a.join();
    b.join();
    EXPECT_EQ(seen[0], seen[1]);
}

TEST(LogCaptureTest, RecordsCategoryLevelAndMessageFromAnyThread) {
    test::LogCapture log;
    qCWarning(Log::engine, "Rejected (%s) unfinished=%d", "too long", 1);
    std::thread([] { qCInfo(Log::provider, "from a worker"); }).join();

    const std::vector<test::LogEntry> entries = log.entries();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].category, "com.hethan.vossel.engine");
    EXPECT_EQ(entries[0].type, QtWarningMsg);
    EXPECT_EQ(entries[0].message, "Rejected (too long) unfinished=1");
    EXPECT_TRUE(log.contains("com.hethan.vossel.provider", QtInfoMsg, u"worker"));
    EXPECT_FALSE(log.contains("com.hethan.vossel.provider", QtWarningMsg, u"worker"));
}

TEST(LogCaptureTest, InnerCaptureRecordsAndOuterResumesAfterIt) {
    test::LogCapture outer;
    {
        test::LogCapture inner;
        qCInfo(Log::app, "inner");
        EXPECT_TRUE(inner.anyMessageContains(u"inner"));
    }
    qCInfo(Log::app, "outer");
    EXPECT_FALSE(outer.anyMessageContains(u"inner"));
    EXPECT_TRUE(outer.anyMessageContains(u"outer"));
}

} // namespace
} // namespace tazel
