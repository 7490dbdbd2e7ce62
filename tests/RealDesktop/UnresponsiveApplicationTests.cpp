#include "TazelKit/TextAccess/AXTextProvider.h"
#include "TazelKit/TextAccess/AppPolicyStore.h"
#include "TazelKit/TextAccess/KeystrokeSender.h"
#include "TazelKit/TextAccess/PasteboardProvider.h"
#include "TazelKit/TextAccess/TextAccess.h"
#include "tests/Common/TemporaryDefaults.h"
#include "tests/RealDesktop/Fields.h"

#include <QElapsedTimer>
#include <QTimer>

#include <gtest/gtest.h>

namespace tazel::test {

namespace {

// A window of its own, stopped with SIGSTOP once its entry has the focus and a text.
class StoppedApplicationTest : public RealDesktopTest {
protected:
    void SetUp() override {
        RealDesktopTest::SetUp();
        if (desktop == nullptr) {
            return;
        }
        window = desktop->startGtkWindow();
        ASSERT_TRUE(window);
        ASSERT_TRUE(desktop->waitUntilPublished(window->pid()));
        ASSERT_TRUE(window->set(QStringLiteral("entry"), QStringLiteral("a text that cannot be read")));
        ASSERT_TRUE(window->focus(QStringLiteral("entry")));
        element = desktop->focusedElement(window->pid());
        ASSERT_TRUE(element);
        ASSERT_TRUE(pumpUntil([&] { return desktop->workspace->frontmostProcess() == window->pid(); }));
        window->stop();
    }

    void TearDown() override {
        if (window) {
            window->resume();
        }
    }

    // The allowance for one time-out plus the work around it on a busy machine.
    static constexpr qint64 withinTimeoutMs = RealDesktop::timeout.count() * 3;

    std::unique_ptr<TestApplication> window;
    AXElement element;
};

TEST_F(StoppedApplicationTest, ReadsEndWithCannotCompleteWithinTheTimeout) {
    QElapsedTimer elapsed;
    elapsed.start();
    const AXResult<AXAttributeValue> value = element->copyAttributeValue(QStringLiteral("AXValue"));
    EXPECT_EQ(value.error, AXError::cannotComplete);
    EXPECT_LT(elapsed.elapsed(), withinTimeoutMs);

    // Further calls to the stopped application do not wait the time-out again.
    elapsed.restart();
    for (const char* attribute : {"AXSelectedTextRange", "AXSelectedText", "AXValue"}) {
        EXPECT_EQ(element->copyAttributeValue(QString::fromLatin1(attribute)).error, AXError::cannotComplete);
    }
    EXPECT_LT(elapsed.elapsed(), withinTimeoutMs);

    // Other applications answer again once the call that waits on the stopped one has given up.
    const AXElement qt = desktop->accessibility->applicationElement(desktop->qt->pid());
    EXPECT_TRUE(pumpUntil([&] { return qt->copyAttributeValue(QStringLiteral("AXWindows")).ok(); }));
}

TEST_F(StoppedApplicationTest, CaptureEndsWithAnErrorWhileTheMainLoopKeepsRunning) {
    TemporaryDefaults defaults;
    AppPolicyStore policies(defaults.defaults());
    const std::optional<QString> identifier =
        desktop->workspace->runningApplication(window->pid())->bundleIdentifier();
    ASSERT_TRUE(identifier);
    policies.set(AppPolicy::ax, *identifier);
    auto keystrokes = std::make_shared<CGKeystrokeSender>(desktop->simulated.keyboard());
    WriteEngine engine(defaults.defaults(), desktop->clock);
    AXTextProvider ax(desktop->platform(), keystrokes, desktop->simulated.pasteboard(), engine);
    PasteboardProvider pasteboard(desktop->platform(), keystrokes, desktop->clock, 0.3, 0.15);
    TextAccess access(ax, pasteboard, policies);
    // Stands for the HUD's loader: a timer of the main loop.
    int ticks = 0;
    QTimer loader;
    QObject::connect(&loader, &QTimer::timeout, [&] { ++ticks; });
    loader.start(20);

    QElapsedTimer elapsed;
    elapsed.start();
    const auto capture =
        spawn([&]() -> Task<TextCapture> { co_return co_await access.capture(window->pid()); });
    ASSERT_TRUE(pumpUntil([&] { return capture.isFinished(); }));

    EXPECT_LT(elapsed.elapsed(), withinTimeoutMs);
    EXPECT_GE(ticks, 5) << "the main loop stood still during the capture";
    try {
        capture.result();
        ADD_FAILURE() << "a stopped application was captured";
    } catch (const TextAccessError& error) {
        SUCCEED() << error.errorDescription().toStdString();
    }
}

} // namespace

} // namespace tazel::test
