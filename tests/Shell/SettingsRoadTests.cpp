#include "App/SettingsWindow/ProviderSettingsView.h"
#include "App/SettingsWindow/SettingsToolbarButton.h"
#include "App/SettingsWindow/SettingsView.h"
#include "App/SettingsWindow/SettingsWindowController.h"
#include "App/Shell/AppDelegate.h"
#include "App/Shell/ServicesProvider.h"
#include "TazelKit/Settings/SettingsStore.h"
#include "TazelKit/Support/Keychain.h"
#include "tests/Common/AnthropicStream.h"
#include "tests/Common/AsyncTesting.h"
#include "tests/Common/ComposedProgram.h"

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>

#include <gtest/gtest.h>

namespace tazel {
namespace {

using Reply = test::FakeHttpTransport::Reply;
using test::anthropicAnswer;

QAction* menuItem(QMenu& menu, const QString& text) {
    for (QAction* action : menu.actions()) {
        if (action->text() == text) {
            return action;
        }
    }
    return nullptr;
}

// From the status menu to a fix on the user's own key: open the settings, choose the custom model
// in the Advanced pane, have the key checked by the service, then fix a text with it.
TEST(SettingsRoad, AKeyCheckedInTheSettingsServesTheNextFix) {
    test::ComposedProgram world;
    const QByteArray key = "sk-ant-road";
    world.http->setHandler([&](const HttpRequest& request) {
        const bool ownKey = headerValue(request.headers, "x-api-key") == key;
        if (request.url.path() == QStringLiteral("/v1/models")) {
            return ownKey ? Reply::ok(R"({"data":[]})") : Reply::status(401, R"({"type":"error"})");
        }
        if (request.url.path() == QStringLiteral("/v1/messages") && ownKey) {
            return Reply::ok(anthropicAnswer("The text is fixed."), {{"Content-Type", "text/event-stream"}});
        }
        return Reply::status(404);
    });
    AppDelegate& program = world.launch();

    ASSERT_TRUE(world.statusItemHost.menu);
    QAction* settingsItem = menuItem(*world.statusItemHost.menu, QStringLiteral("Settings\u2026"));
    ASSERT_TRUE(settingsItem);
    settingsItem->trigger();
    SettingsWindowController& window = program.settingsWindow();
    ASSERT_TRUE(window.window() && window.window()->isVisible());

    window.toolbarButtons().back()->click(); // "Advanced"
    test::pumpMainLoop();
    auto* pane = qobject_cast<ProviderSettingsView*>(window.settingsView()->pane());
    ASSERT_TRUE(pane);
    emit pane->connectionPicker()->activated(
        pane->connectionPicker()->findText(QStringLiteral("Custom model")));
    EXPECT_EQ(program.settings().providerChoice.value(), ProviderChoice::claude);
    test::pumpMainLoop();

    pane->keyField()->setText(QString::fromLatin1(key));
    pane->validateButton()->click();
    ASSERT_TRUE(
        test::pumpUntil([&] { return pane->status().kind != ProviderSettingsView::Status::validating; }));
    EXPECT_EQ(pane->status().kind, ProviderSettingsView::Status::saved);
    EXPECT_TRUE(program.settings().hasAPIKey().value());

    std::optional<ServicesProvider::Answer> fixed;
    program.servicesProvider().fixText(QStringLiteral("The text is fxied."),
                                       [&](const ServicesProvider::Answer& reply) { fixed = reply; });
    ASSERT_TRUE(test::pumpUntil([&] { return fixed.has_value(); }));
    EXPECT_EQ(fixed->text, QStringLiteral("The text is fixed.")) << fixed->error.toStdString();
}

// The program ends while the Advanced pane waits for the service to answer a key check: the
// check is cancelled and nothing it leaves behind touches the program's objects.
TEST(SettingsRoad, TeardownWithAKeyValidationInFlightIsClean) {
    test::ComposedProgram world;
    Reply hanging = Reply::ok({});
    hanging.hangsBeforeHead = true;
    world.http->setHandler([&](const HttpRequest&) { return hanging; });
    AppDelegate& program = world.launch();
    SettingsWindowController& window = program.settingsWindow();
    window.show(SettingsTab::provider);
    test::pumpMainLoop();
    auto* pane = qobject_cast<ProviderSettingsView*>(window.settingsView()->pane());
    ASSERT_TRUE(pane);
    emit pane->connectionPicker()->activated(
        pane->connectionPicker()->findText(QStringLiteral("Custom model")));
    test::pumpMainLoop();
    pane->keyField()->setText(QStringLiteral("sk-ant-waiting"));
    pane->validateButton()->click();
    ASSERT_TRUE(test::pumpUntil([&] { return !world.http->requests().empty(); }));
    ASSERT_EQ(pane->status().kind, ProviderSettingsView::Status::validating);

    world.program.reset();
    test::pumpMainLoop();
    world.clock.advance(std::chrono::seconds(60));
    test::pumpMainLoop();
    // A key that was never checked is never stored.
    EXPECT_FALSE(world.keychain->item(QString::fromLatin1(Keychain::defaultService),
                                      QString::fromLatin1(Keychain::apiKeyAccount)));
}

} // namespace
} // namespace tazel
