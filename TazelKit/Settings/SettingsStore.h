#pragma once

#include "Platform/UserDefaults.h"
#include "TazelKit/Engine/Fix/ActionChoice.h"
#include "TazelKit/Engine/Fix/WritingModeStore.h"
#include "TazelKit/Providers/ClaudeConfig.h"
#include "TazelKit/Providers/ProviderChoice.h"
#include "TazelKit/Settings/AlwaysOnMode.h"
#include "TazelKit/Settings/BackgroundBehavior.h"
#include "TazelKit/Settings/LoginItemService.h"
#include "TazelKit/Settings/StoredProperty.h"
#include "TazelKit/Support/Async/Task.h"
#include "TazelKit/Support/Async/TaskHandle.h"
#include "TazelKit/Support/Keychain.h"
#include "TazelKit/Support/Published.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace tazel {

// Every user setting in one observable object, on the main thread. Each setting is a
// `StoredProperty`: `store.showHUD.value()`, `store.showHUD.set(false)` (publishes, then writes
// the user default), `store.showHUD.subscribe(...)` (hears the current value at once). The store's
// change signal fires before every change of any of them. The Anthropic key lives in the Keychain;
// the store only knows whether one is present. Code off the main thread uses the static
// `stored...` readers, which read the same keys with the same defaults and rules.
class SettingsStore {
public:
    static constexpr double defaultAlwaysOnDelay = 0.8;
    // The always-on coordinator's long pause is `alwaysOnDelay` plus this.
    static constexpr double fragmentExtraDelay = 3.0;
    static constexpr int maximumRecentLanguages = 5;
    static constexpr qsizetype maximumCustomInstructions = 600; // characters
    static inline const QString defaultClaudeModel = ClaudeConfig::defaultModel();
    static inline const QString loginItemErrorMessage =
        QStringLiteral("Couldn\u2019t change launch at login. Try again.");

    // Reads every setting from `defaults` (see the keys in SettingsStore.cpp); never fails.
    // `offersManagedService` is false in a build without the managed service: the choice of
    // connection then never reads as `managed` (see `storedProviderChoice`).
    SettingsStore(UserDefaults& defaults, Keychain keychain, LoginItemService loginItem,
                  bool offersManagedService = true);
    ~SettingsStore();
    SettingsStore(const SettingsStore&) = delete;
    SettingsStore& operator=(const SettingsStore&) = delete;

    // Fires before every change of any published member.
    const Signal<>& objectWillChange() const { return objectWillChange_; }

private:
    // Declared before the properties, which refer to them.
    Signal<> objectWillChange_;
    UserDefaults& defaults_;

public:
    // Built once over the same user defaults; never replaced.
    WritingModeStore writingModes;

    StoredProperty<ProviderChoice> providerChoice;
    StoredProperty<bool> useServerSideFallbacks;
    StoredProperty<bool> isPaused;
    StoredProperty<bool> doubleTapRightCommand;
    // None means the user chose no default action.
    StoredProperty<std::optional<ActionChoice>> defaultHotkeyAction;
    StoredProperty<bool> showEarlyTypingStatus;
    StoredProperty<bool> showCorrectionReview;
    StoredProperty<bool> showHUD;
    StoredProperty<bool> hasCompletedOnboarding;
    StoredProperty<qint64> onboardingProgress;
    StoredProperty<bool> onboardingDeferredDemo;
    StoredProperty<QString> claudeModel;
    StoredProperty<bool> thinkingEnabled;
    StoredProperty<bool> fastMode;
    StoredProperty<bool> askWebSearch;
    StoredProperty<bool> alwaysOn;
    StoredProperty<bool> prepareShortcut;
    StoredProperty<AlwaysOnMode> alwaysOnMode;
    StoredProperty<double> alwaysOnDelay; // seconds
    // Assigning more than 600 characters publishes the text, then its first 600, and stores those.
    StoredProperty<QString> customInstructions;
    // Most recent first.
    StoredProperty<QStringList> recentTranslationLanguages;

    // Set only by the store's own operations.
    const Published<bool>& hasAPIKey() const { return hasAPIKey_; }
    // No system keyring runs, so no key can be stored: found by the launch's lookup or the last
    // save or removal of the key (any answer of a keyring clears it).
    const Published<bool>& keyringMissing() const { return keyringMissing_; }
    const Published<bool>& isUpdatingLoginItem() const { return isUpdatingLoginItem_; }
    const Published<std::optional<QString>>& loginItemError() const { return loginItemError_; }

    const Keychain& keychain() const { return keychain_; }
    // Whether this build has the managed service, so that `managed` can be chosen.
    bool offersManagedService() const { return offersManagedService_; }

    // Derived from `alwaysOn`, `alwaysOnMode` and `prepareShortcut`; setting it assigns those.
    BackgroundBehavior backgroundBehavior() const;
    void setBackgroundBehavior(BackgroundBehavior behavior);

    // The connection settings as one key: provider|model|thinking|fast|fallbacks|webSearch|hasKey|cloud.
    QString requestConfiguration() const;

    // Stores the trimmed key in the Keychain (an empty one too). Throws KeychainError. The keyring
    // is asked off the main thread, which a locked keyring would otherwise hold for up to a minute.
    Task<void> saveAPIKey(QString key);
    // Removes the key; no stored key is no error. Throws KeychainError.
    Task<void> deleteAPIKey();
    // The launch's look into the Keychain for a key, which sets `hasAPIKey` when it answers (a
    // failure means no key; a save or removal meanwhile wins).
    const TaskHandle<void>& apiKeyLookup() const { return apiKeyLookup_; }
    // Puts a target language first in the recent list (case-insensitively unique, at most five).
    void noteTranslation(const QString& language);

    // The login-item service; its status is asked afresh at every call.
    const LoginItemService& loginItem() const { return loginItem_; }
    // Launch at login, read from the login-item service at every call.
    bool launchAtLogin() const;
    bool loginItemNeedsApproval() const;
    // The user's switch. Dropped, choice and all, while another change runs.
    Task<void> setLaunchAtLogin(bool enabled);
    // Turns launch at login on once for a new installation, unless the user has decided.
    Task<void> applyLaunchAtLoginDefault();

    // Readers for any thread, straight from the user defaults.
    // The stored choice; none or an unknown one reads as `managed`. Without the managed service
    // (`offersManagedService` false) that is `local`, and a stored `managed` reads as `local` too.
    static ProviderChoice storedProviderChoice(const UserDefaults& defaults,
                                               bool offersManagedService = true);
    static bool storedAskWebSearch(const UserDefaults& defaults);
    static ClaudeConfig storedClaudeConfig(const UserDefaults& defaults);
    // The custom instructions as they are sent: trimmed, at most 600 characters, none when blank.
    static std::optional<QString> storedCustomInstructions(const UserDefaults& defaults);

private:
    template <typename T>
    typename StoredProperty<T>::DidSet writeThrough(const QString& key);
    Task<void> updateLoginItem(bool enabled);
    Task<void> lookUpAPIKey();
    // Notes from a keyring call's outcome whether a keyring runs.
    void noteKeyring(const std::exception_ptr& failure);

    Keychain keychain_;
    LoginItemService loginItem_;
    bool offersManagedService_;
    bool isNewInstallation_ = false;
    Published<bool> hasAPIKey_;
    Published<bool> keyringMissing_;
    Published<bool> isUpdatingLoginItem_;
    Published<std::optional<QString>> loginItemError_;
    // Lets a login-item change that outlives the store notice it after its wait.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    // Counts saves and removals of the key, so that the launch's lookup never overrides one.
    int apiKeyChanges_ = 0;
    TaskHandle<void> apiKeyLookup_;
    ScopedTask apiKeyLookupScope_;
};

} // namespace tazel
