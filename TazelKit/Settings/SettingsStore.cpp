/*
 * Holds the user's settings as observable properties backed by the user defaults, together with
 * the state of the API key and the login item. The constructor reads every stored value, applies
 * defaults, seeds a new installation and starts a background lookup of the key; from then on each
 * change of a property is written straight back. Slow work on the keychain and the login item runs
 * in coroutines that may outlive the store, so they hold a weak pointer to its life flag and check
 * it before touching members again. The static readers at the end work on the defaults alone and
 * need no store.
 */
#include "TazelKit/Settings/SettingsStore.h"

#include "TazelKit/Engine/Fix/Prompt.h"
#include "TazelKit/Support/Async/Async.h"
#include "TazelKit/Support/Characters.h"
#include "TazelKit/Support/KeychainError.h"
#include "TazelKit/Support/Log.h"

#include <functional>

namespace tazel {

// The user-defaults keys and how each is read:
// - Boolean read: the user defaults' own conversion (numbers, "YES"/"true" strings); else false.
// - typed read: taken only when stored with the expected type, else the key's default.
// - string read: the stored value when it is a string, else none.
namespace {

namespace Key {
// These strings are the stored format: changing one makes the value saved under the old name
// unreachable, and its setting falls back to the default.
const QString providerChoice = QStringLiteral("providerChoice");
const QString useServerSideFallbacks = QStringLiteral("useServerSideFallbacks");
const QString isPaused = QStringLiteral("isPaused");
const QString doubleTapRightCommand = QStringLiteral("doubleTapRightCommand");
const QString defaultHotkeyAction = QStringLiteral("defaultHotkeyAction");
const QString defaultHotkeyActionConfigured = QStringLiteral("defaultHotkeyActionConfigured");
const QString showEarlyTypingStatus = QStringLiteral("showEarlyTypingStatus");
const QString showCorrectionReview = QStringLiteral("showCorrectionReview");
const QString showHUD = QStringLiteral("showHUD");
const QString hasCompletedOnboarding = QStringLiteral("hasCompletedOnboarding");
const QString onboardingProgress = QStringLiteral("onboardingProgress");
const QString onboardingDeferredDemo = QStringLiteral("onboardingDeferredDemo");
const QString claudeModel = QStringLiteral("claudeModel");
const QString thinkingEnabled = QStringLiteral("thinkingEnabled");
const QString fastMode = QStringLiteral("fastMode");
const QString askWebSearch = QStringLiteral("askWebSearch");
const QString alwaysOn = QStringLiteral("alwaysOn");
const QString prepareShortcut = QStringLiteral("prepareShortcut");
const QString alwaysOnMode = QStringLiteral("alwaysOnMode");
const QString alwaysOnDelay = QStringLiteral("alwaysOnDelay");
const QString customInstructions = QStringLiteral("customInstructions");
const QString recentTranslationLanguages = QStringLiteral("recentTranslationLanguages");
const QString launchAtLoginChoice = QStringLiteral("launchAtLoginChoice");
const QString launchAtLoginDefaultV2 = QStringLiteral("launchAtLoginDefaultV2");
const QString launchAtLoginConfigured = QStringLiteral("launchAtLoginConfigured");
} // namespace Key

// Serves the settings whose default can be true, where boolForKey could not tell a missing value
// from a stored false. A value of another type, such as the string "false", gives the fallback
// too.
bool typedBool(const UserDefaults& defaults, const QString& key, bool fallback) {
    const std::optional<PlistValue> stored = defaults.object(key);
    return stored ? stored->asBool().value_or(fallback) : fallback;
}

// The number is taken as stored, without a range check.
double typedDouble(const UserDefaults& defaults, const QString& key, double fallback) {
    const std::optional<PlistValue> stored = defaults.object(key);
    return stored ? stored->asNumber().value_or(fallback) : fallback;
}

std::optional<QString> stringRead(const UserDefaults& defaults, const QString& key) {
    const std::optional<PlistValue> stored = defaults.object(key);
    return stored ? stored->asString() : std::nullopt;
}

// This overload set lets writeThrough store a property of any of these types; a property of a new
// type needs its own overload here. The two enumerations are stored as their raw strings, which is
// the form the constructor reads back.
PlistValue plist(bool value) {
    return PlistValue(value);
}
PlistValue plist(qint64 value) {
    return PlistValue(value);
}
PlistValue plist(double value) {
    return PlistValue(value);
}
PlistValue plist(const QString& value) {
    return PlistValue(value);
}
PlistValue plist(const QStringList& value) {
    return PlistValue(value);
}
PlistValue plist(ProviderChoice value) {
    return PlistValue(value.rawValue());
}
PlistValue plist(AlwaysOnMode value) {
    return PlistValue(value.rawValue());
}

// Runs the service's change at utility priority off the main thread; gives the failure's
// description, or none on success.
Task<std::optional<QString>> changeLoginItem(std::function<void(bool)> setEnabled, bool enabled) {
    // The task gets its own copies of the operation and the flag, so it can finish even when the
    // store is destroyed meanwhile.
    TaskHandle<void> change = spawnDetached(TaskPriority::utility, [setEnabled, enabled]() -> Task<void> {
        setEnabled(enabled);
        co_return;
    });
    std::optional<QString> failure;
    try {
        // An exception thrown by the operation in the detached task surfaces at this await, where
        // it is turned into text.
        co_await change;
    } catch (const Error& error) {
        failure = error.errorDescription();
    } catch (const std::exception& error) {
        failure = QString::fromUtf8(error.what());
    }
    co_return failure;
}

QString token(bool value) {
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

} // namespace

template <typename T>
typename StoredProperty<T>::DidSet SettingsStore::writeThrough(const QString& key) {
    // The closure keeps a pointer to the store and reads the property when it runs, so it writes
    // the value as it is after the change.
    return [this, key](StoredProperty<T>& property) { defaults_.set(key, plist(property.value())); };
}

SettingsStore::SettingsStore(UserDefaults& defaults, Keychain keychain, LoginItemService loginItem,
                             bool offersManagedService)
    : defaults_(defaults)
    , writingModes(defaults)
    , providerChoice(ProviderChoice::managed, &objectWillChange_,
                     writeThrough<ProviderChoice>(Key::providerChoice))
    , useServerSideFallbacks(true, &objectWillChange_, writeThrough<bool>(Key::useServerSideFallbacks))
    , isPaused(false, &objectWillChange_, writeThrough<bool>(Key::isPaused))
    , doubleTapRightCommand(true, &objectWillChange_, writeThrough<bool>(Key::doubleTapRightCommand))
    , defaultHotkeyAction(std::nullopt, &objectWillChange_,
                          [this](StoredProperty<std::optional<ActionChoice>>& property) {
                              // Written on clearing as well, because a removed action looks just
                              // like one that was never set. At the next launch this mark keeps
                              // the constructor from bringing the message choice back.
                              defaults_.set(Key::defaultHotkeyActionConfigured, PlistValue(true));
                              if (property.value()) {
                                  defaults_.set(Key::defaultHotkeyAction,
                                                PlistValue(property.value()->toJson()));
                              } else {
                                  defaults_.remove(Key::defaultHotkeyAction);
                              }
                          })
    , showEarlyTypingStatus(false, &objectWillChange_, writeThrough<bool>(Key::showEarlyTypingStatus))
    , showCorrectionReview(false, &objectWillChange_, writeThrough<bool>(Key::showCorrectionReview))
    , showHUD(true, &objectWillChange_, writeThrough<bool>(Key::showHUD))
    , hasCompletedOnboarding(false, &objectWillChange_, writeThrough<bool>(Key::hasCompletedOnboarding))
    , onboardingProgress(0, &objectWillChange_, writeThrough<qint64>(Key::onboardingProgress))
    , onboardingDeferredDemo(false, &objectWillChange_, writeThrough<bool>(Key::onboardingDeferredDemo))
    , claudeModel(defaultClaudeModel, &objectWillChange_, writeThrough<QString>(Key::claudeModel))
    , thinkingEnabled(false, &objectWillChange_, writeThrough<bool>(Key::thinkingEnabled))
    , fastMode(true, &objectWillChange_, writeThrough<bool>(Key::fastMode))
    , askWebSearch(true, &objectWillChange_, writeThrough<bool>(Key::askWebSearch))
    , alwaysOn(false, &objectWillChange_, writeThrough<bool>(Key::alwaysOn))
    , prepareShortcut(false, &objectWillChange_, writeThrough<bool>(Key::prepareShortcut))
    , alwaysOnMode(AlwaysOnMode::suggest, &objectWillChange_, writeThrough<AlwaysOnMode>(Key::alwaysOnMode))
    , alwaysOnDelay(defaultAlwaysOnDelay, &objectWillChange_, writeThrough<double>(Key::alwaysOnDelay))
    , customInstructions(QString(), &objectWillChange_,
                         [this](StoredProperty<QString>& property) {
                             // Text that is too long is cut in the property first and stored
                             // afterwards, so the property and the defaults hold the same
                             // shortened text.
                             if (Characters::count(property.value()) > maximumCustomInstructions) {
                                 property.setFromDidSet(
                                     Characters::prefix(property.value(), maximumCustomInstructions));
                             }
                             defaults_.set(Key::customInstructions, PlistValue(property.value()));
                         })
    , recentTranslationLanguages(QStringList(), &objectWillChange_,
                                 writeThrough<QStringList>(Key::recentTranslationLanguages))
    , keychain_(std::move(keychain))
    , loginItem_(std::move(loginItem))
    , offersManagedService_(offersManagedService)
    , hasAPIKey_(false, &objectWillChange_)
    , keyringMissing_(false, &objectWillChange_)
    , isUpdatingLoginItem_(false, &objectWillChange_)
    , loginItemError_(std::nullopt, &objectWillChange_) {
    const UserDefaults& stored = defaults_;

    // Has to be worked out before the constructor stores the provider choice below, since that
    // write makes the key exist and ends the state of being new. A finished onboarding also rules
    // it out, even without a stored choice.
    isNewInstallation_ =
        !stored.contains(Key::providerChoice) && !stored.boolForKey(Key::hasCompletedOnboarding);

    providerChoice.setInitial(storedProviderChoice(stored, offersManagedService_));
    useServerSideFallbacks.setInitial(typedBool(stored, Key::useServerSideFallbacks, true));
    isPaused.setInitial(stored.boolForKey(Key::isPaused));
    doubleTapRightCommand.setInitial(typedBool(stored, Key::doubleTapRightCommand, true));
    // Stored data that does not decode means none; no data at all means the message choice
    // unless the user once cleared it.
    if (const std::optional<QByteArray> data = stored.dataForKey(Key::defaultHotkeyAction)) {
        defaultHotkeyAction.setInitial(ActionChoice::decodedOrNone(*data));
    } else if (!stored.boolForKey(Key::defaultHotkeyActionConfigured)) {
        defaultHotkeyAction.setInitial(ActionChoice::message());
    }
    showEarlyTypingStatus.setInitial(stored.boolForKey(Key::showEarlyTypingStatus));
    showHUD.setInitial(typedBool(stored, Key::showHUD, true));
    showCorrectionReview.setInitial(stored.boolForKey(Key::showCorrectionReview));
    hasCompletedOnboarding.setInitial(stored.boolForKey(Key::hasCompletedOnboarding));
    onboardingProgress.setInitial(stored.integerForKey(Key::onboardingProgress));
    onboardingDeferredDemo.setInitial(stored.boolForKey(Key::onboardingDeferredDemo));
    claudeModel.setInitial(stringRead(stored, Key::claudeModel).value_or(defaultClaudeModel));
    thinkingEnabled.setInitial(stored.boolForKey(Key::thinkingEnabled));
    fastMode.setInitial(typedBool(stored, Key::fastMode, true));
    askWebSearch.setInitial(storedAskWebSearch(stored));

    // The first launch of a new installation turns automatic fixing on.
    const bool seed = isNewInstallation_ && !stored.contains(Key::alwaysOn) &&
                      !stored.contains(Key::prepareShortcut) && !stored.contains(Key::alwaysOnMode);
    alwaysOn.setInitial(typedBool(stored, Key::alwaysOn, seed));
    prepareShortcut.setInitial(stored.boolForKey(Key::prepareShortcut));
    const std::optional<QString> mode = stringRead(stored, Key::alwaysOnMode);
    // A missing mode and an unknown raw value are treated alike: both become automatic when
    // seeding and suggest otherwise.
    alwaysOnMode.setInitial((mode ? AlwaysOnMode::fromRawValue(*mode) : std::nullopt)
                                .value_or(seed ? AlwaysOnMode::auto_ : AlwaysOnMode::suggest));
    alwaysOnDelay.setInitial(typedDouble(stored, Key::alwaysOnDelay, defaultAlwaysOnDelay));
    customInstructions.setInitial(stringRead(stored, Key::customInstructions).value_or(QString()));
    recentTranslationLanguages.setInitial(
        stored.stringArrayForKey(Key::recentTranslationLanguages).value_or(QStringList()));

    // Stored at every launch, including a managed choice that was just replaced by local; from
    // then on the stored choice is local, even if the managed service is offered later.
    defaults_.set(Key::providerChoice, PlistValue(providerChoice.value().rawValue()));
    if (seed) {
        // The seeded values must be stored now. The next launch no longer counts as new, so
        // without them it would read always-on as off and the mode as suggest.
        defaults_.set(Key::alwaysOn, PlistValue(true));
        defaults_.set(Key::alwaysOnMode, PlistValue(AlwaysOnMode(AlwaysOnMode::auto_).rawValue()));
    }

    const std::weak_ptr<bool> alive = alive_;
    apiKeyLookup_ = spawn([this, alive]() -> Task<void> {
        // The store may be gone before the task first runs, so the flag is tested before the
        // member function is called.
        if (!alive.expired()) {
            co_await lookUpAPIKey();
        }
    });
    apiKeyLookupScope_ = ScopedTask(apiKeyLookup_);
}

Task<void> SettingsStore::lookUpAPIKey() {
    const std::weak_ptr<bool> alive = alive_;
    // saveAPIKey and deleteAPIKey raise this counter, so comparing it after the read shows whether
    // the user changed the key in the meantime.
    const int changes = apiKeyChanges_;
    bool hasKey = false;
    std::exception_ptr failure;
    try {
        const std::optional<QString> key =
            co_await keychain_.read(QString::fromLatin1(Keychain::apiKeyAccount));
        // A stored but empty key counts as none, which matches what saveAPIKey reports for blank
        // input.
        hasKey = key && !key->isEmpty();
    } catch (const std::exception&) {
        failure = std::current_exception(); // a Keychain failure at launch only means no key
    }
    // The life check comes first because the counter is itself a member and may be read only while
    // the store exists. When the counter has moved, the result is out of date and is dropped, so
    // it cannot overwrite what the later save or deletion reported.
    if (alive.expired() || apiKeyChanges_ != changes) {
        co_return;
    }
    noteKeyring(failure);
    hasAPIKey_.set(hasKey);
}

// Only a KeychainError that reports a missing keyring sets the flag. A null pointer, meaning
// success, and every other failure clear it, so one working keychain call withdraws an earlier
// report.
void SettingsStore::noteKeyring(const std::exception_ptr& failure) {
    bool missing = false;
    if (failure) {
        try {
            std::rethrow_exception(failure);
        } catch (const KeychainError& error) {
            missing = error.isKeyringMissing();
        } catch (...) {
        }
    }
    keyringMissing_.set(missing);
}

// Marks the store as dead before its members are destroyed; coroutines waiting at that moment hold
// weak pointers only and do not prolong the flag's life.
SettingsStore::~SettingsStore() {
    *alive_ = false;
}

BackgroundBehavior SettingsStore::backgroundBehavior() const {
    // Always-on takes precedence: with both switches on and the mode at suggest, the result is
    // suggest and the prepare switch has no effect.
    if (alwaysOn.value()) {
        return alwaysOnMode.value() == AlwaysOnMode::auto_ ? BackgroundBehavior::auto_
                                                           : BackgroundBehavior::suggest;
    }
    return prepareShortcut.value() ? BackgroundBehavior::prepare : BackgroundBehavior::off;
}

void SettingsStore::setBackgroundBehavior(BackgroundBehavior behavior) {
    // Both switches go off first, so at most one is on at the end. Each set is a change of its
    // own, so observers and the defaults pass through the off state even when the same behavior is
    // chosen again.
    alwaysOn.set(false);
    prepareShortcut.set(false);
    switch (behavior) {
    case BackgroundBehavior::off:
        break;
    case BackgroundBehavior::prepare:
        prepareShortcut.set(true);
        break;
    case BackgroundBehavior::suggest:
        // The mode is set while always-on is still off; the other order would briefly run
        // always-on with the previous mode. Off and prepare leave the mode as it was.
        alwaysOnMode.set(AlwaysOnMode::suggest);
        alwaysOn.set(true);
        break;
    case BackgroundBehavior::auto_:
        alwaysOnMode.set(AlwaysOnMode::auto_);
        alwaysOn.set(true);
        break;
    }
}

QString SettingsStore::requestConfiguration() const {
    // Joins the values in a fixed order, so two results can be compared as plain strings. With
    // thinking off, the next three switches on and no key, it ends in
    // "false|true|true|true|false|cloud". The key takes part only as present or absent, so its
    // text does not appear.
    return QStringList{providerChoice.value().rawValue(),
                       claudeModel.value(),
                       token(thinkingEnabled.value()),
                       token(fastMode.value()),
                       token(useServerSideFallbacks.value()),
                       token(askWebSearch.value()),
                       token(hasAPIKey_.value()),
                       QStringLiteral("cloud")}
        .join(u'|');
}

Task<void> SettingsStore::saveAPIKey(QString key) {
    const QString trimmed = key.trimmed();
    const std::weak_ptr<bool> alive = alive_;
    // A copy, because the member would disappear with the store while the write is still waiting.
    const Keychain keychain = keychain_;
    // Raised before the wait, so a launch lookup that finishes during the write already finds its
    // result outdated.
    ++apiKeyChanges_;
    std::exception_ptr failure;
    try {
        co_await keychain.write(trimmed, QString::fromLatin1(Keychain::apiKeyAccount));
    } catch (...) {
        // The failure is held back so that the keyring state can be updated first, then passed on
        // to the caller below, even when the store no longer exists.
        failure = std::current_exception();
    }
    if (!alive.expired()) {
        noteKeyring(failure);
        if (!failure) {
            // Blank input is written as an empty key and reported as no key. After a failure the
            // previous state stands, since nothing confirms that the stored key changed.
            hasAPIKey_.set(!trimmed.isEmpty());
        }
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
}

Task<void> SettingsStore::deleteAPIKey() {
    const std::weak_ptr<bool> alive = alive_;
    const Keychain keychain = keychain_;
    // As in saveAPIKey, this must precede the wait; otherwise a lookup that read the key before
    // its removal could report it as present afterwards.
    ++apiKeyChanges_;
    std::exception_ptr failure;
    try {
        co_await keychain.remove(QString::fromLatin1(Keychain::apiKeyAccount));
    } catch (...) {
        failure = std::current_exception();
    }
    if (!alive.expired()) {
        noteKeyring(failure);
        if (!failure) {
            hasAPIKey_.set(false);
        }
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
}

void SettingsStore::noteTranslation(const QString& language) {
    const QString trimmed = language.trimmed();
    if (trimmed.isEmpty()) {
        return;
    }
    QStringList languages = recentTranslationLanguages.value();
    // Removing the old entry first moves a repeated language to the front instead of listing it
    // twice, and the newest spelling wins: with "French" and "German" stored, " french " gives
    // "french", "German".
    languages.removeIf(
        [&](const QString& entry) { return entry.compare(trimmed, Qt::CaseInsensitive) == 0; });
    languages.prepend(trimmed);
    recentTranslationLanguages.set(languages.mid(0, maximumRecentLanguages));
}

bool SettingsStore::launchAtLogin() const {
    // The service is asked on every call, so the answer follows changes made outside the program.
    // An item that still waits for approval counts as not launching.
    return loginItem_.status() == LoginItemService::Status::enabled;
}

bool SettingsStore::loginItemNeedsApproval() const {
    return loginItem_.status() == LoginItemService::Status::requiresApproval;
}

Task<void> SettingsStore::setLaunchAtLogin(bool enabled) {
    // Checked before the choice is stored, so a request made during a running update is ignored
    // completely and leaves no record that contradicts the update.
    if (isUpdatingLoginItem_.value()) {
        co_return;
    }
    // Stored before the attempt and kept if it fails: the user has decided, and
    // applyLaunchAtLoginDefault must no longer decide for them.
    defaults_.set(Key::launchAtLoginChoice, PlistValue(enabled));
    co_await updateLoginItem(enabled);
}

Task<void> SettingsStore::applyLaunchAtLoginDefault() {
    // Runs only while the user has made no choice and the default was not applied before. When the
    // program may not register from its present location, nothing is marked, so a later launch
    // from an installed copy still gets the default.
    if (defaults_.contains(Key::launchAtLoginChoice) || defaults_.boolForKey(Key::launchAtLoginDefaultV2) ||
        !loginItem_.canRegisterDefault()) {
        co_return;
    }
    // Marked before the attempt, so the default is tried once and a failure is not repeated at
    // every launch.
    defaults_.set(Key::launchAtLoginDefaultV2, PlistValue(true));
    if (loginItem_.status() == LoginItemService::Status::notRegistered) {
        co_await updateLoginItem(true);
    }
}

Task<void> SettingsStore::updateLoginItem(bool enabled) {
    // setLaunchAtLogin has made this check already, but applyLaunchAtLoginDefault comes here
    // without it. The flag keeps two changes of the login item from overlapping.
    if (isUpdatingLoginItem_.value()) {
        co_return;
    }
    defaults_.set(Key::launchAtLoginConfigured, PlistValue(true));
    isUpdatingLoginItem_.set(true);
    loginItemError_.set(std::nullopt);

    const std::weak_ptr<bool> alive = alive_;
    const std::optional<QString> failure = co_await changeLoginItem(loginItem_.setEnabled, enabled);
    // Locking keeps the flag itself readable, and its value tells a living store from one whose
    // destructor has begun.
    const std::shared_ptr<bool> stillAlive = alive.lock();
    if (stillAlive && *stillAlive) {
        if (failure) {
            // The user sees a fixed message, while the service's own description goes to the log.
            loginItemError_.set(loginItemErrorMessage);
            qCWarning(Log::settings, "Launch at login failed: %s", qUtf8Printable(*failure));
        }
        // Reset after the error is set, so an observer that sees the update end finds its outcome
        // already in place.
        isUpdatingLoginItem_.set(false);
    }
}

ProviderChoice SettingsStore::storedProviderChoice(const UserDefaults& defaults, bool offersManagedService) {
    const std::optional<QString> raw = stringRead(defaults, Key::providerChoice);
    // A missing value, one that is not a string and an unknown name all become managed, and the
    // check below then turns managed into local where that service is not offered.
    const ProviderChoice choice =
        (raw ? ProviderChoice::fromRawValue(*raw) : std::nullopt).value_or(ProviderChoice::managed);
    if (choice == ProviderChoice::managed && !offersManagedService) {
        return ProviderChoice::local;
    }
    return choice;
}

// Used by both the constructor and storedClaudeConfig, so the default of true for web search is
// written in one place.
bool SettingsStore::storedAskWebSearch(const UserDefaults& defaults) {
    return typedBool(defaults, Key::askWebSearch, true);
}

ClaudeConfig SettingsStore::storedClaudeConfig(const UserDefaults& defaults) {
    ClaudeConfig config;
    // The fallbacks for the stored settings here repeat those in the constructor and have to stay
    // equal to them; otherwise a request would use a different value from the one the settings
    // show while nothing is stored.
    config.model = stringRead(defaults, Key::claudeModel).value_or(defaultClaudeModel);
    config.maxTokens = 4096;
    config.effort = QStringLiteral("low");
    config.thinkingEnabled = defaults.boolForKey(Key::thinkingEnabled);
    config.useServerSideFallbacks = typedBool(defaults, Key::useServerSideFallbacks, true);
    config.fastMode = typedBool(defaults, Key::fastMode, true);
    config.webSearchEnabled = storedAskWebSearch(defaults);
    config.maxWebSearches = 3;
    config.requestTimeout = 10;
    config.questionRequestTimeout = 30;
    config.maxRetries = 2;
    config.baseURL = QUrl(QStringLiteral("https://api.anthropic.com"));
    return config;
}

std::optional<QString> SettingsStore::storedCustomInstructions(const UserDefaults& defaults) {
    // Gives the sanitized form of the text, whereas the customInstructions property keeps it as
    // stored.
    return Prompt::sanitizedInstructions(stringRead(defaults, Key::customInstructions));
}

} // namespace tazel
