/*
 * Checks that a snapshot of the clipboard can put its contents back after something else was
 * written there. Each test fills or empties the simulated clipboard, takes the snapshot,
 * overwrites the clipboard as another application would, restores it and compares the items.
 */
#include "TazelKit/TextAccess/PasteboardSnapshot.h"

#include "Platform/Simulated/SimulatedDesktop.h"

#include <gtest/gtest.h>

namespace tazel {
namespace {

// Every type comes back in its place; one whose data could not be read is listed again without
// data, as its owner listed it.
TEST(PasteboardSnapshot, KeepsEveryTypeOfEveryItem) {
    SimulatedDesktop desktop;
    SimulatedPasteboard& pasteboard = desktop.pasteboard();
    PasteboardItem first;
    first.setString(PasteboardType::string, QStringLiteral("one"));
    first.setData(QStringLiteral("public.rtf"), "{\\rtf1 one}");
    first.types.append(QStringLiteral("com.example.lazy")); // listed, but its data cannot be read
    PasteboardItem second;
    // The length is passed so that exactly these four bytes are stored. The hex escape ends before
    // P, which is not a hex digit.
    second.setData(QStringLiteral("public.png"), QByteArray("\x89PNG", 4));
    pasteboard.clearContents();
    pasteboard.writeItems({first, second});

    const PasteboardSnapshot snapshot(pasteboard);
    ASSERT_EQ(snapshot.items.size(), 2u);
    // Three types are listed but only two have data; the unreadable one is kept in the list of
    // types alone.
    EXPECT_EQ(snapshot.items[0].data.size(), 2u);

    pasteboard.setStringByOtherApp(QStringLiteral("temporary"));
    snapshot.restore(pasteboard);
    const auto restored = pasteboard.items();
    ASSERT_TRUE(restored);
    ASSERT_EQ(restored->size(), 2u);
    EXPECT_EQ((*restored)[0].types, (QStringList{PasteboardType::string, QStringLiteral("public.rtf"),
                                                 QStringLiteral("com.example.lazy")}));
    EXPECT_EQ((*restored)[0].dataForType(QStringLiteral("public.rtf")), QByteArray("{\\rtf1 one}"));
    // Listed without data is different from listed with empty data, so the answer has to be
    // std::nullopt.
    EXPECT_EQ((*restored)[0].dataForType(QStringLiteral("com.example.lazy")), std::nullopt);
    EXPECT_EQ((*restored)[1].dataForType(QStringLiteral("public.png")), QByteArray("\x89PNG", 4));
    EXPECT_EQ(pasteboard.string(), QStringLiteral("one"));
}

TEST(PasteboardSnapshot, EmptyClipboardIsRestoredEmpty) {
    // An empty clipboard can show as a list without items or as no list at all. Both give an empty
    // snapshot, and both are restored as an empty list.
    for (const bool itemList : {true, false}) {
        SCOPED_TRACE(itemList ? "no items" : "no item list");
        SimulatedDesktop desktop;
        SimulatedPasteboard& pasteboard = desktop.pasteboard();
        pasteboard.clearContents();
        if (!itemList) {
            pasteboard.dropItemList();
        }
        const PasteboardSnapshot snapshot(pasteboard);
        EXPECT_TRUE(snapshot.items.empty());
        pasteboard.setStringByOtherApp(QStringLiteral("temporary"));
        snapshot.restore(pasteboard);
        // Stops the test if there is no list, since the next line dereferences it.
        ASSERT_TRUE(pasteboard.items());
        EXPECT_TRUE(pasteboard.items()->empty());
    }
}

} // namespace
} // namespace tazel
