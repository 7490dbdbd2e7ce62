#include "App/SettingsWindow/DisclosureGroup.h"
#include "App/SettingsWindow/PrivacyDetails.h"
#include "App/SettingsWindow/ProviderSettingsView.h"
#include "App/SettingsWindow/SettingsNavigation.h"
#include "App/SettingsWindow/SettingsNote.h"
#include "App/SettingsWindow/SettingsToggle.h"
#include "App/SettingsWindow/SymbolLabel.h"
#include "tests/Common/AsyncTesting.h"
#include "tests/Common/SettingsDesk.h"

#include <QComboBox>
#include <QLineEdit>
#include <QStandardItemModel>

#include <gtest/gtest.h>

namespace tazel {
namespace {

using Status = ProviderSettingsView::Status;

struct ProviderDesk : test::SettingsDesk {
    SettingsNavigation navigation;
    SettingsServices context = services();
    std::unique_ptr<ProviderSettingsView> pane;

    ProviderDesk() {
        settings->providerChoice.set(ProviderChoice::claude);
        navigation.selectedTab.set(SettingsTab::provider);
        pane = std::make_unique<ProviderSettingsView>(context, navigation);
    }
    std::optional<QString> storedKey() { return settings->keychain().get(Keychain::apiKeyAccount); }
    void type(const QString& text) { pane->keyField()->setText(text); }
    void pickConnection(int row) { emit pane->connectionPicker()->activated(row); }
};

TEST(ProviderSettingsView, AnAcceptedKeyIsStoredTrimmed) {
    ProviderDesk desk;
    EXPECT_EQ(desk.pane->keyField()->objectName(), QStringLiteral("settings.apiKey"));
    EXPECT_EQ(desk.pane->keyField()->placeholderText(), QStringLiteral("sk-ant-\u2026"));
    desk.type(QStringLiteral("  sk-ant-key \n"));
    desk.pane->validateAndSave();
    EXPECT_EQ(desk.pane->status().kind, Status::validating);
    EXPECT_EQ(desk.pane->validateButton()->text(), QStringLiteral("Checking\u2026"));
    EXPECT_FALSE(desk.pane->validateButton()->isEnabled());
    test::pumpMainLoop();
    EXPECT_EQ(desk.validator.keys(), QStringList{"sk-ant-key"});

    desk.validator.accept();
    ASSERT_TRUE(test::pumpUntil([&] { return desk.pane->status().kind != Status::validating; }));
    EXPECT_EQ(desk.storedKey(), QStringLiteral("sk-ant-key"));
    EXPECT_EQ(desk.pane->status().kind, Status::saved);
    EXPECT_TRUE(desk.pane->keyDraft().isEmpty());
    EXPECT_TRUE(desk.pane->keyField()->text().isEmpty());
    test::pumpMainLoop();
    EXPECT_EQ(desk.pane->keyField()->placeholderText(), QStringLiteral("Replace saved key"));
    EXPECT_FALSE(desk.pane->removeButton()->isHidden());
    EXPECT_EQ(desk.pane->statusRow()->accessibleName(), QStringLiteral("Key saved to the system keyring"));
    EXPECT_EQ(desk.pane->validateButton()->text(), QStringLiteral("Validate and Save"));
}

TEST(ProviderSettingsView, ARejectedKeyKeepsTheTextAndShowsTheMessage) {
    ProviderDesk desk;
    desk.type(QStringLiteral("sk-ant-bad"));
    desk.pane->validateAndSave();
    test::pumpMainLoop();
    desk.validator.reject(QStringLiteral("invalid x-api-key"));
    test::pumpMainLoop();
    EXPECT_EQ(desk.pane->status(), (Status{Status::failed, QStringLiteral("invalid x-api-key")}));
    EXPECT_EQ(desk.pane->keyField()->text(), QStringLiteral("sk-ant-bad"));
    EXPECT_FALSE(desk.storedKey());
}

TEST(ProviderSettingsView, AResultThatIsNoLongerCurrentStoresNothing) {
    const struct {
        const char* name;
        std::function<void(ProviderDesk&)> interrupt;
        Status::Kind after;
        bool fieldKept;
    } cases[] = {
        {"key edited", [](ProviderDesk& d) { d.type(QStringLiteral("sk-ant-other")); }, Status::idle, true},
        {"provider changed", [](ProviderDesk& d) { d.settings->providerChoice.set(ProviderChoice::managed); },
         Status::idle, true},
        {"tab switched", [](ProviderDesk& d) { d.navigation.selectedTab.set(SettingsTab::general); },
         Status::validating, true},
        {"window closed", [](ProviderDesk& d) { d.navigation.isPresented.set(false); }, Status::idle, false},
    };
    for (const auto& c : cases) {
        ProviderDesk desk;
        desk.type(QStringLiteral("sk-ant-key"));
        desk.pane->validateAndSave();
        test::pumpMainLoop();
        c.interrupt(desk);
        desk.validator.accept();
        test::pumpMainLoop();
        EXPECT_FALSE(desk.storedKey()) << c.name;
        EXPECT_EQ(desk.pane->status().kind, c.after) << c.name;
        EXPECT_EQ(desk.pane->keyField()->text().isEmpty(), !c.fieldKept) << c.name;
    }
}

// How often the no-keyring sentence is on show in the pane.
int keyringSentencesShown(const ProviderSettingsView& pane) {
    int shown = 0;
    for (const SymbolLabel* label : pane.findChildren<SymbolLabel*>()) {
        shown += label->isVisibleTo(&pane) &&
                 label->text() == u"No system keyring is running: your Anthropic key can't be stored."_qs;
    }
    return shown;
}

// No keyring on the session bus: the key field says so in one line, whether the launch found out
// or a save did, and a save that fails for it says the same line, not a second one.
TEST(ProviderSettingsView, WithNoKeyringRunningTheKeyFieldSaysSoOnce) {
    ProviderDesk desk;
    EXPECT_EQ(keyringSentencesShown(*desk.pane), 0);
    desk.keychain->failWith(KeychainStatus::notAvailable);
    desk.type(QStringLiteral("sk-ant-key"));
    desk.pane->validateAndSave();
    test::pumpMainLoop();
    desk.validator.accept();
    ASSERT_TRUE(test::pumpUntil([&] { return desk.pane->status().kind == Status::failed; }));
    EXPECT_TRUE(desk.settings->keyringMissing().value());
    EXPECT_FALSE(desk.settings->hasAPIKey().value());
    EXPECT_EQ(keyringSentencesShown(*desk.pane), 1);

    // Closing the window forgets the failed check; the missing keyring is still said.
    desk.navigation.isPresented.set(true);
    desk.navigation.isPresented.set(false);
    test::pumpMainLoop();
    EXPECT_EQ(desk.pane->status().kind, Status::idle);
    EXPECT_EQ(keyringSentencesShown(*desk.pane), 1);

    // The next launch's lookup finds no keyring either: the pane says it before any check.
    desk.pane.reset();
    desk.settings = std::make_unique<SettingsStore>(
        desk.defaults, Keychain(QString::fromLatin1(Keychain::defaultService), desk.keychain),
        LoginItemService());
    test::runUntilFinished(desk.settings->apiKeyLookup());
    const SettingsServices relaunched = desk.services(); // the pane keeps a reference
    ProviderSettingsView pane(relaunched, desk.navigation);
    EXPECT_EQ(keyringSentencesShown(pane), 1);

    // A keyring that answers a save clears it.
    desk.keychain->failWith(std::nullopt);
    desk.navigation.isPresented.set(true);
    pane.keyField()->setText(QStringLiteral("sk-ant-key"));
    pane.validateAndSave();
    test::pumpMainLoop();
    desk.validator.accept();
    ASSERT_TRUE(test::pumpUntil([&] { return pane.status().kind == Status::saved; }));
    EXPECT_FALSE(desk.settings->keyringMissing().value());
    EXPECT_EQ(keyringSentencesShown(pane), 0);
}

TEST(ProviderSettingsView, BlankKeyTextChecksNothing) {
    ProviderDesk desk;
    desk.type(QStringLiteral("  \n\t "));
    EXPECT_FALSE(desk.pane->validateButton()->isEnabled());
    desk.pane->validateAndSave();
    test::pumpMainLoop();
    EXPECT_EQ(desk.pane->status().kind, Status::idle);
    EXPECT_TRUE(desk.validator.keys().isEmpty());
}

TEST(ProviderSettingsView, RemovingTheKey) {
    ProviderDesk desk;
    SettingsStore& settings = *desk.settings;
    test::runOnMain(
        [&settings]() -> Task<void> { co_await settings.saveAPIKey(QStringLiteral("sk-ant-old")); });
    test::pumpMainLoop();
    ASSERT_FALSE(desk.pane->removeButton()->isHidden());

    // A removal the keyring refuses says so, and the key stays.
    desk.keychain->failWith(-25308);
    desk.pane->removeKey();
    ASSERT_TRUE(test::pumpUntil([&] { return desk.pane->status().kind != Status::idle; }));
    EXPECT_EQ(desk.pane->status().kind, Status::failed);
    EXPECT_FALSE(desk.pane->status().message.isEmpty());
    EXPECT_TRUE(desk.settings->hasAPIKey().value());

    desk.keychain->failWith(std::nullopt);
    desk.pane->removeKey();
    ASSERT_TRUE(test::pumpUntil([&] { return desk.pane->status().kind != Status::failed; }));
    EXPECT_EQ(desk.pane->status().kind, Status::idle);
    EXPECT_FALSE(desk.settings->hasAPIKey().value());
    test::pumpMainLoop();
    EXPECT_TRUE(desk.pane->removeButton()->isHidden());
}

// Remove key, then a new key checked and saved while the keyring still works on the removal: the
// late removal neither ends the check shown nor removes the new key, whether it ends during the
// check or after the save was asked for.
TEST(ProviderSettingsView, ALateRemovalLeavesTheNewerCheckAndKeyAlone) {
    for (const bool endsDuringTheCheck : {true, false}) {
        SCOPED_TRACE(endsDuringTheCheck);
        ProviderDesk desk;
        SettingsStore& settings = *desk.settings;
        test::runOnMain(
            [&settings]() -> Task<void> { co_await settings.saveAPIKey(QStringLiteral("sk-ant-old")); });
        desk.keychain->holdRemovals(true);
        const std::shared_ptr<void> release(nullptr, [&desk](void*) { desk.keychain->holdRemovals(false); });
        desk.pane->removeKey();
        ASSERT_TRUE(test::pumpUntil([&] { return desk.keychain->waitingRemovals() == 1; }));

        desk.type(QStringLiteral("sk-ant-new"));
        desk.pane->validateAndSave();
        test::pumpMainLoop();
        if (endsDuringTheCheck) {
            desk.keychain->holdRemovals(false);
            ASSERT_TRUE(test::pumpUntil([&] { return !desk.settings->hasAPIKey().value(); }));
            test::pumpMainLoop();
            EXPECT_EQ(desk.pane->status().kind, Status::validating);
            EXPECT_FALSE(desk.pane->validateButton()->isEnabled());
        }
        desk.validator.accept();
        test::pumpMainLoop();
        desk.keychain->holdRemovals(false);
        ASSERT_TRUE(test::pumpUntil([&] { return desk.pane->status().kind != Status::validating; }));
        test::pumpMainLoop();
        EXPECT_EQ(desk.pane->status().kind, Status::saved);
        EXPECT_EQ(desk.storedKey(), QStringLiteral("sk-ant-new"));
        EXPECT_TRUE(desk.settings->hasAPIKey().value());
    }
}

TEST(ProviderSettingsView, ConnectionPickerWrites) {
    const struct {
        ProviderChoice before;
        int row;
        ProviderChoice after;
    } cases[] = {
        {ProviderChoice::managed, 1, ProviderChoice::claude},
        {ProviderChoice::auto_, 1, ProviderChoice::auto_},
        {ProviderChoice::claude, 0, ProviderChoice::managed},
        {ProviderChoice::claude, 2, ProviderChoice::local},
    };
    for (const auto& c : cases) {
        ProviderDesk desk;
        desk.settings->providerChoice.set(c.before);
        test::pumpMainLoop();
        desk.pickConnection(c.row);
        EXPECT_EQ(desk.settings->providerChoice.value(), c.after) << c.before.rawValue().toStdString();
    }
}

// The managed row says why it cannot be chosen in a build without the service; with the service
// it is a plain row.
TEST(ProviderSettingsView, WithoutTheManagedServiceItsRowIsGreyedWithTheReason) {
    for (const bool offered : {true, false}) {
        SCOPED_TRACE(offered);
        test::SettingsDesk desk;
        desk.settings = std::make_unique<SettingsStore>(
            desk.defaults, Keychain(QString::fromLatin1(Keychain::defaultService), desk.keychain),
            LoginItemService(), offered);
        SettingsNavigation navigation;
        const ProviderSettingsView pane(desk.services(), navigation);
        const QComboBox& picker = *pane.connectionPicker();
        const QStandardItem& beta = *qobject_cast<const QStandardItemModel*>(picker.model())->item(0);
        EXPECT_EQ(beta.isEnabled(), offered);
        EXPECT_EQ(beta.text(),
                  offered ? u"Tazel (free beta)"_qs : u"Tazel (free beta), not in this build"_qs);
        EXPECT_EQ(picker.currentIndex(), offered ? 0 : 2);
    }
}

TEST(ProviderSettingsView, SectionsAndNotesFollowTheConnection) {
    ProviderDesk desk;
    desk.settings->providerChoice.set(ProviderChoice::managed);
    test::pumpMainLoop();
    EXPECT_TRUE(desk.pane->keySection()->isHidden());
    EXPECT_TRUE(desk.pane->modelSection()->isHidden());
    EXPECT_FALSE(desk.pane->privacyDetails()->isHidden());

    desk.settings->providerChoice.set(ProviderChoice::local);
    test::pumpMainLoop();
    EXPECT_FALSE(desk.pane->webSearchToggle()->isEnabled());
    EXPECT_TRUE(desk.pane->webSearchToggle()->isChecked()); // keeps its value
    EXPECT_EQ(desk.pane->webSearchNote()->text(), QStringLiteral("The local tools never use the web."));
    EXPECT_FALSE(desk.pane->localNote()->isHidden());
    EXPECT_TRUE(desk.pane->privacyDetails()->isHidden());

    desk.settings->providerChoice.set(ProviderChoice::auto_);
    test::pumpMainLoop();
    EXPECT_TRUE(desk.pane->preferOnDeviceToggle()->isChecked());
    desk.pane->preferOnDeviceToggle()->click();
    EXPECT_EQ(desk.settings->providerChoice.value(), ProviderChoice::claude);
    test::pumpMainLoop();
    EXPECT_EQ(desk.pane->connectionPicker()->currentText(), QStringLiteral("Custom model"));
}

TEST(ProviderSettingsView, DisabledModelOptionsKeepTheirValues) {
    const struct {
        const char* model;
        bool fast;
        bool fallbacks;
    } cases[] = {
        {"claude-opus-5", true, true}, {"claude-haiku-5-5", false, false}, {"claude-sonnet-5", false, false}};
    for (const auto& c : cases) {
        ProviderDesk desk;
        desk.settings->claudeModel.set(QString::fromLatin1(c.model));
        test::pumpMainLoop();
        EXPECT_EQ(desk.pane->fastModeToggle()->isEnabled(), c.fast) << c.model;
        EXPECT_EQ(desk.pane->fallbacksToggle()->isEnabled(), c.fallbacks) << c.model;
        EXPECT_TRUE(desk.pane->fastModeToggle()->isChecked()) << c.model;
        EXPECT_TRUE(desk.settings->fastMode.value()) << c.model;
        EXPECT_TRUE(desk.settings->useServerSideFallbacks.value()) << c.model;
    }
}

TEST(PrivacyDetails, ParagraphsFollowTheThreeSwitches) {
    test::SettingsDesk desk;
    const auto freeBeta = [&] {
        return PrivacyDetails::paragraphs(desk.defaults, true)
            .first()
            .startsWith(QStringLiteral("In the free beta"));
    };
    desk.setZubExperience(false);
    desk.defaults.set(QStringLiteral("enableZubAutomatic"), PlistValue(false));
    EXPECT_TRUE(freeBeta());
    for (const char* key : {"enableZubExperience", "enableInstructionPanel", "enableZubAutomatic"}) {
        desk.defaults.set(QString::fromLatin1(key), PlistValue(true));
        EXPECT_FALSE(freeBeta()) << key;
        desk.defaults.set(QString::fromLatin1(key), PlistValue(false));
    }
}

// A build without the managed service speaks of the two connections it has, never of a beta.
TEST(PrivacyDetails, ABuildWithoutTheServiceNamesItsOwnConnections) {
    test::SettingsDesk desk;
    desk.setZubExperience(false);
    desk.defaults.set(QStringLiteral("enableZubAutomatic"), PlistValue(false));
    const QString text = PrivacyDetails::paragraphs(desk.defaults, false).join(u' ');
    EXPECT_FALSE(text.contains(QStringLiteral("beta"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("local tools"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("nothing leaves this computer"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("directly to Anthropic"))) << text.toStdString();
}

} // namespace
} // namespace tazel
