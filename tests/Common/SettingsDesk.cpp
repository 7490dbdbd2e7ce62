/*
 * Gives the settings views real stores over fakes that a test steers. The constructor builds the
 * settings, policy and allowance stores on the desk's defaults, keychain backend and clock, and
 * services() bundles them with the simulated desktop. A key check parks a continuation in a list
 * that accept() and reject() empty from the front. settle() lets queued work run in virtual time,
 * and the desk's fields keep what the fakes recorded.
 */
#include "tests/Common/SettingsDesk.h"

#include "TazelKit/Zub/ZubExperience.h"
#include "tests/Common/AsyncTesting.h"

namespace tazel::test {

ScriptedKeyValidator::~ScriptedKeyValidator() {
    // A check nobody answered ends as refused, so no task waits for ever.
    while (!pending_.empty()) {
        // The call takes the front entry off the list, which is what brings the loop to its end.
        reject(QStringLiteral("test ended"));
    }
}

SettingsServices::KeyValidator ScriptedKeyValidator::validator() {
    // The returned function owns a share of the list but reaches keys_ through this object. The
    // key is recorded before the wait, so keys() already shows it while isWaiting() is true.
    return [this, waiting = waiting_](QString key) -> Task<void> {
        keys_ << key;
        // Named: an owning lambda made inside the awaited call would be destroyed twice by GCC 12,
        // releasing the list of waiting checks while this validator still reads it.
        auto hold = [waiting](CheckedContinuation<void> c) { waiting->push_back(std::move(c)); };
        co_await withCheckedContinuation<void>("scripted key check", std::move(hold));
    };
}

void ScriptedKeyValidator::accept() {
    if (pending_.empty()) {
        return;
    }
    // The entry leaves the list before it is resumed, so whatever the resumed task does next finds
    // a list without it and cannot answer it a second time.
    const CheckedContinuation<void> next = pending_.front();
    pending_.erase(pending_.begin());
    next.resume();
}

void ScriptedKeyValidator::reject(const QString& message) {
    if (pending_.empty()) {
        return;
    }
    const CheckedContinuation<void> next = pending_.front();
    pending_.erase(pending_.begin());
    next.resumeThrowing(TestError(message));
}

SettingsDesk::SettingsDesk(bool offersManagedService) {
    LoginItemService service;
    const auto state = loginItem;
    service.status = [state] { return state->status; };
    service.setEnabled = [state](bool enabled) {
        state->changes.push_back(enabled);
        // The exchange clears the flag, so one refusal is used up by one change. With failNext
        // set, setEnabled(true) adds true to `changes`, throws and leaves the status alone; the
        // next call goes through.
        if (std::exchange(state->failNext, false)) {
            throw LoginItemService::ChangeError(QStringLiteral("refused"));
        }
        state->status = enabled ? LoginItemService::Status::enabled : LoginItemService::Status::notRegistered;
    };
    service.canRegisterDefault = [] { return false; };
    service.openApprovalSettings = [state] { ++state->approvalsOpened; };
    settings = std::make_unique<SettingsStore>(
        defaults, Keychain(QString::fromLatin1(Keychain::defaultService), keychain), service,
        offersManagedService);
    policies = std::make_unique<AppPolicyStore>(defaults);
    usage = std::make_unique<BetaUsageStore>(
        [this]() -> Task<BetaStatus> {
            ++fetches;
            // The error stays set after the throw, so later fetches fail too until the test clears
            // it. A failed fetch has been counted already.
            if (nextError) {
                throw *nextError;
            }
            co_return nextStatus;
        },
        clock, QLocale(QLocale::English, QLocale::UnitedStates), QStringLiteral("UTC"));
    desktop.addSelf();
    setZubExperience(true);
}

SettingsDesk::~SettingsDesk() {
    // Work the views left queued (their stores' tasks) ends while the stores still exist.
    pumpMainLoop();
}

void SettingsDesk::settle() {
    pumpMainLoop();
    // The pump before this lets queued tasks reach their wait, so that this second counts towards
    // it.
    clock.advance(std::chrono::seconds(1));
    pumpMainLoop();
}

void SettingsDesk::setZubExperience(bool on) {
    defaults.set(ZubExperience::enabledKey, PlistValue(on));
    defaults.set(ZubExperience::panelKey, PlistValue(on));
}

// The opener and the fetches point back to the desk, so it has to outlive the views that use these
// services.
SettingsServices SettingsDesk::services() {
    return SettingsServices{*settings,
                            *policies,
                            defaults,
                            shortcuts,
                            desktop.workspace(),
                            applications,
                            desktop.accessibility(),
                            *usage,
                            display,
                            validator.validator(),
                            [this](const QUrl& url) {
                                if (opensURLs) {
                                    opened << url;
                                }
                                return opensURLs;
                            }};
}

} // namespace tazel::test
