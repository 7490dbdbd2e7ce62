#include "App/SettingsWindow/DisclosureGroup.h"
#include "App/SettingsWindow/GeneralSettingsView.h"
#include "App/SettingsWindow/SettingsNavigation.h"
#include "App/SettingsWindow/SettingsNote.h"
#include "App/SettingsWindow/SettingsToggle.h"
#include "App/SettingsWindow/ShortcutHelp.h"
#include "TazelKit/Overlay/TazelButton.h"
#include "tests/Common/AsyncTesting.h"
#include "tests/Common/SettingsDesk.h"

#include <QComboBox>

#include <gtest/gtest.h>

namespace tazel {
namespace {

struct GeneralDesk : test::SettingsDesk {
    SettingsNavigation navigation;
    SettingsServices context = services();
    int openedConnection = 0;
    std::unique_ptr<GeneralSettingsView> pane;

    void build() {
        pane = std::make_unique<GeneralSettingsView>(context, navigation, [this] { ++openedConnection; });
        test::pumpMainLoop();
    }
    template <typename Widget = QAbstractButton>
    Widget* button(const QString& text) const {
        for (auto* candidate : pane->findChildren<Widget*>()) {
            if (candidate->text() == text && candidate->isVisibleTo(pane.get())) {
                return candidate;
            }
        }
        return nullptr;
    }
};

TEST(GeneralSettingsView, TheAllowanceIsRefreshedWhileTheWindowIsOpenWithTheManagedConnection) {
    GeneralDesk desk;
    desk.build();
    EXPECT_EQ(desk.fetches, 1); // opened with the managed connection
    EXPECT_EQ(desk.pane->refreshKey(), QStringLiteral("managed-0-true"));

    desk.usage->noteResult(std::nullopt); // a managed call: new revision
    desk.settle();
    EXPECT_EQ(desk.fetches, 2);

    desk.navigation.isPresented.set(false); // closed: nothing
    desk.settle();
    EXPECT_EQ(desk.fetches, 2);
    desk.navigation.isPresented.set(true); // reopened
    desk.settle();
    EXPECT_EQ(desk.fetches, 3);

    desk.settings->providerChoice.set(ProviderChoice::claude);
    desk.usage->noteResult(std::nullopt);
    desk.settle();
    EXPECT_EQ(desk.fetches, 3); // never with another connection
}

TEST(GeneralSettingsView, UsageRows) {
    GeneralDesk desk;
    desk.nextError = BetaError(BetaError::unavailable);
    desk.build();
    ASSERT_TRUE(desk.button(QStringLiteral("Try again")));
    EXPECT_FALSE(desk.button(QStringLiteral("Refresh")));

    desk.nextError.reset();
    desk.button(QStringLiteral("Try again"))->click();
    desk.settle();
    EXPECT_TRUE(desk.button(QStringLiteral("Refresh")));
    EXPECT_TRUE(desk.button<QLabel>(QStringLiteral("Up to 1,988")));
    EXPECT_FALSE(desk.button<QLabel>(QStringLiteral("Monthly allowance used")));

    // Used up: "0" remaining and the allowance line.
    desk.nextStatus = BetaStatus{2000, 2000, 0, std::nullopt};
    desk.button(QStringLiteral("Refresh"))->click();
    desk.settle();
    EXPECT_TRUE(desk.button<QLabel>(QStringLiteral("0")));
    EXPECT_TRUE(desk.button<QLabel>(QStringLiteral("Monthly allowance used")));

    desk.settings->providerChoice.set(ProviderChoice::claude);
    test::pumpMainLoop();
    EXPECT_EQ(desk.pane->usageSection()->footer()->text(),
              QStringLiteral("Local tools are unlimited. Your own AI connection uses its own allowance."));
    EXPECT_TRUE(desk.button<QLabel>(QStringLiteral("Custom model")));
    desk.button(QStringLiteral("Change connection\u2026"))->click();
    EXPECT_EQ(desk.openedConnection, 1);
}

TEST(GeneralSettingsView, LaunchAtLoginFollowsTheService) {
    GeneralDesk desk;
    desk.loginItem->status = LoginItemService::Status::requiresApproval;
    desk.build();
    EXPECT_FALSE(desk.pane->launchAtLoginToggle()->isChecked());
    EXPECT_FALSE(desk.pane->approvalRow()->isHidden());
    desk.button(QStringLiteral("Allow in Autostart\u2026"))->click();
    EXPECT_EQ(desk.loginItem->approvalsOpened, 1);

    // Approved outside the program; it becomes active again.
    desk.loginItem->status = LoginItemService::Status::enabled;
    desk.pane->noteApplicationActive();
    test::pumpMainLoop();
    EXPECT_EQ(desk.pane->loginItemRevision(), 1);
    EXPECT_TRUE(desk.pane->launchAtLoginToggle()->isChecked());
    EXPECT_TRUE(desk.pane->approvalRow()->isHidden());

    // A failed change is reported under the switch.
    desk.loginItem->failNext = true;
    desk.pane->launchAtLoginToggle()->click();
    test::pumpUntil(
        [&] { return !desk.settings->isUpdatingLoginItem().value() && !desk.loginItem->changes.empty(); });
    test::pumpMainLoop();
    EXPECT_EQ(desk.pane->loginItemErrorNote()->text(),
              QStringLiteral("Couldn\u2019t change launch at login. Try again."));
    EXPECT_FALSE(desk.pane->loginItemErrorNote()->isHidden());
    EXPECT_TRUE(desk.pane->launchAtLoginToggle()->isChecked()); // still enabled
}

TEST(GeneralSettingsView, ShortcutsSection) {
    GeneralDesk desk;
    desk.build();
    EXPECT_FALSE(desk.pane->defaultModePicker()); // the experience is on
    EXPECT_FALSE(desk.pane->customShortcutGroup()->isExpanded());

    desk.setZubExperience(false);
    desk.settings->writingModes.set(WritingMode::code, QStringLiteral("org.example.a"));
    desk.settings->writingModes.set(WritingMode::write, QStringLiteral("org.example.b"));
    desk.build();
    QComboBox* picker = desk.pane->defaultModePicker();
    ASSERT_TRUE(picker);
    EXPECT_EQ(picker->count(), 4);
    emit picker->activated(picker->findText(QStringLiteral("Prompt")));
    EXPECT_EQ(desk.settings->writingModes.defaultMode(), WritingMode::prompt);
    EXPECT_EQ(desk.settings->writingModes.overrides().size(), 2u);

    desk.settings->showCorrectionReview.set(true);
    desk.pane->showFeedbackToggle()->click();
    test::pumpMainLoop();
    EXPECT_FALSE(desk.settings->showHUD.value());
    EXPECT_FALSE(desk.pane->showReviewToggle()->isEnabled());
    EXPECT_TRUE(desk.pane->showReviewToggle()->isChecked());
}

} // namespace
} // namespace tazel
