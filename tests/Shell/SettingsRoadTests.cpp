#include "App/AppDelegate.h"
#include "App/ServicesProvider.h"
#include "App/SettingsToolbarButton.h"
#include "App/SettingsWindowController.h"
#include "TazelKit/Settings/ProviderSettingsView.h"
#include "TazelKit/Settings/SettingsStore.h"
#include "TazelKit/Settings/SettingsView.h"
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

} // namespace
} // namespace tazel
