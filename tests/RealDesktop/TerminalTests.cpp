#include "TazelKit/TextAccess/AXTextProvider.h"
#include "TazelKit/TextAccess/AppPolicyStore.h"
#include "TazelKit/TextAccess/KeystrokeSender.h"
#include "TazelKit/TextAccess/PasteboardProvider.h"
#include "TazelKit/TextAccess/TextAccess.h"
#include "TazelKit/TextAccess/TextAccessError.h"
#include "tests/Common/TemporaryDefaults.h"
#include "tests/RealDesktop/Fields.h"

#include <gtest/gtest.h>

namespace tazel::test {

namespace {

const QString typed = QStringLiteral("grep teh notes.txt");
const QString fixed = QStringLiteral("grep the notes.txt");

// The clipboard road into a terminal-like window (apps/gtk-terminal.c) through the session's own
// keyboard and clipboard; the user switched the road on for both terminals.
class TerminalTest : public RealDesktopTest {
protected:
    void SetUp() override {
        RealDesktopTest::SetUp();
        if (desktop == nullptr) {
            return;
        }
        for (const char* terminal : {"kitty", "xterm"}) {
            policies.set(AppPolicy::pasteboard, QString::fromLatin1(terminal));
        }
        road = std::make_unique<Road>(*desktop, defaults, policies);
    }

    // The terminal, frontmost, with the user's line typed and selected.
    std::unique_ptr<TestApplication> start(const QString& name, const QString& keys) {
        QString problem;
        auto window = TestApplication::start(QStringLiteral(TAZEL_GTK_TERMINAL), {name, keys}, problem);
        EXPECT_TRUE(window) << problem.toStdString();
        if (!window || !window->set(QStringLiteral("line"), typed) || !window->present() ||
            !pumpUntil([&] { return desktop->workspace->frontmostProcess() == window->pid(); })) {
            return nullptr;
        }
        return window;
    }

    Task<TextCapture> capture(qint32 pid) { co_return co_await road->access.capture(pid); }
    Task<void> replace(TextCapture captured, QString text) {
        co_await road->access.replace(std::move(captured), std::move(text), std::nullopt);
    }

    static QString keysOf(TestApplication& window) {
        return window.value(QStringLiteral("keys")).value_or("?");
    }

    // Text access over the session's own keyboard and clipboard.
    struct Road {
        Road(RealDesktop& desktop, TemporaryDefaults& defaults, AppPolicyStore& policies)
            : platform{*desktop.accessibility, *desktop.keyboard, *desktop.pasteboard, *desktop.workspace,
                       desktop.screens}
            , keystrokes(std::make_shared<CGKeystrokeSender>(*desktop.keyboard))
            , engine(defaults.defaults(), desktop.clock)
            , ax(platform, keystrokes, *desktop.pasteboard, engine)
            // Time-outs far above what a terminal takes on a loaded machine: what is tested is the keys.
            , pasteboard(platform, keystrokes, desktop.clock, 3.0, 1.5)
            , access(ax, pasteboard, policies) {}

        Platform platform;
        std::shared_ptr<CGKeystrokeSender> keystrokes;
        WriteEngine engine;
        AXTextProvider ax;
        PasteboardProvider pasteboard;
        TextAccess access;
    };

    TemporaryDefaults defaults;
    AppPolicyStore policies{defaults.defaults()};
    std::unique_ptr<Road> road;
};

TEST_F(TerminalTest, ATerminalWithShiftedKeysIsCopiedAndPastedWithThem) {
    const auto window = start(QStringLiteral("tazel-terminal-kitty"), QStringLiteral("shifted"));
    ASSERT_TRUE(window);

    const TextCapture text = runOnMain([&] { return capture(window->pid()); });
    EXPECT_EQ(text.text, typed);
    runOnMain([&] { return replace(text, fixed); });

    EXPECT_EQ(window->value(QStringLiteral("pasted")), fixed);
    // Never a bare Ctrl+C, which would have interrupted the command line.
    EXPECT_EQ(keysOf(*window), QStringLiteral("ctrl+shift+c ctrl+shift+v"));
}

TEST_F(TerminalTest, ATerminalWithoutCopyKeysIsRefusedBeforeAnyKeyIsSent) {
    const auto window = start(QStringLiteral("tazel-terminal-xterm"), QStringLiteral("xterm"));
    ASSERT_TRUE(window);

    try {
        runOnMain([&] { return capture(window->pid()); });
        ADD_FAILURE() << "xterm was captured through the clipboard";
    } catch (const TextAccessError& error) {
        EXPECT_EQ(error.errorCase(), TextAccessError::Case::noClipboardKeys);
        EXPECT_EQ(error.errorDescription(),
                  QStringLiteral("XTerm has no copy and paste shortcuts Tazel can use."));
    }
    // A write that reached the clipboard road some other way is refused the same.
    const TextCapture earlier{typed,
                              true,
                              std::nullopt,
                              nullptr,
                              desktop->workspace->runningApplication(window->pid()),
                              TextPath::pasteboard};
    EXPECT_THROW(runOnMain([&] { return replace(earlier, fixed); }), TextAccessError);

    // Keys sent by mistake would have arrived by now.
    pumpUntil([] { return false; }, std::chrono::milliseconds(200));
    EXPECT_EQ(keysOf(*window), QString());
    EXPECT_EQ(window->value(QStringLiteral("line")), typed);
}

} // namespace

} // namespace tazel::test
