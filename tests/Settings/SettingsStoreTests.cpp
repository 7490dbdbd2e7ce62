/*
 * Drives SettingsStore over temporary defaults, an in-memory keychain and a login item the test
 * controls, and compares what the store publishes with what lands in the defaults. The fixture
 * owns these three and each store it builds shares them, so a second store stands for the next
 * launch. Asynchronous calls run through helpers that turn the main loop until the task ends,
 * while the login item and keychain work happens on pool threads. Tests that hold such a thread
 * must spawn the task instead and release the thread before waiting for it.
 */
#include "TazelKit/Settings/SettingsStore.h"

#include "TazelKit/Support/Async/Async.h"
#include "TazelKit/Support/InMemoryKeychainBackend.h"
#include "tests/Common/AsyncTesting.h"
#include "tests/Common/LogCapture.h"
#include "tests/Common/TemporaryDefaults.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>

namespace tazel {
namespace {

const QString apiKeyAccount = QString::fromLatin1(Keychain::apiKeyAccount);

// A login-item service the test controls; `setEnabled` runs on a pool thread.
struct FakeLoginItem {
    // Shared between the pool thread in `setEnabled` and the test. The closures lock the mutex for
    // each access; tests assign the fields without it, which holds only because they do so while
    // no change is running.
    struct State {
        std::mutex mutex;
        LoginItemService::Status status = LoginItemService::Status::notRegistered;
        bool translocated = false;
        bool fail = false;
        std::vector<bool> calls;
        std::optional<std::shared_future<void>> gate; // setEnabled waits for it when set
    };
    // The closures copy this pointer, so a test can change the state after a store has taken the
    // service, and the state lives as long as the last closure.
    std::shared_ptr<State> state = std::make_shared<State>();

    LoginItemService service() const {
        LoginItemService service;
        service.status = [s = state] {
            const std::lock_guard guard(s->mutex);
            return s->status;
        };
        service.setEnabled = [s = state](bool enabled) {
            std::optional<std::shared_future<void>> gate;
            {
                const std::lock_guard guard(s->mutex);
                // Recorded before the gate and before the failure, so `calls` counts attempts, and
                // a test can tell that a change has begun while it is still held.
                s->calls.push_back(enabled);
                // Copied under the lock but waited on outside it. Waiting with the mutex held
                // would block `status` and `calls()`, which the main thread uses while the change
                // is in flight.
                gate = s->gate;
            }
            if (gate) {
                gate->wait();
            }
            const std::lock_guard guard(s->mutex);
            if (s->fail) {
                // Thrown before the assignment below, so a refused change leaves the status as it
                // was.
                throw LoginItemService::ChangeError(QStringLiteral("registration refused"));
            }
            s->status = enabled ? LoginItemService::Status::enabled : LoginItemService::Status::notRegistered;
        };
        service.canRegisterDefault = [s = state] {
            const std::lock_guard guard(s->mutex);
            return !s->translocated;
        };
        return service;
    }
    std::vector<bool> calls() const {
        const std::lock_guard guard(state->mutex);
        return state->calls;
    }
};

class SettingsStoreTest : public ::testing::Test {
protected:
    test::TemporaryDefaults temporary;
    // One backend for the whole test: a key saved through one store is found by the next, as it
    // would be after a restart.
    std::shared_ptr<InMemoryKeychainBackend> backend = std::make_shared<InMemoryKeychainBackend>();
    FakeLoginItem loginItem;

    UserDefaults& defaults() { return temporary.defaults(); }
    // A store whose launch has looked into the Keychain.
    std::unique_ptr<SettingsStore> makeStore(bool offersManagedService = true) {
        // `offersManagedService` stands for the kind of build. The store gets the shared defaults,
        // backend and login item, so several stores in a test see each other's writes.
        auto store = std::make_unique<SettingsStore>(
            defaults(), Keychain(QString::fromLatin1(Keychain::defaultService), backend), loginItem.service(),
            offersManagedService);
        // Without this wait `hasAPIKey` could still be false just because the lookup had not come
        // back, and the key tests would depend on timing.
        test::runUntilFinished(store->apiKeyLookup());
        return store;
    }
    static void save(SettingsStore& store, const QString& key) {
        // Runs the coroutine to its end before returning and lets its exception through, which is
        // what allows EXPECT_THROW around `save` and `remove`.
        test::runOnMain([&]() -> Task<void> { co_await store.saveAPIKey(key); });
    }
    static void remove(SettingsStore& store) {
        test::runOnMain([&]() -> Task<void> { co_await store.deleteAPIKey(); });
    }
    // Builds a store over the same file as a new launch does.
    std::unique_ptr<SettingsStore> relaunch() {
        // Just the defaults are reopened. The keychain backend and the login item stay the same
        // objects, so a saved key and a registration carry over, and stores built earlier may
        // still be alive.
        temporary.reopen();
        return makeStore();
    }
    // Reads the defaults and not a store, to tell what was written from what a store merely
    // reports.
    std::optional<PlistValue> stored(const QString& key) { return defaults().object(key); }
};

TEST_F(SettingsStoreTest, EmptyDefaultsGiveTheDefaultsAndSeedTheFirstRun) {
    auto store = makeStore();
    EXPECT_EQ(store->providerChoice.value(), ProviderChoice::managed);
    // The provider choice is written back as soon as it is read, even when it is only the
    // fallback. The other settings checked below are not stored until someone assigns them.
    EXPECT_EQ(stored(u"providerChoice"_qs), PlistValue(u"managed"_qs));
    // True and `auto_` come from the first-run seed. In an installation that is not new the same
    // two settings read as false and `suggest`, as the next test shows.
    EXPECT_TRUE(store->alwaysOn.value());
    EXPECT_EQ(store->alwaysOnMode.value(), AlwaysOnMode::auto_);
    EXPECT_EQ(stored(u"alwaysOn"_qs), PlistValue(true));
    EXPECT_EQ(stored(u"alwaysOnMode"_qs), PlistValue(u"auto"_qs));
    for (const StoredProperty<bool>* on :
         {&store->showHUD, &store->doubleTapRightCommand, &store->useServerSideFallbacks, &store->fastMode,
          &store->askWebSearch}) {
        EXPECT_TRUE(on->value());
    }
    for (const StoredProperty<bool>* off :
         {&store->isPaused, &store->showEarlyTypingStatus, &store->showCorrectionReview,
          &store->hasCompletedOnboarding, &store->onboardingDeferredDemo, &store->thinkingEnabled,
          &store->prepareShortcut}) {
        EXPECT_FALSE(off->value());
    }
    EXPECT_EQ(store->alwaysOnDelay.value(), 0.8);
    EXPECT_EQ(store->onboardingProgress.value(), 0);
    EXPECT_EQ(store->defaultHotkeyAction.value(), ActionChoice::message());
    EXPECT_EQ(store->claudeModel.value(), u"claude-haiku-5-5"_qs);
    EXPECT_EQ(store->customInstructions.value(), QString());
    EXPECT_TRUE(store->recentTranslationLanguages.value().isEmpty());
    EXPECT_FALSE(store->hasAPIKey().value());
    EXPECT_FALSE(store->isUpdatingLoginItem().value());
    EXPECT_EQ(store->loginItemError().value(), std::nullopt);
    EXPECT_EQ(store->backgroundBehavior(), BackgroundBehavior::auto_);
    EXPECT_EQ(store->requestConfiguration(), u"managed|claude-haiku-5-5|false|true|true|true|false|cloud"_qs);
    // The writing-mode store was built over the same defaults.
    EXPECT_TRUE(defaults().contains(u"writingModes.v1"_qs));

    // Nothing but the provider choice, the seed and the writing modes was written.
    QStringList keys = defaults().persistentValues().keys();
    // Sorted so that the comparison does not depend on the order in which the defaults list their
    // keys.
    keys.sort();
    EXPECT_EQ(keys,
              (QStringList{u"alwaysOn"_qs, u"alwaysOnMode"_qs, u"providerChoice"_qs, u"writingModes.v1"_qs}));

    // The seed happens once: the next launch is no new installation.
    store->alwaysOn.set(false);
    EXPECT_FALSE(relaunch()->alwaysOn.value());
}

// Each row stores a single key, and that key alone must be enough to keep the seed away. The value
// hardly matters: a stored false counts as much as true, and the string "YES" counts as completed
// onboarding.
TEST_F(SettingsStoreTest, FirstRunSeedNeedsANewInstallationWithoutAlwaysOnKeys) {
    const struct {
        const char* name;
        QString key;
        PlistValue value;
    } rows[] = {
        {"onboarding completed", u"hasCompletedOnboarding"_qs, PlistValue(true)},
        {"onboarding completed as a string", u"hasCompletedOnboarding"_qs, PlistValue(u"YES"_qs)},
        {"provider already chosen", u"providerChoice"_qs, PlistValue(u"claude"_qs)},
        {"prepare shortcut stored false", u"prepareShortcut"_qs, PlistValue(false)},
        {"always-on mode in upper case", u"alwaysOnMode"_qs, PlistValue(u"AUTO"_qs)},
        {"always-on stored false", u"alwaysOn"_qs, PlistValue(false)},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // New defaults for each row. In shared ones the provider choice written by the first store
        // would already mark the installation as old, and the later rows would pass without
        // testing their key.
        test::TemporaryDefaults fresh;
        fresh->set(row.key, row.value);
        SettingsStore store(fresh.defaults(),
                            Keychain(QString::fromLatin1(Keychain::defaultService), backend),
                            loginItem.service());
        EXPECT_FALSE(store.alwaysOn.value());
        // This holds for the "AUTO" row too: the raw value is matched by case, so "AUTO" is
        // unknown and falls to `suggest`.
        EXPECT_EQ(store.alwaysOnMode.value(), AlwaysOnMode::suggest);
        EXPECT_EQ(store.backgroundBehavior(), BackgroundBehavior::off);
        EXPECT_TRUE(fresh->contains(u"providerChoice"_qs));
        // The row that stores `alwaysOn` itself is left out, since its key is there from the
        // start.
        if (row.key != u"alwaysOn"_qs) {
            EXPECT_FALSE(fresh->contains(u"alwaysOn"_qs)) << "no seed is written";
        }
    }
}

TEST_F(SettingsStoreTest, ValuesOfTheWrongTypeReadAsTheirDefaults) {
    // Marks the installation as an old one, so the first-run seed plays no part in the values
    // expected below.
    defaults().set(u"hasCompletedOnboarding"_qs, PlistValue(true));
    defaults().set(u"providerChoice"_qs, PlistValue(u"Claude"_qs));
    defaults().set(u"showHUD"_qs, PlistValue(u"no"_qs));
    defaults().set(u"doubleTapRightCommand"_qs, PlistValue(0));
    defaults().set(u"fastMode"_qs, PlistValue(u"false"_qs));
    defaults().set(u"isPaused"_qs, PlistValue(u"YES"_qs));
    defaults().set(u"thinkingEnabled"_qs, PlistValue(1));
    defaults().set(u"alwaysOnDelay"_qs, PlistValue(u"2.5"_qs));
    defaults().set(u"alwaysOnMode"_qs, PlistValue(u"AUTO"_qs));
    defaults().set(u"onboardingProgress"_qs, PlistValue(u"3"_qs));
    defaults().set(u"claudeModel"_qs, PlistValue(42));
    defaults().set(u"customInstructions"_qs, PlistValue(QByteArray("be brief")));
    // One element that is not a string spoils the whole list: it reads as empty and not as just
    // "German".
    defaults().set(u"recentTranslationLanguages"_qs,
                   PlistValue(PlistValue::Array{PlistValue(u"German"_qs), PlistValue(7)}));
    defaults().set(u"defaultHotkeyAction"_qs, PlistValue(QByteArray("{\"message\":true}")));
    defaults().set(u"askWebSearch"_qs, PlistValue(false));

    auto store = makeStore();
    // "Claude" does not match the raw value "claude". Unlike the other bad values, this one is
    // replaced in the defaults by the fallback.
    EXPECT_EQ(store->providerChoice.value(), ProviderChoice::managed);
    EXPECT_EQ(stored(u"providerChoice"_qs), PlistValue(u"managed"_qs));
    // Flags that default to true accept only a real boolean, so "no", 0 and "false" leave these
    // three true. Flags that default to false are converted instead: "YES" turns `isPaused` on and
    // 1 turns `thinkingEnabled` on.
    EXPECT_TRUE(store->showHUD.value());
    EXPECT_TRUE(store->doubleTapRightCommand.value());
    EXPECT_TRUE(store->fastMode.value());
    EXPECT_TRUE(store->isPaused.value());
    EXPECT_TRUE(store->thinkingEnabled.value());
    // The string "2.5" is not taken for a number here, while the string "3" is converted for
    // `onboardingProgress` below. The two numeric settings follow different rules.
    EXPECT_EQ(store->alwaysOnDelay.value(), 0.8);
    EXPECT_EQ(store->alwaysOnMode.value(), AlwaysOnMode::suggest);
    EXPECT_EQ(store->onboardingProgress.value(), 3);
    EXPECT_EQ(store->claudeModel.value(), u"claude-haiku-5-5"_qs);
    EXPECT_EQ(store->customInstructions.value(), QString());
    EXPECT_TRUE(store->recentTranslationLanguages.value().isEmpty());
    // Data that is present but cannot be decoded means no action. It does not bring back
    // `message()`, which is the default for a missing key.
    EXPECT_EQ(store->defaultHotkeyAction.value(), std::nullopt);
    // A good value beside the bad ones is kept, and the bad ones are left as stored.
    EXPECT_FALSE(store->askWebSearch.value());
    EXPECT_EQ(stored(u"showHUD"_qs), PlistValue(u"no"_qs));

    // The readers for other threads apply the same rules and write nothing.
    defaults().set(u"providerChoice"_qs, PlistValue(u"beta"_qs));
    // The unknown "beta" reads as managed but stays in the defaults, whereas building a store
    // would overwrite it.
    EXPECT_EQ(SettingsStore::storedProviderChoice(defaults()), ProviderChoice::managed);
    EXPECT_EQ(stored(u"providerChoice"_qs), PlistValue(u"beta"_qs));
    defaults().set(u"providerChoice"_qs, PlistValue(u"local"_qs));
    EXPECT_EQ(SettingsStore::storedProviderChoice(defaults()), ProviderChoice::local);
}

// A build without the managed service: no stored choice, an unknown one or "managed" itself reads
// as the local tools, and the store keeps what it read; every other choice stands.
TEST_F(SettingsStoreTest, WithoutTheManagedServiceTheChoiceFallsToTheLocalTools) {
    struct Case {
        // No value means that the key is removed before the case runs.
        std::optional<QString> stored;
        ProviderChoice expected;
    };
    const Case cases[] = {
        {std::nullopt, ProviderChoice::local},  {u"managed"_qs, ProviderChoice::local},
        {u"Managed"_qs, ProviderChoice::local}, {u"beta"_qs, ProviderChoice::local},
        {u"claude"_qs, ProviderChoice::claude}, {u"auto"_qs, ProviderChoice::auto_},
        {u"local"_qs, ProviderChoice::local},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored.value_or(u"(none)"_qs).toStdString());
        if (c.stored) {
            defaults().set(u"providerChoice"_qs, PlistValue(*c.stored));
        } else {
            defaults().remove(u"providerChoice"_qs);
        }
        // The static reader has to come before the store is built. The store writes its choice
        // back, so afterwards "beta" would already be "local" and the reader would no longer meet
        // the unknown value.
        EXPECT_EQ(SettingsStore::storedProviderChoice(defaults(), false), c.expected);
        const auto store = makeStore(false);
        EXPECT_FALSE(store->offersManagedService());
        EXPECT_EQ(store->providerChoice.value(), c.expected);
        EXPECT_EQ(stored(u"providerChoice"_qs), PlistValue(c.expected.rawValue()));
    }
}

TEST_F(SettingsStoreTest, NumbersAndStoredValuesRoundTripThroughARelaunch) {
    auto store = makeStore();
    store->providerChoice.set(ProviderChoice::auto_);
    store->alwaysOnDelay.set(1.25);
    store->onboardingProgress.set(4);
    store->claudeModel.set(u"claude-sonnet"_qs);
    store->showHUD.set(false);
    store->recentTranslationLanguages.set({u"French"_qs, u"German"_qs});
    // An action that carries an argument, so the round trip covers the language as well as the
    // kind of action.
    store->defaultHotkeyAction.set(ActionChoice::translate(u"French"_qs));

    auto again = relaunch();
    EXPECT_EQ(again->providerChoice.value(), ProviderChoice::auto_);
    EXPECT_EQ(again->alwaysOnDelay.value(), 1.25);
    EXPECT_EQ(again->onboardingProgress.value(), 4);
    EXPECT_EQ(again->claudeModel.value(), u"claude-sonnet"_qs);
    EXPECT_FALSE(again->showHUD.value());
    EXPECT_EQ(again->recentTranslationLanguages.value(), (QStringList{u"French"_qs, u"German"_qs}));
    EXPECT_EQ(again->defaultHotkeyAction.value(), ActionChoice::translate(u"French"_qs));
    // Compared with the string for empty defaults, the provider and the model are all that differ.
    // The delay, the HUD flag, the languages and the default action were changed too and leave it
    // as it was.
    EXPECT_EQ(again->requestConfiguration(), u"auto|claude-sonnet|false|true|true|true|false|cloud"_qs);
    // A whole integer stored where seconds belong still reads as a number.
    defaults().set(u"alwaysOnDelay"_qs, PlistValue(2));
    EXPECT_EQ(relaunch()->alwaysOnDelay.value(), 2.0);
}

TEST_F(SettingsStoreTest, AssignmentPublishesBeforeItStoresAndWrites) {
    auto store = makeStore();
    // Both subscribers write to one list, so the list shows the order between the two kinds of
    // notice as well as their content.
    std::vector<QString> events;
    Subscription will = store->objectWillChange().subscribe(
        [&] { events.push_back(u"will:"_qs + (store->isPaused.value() ? u"paused"_qs : u"running"_qs)); });
    Subscription values = store->isPaused.subscribe([&](const bool& paused) {
        events.push_back(u"value:%1 reads:%2 stored:%3"_qs.arg(paused)
                             .arg(store->isPaused.value())
                             .arg(defaults().boolForKey(u"isPaused"_qs)));
    });
    store->isPaused.set(true);
    store->isPaused.set(true); // equal values publish and write again
    // The subscription itself delivers the current value, hence the first entry. Then each
    // assignment gives a "will" and a "value" notice, in that order. In the first one the
    // subscriber is handed 1 while the property and the defaults still read 0, so a subscriber
    // must use its argument and not read the property back.
    const std::vector<QString> expected = {u"value:0 reads:0 stored:0"_qs, u"will:running"_qs,
                                           u"value:1 reads:0 stored:0"_qs, u"will:paused"_qs,
                                           u"value:1 reads:1 stored:1"_qs};
    EXPECT_EQ(events, expected);
    EXPECT_TRUE(defaults().boolForKey(u"isPaused"_qs));
}

TEST_F(SettingsStoreTest, CustomInstructionsAreCutToSixHundredCharacters) {
    auto store = makeStore();
    std::vector<qsizetype> published;
    Subscription values =
        store->customInstructions.subscribe([&](const QString& text) { published.push_back(text.size()); });

    store->customInstructions.set(QString(601, u'a'));
    // Zero is the empty text delivered on subscribing. The long text is published in full first
    // and the cut one follows as a second publication, so subscribers briefly see 601 characters.
    EXPECT_EQ(published, (std::vector<qsizetype>{0, 601, 600}));
    EXPECT_EQ(store->customInstructions.value(), QString(600, u'a'));
    EXPECT_EQ(stored(u"customInstructions"_qs), PlistValue(QString(600, u'a')));

    // Six hundred family emoji are six hundred characters of 8 units each: kept whole.
    const QString family = u"\U0001F468\u200D\U0001F469\u200D\U0001F467"_qs;
    const QString emoji = family.repeated(600);
    store->customInstructions.set(emoji);
    EXPECT_EQ(store->customInstructions.value(), emoji);
    // 601 families make 4808 units. The cut counts whole visible characters, so exactly the last
    // family goes and none is split at a joiner.
    store->customInstructions.set(emoji + family);
    EXPECT_EQ(store->customInstructions.value(), emoji);

    // A longer text written by other means is read back as it stands.
    defaults().set(u"customInstructions"_qs, PlistValue(QString(700, u'b')));
    EXPECT_EQ(relaunch()->customInstructions.value(), QString(700, u'b'));
    // The static reader applies the limit itself, so the same 700 characters that the store shows
    // unchanged come out as 600 here.
    EXPECT_EQ(SettingsStore::storedCustomInstructions(defaults())->size(), 600);
    // Text of nothing but white space counts as no instructions, so callers get no value and not a
    // blank string.
    defaults().set(u"customInstructions"_qs, PlistValue(u"  \n "_qs));
    EXPECT_EQ(SettingsStore::storedCustomInstructions(defaults()), std::nullopt);
}

TEST_F(SettingsStoreTest, ClearingTheDefaultActionSurvivesARelaunch) {
    auto store = makeStore();
    store->defaultHotkeyAction.set(std::nullopt);
    // With the action key removed, this flag is what separates "cleared by the user" from "never
    // set". Without it the next launch would fall back to the `message()` default.
    EXPECT_EQ(stored(u"defaultHotkeyActionConfigured"_qs), PlistValue(true));
    EXPECT_FALSE(defaults().contains(u"defaultHotkeyAction"_qs));
    EXPECT_EQ(relaunch()->defaultHotkeyAction.value(), std::nullopt);

    auto again = makeStore();
    again->defaultHotkeyAction.set(ActionChoice::shorter());
    // Pins the exact stored bytes. Data in another form may no longer decode after an update, and
    // undecodable data reads as no action.
    EXPECT_EQ(defaults().dataForKey(u"defaultHotkeyAction"_qs), QByteArray(R"({"shorter":{}})"));
    // The writing-mode store only migrates when its own document is missing.
    defaults().remove(u"writingModes.v1"_qs);
    // With the document gone, the next launch builds the writing modes anew. The stored action is
    // `shorter` at this point, and the default mode comes out as `write`.
    EXPECT_EQ(relaunch()->writingModes.defaultMode(), WritingMode::write);
}

// The first row shows trimming and matching: "  spanish \n" becomes "spanish", replaces "Spanish"
// whatever its case, and the new spelling wins. In the second row German goes in front of five
// languages and E drops off the end. In the third "b" replaces "B" and moves ahead of "A".
TEST_F(SettingsStoreTest, NoteTranslationKeepsFiveUniqueLanguagesMostRecentFirst) {
    const struct {
        QStringList before;
        QString language;
        QStringList after;
    } rows[] = {
        {{u"Spanish"_qs, u"Italian"_qs}, u"  spanish \n"_qs, {u"spanish"_qs, u"Italian"_qs}},
        {{u"A"_qs, u"B"_qs, u"C"_qs, u"D"_qs, u"E"_qs},
         u"German"_qs,
         {u"German"_qs, u"A"_qs, u"B"_qs, u"C"_qs, u"D"_qs}},
        {{u"A"_qs, u"B"_qs}, u"b"_qs, {u"b"_qs, u"A"_qs}},
        {{}, u"Japanese"_qs, {u"Japanese"_qs}},
    };
    for (const auto& row : rows) {
        auto store = makeStore();
        // The rows share one set of defaults, so this assignment also clears away the list left by
        // the row before.
        store->recentTranslationLanguages.set(row.before);
        int publications = 0;
        Subscription s =
            store->recentTranslationLanguages.subscribe([&](const QStringList&) { ++publications; });
        store->noteTranslation(row.language);
        EXPECT_EQ(store->recentTranslationLanguages.value(), row.after) << row.language.toStdString();
        // One for subscribing and one for the note: the list is changed in a single assignment,
        // with no half-finished state in between.
        EXPECT_EQ(publications, 2);
        EXPECT_EQ(defaults().stringArrayForKey(u"recentTranslationLanguages"_qs), row.after);
    }
    auto store = makeStore();
    int publications = 0;
    Subscription s = store->recentTranslationLanguages.subscribe([&](const QStringList&) { ++publications; });
    store->noteTranslation(u" \t\n"_qs);
    EXPECT_EQ(publications, 1) << "a blank name changes nothing";
}

TEST_F(SettingsStoreTest, ApiKeyLivesInTheKeychain) {
    const QString service = QString::fromLatin1(Keychain::defaultService);
    auto store = makeStore();
    save(*store, u"  sk-test \n"_qs);
    EXPECT_EQ(backend->item(service, apiKeyAccount), QByteArray("sk-test"));
    EXPECT_TRUE(store->hasAPIKey().value());
    EXPECT_TRUE(relaunch()->hasAPIKey().value());

    save(*store, u"   "_qs);
    // Saving a blank key writes an empty item and does not remove the old one. An empty item
    // counts as no key, both for the flag now and for the lookup at the next launch.
    EXPECT_EQ(backend->item(service, apiKeyAccount), QByteArray(""));
    EXPECT_FALSE(store->hasAPIKey().value());
    EXPECT_FALSE(relaunch()->hasAPIKey().value());

    remove(*store);
    // The second removal finds no item and must still succeed, so callers need not check first.
    remove(*store);
    EXPECT_FALSE(store->hasAPIKey().value());
    EXPECT_EQ(backend->item(service, apiKeyAccount), std::nullopt);

    // Failures reach the caller and leave the flag alone; at launch they only mean no key.
    save(*store, u"sk-2"_qs);
    // The failure lasts until `failWith(std::nullopt)`, so it hits the removal, the save and the
    // launch lookup of a new store.
    backend->failWith(KeychainStatus::parameter);
    EXPECT_THROW(remove(*store), KeychainError);
    EXPECT_THROW(save(*store, u"sk-3"_qs), KeychainError);
    // The flag changes only after the keychain call has succeeded. The item "sk-2" is still there,
    // so true remains correct.
    EXPECT_TRUE(store->hasAPIKey().value());
    EXPECT_FALSE(makeStore()->hasAPIKey().value());
    backend->failWith(std::nullopt);
    // These two bytes are not valid UTF-8. The item can be read but gives no usable text, which
    // the lookup treats as no key.
    backend->setItem(service, apiKeyAccount, QByteArray("\xff\xfe"));
    EXPECT_FALSE(makeStore()->hasAPIKey().value());
}

// The last three columns are the settings expected after the switch. The behaviour is not stored
// under a key of its own here but follows from them: `prepare`, for instance, has `alwaysOn` false
// and `prepareShortcut` true.
TEST_F(SettingsStoreTest, BackgroundBehaviorIsASequenceOfAssignments) {
    const struct {
        BackgroundBehavior from;
        BackgroundBehavior to;
        bool alwaysOn;
        bool prepare;
        AlwaysOnMode mode;
    } rows[] = {
        {BackgroundBehavior::auto_, BackgroundBehavior::prepare, false, true, AlwaysOnMode::auto_},
        {BackgroundBehavior::auto_, BackgroundBehavior::suggest, true, false, AlwaysOnMode::suggest},
        {BackgroundBehavior::prepare, BackgroundBehavior::off, false, false, AlwaysOnMode::suggest},
        {BackgroundBehavior::suggest, BackgroundBehavior::auto_, true, false, AlwaysOnMode::auto_},
        {BackgroundBehavior::off, BackgroundBehavior::suggest, true, false, AlwaysOnMode::suggest},
    };
    // The stores share the defaults, so a row begins with what the previous one left. The third
    // row ends in `suggest`, the mode the second had stored; reordering the rows may change what
    // they prove.
    for (const auto& row : rows) {
        auto store = makeStore();
        store->setBackgroundBehavior(row.from);
        // Stops the test when the starting point is wrong, so that a bad start is not reported as
        // a bad switch.
        ASSERT_EQ(store->backgroundBehavior(), row.from);
        store->setBackgroundBehavior(row.to);
        EXPECT_EQ(store->backgroundBehavior(), row.to) << row.to.rawValue().toStdString();
        EXPECT_EQ(store->alwaysOn.value(), row.alwaysOn);
        EXPECT_EQ(store->prepareShortcut.value(), row.prepare);
        EXPECT_EQ(store->alwaysOnMode.value(), row.mode);
        EXPECT_EQ(defaults().boolForKey(u"prepareShortcut"_qs), row.prepare);
    }
    auto store = makeStore();
    store->setBackgroundBehavior(BackgroundBehavior::suggest);
    std::vector<bool> seen;
    Subscription s = store->alwaysOn.subscribe([&](const bool& on) { seen.push_back(on); });
    store->setBackgroundBehavior(BackgroundBehavior::auto_);
    // The first true comes from subscribing. Both behaviours have `alwaysOn` true, yet the switch
    // assigns false and then true, so a subscriber sees a short "off" and has to cope with it.
    EXPECT_EQ(seen, (std::vector<bool>{true, false, true}));
}

TEST_F(SettingsStoreTest, StaticClaudeConfigurationReader) {
    ClaudeConfig expected;
    expected.model = u"claude-haiku-5-5"_qs;
    expected.maxTokens = 4096;
    expected.effort = u"low"_qs;
    expected.thinkingEnabled = false;
    expected.useServerSideFallbacks = true;
    expected.fastMode = true;
    expected.webSearchEnabled = true;
    expected.maxWebSearches = 3;
    expected.requestTimeout = 10;
    expected.questionRequestTimeout = 30;
    expected.maxRetries = 2;
    expected.baseURL = QUrl(u"https://api.anthropic.com"_qs);
    // No store has been built, so this shows that the reader fills in every default by itself, as
    // code on another thread needs.
    EXPECT_EQ(SettingsStore::storedClaudeConfig(defaults()), expected);

    defaults().set(u"claudeModel"_qs, PlistValue(u"claude-opus"_qs));
    defaults().set(u"thinkingEnabled"_qs, PlistValue(u"true"_qs));
    defaults().set(u"useServerSideFallbacks"_qs, PlistValue(false));
    // The integer 0 is no boolean and `fastMode` defaults to true, so the expected value stays
    // true and is not changed below. `thinkingEnabled` defaults to false and does accept the
    // string "true".
    defaults().set(u"fastMode"_qs, PlistValue(0));
    defaults().set(u"askWebSearch"_qs, PlistValue(false));
    expected.model = u"claude-opus"_qs;
    expected.thinkingEnabled = true;
    expected.useServerSideFallbacks = false;
    expected.webSearchEnabled = false;
    EXPECT_EQ(SettingsStore::storedClaudeConfig(defaults()), expected);
    EXPECT_FALSE(SettingsStore::storedAskWebSearch(defaults()));
}

// Adds helpers that run a login item change to its end. The main loop turns meanwhile, because the
// store resumes on the main thread after `setEnabled` has run on the pool.
class LaunchAtLoginTest : public SettingsStoreTest {
protected:
    void apply(SettingsStore& store) {
        test::runOnMain([&]() -> Task<void> { co_await store.applyLaunchAtLoginDefault(); });
    }
    void flip(SettingsStore& store, bool enabled) {
        test::runOnMain([&]() -> Task<void> { co_await store.setLaunchAtLogin(enabled); });
    }
};

TEST_F(LaunchAtLoginTest, DefaultRegistersAFirstLaunchOnce) {
    auto store = makeStore();
    EXPECT_FALSE(store->launchAtLogin());
    apply(*store);
    EXPECT_EQ(loginItem.calls(), std::vector<bool>{true});
    EXPECT_TRUE(store->launchAtLogin());
    // Two marks record that the default was dealt with. The choice key stays absent, since it is
    // written only when `setLaunchAtLogin` is called, which is how a default is told from a
    // decision.
    EXPECT_EQ(stored(u"launchAtLoginDefaultV2"_qs), PlistValue(true));
    EXPECT_EQ(stored(u"launchAtLoginConfigured"_qs), PlistValue(true));
    EXPECT_FALSE(defaults().contains(u"launchAtLoginChoice"_qs));
    EXPECT_FALSE(store->isUpdatingLoginItem().value());

    // Applied once: a user who unregistered elsewhere is not registered again.
    loginItem.state->status = LoginItemService::Status::notRegistered;
    // The temporary store lives until the end of this full expression, so it outlasts the
    // coroutine that `apply` runs on it.
    apply(*relaunch());
    EXPECT_EQ(loginItem.calls(), std::vector<bool>{true});
}

TEST_F(LaunchAtLoginTest, TranslocatedLaunchWaitsForAnOrdinaryOne) {
    loginItem.state->translocated = true;
    apply(*makeStore());
    EXPECT_TRUE(loginItem.calls().empty());
    // No mark is written when registration is not possible, and that is what lets the next launch
    // try again.
    EXPECT_FALSE(defaults().contains(u"launchAtLoginDefaultV2"_qs));

    loginItem.state->translocated = false;
    apply(*relaunch());
    EXPECT_EQ(loginItem.calls(), std::vector<bool>{true});
}

TEST_F(LaunchAtLoginTest, UsersChoiceOrAnotherStatusKeepsTheDefaultAway) {
    defaults().set(u"launchAtLoginChoice"_qs, PlistValue(false));
    apply(*makeStore());
    EXPECT_TRUE(loginItem.calls().empty());

    defaults().remove(u"launchAtLoginChoice"_qs);
    loginItem.state->status = LoginItemService::Status::requiresApproval;
    auto store = relaunch();
    apply(*store);
    EXPECT_TRUE(loginItem.calls().empty());
    // A status other than `notRegistered` settles the default without a call: the mark is set, so
    // later launches leave the login item alone.
    EXPECT_EQ(stored(u"launchAtLoginDefaultV2"_qs), PlistValue(true));
    EXPECT_TRUE(store->loginItemNeedsApproval());
    EXPECT_FALSE(store->launchAtLogin());
}

TEST_F(LaunchAtLoginTest, SecondFlipWhileTheFirstRunsIsDropped) {
    auto store = makeStore();
    std::promise<void> release;
    loginItem.state->gate = release.get_future().share();

    // Spawned and not run through `flip`, which would wait for a change that cannot end before the
    // gate opens.
    const TaskHandle<void> first = spawn([&]() -> Task<void> { co_await store->setLaunchAtLogin(true); });
    // The call is recorded just before it waits at the gate, so from here on the first change is
    // certain to be under way.
    ASSERT_TRUE(test::pumpUntil([&] { return !loginItem.calls().empty(); }));
    EXPECT_TRUE(store->isUpdatingLoginItem().value());

    // Returns although the gate is still shut. If the store queued this change behind the first,
    // the helper would never come back.
    flip(*store, false);
    EXPECT_EQ(stored(u"launchAtLoginChoice"_qs), PlistValue(true)) << "the dropped choice is not stored";

    release.set_value();
    test::runUntilFinished(first);
    EXPECT_EQ(loginItem.calls(), std::vector<bool>{true});
    EXPECT_FALSE(store->isUpdatingLoginItem().value());
    EXPECT_TRUE(store->launchAtLogin());

    // Takes the gate away so the last flip runs straight through. It shows that dropping applies
    // only while a change is running.
    loginItem.state->gate.reset();
    flip(*store, false);
    EXPECT_FALSE(store->launchAtLogin());
    EXPECT_EQ(stored(u"launchAtLoginChoice"_qs), PlistValue(false));
}

TEST_F(LaunchAtLoginTest, FailedChangeShowsItsMessageAndLogs) {
    auto store = makeStore();
    loginItem.state->fail = true;
    std::vector<bool> updating;
    Subscription s =
        store->isUpdatingLoginItem().subscribe([&](const bool& busy) { updating.push_back(busy); });
    const test::LogCapture log;
    flip(*store, true);
    EXPECT_EQ(store->loginItemError().value(), u"Couldn\u2019t change launch at login. Try again."_qs);
    // The first false comes from subscribing. The last one matters most: the busy flag must be
    // cleared on failure too, or every later flip would be dropped.
    EXPECT_EQ(updating, (std::vector<bool>{false, true, false}));
    // The choice is stored before the change is tried and is kept when it fails, so it records
    // what the user asked for and not the actual state.
    EXPECT_EQ(stored(u"launchAtLoginChoice"_qs), PlistValue(true));
    // The user sees a general message, while the reason given by the service goes to the log only.
    EXPECT_TRUE(log.contains(u"com.hethan.vossel.settings"_qs, QtWarningMsg,
                             u"Launch at login failed: registration refused"));

    // The next change clears the message as it starts.
    loginItem.state->fail = false;
    flip(*store, true);
    EXPECT_EQ(store->loginItemError().value(), std::nullopt);
    EXPECT_TRUE(store->launchAtLogin());
}

// A keyring that holds every call until the test lets it go (a locked keyring waiting for its
// password), and notes any call made on the main thread, which would hold the whole program.
class HeldKeychainBackend final : public KeychainBackend {
public:
    int32_t read(const QString&, const QString&, QByteArray&) override { return hold(); }
    int32_t write(const QString&, const QString&, const QByteArray&) override { return hold(); }
    int32_t remove(const QString&, const QString&) override { return hold(); }

    void release() {
        {
            // Set under the mutex so that a thread which has just found `released_` false cannot
            // miss the wake-up before it goes to sleep.
            const std::lock_guard guard(mutex_);
            released_ = true;
        }
        wake_.notify_all();
    }
    int callsOnMainThread() const { return onMain_; }
    int waiting() const {
        const std::lock_guard guard(mutex_);
        return waiting_;
    }

private:
    int32_t hold() {
        // Counted and refused at once, so a call on the wrong thread shows up as a failed
        // expectation and not as a test that never ends.
        if (MainExecutor::isMainThread()) {
            ++onMain_;
            return KeychainStatus::interactionNotAllowed; // blocking here would hang the test
        }
        std::unique_lock lock(mutex_);
        ++waiting_;
        // The flag is never reset, so a call arriving after the release passes without waiting.
        // That is how the queued save and removal get through after a single `release`.
        wake_.wait(lock, [this] { return released_; });
        --waiting_;
        // Even after the release each call reports failure, so no key is ever found or saved
        // through this backend.
        return KeychainStatus::interactionNotAllowed;
    }

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    bool released_ = false;
    int waiting_ = 0;
    std::atomic<int> onMain_{0};
};

TEST_F(SettingsStoreTest, ALockedKeyringNeverHoldsTheMainLoop) {
    auto held = std::make_shared<HeldKeychainBackend>();
    // Built by hand because `makeStore` waits for the launch lookup, which cannot finish while the
    // keyring is held.
    auto store = std::make_unique<SettingsStore>(
        defaults(), Keychain(QString::fromLatin1(Keychain::defaultService), held), loginItem.service());
    const TaskHandle<void> saving = spawn([&]() -> Task<void> { co_await store->saveAPIKey(u"sk-1"_qs); });
    const TaskHandle<void> removing = spawn([&]() -> Task<void> { co_await store->deleteAPIKey(); });
    // The launch lookup waits for the keyring; the save and the removal wait their turn behind it.
    ASSERT_TRUE(test::pumpUntil([&] { return held->waiting() == 1; }));

    // The main loop goes on while the keyring holds all three.
    bool ran = false;
    // Stands for ordinary work on the main loop. It can only run if neither the lookup nor the two
    // tasks block the main thread.
    MainExecutor::shared()->post([&] { ran = true; }, TaskPriority::medium);
    test::pumpMainLoop();
    EXPECT_TRUE(ran);
    EXPECT_FALSE(saving.isFinished());
    EXPECT_FALSE(store->hasAPIKey().value());
    EXPECT_EQ(held->callsOnMainThread(), 0);

    held->release();
    // The save and the removal hand the refusal to their callers, while the launch lookup ends
    // without an exception and just leaves the flag false.
    EXPECT_THROW(test::runUntilFinished(saving), KeychainError);
    EXPECT_THROW(test::runUntilFinished(removing), KeychainError);
    test::runUntilFinished(store->apiKeyLookup());
    EXPECT_FALSE(store->hasAPIKey().value());
    EXPECT_EQ(held->callsOnMainThread(), 0);
}

TEST_F(SettingsStoreTest, AStoreGoneWhileItsLaunchLookupWaitsIsLeftAlone) {
    auto held = std::make_shared<HeldKeychainBackend>();
    auto store = std::make_unique<SettingsStore>(
        defaults(), Keychain(QString::fromLatin1(Keychain::defaultService), held), loginItem.service());
    ASSERT_TRUE(test::pumpUntil([&] { return held->waiting() == 1; }));
    // The order is the point: the store goes while the pool thread is still inside the keyring,
    // and only then is the call released. The result arrives for a store that no longer exists and
    // must not touch it.
    store.reset();
    held->release();
    test::pumpMainLoop();
    EXPECT_EQ(held->callsOnMainThread(), 0);
}

} // namespace
} // namespace tazel
