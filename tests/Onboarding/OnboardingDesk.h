#pragma once

#include "App/Onboarding/OnboardingModel.h"
#include "Platform/Simulated/SimulatedDesktop.h"
#include "Platform/Simulated/SimulatedGlobalShortcuts.h"
#include "TazelKit/Settings/SettingsStore.h"
#include "TazelKit/Support/Async/Sleep.h"
#include "TazelKit/Support/Async/VirtualClock.h"
#include "TazelKit/Support/InMemoryKeychainBackend.h"
#include "TazelKit/Zub/ZubExperience.h"
#include "tests/Common/AsyncTesting.h"
#include "tests/Common/FakeDisplayPreferences.h"
#include "tests/Common/InertLoginItem.h"
#include "tests/Common/TemporaryDefaults.h"

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <optional>
#include <vector>

namespace tazel::test {

// A fix function that answers from a script: each call takes the next entry, waits its delay on
// the virtual clock, then returns the outcome or throws the error. Calls are recorded.
class ScriptedFix {
public:
    struct Entry {
        std::optional<FixOutcome> outcome;
        QString error; // thrown as a TestError when there is no outcome
        double delay = 0;
    };
    struct Call {
        QString text;
        std::optional<InlineAction> action;
    };

    explicit ScriptedFix(Clock& clock) : clock_(clock) {}

    void answer(FixOutcome outcome, double delay = 0) { script_.push_back({std::move(outcome), {}, delay}); }
    void fail(QString error, double delay = 0) { script_.push_back({std::nullopt, std::move(error), delay}); }
    const std::vector<Call>& calls() const { return calls_; }

    OnboardingModel::FixText function() {
        return [this](QString text, std::optional<InlineAction> action) -> Task<FixOutcome> {
            calls_.push_back({text, action});
            if (script_.empty()) {
                throw TestError(QStringLiteral("no scripted answer"));
            }
            const Entry entry = script_.front();
            script_.pop_front();
            if (entry.delay > 0) {
                co_await sleepFor(clock_, durationFromSeconds(entry.delay));
            }
            if (!entry.outcome) {
                throw TestError(entry.error);
            }
            co_return *entry.outcome;
        };
    }

private:
    Clock& clock_;
    std::deque<Entry> script_;
    std::vector<Call> calls_;
};

// Everything an onboarding model or window stands on: a virtual clock, a simulated desktop (its
// Accessibility trust included), the settings over temporary defaults, the shortcuts, display
// preferences and a scripted fix.
class OnboardingDesk : public testing::Test {
protected:
    VirtualClock clock{Duration(0)};
    SimulatedDesktop desktop{[this] { return clock.uptimeSeconds(); }};
    TemporaryDefaults temporary;
    std::unique_ptr<SettingsStore> settings = makeSettings();
    SimulatedGlobalShortcuts shortcuts{temporary.defaults()};
    std::shared_ptr<FakeDisplayPreferences> preferences = std::make_shared<FakeDisplayPreferences>();
    ScriptedFix fix{clock};

    UserDefaults& defaults() { return temporary.defaults(); }
    SimulatedAccessibility& accessibility() { return desktop.accessibility(); }

    std::unique_ptr<SettingsStore> makeSettings() {
        return std::make_unique<SettingsStore>(temporary.defaults(),
                                               Keychain(QString::fromLatin1(Keychain::defaultService),
                                                        std::make_shared<InMemoryKeychainBackend>()),
                                               inertLoginItem());
    }
    // Builds the settings store anew over the same defaults, as the next launch does.
    void reloadSettings() {
        settings.reset();
        settings = makeSettings();
    }
    void setZubExperience(bool on) { defaults().set(ZubExperience::enabledKey, PlistValue(on)); }

    std::shared_ptr<OnboardingModel> makeModel(bool replay = false) {
        return std::make_shared<OnboardingModel>(*settings, defaults(), shortcuts, clock, fix.function(),
                                                 replay,
                                                 [this] { return accessibility().isProcessTrusted(false); });
    }

    // Moves time and runs what comes due, as the main loop would.
    void wait(double seconds) {
        pumpMainLoop();
        clock.advance(durationFromSeconds(seconds));
        pumpMainLoop();
    }
    std::optional<PlistValue> stored(const QString& key) { return defaults().object(key); }
};

} // namespace tazel::test
