#include "Platform/Linux/X11SelectionReader.h"
#include "TazelKit/TextAccess/PasteboardSnapshot.h"
#include "tests/RealDesktop/Fields.h"

#include <QElapsedTimer>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <map>

#if defined(__SANITIZE_ADDRESS__)
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#else
#include <malloc.h>
#endif

namespace tazel::test {

namespace {

using namespace std::chrono_literals;

using Targets = std::vector<X11SelectionReader::Target>;
const std::vector<QString> bookkeeping{"TARGETS", "TIMESTAMP", "MULTIPLE", "SAVE_TARGETS"};

// The clipboard as another client sees it: each target's data, absent where it is refused.
std::map<QString, std::optional<QByteArray>> byName(const Targets& targets) {
    std::map<QString, std::optional<QByteArray>> result;
    for (const auto& target : targets) {
        result[target.name] = target.data;
    }
    return result;
}

// The heap this process holds, in bytes: what its allocator handed out and has not had back. Under
// AddressSanitizer that is the sanitizer's own count: the resident memory would add its shadow and
// the quarantine of freed blocks, which say nothing of what the program keeps.
qint64 heapBytesInUse() {
#if defined(__SANITIZE_ADDRESS__)
    return static_cast<qint64>(__sanitizer_get_current_allocated_bytes());
#else
    const struct mallinfo2 heap = ::mallinfo2();
    return static_cast<qint64>(heap.uordblks + heap.hblkhd);
#endif
}

class ClipboardRestoreTest : public RealDesktopTest {
protected:
    void SetUp() override {
        RealDesktopTest::SetUp();
        if (desktop == nullptr) {
            return;
        }
        reader = X11SelectionReader::open();
        ASSERT_TRUE(reader);
    }

    // Reads the clipboard as another client would, on a thread of its own: this program answers
    // for what it owns from its main loop, which keeps running meanwhile.
    template <class Read>
    auto asAnotherClient(Read read) {
        auto answer = std::async(std::launch::async, read);
        EXPECT_TRUE(pumpUntil([&] { return answer.wait_for(0ms) == std::future_status::ready; }));
        return answer.get();
    }
    Targets clipboard() {
        return asAnotherClient([this] { return reader->read("CLIPBOARD", 5s); }).value_or(Targets{});
    }
    std::vector<QString> offeredTargets() {
        return asAnotherClient([this] { return reader->offeredTargets("CLIPBOARD", 5s); })
            .value_or(std::vector<QString>{});
    }

    // The GTK window owns the clipboard with an image.
    void ownImage(int width, int height) {
        const qint64 before = desktop->pasteboard->changeCount();
        ASSERT_TRUE(desktop->gtk->putImageOnClipboard(width, height));
        ASSERT_TRUE(pumpUntil([&] { return desktop->pasteboard->changeCount() > before; }));
    }

    // The clipboard road: the snapshot, the program's text on the clipboard, the snapshot back.
    PasteboardSnapshot borrowAndGiveBack() {
        LinuxPasteboard& pasteboard = *desktop->pasteboard;
        PasteboardSnapshot snapshot = runOnMain([&] { return PasteboardSnapshot::take(pasteboard); });
        pasteboard.clearContents();
        PasteboardItem item;
        item.setString(PasteboardType::string, QStringLiteral("the program's text"));
        pasteboard.writeItems({item});
        snapshot.restore(pasteboard);
        return snapshot;
    }

    std::unique_ptr<X11SelectionReader> reader;
};

TEST_F(ClipboardRestoreTest, TheClipboardGivenBackOffersExactlyWhatItsOwnerOffered) {
    const QByteArray png = QByteArray::fromHex("89504e470d0a1a0a0000000d49484452");
    struct Owner {
        const char* name;
        bool refusesSome;
        std::function<void()> take;
    };
    const Owner owners[] = {
        // GTK offers an image in every format it writes, and refuses the icon formats above 256 px.
        {"GTK image", true, [&] { ownImage(300, 20); }},
        {"Qt text and image", false,
         [&] {
             const qint64 before = desktop->pasteboard->changeCount();
             ASSERT_TRUE(desktop->qt->putOnClipboard(
                 {{QStringLiteral("text/plain"), "the user's words"}, {QStringLiteral("image/png"), png}}));
             ASSERT_TRUE(pumpUntil([&] { return desktop->pasteboard->changeCount() > before; }));
         }},
    };
    for (const Owner& owner : owners) {
        SCOPED_TRACE(owner.name);
        owner.take();
        const auto offered = byName(clipboard());
        ASSERT_FALSE(offered.empty());
        EXPECT_EQ(
            std::any_of(offered.begin(), offered.end(), [](const auto& entry) { return !entry.second; }),
            owner.refusesSome);

        borrowAndGiveBack();

        EXPECT_EQ(byName(clipboard()), offered);
        const std::vector<QString> listed = offeredTargets();
        for (const QString& name : bookkeeping) {
            EXPECT_LE(std::count(listed.begin(), listed.end(), name), 1) << name.toStdString();
        }
    }
}

// A 4000 x 3000 image: its formats are read off the main thread, which never stands still long,
// and the program holds each distinct format's bytes once, however often it borrows the clipboard.
TEST_F(ClipboardRestoreTest, ALargeImageIsReadOffTheMainThreadAndHeldOnce) {
    ownImage(4000, 3000);
    QElapsedTimer sinceTick;
    qint64 longestStall = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout,
                     [&] { longestStall = std::max(longestStall, sinceTick.restart()); });
    const qint64 before = heapBytesInUse();
    sinceTick.start();
    ticker.start(10);

    const PasteboardSnapshot snapshot = borrowAndGiveBack();
    const qint64 afterFirst = heapBytesInUse();
    borrowAndGiveBack();
    borrowAndGiveBack();
    ticker.stop();
    const qint64 afterThird = heapBytesInUse();

    qint64 held = 0; // the distinct formats' bytes
    std::vector<const char*> seen;
    for (const auto& [type, bytes] : snapshot.items.front().data) {
        if (std::find(seen.begin(), seen.end(), bytes.constData()) == seen.end()) {
            seen.push_back(bytes.constData());
            held += bytes.size();
        }
    }
    EXPECT_GT(held, 36'000'000) << "the image's raw formats were read";
    // Reading the formats on the main thread held it for seconds; a loaded machine (CI compiles
    // beside the tests) can hold any thread for a tenth of one.
    EXPECT_LT(longestStall, 500);
    EXPECT_LT(afterFirst - before, held + held / 4 + 32'000'000);
    EXPECT_LT(afterThird - afterFirst, 16'000'000);
    const std::vector<QString> listed = offeredTargets();
    EXPECT_NE(std::find(listed.begin(), listed.end(), QStringLiteral("image/png")), listed.end());
}

// At its orderly end the program hands the clipboard it gave back to a running clipboard manager
// (ICCCM SAVE_TARGETS), which then offers what the clipboard's first owner offered. Each step is
// compared with what the step before it offered: the owner with itself, so that an owner which
// answers two readers differently is told apart from the program; what the program gave back with
// the owner's offer; what the manager took over with what the program gave back.
TEST_F(ClipboardRestoreTest, AClipboardManagerTakesTheClipboardGivenBackWhenTheProgramQuits) {
    ownImage(300, 20);
    const auto offered = byName(clipboard());
    // The owner's application goes on working between two readers, as the user's does.
    ASSERT_TRUE(desktop->gtk->set(QStringLiteral("view"), QString(20000, QChar(u'w'))));
    ASSERT_EQ(byName(clipboard()), offered) << "the clipboard's owner answers each reader alike";
    QProcess manager;
    manager.start(QStringLiteral(TAZEL_CLIPBOARD_MANAGER), {});
    ASSERT_TRUE(manager.waitForReadyRead(10000)) << manager.readAllStandardError().toStdString();
    ASSERT_EQ(manager.readLine().trimmed(), "ready");

    QProcess program;
    program.start(QStringLiteral(TAZEL_CLIPBOARD_RESTORER), {});
    ASSERT_TRUE(program.waitForReadyRead(10000)) << program.readAllStandardError().toStdString();
    ASSERT_EQ(program.readLine().trimmed(), "restored");
    const auto givenBack = byName(clipboard());
    EXPECT_EQ(givenBack, offered) << "the program gives back what the owner offered";
    program.closeWriteChannel(); // the program quits in order
    ASSERT_TRUE(program.waitForFinished(10000));
    EXPECT_EQ(program.exitCode(), 0);
    const QByteArray programErrors = program.readAllStandardError();
    ASSERT_TRUE(manager.waitForReadyRead(10000))
        << programErrors.toStdString() << manager.readAllStandardError().toStdString();
    EXPECT_EQ(manager.readLine().trimmed(), QStringLiteral("saved %1").arg(givenBack.size()).toLatin1());

    EXPECT_EQ(byName(clipboard()), givenBack) << "the manager offers what the program gave back";
    manager.kill();
    manager.waitForFinished();
}

} // namespace

} // namespace tazel::test
