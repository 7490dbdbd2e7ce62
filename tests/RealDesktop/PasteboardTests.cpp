#include "tests/RealDesktop/Fields.h"

#include <gtest/gtest.h>

namespace tazel::test {

namespace {

const QByteArray png = QByteArray::fromHex("89504e470d0a1a0a0000000d49484452");

class PasteboardTest : public RealDesktopTest {
protected:
    LinuxPasteboard& pasteboard() { return *desktop->pasteboard; }
    TestApplication& other() { return *desktop->qt; }

    // Waits until the other application reads `text` from the clipboard.
    bool otherReads(const QString& text) {
        return pumpUntil(
            [&] { return other().clipboardData(QStringLiteral("text/plain")) == text.toUtf8(); });
    }
};

TEST_F(PasteboardTest, AnotherOwnersTargetsAreReadAsBytesAndEveryOwnerChangeCounts) {
    const qint64 before = pasteboard().changeCount();
    ASSERT_TRUE(other().putOnClipboard(
        {{QStringLiteral("text/plain"), "the user's words"}, {QStringLiteral("image/png"), png}}));
    ASSERT_TRUE(pumpUntil([&] { return pasteboard().changeCount() > before; }));

    const auto items = pasteboard().items();
    ASSERT_TRUE(items);
    ASSERT_EQ(items->size(), 1U);
    EXPECT_EQ(items->front().dataForType(PasteboardType::string), QByteArray("the user's words"));
    EXPECT_EQ(items->front().dataForType(QStringLiteral("image/png")), png);
    EXPECT_EQ(pasteboard().string(), QStringLiteral("the user's words"));
}

TEST_F(PasteboardTest, OwnWritesReachOtherApplicationsAndOnlyClearingCounts) {
    ASSERT_TRUE(
        other().putOnClipboard({{QStringLiteral("text/plain"), "kept"}, {QStringLiteral("image/png"), png}}));
    ASSERT_TRUE(pumpUntil([&] { return pasteboard().string() == QStringLiteral("kept"); }));
    const auto saved = pasteboard().items();
    ASSERT_TRUE(saved);

    const qint64 before = pasteboard().changeCount();
    EXPECT_EQ(pasteboard().clearContents(), before + 1);
    PasteboardItem item;
    item.setString(PasteboardType::string, QStringLiteral("Fixed text é"));
    item.setData(PasteboardType::concealed, {});
    ASSERT_TRUE(pasteboard().writeItems({item}));
    EXPECT_TRUE(otherReads(QStringLiteral("Fixed text é")));
    EXPECT_EQ(other().clipboardData(QStringLiteral("x-kde-passwordManagerHint")), QByteArray("secret"));
    pumpMainLoop();
    EXPECT_EQ(pasteboard().changeCount(), before + 1); // our own write is no owner change

    // What was saved goes back, every target as it was.
    pasteboard().clearContents();
    ASSERT_TRUE(pasteboard().writeItems(*saved));
    EXPECT_TRUE(otherReads(QStringLiteral("kept")));
    EXPECT_EQ(other().clipboardData(QStringLiteral("image/png")), png);
    pumpMainLoop();
    EXPECT_EQ(pasteboard().changeCount(), before + 2);
}

TEST_F(PasteboardTest, AnotherClientTakingTheClipboardAfterOurWriteCounts) {
    pasteboard().clearContents();
    PasteboardItem item;
    item.setString(PasteboardType::string, QStringLiteral("ours"));
    ASSERT_TRUE(pasteboard().writeItems({item}));
    const qint64 ours = pasteboard().changeCount();

    ASSERT_TRUE(other().putOnClipboard({{QStringLiteral("text/plain"), "theirs"}}));

    EXPECT_TRUE(pumpUntil([&] { return pasteboard().changeCount() > ours; }));
    EXPECT_EQ(pasteboard().string(), QStringLiteral("theirs"));
}
} // namespace

} // namespace tazel::test
