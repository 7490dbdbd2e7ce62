/*
 * Pins how the two stored switches combine, given registered defaults, written values or neither.
 * Each table row fills a fresh temporary store and then reads both answers from it. A separate
 * test changes a value between two reads, so an answer kept from the first read would fail.
 */
#include "TazelKit/Zub/ZubExperience.h"

#include "tests/Common/TemporaryDefaults.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>

namespace tazel {
namespace {

struct SwitchCase {
    const char* name;
    bool registered;
    // experience and panel are the values written explicitly; nullopt leaves the key unwritten.
    // The two fields after them are the expected answers.
    std::optional<bool> experience;
    std::optional<bool> panel;
    bool isEnabled;
    bool panelEnabled;
};

void PrintTo(const SwitchCase& c, std::ostream* os) {
    *os << c.name;
}

class ZubExperienceSwitches : public ::testing::TestWithParam<SwitchCase> {};

TEST_P(ZubExperienceSwitches, ReadBothKeysAtEveryCall) {
    const SwitchCase& c = GetParam();
    test::TemporaryDefaults defaults;
    if (c.registered) {
        defaults->registerDefaults(
            {{ZubExperience::enabledKey, PlistValue(true)}, {ZubExperience::panelKey, PlistValue(true)}});
    }
    // Written values win over registered ones: BothOff registers true twice, writes false twice
    // and expects false for both.
    if (c.experience) {
        defaults->set(ZubExperience::enabledKey, PlistValue(*c.experience));
    }
    if (c.panel) {
        defaults->set(ZubExperience::panelKey, PlistValue(*c.panel));
    }
    EXPECT_EQ(ZubExperience::isEnabled(defaults.defaults()), c.isEnabled);
    EXPECT_EQ(ZubExperience::panelEnabled(defaults.defaults()), c.panelEnabled);
}

// The panel answer is true when either switch is on, so ExperienceOnPanelOff still expects it,
// while the experience answer ignores the panel key. With nothing registered or written, both are
// off.
INSTANTIATE_TEST_SUITE_P(
    Rows, ZubExperienceSwitches,
    ::testing::Values(SwitchCase{"RegisteredOnly", true, std::nullopt, std::nullopt, true, true},
                      SwitchCase{"ExperienceOffPanelOn", true, false, true, false, true},
                      SwitchCase{"BothOff", true, false, false, false, false},
                      SwitchCase{"ExperienceOnPanelOff", true, true, false, true, true},
                      SwitchCase{"NotRegistered", false, std::nullopt, std::nullopt, false, false},
                      SwitchCase{"NotRegisteredBothOff", false, false, false, false, false}),
    [](const ::testing::TestParamInfo<SwitchCase>& info) { return std::string(info.param.name); });

TEST(ZubExperienceSwitches, SeesAValueWrittenWhileRunning) {
    test::TemporaryDefaults defaults;
    defaults->registerDefaults({{ZubExperience::enabledKey, PlistValue(true)}});
    EXPECT_TRUE(ZubExperience::isEnabled(defaults.defaults()));
    defaults->set(ZubExperience::enabledKey, PlistValue(false));
    EXPECT_FALSE(ZubExperience::isEnabled(defaults.defaults()));
}

} // namespace
} // namespace tazel
