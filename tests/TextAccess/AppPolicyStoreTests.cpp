/*
 * Checks which policy an application gets, how a change is stored and undone, and what becomes of
 * damaged settings. A lookup tries the user's override, then the built-in table, and ends at
 * automatic. Overrides are kept as JSON data under one key; the policy to return to after a
 * switch-off is kept in a dictionary under another. The tests look at both keys directly, beside
 * what the store says, and make a new store over the same defaults to see what is read back.
 */
#include "TazelKit/TextAccess/AppPolicyStore.h"

#include "TazelKit/Support/DesktopApplicationIds.h"

#include "tests/Common/TemporaryDefaults.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>

#include <memory>

namespace tazel {
namespace {

// The defaults are temporary and belong to one test, so what a test stores does not reach the
// next. The reference is bound to them and must be declared after them.
class AppPolicyStoreTest : public ::testing::Test {
protected:
    test::TemporaryDefaults temporary;
    UserDefaults& defaults = temporary.defaults();

    // Can be called more than once in a test: the stores share the defaults, so a later one finds
    // what an earlier one wrote.
    std::unique_ptr<AppPolicyStore> makeStore() { return std::make_unique<AppPolicyStore>(defaults); }

    // A missing entry gives an empty object, so the tests can ask for its size before anything has
    // been stored.
    QJsonObject storedOverrides() const {
        return QJsonDocument::fromJson(defaults.dataForKey(u"appPolicies"_qs).value_or(QByteArray()))
            .object();
    }
    // Gives nothing both when there is no dictionary and when it lacks the identifier. The blank
    // iterator only fills the first case; the test for the dictionary comes first, so it is never
    // compared.
    std::optional<QString> remembered(const QString& id) const {
        const auto dictionary = defaults.dictionaryForKey(u"appEnabledPolicies"_qs);
        const auto found = dictionary ? dictionary->find(id) : PlistValue::Dictionary::const_iterator();
        if (!dictionary || found == dictionary->cend()) {
            return std::nullopt;
        }
        return found->asString();
    }
};

TEST_F(AppPolicyStoreTest, ResolvesOverrideThenBuiltInThenAutomatic) {
    auto store = makeStore();
    EXPECT_EQ(store->policy(u"com.apple.Terminal"_qs), AppPolicy::disabled);
    EXPECT_EQ(store->policy(u"com.hethan.vossel"_qs), AppPolicy::disabled);
    EXPECT_EQ(store->policy(u"com.example.editor"_qs), AppPolicy::auto_);
    EXPECT_FALSE(defaults.contains(u"appPolicies"_qs)) << "nothing is written at construction";

    store->set(AppPolicy::ax, u"com.example.editor"_qs);
    // An explicit automatic is an override like the others. It hides the built-in entry, which
    // would have the terminal disabled.
    store->set(AppPolicy::auto_, u"com.apple.Terminal"_qs);
    EXPECT_EQ(store->policy(u"com.example.editor"_qs), AppPolicy::ax);
    EXPECT_EQ(store->policy(u"com.apple.Terminal"_qs), AppPolicy::auto_);
    EXPECT_EQ(storedOverrides().value(u"com.example.editor"_qs).toString(), u"ax"_qs);

    // Setting nothing removes the override, which is different from setting automatic: the
    // built-in entry shows through again.
    store->set(std::nullopt, u"com.apple.Terminal"_qs);
    EXPECT_EQ(store->policy(u"com.apple.Terminal"_qs), AppPolicy::disabled);
    EXPECT_FALSE(storedOverrides().contains(u"com.apple.Terminal"_qs));

    // A new store reads the overrides back.
    EXPECT_EQ(makeStore()->policy(u"com.example.editor"_qs), AppPolicy::ax);
}

TEST_F(AppPolicyStoreTest, KnownIdentifiersAreSortedCaseSensitivelyWithoutDuplicates) {
    auto store = makeStore();
    const QStringList builtIn = store->knownBundleIDs();
    // The fourteen Mac bundle identifiers (terminals, password managers and this program), then the
    // Linux identifiers of the same terminals and password managers and this program's own entry.
    ASSERT_EQ(builtIn.size(), 14 + DesktopApplicationIds::terminals().size() +
                                  DesktopApplicationIds::passwordManagers().size() + 1);
    // Capitals sort before small letters here, so "Passwords" and "Terminal" precede
    // "keychainaccess". Ignoring case would put them behind it.
    EXPECT_LT(builtIn.indexOf(u"com.apple.Passwords"_qs), builtIn.indexOf(u"com.apple.keychainaccess"_qs));
    EXPECT_LT(builtIn.indexOf(u"com.apple.Terminal"_qs), builtIn.indexOf(u"com.apple.keychainaccess"_qs));
    QStringList sorted = builtIn;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(builtIn, sorted);

    // The terminal is in the table already, so its override adds no second entry. Only the new
    // identifier makes the list longer, by one.
    store->set(AppPolicy::pasteboard, u"com.apple.Terminal"_qs);
    store->set(AppPolicy::pasteboard, u"a.new.app"_qs);
    QStringList expected = builtIn;
    expected << u"a.new.app"_qs;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(store->knownBundleIDs(), expected);
}

TEST_F(AppPolicyStoreTest, SwitchingOffRemembersAndSwitchingOnRestores) {
    auto store = makeStore();
    const QString app = u"com.example.chat"_qs;
    store->set(AppPolicy::pasteboard, app);
    // The policy in force is remembered before it is replaced by disabled; once overwritten it
    // could not be found in the overrides.
    store->setEnabled(false, app);
    EXPECT_EQ(store->policy(app), AppPolicy::disabled);
    EXPECT_EQ(remembered(app), u"pasteboard"_qs);

    store->setEnabled(true, app);
    EXPECT_EQ(store->policy(app), AppPolicy::pasteboard);
    EXPECT_EQ(remembered(app), u"pasteboard"_qs) << "the remembered entry stays";

    // The later switch-off wins.
    store->set(AppPolicy::ax, app);
    store->setEnabled(false, app);
    store->setEnabled(true, app);
    EXPECT_EQ(store->policy(app), AppPolicy::ax);

    // Switching off what is already disabled keeps the older memory.
    store->setEnabled(false, app);
    // The policy is disabled by now. Remembering that would lose the "ax" stored by the call
    // before, and switching on could not bring it back.
    store->setEnabled(false, app);
    EXPECT_EQ(remembered(app), u"ax"_qs);

    // Built-in applications and never-switched ones come back as auto_, shadowing the table.
    store->setEnabled(false, u"com.apple.Terminal"_qs);
    // The terminal was disabled by the table before the call, so there was no other policy to
    // remember.
    EXPECT_EQ(remembered(u"com.apple.Terminal"_qs), std::nullopt);
    store->setEnabled(true, u"com.apple.Terminal"_qs);
    EXPECT_EQ(store->policy(u"com.apple.Terminal"_qs), AppPolicy::auto_);
    // The automatic must be stored as an override. Merely removing the entry would leave the table
    // in charge and the application switched off.
    EXPECT_EQ(storedOverrides().value(u"com.apple.Terminal"_qs).toString(), u"auto"_qs);
}

TEST_F(AppPolicyStoreTest, BadRememberedEntriesMeanAutomatic) {
    // A remembered value that is not a policy.
    defaults.set(u"appEnabledPolicies"_qs,
                 PlistValue(PlistValue::Dictionary{{u"x.app"_qs, PlistValue(u"Clipboard"_qs)}}));
    auto store = makeStore();
    store->setEnabled(true, u"x.app"_qs);
    // The entry is there but names no policy, so switching on ends at automatic just as if nothing
    // had been remembered.
    EXPECT_EQ(store->policy(u"x.app"_qs), AppPolicy::auto_);

    // A dictionary holding a non-string is read as empty and replaced by the next switch-off.
    defaults.set(u"appEnabledPolicies"_qs,
                 PlistValue(PlistValue::Dictionary{{u"y.app"_qs, PlistValue(u"ax"_qs)},
                                                   {u"z.app"_qs, PlistValue(3)}}));
    store->setEnabled(true, u"y.app"_qs);
    // The entry of this application is a good "ax". It is lost because its neighbour holds a
    // number, which spoils the dictionary as a whole.
    EXPECT_EQ(store->policy(u"y.app"_qs), AppPolicy::auto_);
    store->set(AppPolicy::pasteboard, u"w.app"_qs);
    store->setEnabled(false, u"w.app"_qs);
    const auto dictionary = defaults.dictionaryForKey(u"appEnabledPolicies"_qs);
    ASSERT_TRUE(dictionary);
    // Neither of the two older entries is carried over: the dictionary was read as empty, and only
    // the new one was written.
    EXPECT_EQ(dictionary->keys(), QStringList{u"w.app"_qs});

    // Not a dictionary at all.
    defaults.set(u"appEnabledPolicies"_qs, PlistValue(u"ax"_qs));
    store->setEnabled(true, u"w.app"_qs);
    EXPECT_EQ(store->policy(u"w.app"_qs), AppPolicy::auto_);
}

TEST_F(AppPolicyStoreTest, UndecodableDocumentIsDiscardedWhole) {
    const char* documents[] = {
        R"({"com.example.a":"ax","com.example.b":"Clipboard"})",
        R"({"com.example.a":"ax","com.example.b":1})",
        R"(["ax"])",
        "garbage",
    };
    for (const char* document : documents) {
        defaults.set(u"appPolicies"_qs, PlistValue(QByteArray(document)));
        // The store is made after the document is in place, since it reads the overrides when it
        // is built.
        auto store = makeStore();
        EXPECT_TRUE(store->overrides.value().empty()) << document;
        // The first two documents hold a valid "ax" for this application, and it must go with the
        // bad entry beside it.
        EXPECT_EQ(store->policy(u"com.example.a"_qs), AppPolicy::auto_) << document;
        // The built-in table does not depend on the stored document and goes on answering.
        EXPECT_EQ(store->policy(u"io.alacritty"_qs), AppPolicy::disabled) << document;
    }
    // A string where data belongs is not the document either.
    defaults.set(u"appPolicies"_qs, PlistValue(u"{\"com.example.a\":\"ax\"}"_qs));
    EXPECT_TRUE(makeStore()->overrides.value().empty());
}

TEST_F(AppPolicyStoreTest, ObserversHearTheChangeBeforeItIsStored) {
    auto store = makeStore();
    std::vector<std::string> events;
    Subscription will = store->objectWillChange().subscribe(
        [&] { events.push_back("will:" + std::to_string(store->overrides.value().size())); });
    Subscription values = store->overrides.subscribe([&](const AppPolicyStore::Overrides& next) {
        // Notes three sizes at the moment of the call: the value handed over, the one the store
        // shows, and the one in the defaults.
        events.push_back("value:" + std::to_string(next.size()) +
                         " stored:" + std::to_string(store->overrides.value().size()) +
                         " persisted:" + std::to_string(storedOverrides().size()));
    });
    store->setEnabled(false, u"com.example.chat"_qs);
    // The first event comes from subscribing, which hands over the current value at once. The
    // switch-off then adds the other two. In the last one the new value has one entry while the
    // store and the defaults still have none, so an observer must use what it is given and not
    // read the store.
    const std::vector<std::string> expected = {"value:0 stored:0 persisted:0", "will:0",
                                               "value:1 stored:0 persisted:0"};
    EXPECT_EQ(events, expected);
    // By the time the call returns the override has reached the defaults.
    EXPECT_EQ(storedOverrides().size(), 1);
}

} // namespace
} // namespace tazel
