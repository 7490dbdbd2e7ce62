/*
 * Pins down the small value types that text access passes around: the wording and comparison of
 * errors, the raw names of paths, and what a capture reports about its application and position.
 * Messages are compared as exact strings, so rewording one means changing it here too. The capture
 * test builds a simulated desktop, because the caret rectangle is asked of a field.
 */
#include "TazelKit/TextAccess/TextAccessError.h"
#include "TazelKit/TextAccess/TextCapture.h"

#include "Platform/Simulated/SimulatedDesktop.h"

#include <gtest/gtest.h>

namespace tazel {
namespace {

using Case = TextAccessError::Case;

TEST(TextAccessError, MessagesAndRetirement) {
    struct Row {
        TextAccessError error;
        QString message;
        bool retires;
    };
    // The rows that retire automatic writes are an unsupported or read-only element, an
    // Accessibility failure, an unsupported layout and an unverified write. Changed focus, changed
    // text and an empty field do not, and neither do a password field or a disabled application. A
    // missing role is printed as "unknown". The layout message expects the curly apostrophe
    // U+2019, while "Couldn't read" and "Couldn't verify" use the plain one.
    const Row rows[] = {
        {TextAccessError::unsupportedElement(std::nullopt),
         QStringLiteral("Focused element is not a text field (unknown)."), true},
        {TextAccessError::unsupportedElement(QStringLiteral("AXWebArea")),
         QStringLiteral("Focused element is not a text field (AXWebArea)."), true},
        {TextAccessError::disabledForApp(QStringLiteral("Mail")),
         QStringLiteral("Tazel is disabled for Mail."), false},
        {TextAccessError::accessibility(QStringLiteral("range")),
         QStringLiteral("Accessibility error: range"), true},
        {TextAccessError(Case::notTrusted), QStringLiteral("Tazel needs Accessibility permission."), false},
        {TextAccessError(Case::noFocusedApplication), QStringLiteral("No frontmost application."), false},
        {TextAccessError(Case::noFocusedElement), QStringLiteral("No focused text field."), false},
        {TextAccessError(Case::secureField), QStringLiteral("Password fields are never touched."), false},
        {TextAccessError(Case::readOnlyElement),
         QStringLiteral("Focused text is read-only via Accessibility."), true},
        {TextAccessError(Case::emptyText), QStringLiteral("Nothing to fix."), false},
        {TextAccessError(Case::focusChanged), QStringLiteral("Focus changed, nothing written."), false},
        {TextAccessError(Case::textChanged),
         QStringLiteral("Text changed. Use your shortcut again when ready."), false},
        {TextAccessError(Case::pasteboardTimeout), QStringLiteral("Couldn't read text from this app."),
         false},
        {TextAccessError(Case::unsupportedTextLayout),
         QString::fromUtf8("Couldn\u2019t safely edit this formatting. Select a paragraph and try again."),
         true},
        {TextAccessError(Case::writeVerificationFailed),
         QStringLiteral("Couldn't verify the change. Check the field."), true},
        {TextAccessError::noClipboardKeys(QStringLiteral("XTerm")),
         QStringLiteral("XTerm has no copy and paste shortcuts Tazel can use."), false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.error.caseName().toStdString());
        EXPECT_EQ(row.error.errorDescription(), row.message);
        EXPECT_EQ(row.error.retiresAutomaticWrites(), row.retires);
    }
}

TEST(TextAccessError, EqualityComparesCaseAndPayload) {
    EXPECT_EQ(TextAccessError(Case::focusChanged), TextAccessError(Case::focusChanged));
    EXPECT_EQ(TextAccessError::unsupportedElement(std::nullopt),
              TextAccessError::unsupportedElement(std::nullopt));
    // The case is the same on both sides, so the role alone makes the difference: a given role
    // does not equal a missing one.
    EXPECT_FALSE(TextAccessError::unsupportedElement(QStringLiteral("AXWebArea")) ==
                 TextAccessError::unsupportedElement(std::nullopt));
    EXPECT_FALSE(TextAccessError(Case::focusChanged) == TextAccessError(Case::textChanged));
}

// A failed write shows what went wrong in words, never the platform's error code.
TEST(TextAccessError, AFailedWriteSaysInWordsWhatWentWrong) {
    struct Row {
        const char* attribute;
        AXError error;
        QString message;
    };
    // In these rows cannotComplete and invalidUIElement are worded by the error: the first says
    // that the application is not responding, the second gives the focusChanged message. The
    // others are worded by the attribute, as selecting, replacing or setting the text, with a
    // general phrase for AXFocused.
    const Row rows[] = {
        {"AXSelectedText", AXError::cannotComplete, "Accessibility error: the application is not responding"},
        {"AXSelectedTextRange", AXError::invalidUIElement, "Focus changed, nothing written."},
        {"AXSelectedTextRange", AXError::failure,
         "Accessibility error: the application did not allow selecting the text"},
        {"AXSelectedText", AXError::attributeUnsupported,
         "Accessibility error: the application did not allow replacing the selected text"},
        {"AXValue", AXError::illegalArgument,
         "Accessibility error: the application did not allow setting the text"},
        {"AXFocused", AXError::apiDisabled, "Accessibility error: the application did not allow the change"},
    };
    for (const Row& row : rows) {
        const QString message =
            TextAccessError::failedWrite(QString::fromLatin1(row.attribute), row.error).errorDescription();
        EXPECT_EQ(message, row.message) << row.attribute;
        // Checked apart from the exact text, so that an edit to the expected messages cannot let
        // an error name or number in.
        EXPECT_FALSE(message.contains(QLatin1String("AXError"))) << row.attribute;
        EXPECT_FALSE(message.contains(QString::number(code(row.error)))) << row.attribute;
    }
}

TEST(TextPath, RawValuesAreExact) {
    EXPECT_EQ(TextPath(TextPath::pasteboard).rawValue(), QStringLiteral("pasteboard"));
    EXPECT_EQ(TextPath::fromRawValue(QStringLiteral("ax")), TextPath::ax);
    // Raw names are matched with their case, and an unknown one yields no path instead of a
    // default.
    EXPECT_FALSE(TextPath::fromRawValue(QStringLiteral("AX")));
    EXPECT_FALSE(TextPath::fromRawValue(QStringLiteral("Pasteboard")));
}

TEST(TextCapture, BundleIdentifierAndAnchorNeedTheirReferences) {
    SimulatedDesktop desktop;
    const auto noBundle = desktop.addApp(std::nullopt, QStringLiteral("Tool"));
    const auto field = noBundle->addFocusedTextField(QStringLiteral("abc"));
    // Starts with neither element nor application; the range {3, 0} is the caret behind "abc".
    TextCapture capture{QStringLiteral("abc"), false, TextRange{3, 0}, nullptr, nullptr,
                        TextPath::pasteboard};
    EXPECT_EQ(capture.bundleIdentifier(), QStringLiteral("unknown"));
    EXPECT_FALSE(capture.anchorRect(desktop.screens()));
    capture.app = noBundle;
    // An application without a bundle identifier reads the same as a missing application.
    EXPECT_EQ(capture.bundleIdentifier(), QStringLiteral("unknown"));
    capture.element = field->handle();
    // Field at (100, 100) in top-left coordinates, 17 high: the caret after "abc" on a 900-high screen.
    EXPECT_EQ(capture.anchorRect(desktop.screens()), QRectF(124, 900 - 100 - 17, 1, 17));
}

} // namespace
} // namespace tazel
