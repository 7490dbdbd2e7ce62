/*
 * Checks how the default writing mode and the overrides for single applications are loaded,
 * changed and saved. A store reads its JSON document from the defaults when it is built; without a
 * usable one it derives the mode from the older "defaultHotkeyAction" value and writes a new
 * document. The tests therefore prepare the defaults first and build the store afterwards. Changes
 * go through set and setDefault, which raise the revision, tell subscribers and save, provided
 * that something really changed.
 */
#include "TazelKit/Engine/Fix/WritingModeStore.h"

#include "tests/Common/TemporaryDefaults.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>

#include <memory>

namespace tazel {
namespace {

using Selection = WritingModeStore::Selection;

class WritingModeStoreTest : public ::testing::Test {
protected:
    test::TemporaryDefaults temporary;
    // Refers into `temporary`, which must stay declared above it so that it is built first.
    UserDefaults& defaults = temporary.defaults();

    // Each call builds a new store on the same defaults, which stands for a restart of the
    // program.
    std::unique_ptr<WritingModeStore> makeStore() { return std::make_unique<WritingModeStore>(defaults); }
    // Decodes the saved document directly, so it shows what was written and not what a store holds
    // in memory. Empty if the key is absent or the document does not decode.
    std::optional<Selection> stored() const {
        const auto data = defaults.dataForKey(u"writingModes.v1"_qs);
        return data ? WritingModeStore::decode(*data) : std::nullopt;
    }
};

TEST_F(WritingModeStoreTest, FirstRunWritesTheMigratedSelectionAtOnce) {
    auto store = makeStore();
    EXPECT_EQ(store->selection(), (Selection{WritingMode::message, {}}));
    // Writing the first document is not counted as a change.
    EXPECT_EQ(store->revision(), 0u);
    EXPECT_EQ(stored(), store->selection());
    const QJsonObject document =
        QJsonDocument::fromJson(*defaults.dataForKey(u"writingModes.v1"_qs)).object();
    EXPECT_EQ(document.value(u"defaultMode"_qs).toString(), u"message"_qs);
    // The key has to be written even with no overrides, because a document without it is rejected
    // on the next start.
    EXPECT_TRUE(document.value(u"overrides"_qs).isObject());
}

TEST_F(WritingModeStoreTest, MigratesTheOldDefaultActionAndLeavesItInPlace) {
    const struct {
        ActionChoice choice;
        WritingMode expected;
    } rows[] = {
        {ActionChoice::shorter(), WritingMode::write},
        {ActionChoice::clearer(), WritingMode::write},
        {ActionChoice::enhancePrompt(), WritingMode::prompt},
        {ActionChoice::code(), WritingMode::message},
        {ActionChoice::translate(u"German"_qs), WritingMode::message},
        {ActionChoice::undo(), WritingMode::message},
    };
    for (const auto& row : rows) {
        // The store built for the previous row has saved a document. If it stayed, the next store
        // would read that and never look at the old action.
        defaults.remove(u"writingModes.v1"_qs);
        defaults.set(u"defaultHotkeyAction"_qs, PlistValue(row.choice.toJson()));
        EXPECT_EQ(makeStore()->defaultMode(), row.expected) << row.choice.menuID().toStdString();
        // The old value must survive unchanged, byte for byte.
        EXPECT_EQ(defaults.dataForKey(u"defaultHotkeyAction"_qs), row.choice.toJson());
    }
    defaults.remove(u"writingModes.v1"_qs);
    // An old action that cannot be decoded counts as none, so the mode is the same as on a first
    // run.
    defaults.set(u"defaultHotkeyAction"_qs, PlistValue(QByteArray("{\"nonsense\":{}}")));
    EXPECT_EQ(makeStore()->defaultMode(), WritingMode::message);
}

TEST_F(WritingModeStoreTest, StoredSelectionIsReadBackAndBadDocumentsAreReplaced) {
    // Migrates to `write`, which differs both from the `code` in the documents below and from the
    // `message` of a first run. The result thus shows which source was used.
    defaults.set(u"defaultHotkeyAction"_qs, PlistValue(ActionChoice::shorter().toJson()));
    // The unknown key "extra" is tolerated, and it is still there afterwards since the document is
    // left as it was.
    const QByteArray good = R"({"defaultMode":"code","overrides":{"com.a":"prompt"},"extra":1})";
    defaults.set(u"writingModes.v1"_qs, PlistValue(good));
    auto store = makeStore();
    EXPECT_EQ(store->selection(), (Selection{WritingMode::code, {{u"com.a"_qs, WritingMode::prompt}}}));
    EXPECT_EQ(defaults.dataForKey(u"writingModes.v1"_qs), good) << "a good document is not rewritten";

    // One bad part spoils the whole document: with "Prompt" in the wrong case, the valid default
    // `code` is dropped as well.
    for (const char* bad :
         {R"({"defaultMode":"code","overrides":{"com.a":"Prompt"}})", R"({"defaultMode":"code"})",
          R"({"overrides":{}})", R"({"defaultMode":"poem","overrides":{}})",
          R"({"defaultMode":"code","overrides":{"com.a":3}})", "not json"}) {
        defaults.set(u"writingModes.v1"_qs, PlistValue(QByteArray(bad)));
        auto migrated = makeStore();
        EXPECT_EQ(migrated->selection(), (Selection{WritingMode::write, {}})) << bad;
        EXPECT_EQ(stored(), migrated->selection()) << bad;
    }
}

TEST_F(WritingModeStoreTest, OverridesResolveAndOnlyEffectiveChangesCount) {
    auto store = makeStore();
    int willChange = 0;
    std::vector<Selection> published;
    Subscription will = store->objectWillChange().subscribe([&] { ++willChange; });
    Subscription values =
        store->selectionPublisher().subscribe([&](const Selection& s) { published.push_back(s); });
    ASSERT_EQ(published.size(), 1u) << "a new subscriber hears the current selection";

    // An empty application identifier is refused. Of the four calls here only the next one counts:
    // the third repeats it, and the fourth clears an override that does not exist.
    EXPECT_FALSE(store->set(WritingMode::code, QString()));
    EXPECT_TRUE(store->set(WritingMode::code, u"com.editor"_qs));
    EXPECT_FALSE(store->set(WritingMode::code, u"com.editor"_qs));
    EXPECT_FALSE(store->set(std::nullopt, u"com.other"_qs));
    EXPECT_EQ(store->revision(), 1u);
    EXPECT_EQ(willChange, 1);
    EXPECT_EQ(store->mode(u"com.editor"_qs), WritingMode::code);
    EXPECT_EQ(store->mode(u"com.other"_qs), WritingMode::message);
    // Without an application the default applies.
    EXPECT_EQ(store->mode(std::nullopt), WritingMode::message);
    EXPECT_EQ(stored(), store->selection());

    store->setDefault(WritingMode::message);
    EXPECT_EQ(store->revision(), 1u);
    store->setDefault(WritingMode::prompt);
    EXPECT_EQ(store->revision(), 2u);
    EXPECT_EQ(store->mode(u"com.editor"_qs), WritingMode::code) << "overrides are kept";
    EXPECT_EQ(store->mode(u"com.other"_qs), WritingMode::prompt);

    // Passing no mode removes the override, so the editor follows the default again, which is
    // `prompt` by now.
    EXPECT_TRUE(store->set(std::nullopt, u"com.editor"_qs));
    EXPECT_EQ(store->mode(u"com.editor"_qs), WritingMode::prompt);
    EXPECT_EQ(store->revision(), 3u);
    // One value on subscribing plus one for each of the three effective changes.
    EXPECT_EQ(published.size(), 4u);
    EXPECT_EQ(published.back(), store->selection());
    // A new store finds the same selection, so the last change was saved too.
    EXPECT_EQ(makeStore()->selection(), store->selection());
}

TEST_F(WritingModeStoreTest, SubscribersSeeTheNewSelectionBeforeItIsStored) {
    auto store = makeStore();
    std::optional<WritingMode> readBack;
    std::optional<WritingMode> received;
    // Runs twice. On subscribing, both variables become `message`; on the change, the value passed
    // in is already `code` while the store still answers `message`. A subscriber must therefore
    // use its argument and not ask the store.
    Subscription values = store->selectionPublisher().subscribe([&](const Selection& s) {
        received = s.defaultMode;
        readBack = store->defaultMode();
    });
    store->setDefault(WritingMode::code);
    EXPECT_EQ(received, WritingMode::code);
    EXPECT_EQ(readBack, WritingMode::message);
}

} // namespace
} // namespace tazel
