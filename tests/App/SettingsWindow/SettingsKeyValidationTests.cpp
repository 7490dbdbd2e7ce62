#include "App/SettingsWindow/ProviderSettingsView.h"
#include "App/SettingsWindow/SettingsView.h"
#include "App/SettingsWindow/SettingsWindowController.h"
#include "TazelKit/Support/QtHttpTransport.h"
#include "tests/Common/AsyncTesting.h"
#include "tests/Common/LoopbackHttpServer.h"
#include "tests/Common/SettingsDesk.h"

#include <QLineEdit>

#include <gtest/gtest.h>

namespace tazel {
namespace {

using test::LoopbackHttpServer;
using Status = ProviderSettingsView::Status;

// The Advanced pane over the real key check: an Anthropic models request to a loopback server.
struct ValidationDesk : test::SettingsDesk {
    LoopbackHttpServer server;
    std::shared_ptr<HttpTransport> transport = std::make_shared<QtHttpTransport>(clock);
    std::unique_ptr<SettingsWindowController> controller;

    ValidationDesk() {
        SettingsServices context = services();
        context.validateKey =
            SettingsWindowController::anthropicKeyValidator(transport, clock, server.url(QString()));
        controller = std::make_unique<SettingsWindowController>(context);
        settings->providerChoice.set(ProviderChoice::claude);
        controller->show(SettingsTab::provider);
    }
    ProviderSettingsView& pane() {
        return *qobject_cast<ProviderSettingsView*>(controller->settingsView()->pane());
    }
    Status check(const QString& key) {
        pane().keyField()->setText(key);
        pane().validateAndSave();
        EXPECT_TRUE(test::pumpUntil([&] { return pane().status().kind != Status::validating; }));
        return pane().status();
    }
};

TEST(SettingsKeyValidation, TheServiceDecidesWhetherTheKeyIsStored) {
    ValidationDesk desk;
    desk.server.respond("/v1/models", LoopbackHttpServer::Response::text(
                                          401,
                                          R"({"type":"error","error":{"type":"authentication_error",)"
                                          R"("message":"invalid x-api-key"}})",
                                          "application/json"));
    const Status refused = desk.check(QStringLiteral("sk-ant-wrong"));
    EXPECT_EQ(refused.kind, Status::failed);
    EXPECT_FALSE(refused.message.isEmpty());
    EXPECT_FALSE(desk.settings->hasAPIKey().value());
    EXPECT_EQ(desk.server.requests().back().header("x-api-key"), QByteArray("sk-ant-wrong"));

    desk.server.respond("/v1/models",
                        LoopbackHttpServer::Response::text(200, R"({"data":[]})", "application/json"));
    EXPECT_EQ(desk.check(QStringLiteral(" sk-ant-right ")).kind, Status::saved);
    EXPECT_EQ(desk.settings->keychain().get(Keychain::apiKeyAccount), QStringLiteral("sk-ant-right"));
    EXPECT_EQ(desk.server.requests().back().path, QByteArray("/v1/models"));
}

} // namespace
} // namespace tazel
