#include "App/SettingsWindow/SettingsNavigation.h"
#include "App/SettingsWindow/SettingsTab.h"

#include <gtest/gtest.h>

namespace tazel {
namespace {

TEST(SettingsTab, TabsInToolbarOrderWithTheirTitlesAndSymbols) {
    const struct {
        const char* raw;
        const char* title;
        const char* symbol;
    } expected[] = {{"general", "General", "gearshape"},
                    {"writing", "Writing", "text.alignleft"},
                    {"apps", "Apps", "app.badge"},
                    {"provider", "Advanced", "slider.horizontal.3"}};
    ASSERT_EQ(SettingsTab::allCases().size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        const SettingsTab tab = SettingsTab::allCases()[i];
        EXPECT_EQ(tab.rawValue(), QString::fromLatin1(expected[i].raw));
        EXPECT_EQ(tab.title(), QString::fromLatin1(expected[i].title));
        EXPECT_EQ(tab.symbol(), QString::fromLatin1(expected[i].symbol));
        EXPECT_EQ(SettingsTab::fromRawValue(tab.rawValue()), tab);
    }
    for (const char* other : {"Advanced", "General", "PROVIDER", "", "general "}) {
        EXPECT_FALSE(SettingsTab::fromRawValue(QString::fromLatin1(other))) << other;
    }
}

TEST(SettingsNavigation, StartsPresentedOnGeneral) {
    const SettingsNavigation navigation;
    EXPECT_TRUE(navigation.isPresented.value());
    EXPECT_EQ(navigation.selectedTab.value(), SettingsTab::general);
}

} // namespace
} // namespace tazel
