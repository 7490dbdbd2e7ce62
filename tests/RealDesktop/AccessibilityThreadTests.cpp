#include "TazelKit/TextAccess/AXTextProvider.h"
#include "TazelKit/TextAccess/AppPolicyStore.h"
#include "TazelKit/TextAccess/KeystrokeSender.h"
#include "TazelKit/TextAccess/PasteboardProvider.h"
#include "TazelKit/TextAccess/TextAccess.h"
#include "tests/Common/TemporaryDefaults.h"
#include "tests/RealDesktop/Fields.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace tazel::test {

namespace {

const Field& gtkTextView() {
    return allFields()[1];
}

// Runs the main loop, as the program's does, until `done`: every event source of the process's
// default GLib context is served here meanwhile.
void spinMainLoopUntil(const std::atomic<bool>& done) {
    QTimer wake;
    wake.start(5);
    while (!done) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
}

// libatspi opens a connection of its own to each GTK application. Its replies must reach the
// AT-SPI thread that waits for them, never the main thread that runs the default GLib context:
// one reply read there leaves the call to time out.
TEST_F(RealDesktopTest, ReadsOfAGtkFieldFromAnotherThreadAllAnswerWhileTheMainLoopRuns) {
    const QString text = QStringLiteral("Every read of this view is answered.");
    const AXElement element = gtkTextView().prepare(*desktop, text);
    ASSERT_TRUE(element);

    std::atomic<bool> done{false};
    std::atomic<int> reads{0};
    AXError failure = AXError::success;
    std::thread reader([&] {
        for (int i = 0; i < 150 && failure == AXError::success; ++i, ++reads) {
            const AXResult<AXAttributeValue> value = element->copyAttributeValue(QStringLiteral("AXValue"));
            const AXResult<AXAttributeValue> range =
                element->copyParameterizedAttributeValue(QStringLiteral("AXStringForRange"), TextRange{6, 4});
            failure = !value.ok() ? value.error : range.error;
            if (failure == AXError::success &&
                (value.value.string() != text || range.value.string() != "read")) {
                failure = AXError::failure;
            }
        }
        done = true;
    });
    spinMainLoopUntil(done);
    reader.join();

    EXPECT_EQ(failure, AXError::success) << "read " << reads << " failed";
}

// Twenty fixes in a row, each captured on the pool while the main loop runs, half of them of a
// selection: every capture reads what the field holds (a selection, never the whole field) and
// every write lands.
TEST_F(RealDesktopTest, TwentyFixesInARowInAGtkTextViewAllWrite) {
    TemporaryDefaults defaults;
    AppPolicyStore policies(defaults.defaults());
    auto keystrokes = std::make_shared<CGKeystrokeSender>(desktop->simulated.keyboard());
    WriteEngine engine(defaults.defaults(), desktop->clock);
    AXTextProvider ax(desktop->platform(), keystrokes, desktop->simulated.pasteboard(), engine);
    PasteboardProvider pasteboard(desktop->platform(), keystrokes, desktop->clock, 0.3, 0.15);
    TextAccess access(ax, pasteboard, policies);
    const Field& field = gtkTextView();
    TestApplication& window = field.app(*desktop);
    const QString name = QString::fromLatin1(field.name);
    const QString typed = QStringLiteral("Teh quick brwon fox jumsp over teh dog.");
    const QString fixed = QStringLiteral("The quick brown fox jumps over the dog.");
    const TextRange brwon{typed.indexOf(QStringLiteral("brwon")), 5};

    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(testing::Message() << "fix " << round + 1);
        const bool ofSelection = round % 2 == 1;
        ASSERT_TRUE(field.prepare(*desktop, typed));
        if (ofSelection) {
            ASSERT_TRUE(field.select(*desktop, typed, brwon));
        }
        const TextCapture capture =
            runOnMain([&]() -> Task<TextCapture> { co_return co_await access.capture(window.pid()); });
        ASSERT_EQ(capture.text, ofSelection ? QStringLiteral("brwon") : typed);
        ASSERT_EQ(capture.hadSelection, ofSelection);

        const QString result = ofSelection ? QStringLiteral("brown") : fixed;
        runOnMain([&]() -> Task<void> { co_await access.replace(capture, result, std::nullopt); });

        const QString expected = ofSelection ? QString(typed).replace(brwon.location, 5, result) : fixed;
        ASSERT_TRUE(pumpUntil([&] { return window.value(name) == expected; }))
            << window.value(name).value_or(QString()).toStdString();
    }
}

} // namespace

} // namespace tazel::test
