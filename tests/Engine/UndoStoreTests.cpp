/*
 * Drives the undo store with entries from a simulated desktop and a clock that the tests set by
 * hand. Entries go in by push, are found again as the newest or by field and application, and
 * leave through overflow, age or removal. The store reads the time from the fixture's `now`, so
 * moving that value is what makes entries old. Some tests also hang a callback on the store to see
 * which ways of leaving are reported to its owner.
 */
#include "TazelKit/Engine/Fix/UndoStore.h"

#include "Platform/Simulated/SimulatedAXElement.h"
#include "Platform/Simulated/SimulatedApp.h"
#include "Platform/Simulated/SimulatedDesktop.h"

#include <gtest/gtest.h>

#include <vector>

namespace tazel {
namespace {

using namespace std::chrono_literals;
using Time = std::chrono::system_clock::time_point;

class UndoStoreTest : public ::testing::Test {
protected:
    UndoStoreTest() {
        chat = desktop.addApp(QStringLiteral("com.example.chat"), QStringLiteral("Chat"));
        mail = desktop.addApp(QStringLiteral("com.example.mail"), QStringLiteral("Mail"));
        // Has no identifier, which the lookup under "unknown" needs.
        nameless = desktop.addApp(std::nullopt, QStringLiteral("Nameless"));
        chatField = element(chat->addFocusedTextField(QStringLiteral("hi")));
        // Added last, so this is the field that has the focus in the chat. The lookup test depends
        // on it when it asks for the focused element and expects this field's entry.
        chatOtherField = element(chat->addFocusedTextField(QStringLiteral("there")));
    }

    AXElement element(const std::shared_ptr<SimulatedTextElement>& field) {
        return std::make_shared<SimulatedAXElement>(desktop, field);
    }

    // `original` is also the captured text and, in capitals, the entry's second text, so the tests
    // can tell entries apart by original() alone. Both `field` and `app` may be null, for entries
    // without an element or an application.
    UndoEntry entry(QString original, AXElement field, AppRef app, Time at) {
        TextCapture capture;
        capture.text = original;
        capture.element = std::move(field);
        capture.app = std::move(app);
        return UndoEntry(original, original.toUpper(), capture, at, true, UndoEntry::Origin::legacy);
    }

    // Stamped with the value of `now` at the call, so the clock must be moved after this and not
    // before for the entry to age.
    UndoEntry entry(QString original) { return entry(std::move(original), chatField, chat, now); }

    SimulatedDesktop desktop;
    SimulatedAppPtr chat;
    SimulatedAppPtr mail;
    SimulatedAppPtr nameless;
    AXElement chatField;
    AXElement chatOtherField;
    Time now = Time(1'800'000'000s);
    // Holds 20 entries for 600 seconds. The clock function reads `now` anew at each call instead
    // of copying it.
    UndoStore store{20, 600, [this] { return now; }};
};

TEST_F(UndoStoreTest, KeepsTheNewestUpToCapacity) {
    for (int index = 1; index <= 21; ++index) {
        store.push(entry(QString::number(index)));
    }
    EXPECT_EQ(store.count(), 20);
    EXPECT_EQ(store.latest()->original(), "21");
    // Taking out the twenty newest leaves nothing: the first one went on overflow.
    for (int index = 21; index >= 2; --index) {
        const std::optional<UndoEntry> newest = store.latest();
        // Stops the test before an empty optional is read.
        ASSERT_TRUE(newest.has_value());
        EXPECT_EQ(newest->original(), QString::number(index));
        store.remove(*newest);
    }
    EXPECT_FALSE(store.latest().has_value());
}

// The limit itself still counts as young enough: at exactly 600 seconds the entry is there, and
// half a second later it is gone. No clean-up call is needed, asking for the latest entry is
// enough.
TEST_F(UndoStoreTest, ForgetsEntriesOlderThanTheRetention) {
    store.push(entry("old"));
    now += 600s;
    ASSERT_TRUE(store.latest().has_value());
    EXPECT_EQ(store.count(), 1);
    now += 500ms;
    EXPECT_FALSE(store.latest().has_value());
    EXPECT_EQ(store.count(), 0);
}

// The times differ so that "newest" has one answer, and `now` stays put, so no entry gets old
// during the test.
TEST_F(UndoStoreTest, FindsTheNewestEntryOfAField) {
    store.push(entry("first in chat", chatField, chat, now));
    store.push(entry("other chat field", chatOtherField, chat, now + 1s));
    store.push(entry("in mail", nullptr, mail, now + 2s));
    store.push(entry("no application", nullptr, nullptr, now + 3s));
    store.push(entry("no identifier", nullptr, nameless, now + 4s));

    // By element: the same field wins over a newer entry of another field of the application, and
    // a second reference to the same field is the same element.
    EXPECT_EQ(store.entry(chatField, "com.example.chat")->original(), "first in chat");
    // A new object for the focused chat field. It has to match by what it refers to and not by its
    // address, and the application name "ignored" fits no entry, so the element alone decides.
    const AXElement sameField = std::make_shared<SimulatedAXElement>(desktop, chat->focusedTextElement());
    EXPECT_EQ(store.entry(sameField, "ignored")->original(), "other chat field");
    // An element against entries without one: by application.
    EXPECT_EQ(store.entry(chatField, "com.example.mail")->original(), "in mail");
    // Without an element: the newest of the application.
    EXPECT_EQ(store.entry(nullptr, "com.example.chat")->original(), "other chat field");
    // Entries without an application or identifier count as "unknown".
    EXPECT_EQ(store.entry(nullptr, "unknown")->original(), "no identifier");
    EXPECT_FALSE(store.entry(nullptr, "com.example.other").has_value());
}

// Two entries with equal contents must stay distinct, or undoing one edit could take out the
// record of another. Identity is given when an entry is made and goes along with its copies.
TEST_F(UndoStoreTest, RemoveTellsTheOwnerAndTakesOutOnlyThatEntry) {
    std::vector<QString> removed;
    store.onRemoved = [&](const UndoEntry& entry) { removed.push_back(entry.original()); };
    const UndoEntry first = entry("same");
    const UndoEntry second = entry("same"); // same time and original text, another edit
    store.push(first);
    store.push(second);

    store.remove(second);
    EXPECT_EQ(removed, std::vector<QString>{"same"});
    ASSERT_EQ(store.count(), 1);
    // The second entry was removed although the first one looks the same.
    EXPECT_TRUE(store.latest()->isSameEntry(first));

    // A copy of an entry is the same entry.
    const UndoEntry copy = first;
    store.remove(copy);
    EXPECT_EQ(store.count(), 0);
}

// The owner is told about an explicit removal even if age has already emptied the store. `calls`
// is read at the end, so ageing and removing together must produce one call, not two.
TEST_F(UndoStoreTest, RemovingAPrunedEntryStillTellsTheOwner) {
    int calls = 0;
    store.onRemoved = [&](const UndoEntry&) { ++calls; };
    const UndoEntry old = entry("old");
    store.push(old);
    now += 601s;
    EXPECT_EQ(store.count(), 0);
    store.remove(old);
    EXPECT_EQ(calls, 1);
}

// Clearing the store is silent, so an owner that keeps data for each entry cannot count on
// onRemoved here.
TEST_F(UndoStoreTest, RemoveAllDoesNotTellTheOwner) {
    int calls = 0;
    store.onRemoved = [&](const UndoEntry&) { ++calls; };
    store.push(entry("a"));
    store.push(entry("b"));
    store.removeAll();
    EXPECT_EQ(store.count(), 0);
    EXPECT_EQ(calls, 0);
}

// A push into a store of capacity zero is accepted and leaves nothing behind. The two getters
// return what the constructor was given.
TEST_F(UndoStoreTest, CapacityZeroKeepsNothing) {
    UndoStore empty(0, 600, [this] { return now; });
    empty.push(entry("a"));
    EXPECT_EQ(empty.count(), 0);
    EXPECT_FALSE(empty.latest().has_value());
    EXPECT_EQ(empty.capacity(), 0);
    EXPECT_EQ(empty.retention(), 600);
}

} // namespace
} // namespace tazel
