#include "App/SettingsWindow/ProviderSettingsView.h"
#include "App/SettingsWindow/SettingsView.h"
#include "App/SettingsWindow/SettingsWindowController.h"
#include "App/SettingsWindow/SymbolLabel.h"
#include "App/Shell/AppDelegate.h"
#include "TazelKit/Settings/SettingsStore.h"
#include "TazelKit/Support/KeychainError.h"
#include "tests/Common/LogCapture.h"
#include "tests/Common/QtPrinters.h"
#include "tests/Shell/RoadTest.h"

#include <gtest/gtest.h>

namespace tazel {
namespace {

using test::misspelt;
using test::RoadTest;

// No Secret Service on the session bus and the user's own connection chosen: a fix without a key
// opens the settings where the key is entered, which say in one line why none can be kept; no fix
// reports a keyring failure of its own.
TEST_F(RoadTest, WithNoKeyringTheKeyFieldSaysWhyAndNoFixFailsForIt) {
    test::LogCapture log;
    world.keychain->failWith(KeychainStatus::notAvailable);
    world.defaults->set(QStringLiteral("providerChoice"), PlistValue(QStringLiteral("claude")));
    AppDelegate& program = world.launch();
    ASSERT_TRUE(settle([&] { return program.settings().keyringMissing().value(); }));

    doubleTap();
    SettingsWindowController& settings = program.settingsWindow();
    ASSERT_TRUE(settle([&] { return settings.window() && settings.window()->isVisible(); }));
    EXPECT_EQ(settings.navigation().selectedTab.value(), SettingsTab::provider);
    const auto* pane = qobject_cast<ProviderSettingsView*>(settings.settingsView()->pane());
    ASSERT_NE(pane, nullptr);
    const auto* row = qobject_cast<const SymbolLabel*>(pane->statusRow());
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->text(), u"No system keyring is running: your Anthropic key can't be stored."_qs);

    EXPECT_EQ(field->text(), misspelt);
    EXPECT_FALSE(log.anyMessageContains(u"Fix failed"));
    EXPECT_FALSE(log.anyMessageContains(u"keyring error"));
    EXPECT_EQ(world.http->requestCount(), 0);
}

} // namespace
} // namespace tazel
