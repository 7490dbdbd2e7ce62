/*
 * Checks how the facade chooses between Accessibility and the clipboard, and when it refuses. For
 * a capture, the policy stored under the application's bundle identifier picks the path. For a
 * replacement, the path recorded in the capture decides, but a disabled application or a password
 * field is looked for anew. The clipboard path writes to the user's clipboard and puts the old
 * text back, so tests count the writes as well as comparing the final string. Several tests change
 * the policy between capture and replacement to tell these rules apart.
 */
#include "TazelKit/TextAccess/TextAccess.h"

#include "TazelKit/TextAccess/AppPolicyStore.h"
#include "TazelKit/TextAccess/KeyCode.h"
#include "TazelKit/TextAccess/PasteboardProvider.h"
#include "TazelKit/TextAccess/TextAccessError.h"
#include "tests/Common/LogCapture.h"
#include "tests/Common/SimulatedTextDesk.h"
#include "tests/Common/TemporaryDefaults.h"

#include <gtest/gtest.h>

namespace tazel {
namespace {

using Case = TextAccessError::Case;

const QString notes = QStringLiteral("com.example.notes");

// The facade over the simulated desktop: "Notes" with a focused field "Hello wrold", the user's
// text on the clipboard, and a policy store of its own.
struct FacadeDesk : test::SimulatedTextDesk {
    // The members build on one another: the store needs these defaults, and the facade needs the
    // store and the clipboard provider. They are initialised in order of declaration, so that
    // order has to stay.
    test::TemporaryDefaults temporary;
    AppPolicyStore policies{temporary.defaults()};
    PasteboardProvider pasteboardProvider{desktop.platform(), keystrokes, clock, 0.3, 0.15};
    TextAccess access{provider, pasteboardProvider, policies};

    FacadeDesk() : SimulatedTextDesk(QStringLiteral("Hello wrold"), notes, QStringLiteral("Notes")) {
        desktop.pasteboard().setStringByOtherApp(QStringLiteral("the user's clipboard"));
    }

    // Without a pid the capture goes to the frontmost application.
    TextCapture capture(std::optional<qint32> pid = std::nullopt) {
        return run([this, pid]() -> Task<TextCapture> { co_return co_await access.capture(pid); });
    }
    // Returns the whole error and not just its case, so that comparisons cover the payload too,
    // such as the name in disabledForApp("Notes"). A capture that succeeds is dropped and gives
    // nullopt.
    std::optional<TextAccessError> captureFailure() {
        try {
            capture();
        } catch (const TextAccessError& error) {
            return error;
        }
        return std::nullopt;
    }
    std::optional<TextAccessError> replace(const TextCapture& target, const QString& text,
                                           std::optional<qsizetype> caret = std::nullopt) {
        try {
            run([this, target, text, caret]() -> Task<void> {
                co_await access.replace(target, text, caret);
            });
        } catch (const TextAccessError& error) {
            return error;
        }
        return std::nullopt;
    }
};

// The field is a web area whose selected text cannot be set: Accessibility refuses it, the
// keyboard still selects and copies.
void makeUnsupported(FacadeDesk& d) {
    d.field->setRole(QStringLiteral("AXWebArea"));
    d.field->setEditable(false);
}

TEST(TextAccessFacade, CapturePicksThePathByPolicy) {
    struct Row {
        const char* name;
        AppPolicy policy;
        void (*setUp)(FacadeDesk&);
        std::optional<TextPath> path;
        std::optional<TextAccessError> error;
        // Whether the clipboard was written at all. Its final string cannot tell, as it is the
        // user's text again after a clipboard capture.
        bool touchesClipboard;
    };
    const auto none = [](FacadeDesk&) {};
    const auto secure = [](FacadeDesk& d) { d.field->setSecure(true); };
    const auto empty = [](FacadeDesk& d) { d.field->setText(QStringLiteral("  \n")); };
    // With the automatic policy an unsupported element leads to the clipboard, but an empty or a
    // password field ends the capture with the clipboard untouched. The Accessibility policy
    // reports the unsupported element instead of falling back. A password field is reported as
    // such under the three policies tried with it, even when the application is disabled.
    const Row rows[] = {
        {"automatic, readable field", AppPolicy::auto_, none, TextPath::ax, std::nullopt, false},
        {"automatic, unsupported element", AppPolicy::auto_, makeUnsupported, TextPath::pasteboard,
         std::nullopt, true},
        {"automatic, empty field", AppPolicy::auto_, empty, std::nullopt, TextAccessError(Case::emptyText),
         false},
        {"automatic, password field", AppPolicy::auto_, secure, std::nullopt,
         TextAccessError(Case::secureField), false},
        {"Accessibility only, unsupported element", AppPolicy::ax, makeUnsupported, std::nullopt,
         TextAccessError::unsupportedElement(QStringLiteral("AXWebArea")), false},
        {"clipboard", AppPolicy::pasteboard, none, TextPath::pasteboard, std::nullopt, true},
        {"clipboard, password field", AppPolicy::pasteboard, secure, std::nullopt,
         TextAccessError(Case::secureField), false},
        {"disabled", AppPolicy::disabled, none, std::nullopt,
         TextAccessError::disabledForApp(QStringLiteral("Notes")), false},
        {"disabled, password field", AppPolicy::disabled, secure, std::nullopt,
         TextAccessError(Case::secureField), false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        FacadeDesk desk;
        desk.policies.set(row.policy, notes);
        // Units 6 to 10 of "Hello wrold" are the word "wrold". setUp runs after this and may still
        // replace the text.
        desk.field->setSelection({6, 5});
        row.setUp(desk);
        // The constructor has already put text on the clipboard, so the count is compared with
        // this starting value and not with zero.
        const int writes = desk.desktop.pasteboard().writes();
        test::LogCapture log;
        std::optional<TextCapture> capture;
        std::optional<TextAccessError> error;
        try {
            capture = desk.capture();
        } catch (const TextAccessError& failure) {
            error = failure;
        }
        EXPECT_EQ(error, row.error);
        EXPECT_EQ(capture ? std::optional(capture->path) : std::nullopt, row.path);
        if (capture) {
            EXPECT_EQ(capture->text, QStringLiteral("wrold"));
            EXPECT_EQ(capture->app, desk.app);
        }
        EXPECT_EQ(desk.desktop.pasteboard().writes() != writes, row.touchesClipboard);
        EXPECT_EQ(desk.desktop.pasteboard().string(), QStringLiteral("the user's clipboard"));
        const bool fellBack = row.policy == AppPolicy::auto_ && row.path == TextPath::pasteboard;
        // Tested in both directions: the message has to appear in the row that falls back and be
        // absent from the others.
        EXPECT_EQ(log.contains(QStringLiteral("com.hethan.vossel.textaccess"), QtInfoMsg,
                               u"AX capture failed (Focused element is not a text field (AXWebArea).); "
                               u"falling back to pasteboard"),
                  fellBack);
    }
}

TEST(TextAccessFacade, CaptureRefusesWithoutTrustOrTarget) {
    {
        FacadeDesk desk;
        desk.desktop.accessibility().setTrusted(false);
        EXPECT_EQ(desk.captureFailure(), TextAccessError(Case::notTrusted));
    }
    {
        FacadeDesk desk;
        desk.desktop.activate(nullptr);
        EXPECT_EQ(desk.captureFailure(), TextAccessError(Case::noFocusedApplication));
    }
    {
        FacadeDesk desk;
        desk.desktop.activate(desk.self);
        // Passing the pid is what reaches the editor here, as the program itself is frontmost.
        const TextCapture capture = desk.capture(desk.pid()); // a named process wins over the frontmost
        EXPECT_EQ(capture.app, desk.app);
    }
}

TEST(TextAccessFacade, AnApplicationWithoutIdentifierIsLookedUpAsUnknown) {
    FacadeDesk desk;
    const SimulatedAppPtr anonymous = desk.desktop.addApp(std::nullopt, QStringLiteral("Anonymous"));
    anonymous->addFocusedTextField(QStringLiteral("text"));
    desk.desktop.activate(anonymous);
    // The policy is found under the literal key "unknown", which applications without an
    // identifier therefore share. The error still names the application by its display name.
    desk.policies.set(AppPolicy::disabled, QStringLiteral("unknown"));
    EXPECT_EQ(desk.captureFailure(), TextAccessError::disabledForApp(QStringLiteral("Anonymous")));
}

TEST(TextAccessFacade, ReplaceWritesBackThroughThePathThatCaptured) {
    {
        FacadeDesk desk;
        desk.field->setSelection({6, 5});
        const TextCapture capture = desk.capture();
        desk.policies.set(AppPolicy::pasteboard, notes); // the capture's path decides, not the policy
        const int writes = desk.desktop.pasteboard().writes();
        EXPECT_EQ(desk.replace(capture, QStringLiteral("world")), std::nullopt);
        EXPECT_EQ(desk.field->text(), QStringLiteral("Hello world"));
        // The unchanged count shows that the clipboard was not used even for a moment.
        EXPECT_EQ(desk.desktop.pasteboard().writes(), writes);
    }
    {
        FacadeDesk desk;
        // Set before the capture, which makes it a clipboard capture. The switch to Accessibility
        // afterwards must not change the way back.
        desk.policies.set(AppPolicy::pasteboard, notes);
        desk.field->setSelection({6, 5});
        const TextCapture capture = desk.capture();
        desk.policies.set(AppPolicy::ax, notes);
        desk.field->setSelection({6, 5}); // the user's selection, as the copy left it
        EXPECT_EQ(desk.replace(capture, QStringLiteral("world")), std::nullopt);
        EXPECT_EQ(desk.field->text(), QStringLiteral("Hello world"));
        // The last key posted is V, so the text went in by pasting although the policy now says
        // Accessibility.
        EXPECT_EQ(desk.desktop.keyboard().posted().back().keyCode, KeyCode::v);
        EXPECT_EQ(desk.desktop.pasteboard().string(), QStringLiteral("the user's clipboard"));
    }
}

TEST(TextAccessFacade, ReplaceRefusesADisabledApplicationOrAPasswordField) {
    // Both refusals have to hold whichever path the capture took, so they are tried with a capture
    // from each.
    for (const TextPath path : {TextPath::ax, TextPath::pasteboard}) {
        SCOPED_TRACE(path == TextPath::ax ? "Accessibility" : "clipboard");
        {
            FacadeDesk desk;
            // A fixed policy forces the path of the capture, and the replacement would then follow
            // it.
            desk.policies.set(path == TextPath::ax ? AppPolicy::ax : AppPolicy::pasteboard, notes);
            desk.field->setSelection({6, 5});
            const TextCapture capture = desk.capture();
            // Switched off between capture and replacement: an earlier capture gives no lasting
            // permission to write.
            desk.policies.setEnabled(false, notes);
            EXPECT_EQ(desk.replace(capture, QStringLiteral("world")),
                      TextAccessError::disabledForApp(QStringLiteral("Notes")));
            EXPECT_EQ(desk.field->text(), QStringLiteral("Hello wrold"));
        }
        {
            FacadeDesk desk;
            desk.policies.set(path == TextPath::ax ? AppPolicy::ax : AppPolicy::pasteboard, notes);
            desk.field->setSelection({6, 5});
            const TextCapture capture = desk.capture();
            desk.field->setSecure(true); // the field turned into a password field since
            EXPECT_EQ(desk.replace(capture, QStringLiteral("world")), TextAccessError(Case::secureField));
            EXPECT_EQ(desk.field->text(), QStringLiteral("Hello wrold"));
        }
    }
}

} // namespace
} // namespace tazel
