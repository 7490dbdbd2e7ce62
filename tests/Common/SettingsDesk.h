#pragma once

#include "App/SettingsWindow/SettingsServices.h"
#include "Platform/Simulated/SimulatedApplicationDirectory.h"
#include "Platform/Simulated/SimulatedDesktop.h"
#include "Platform/Simulated/SimulatedGlobalShortcuts.h"
#include "TazelKit/Providers/BetaUsageStore.h"
#include "TazelKit/Settings/SettingsStore.h"
#include "TazelKit/Support/Async/CheckedContinuation.h"
#include "TazelKit/Support/Async/VirtualClock.h"
#include "TazelKit/Support/InMemoryKeychainBackend.h"
#include "TazelKit/TextAccess/AppPolicyStore.h"
#include "tests/Common/FakeDisplayPreferences.h"
#include "tests/Common/TemporaryDefaults.h"

#include <QUrl>

#include <memory>
#include <vector>

namespace tazel::test {

// A key validator whose answers the test gives: each call waits until `accept` or `reject`.
class ScriptedKeyValidator {
public:
    ~ScriptedKeyValidator();
    SettingsServices::KeyValidator validator();

    const QStringList& keys() const { return keys_; }
    bool isWaiting() const { return !pending_.empty(); }
    // Answers the oldest waiting call.
    void accept();
    void reject(const QString& message);

private:
    QStringList keys_;
    std::shared_ptr<std::vector<CheckedContinuation<void>>> waiting_ =
        std::make_shared<std::vector<CheckedContinuation<void>>>();
    std::vector<CheckedContinuation<void>>& pending_ = *waiting_;
};

// A login-item service whose status and failures the test sets.
struct FakeLoginItemState {
    LoginItemService::Status status = LoginItemService::Status::notRegistered;
    bool failNext = false;
    int approvalsOpened = 0;
    std::vector<bool> changes;
};

// Everything the settings views work with, over temporary user defaults, an in-memory keyring,
// the simulated desktop and an allowance store whose fetches the test scripts.
struct SettingsDesk {
    // `offersManagedService`: whether the build the desk stands for has the managed service.
    explicit SettingsDesk(bool offersManagedService = true);
    ~SettingsDesk();

    SettingsServices services();
    // Runs the main loop's work, moves the clock past the allowance store's settling wait, and runs
    // what that released.
    void settle();
    // Makes the defaults hold the decision-service switch (registered true by the shell).
    void setZubExperience(bool on);

    VirtualClock clock;
    TemporaryDefaults temporary;
    UserDefaults& defaults = temporary.defaults();
    std::shared_ptr<InMemoryKeychainBackend> keychain = std::make_shared<InMemoryKeychainBackend>();
    std::shared_ptr<FakeLoginItemState> loginItem = std::make_shared<FakeLoginItemState>();
    std::unique_ptr<SettingsStore> settings;
    std::unique_ptr<AppPolicyStore> policies;
    SimulatedDesktop desktop;
    SimulatedGlobalShortcuts shortcuts{defaults};
    SimulatedApplicationDirectory applications;
    // Each fetch answers with `nextStatus`, or fails with `nextError` when set.
    BetaStatus nextStatus{2000, 12, 1988, std::nullopt};
    std::optional<BetaError> nextError;
    int fetches = 0;
    std::unique_ptr<BetaUsageStore> usage;
    std::shared_ptr<FakeDisplayPreferences> display = std::make_shared<FakeDisplayPreferences>();
    ScriptedKeyValidator validator;
    // The links the desk's opener took; it takes none while `opensURLs` is false.
    QList<QUrl> opened;
    bool opensURLs = true;
};

} // namespace tazel::test
