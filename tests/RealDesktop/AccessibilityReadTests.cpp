/*
 * Reads text fields of running applications through accessibility and checks values, selections,
 * ranges and bounds against text the test put there. The parameterized tests run once per field:
 * prepare fills the field and returns its element, select moves the selection, and the element is
 * then asked for its attributes. Changes made in the application can reach the element late, so
 * selections are polled with pumpUntil before anything is compared. Offsets are UTF-16 units, the
 * same as QString indices. Further tests cover a long text, a password entry, which has to refuse
 * reads and writes, and a placeholder.
 */
#include "TazelKit/TextAccess/AXTextProvider.h"
#include "tests/Common/TemporaryDefaults.h"
#include "tests/RealDesktop/Fields.h"

#include <gtest/gtest.h>

namespace tazel::test {

namespace {

const QString kValue = QStringLiteral("AXValue");
const QString kSelectedText = QStringLiteral("AXSelectedText");
const QString kSelectedRange = QStringLiteral("AXSelectedTextRange");

// A text with characters outside the Basic Multilingual Plane (a waving hand with a skin tone,
// two surrogate pairs) and a combining accent, so that character and UTF-16 offsets differ.
QString sampleText(bool multiLine) {
    QString text = QStringLiteral("Fix \U0001F44B\U0001F3FD caf\u00e9 e\u0301t\u00e9 done");
    if (multiLine) {
        text += QStringLiteral("\nsecond line \U0001F600 end");
    }
    return text;
}

// The tests use the desktop from RealDesktopTest and get their field from GetParam().
class FieldReadTest : public RealDesktopTest, public ::testing::WithParamInterface<Field> {};

TEST_P(FieldReadTest, ReadsValueSelectionAndCaretInUtf16Units) {
    const Field& field = GetParam();
    const QString text = sampleText(field.multiLine);
    const AXElement element = field.prepare(*desktop, text);
    ASSERT_TRUE(element);

    EXPECT_EQ(element->copyAttributeValue(QStringLiteral("AXRole")).value.string(), field.role());
    EXPECT_EQ(element->copyAttributeValue(kValue).value.string(), text);
    EXPECT_EQ(element->copyAttributeValue(QStringLiteral("AXNumberOfCharacters")).value.integer(),
              text.size());

    // Selections after the emoji, over it, and a caret right after it.
    const qsizetype emoji = text.indexOf(QStringLiteral("\U0001F44B"));
    const qsizetype done = text.indexOf(QStringLiteral("done"));
    // In numbers: 19+4, 4+4 and 8+0. The first and last begin after the surrogate pairs, where a
    // wrong conversion of offsets shows.
    for (const TextRange range : {TextRange{done, 4}, TextRange{emoji, 4}, TextRange{emoji + 4, 0}}) {
        SCOPED_TRACE(testing::Message() << "range " << range.location << "+" << range.length);
        ASSERT_TRUE(field.select(*desktop, text, range));
        TextRange read;
        ASSERT_TRUE(pumpUntil([&] {
            // An unreadable range becomes -1+-1, which equals none of the tested ranges, so the
            // wait goes on instead of failing at once.
            read = element->copyAttributeValue(kSelectedRange).value.range().value_or(TextRange{-1, -1});
            return read == range;
        })) << "read "
            << read.location << "+" << read.length;
        // For the caret the expected text is empty, and the field must answer with an empty
        // string: a missing value does not compare equal to one.
        EXPECT_EQ(element->copyAttributeValue(kSelectedText).value.string(),
                  text.mid(range.location, range.length));
        const auto stretch =
            element->copyParameterizedAttributeValue(QStringLiteral("AXStringForRange"), range);
        EXPECT_EQ(stretch.value.string(), text.mid(range.location, range.length));
    }
}

TEST_P(FieldReadTest, RefusesRangesThatSplitACharacter) {
    const Field& field = GetParam();
    const QString text = sampleText(field.multiLine);
    const AXElement element = field.prepare(*desktop, text);
    ASSERT_TRUE(element);
    // One past the start of the hand is offset 5, between the two halves of its first surrogate
    // pair.
    const qsizetype insideEmoji = text.indexOf(QStringLiteral("\U0001F44B")) + 1;

    // 5+0 is a caret inside the pair, 5+2 has both ends inside a pair, and 0+5 starts well but
    // ends inside one. Both setting the selection and reading the string must refuse them rather
    // than round to a whole character.
    for (const TextRange range :
         {TextRange{insideEmoji, 0}, TextRange{insideEmoji, 2}, TextRange{0, insideEmoji}}) {
        SCOPED_TRACE(testing::Message() << "range " << range.location << "+" << range.length);
        EXPECT_EQ(element->setAttributeValue(kSelectedRange, range), AXError::illegalArgument);
        EXPECT_EQ(element->copyParameterizedAttributeValue(QStringLiteral("AXStringForRange"), range).error,
                  AXError::illegalArgument);
    }
    EXPECT_EQ(element->copyAttributeValue(kValue).value.string(), text);
}

TEST_P(FieldReadTest, BoundsOfARangeLieInsideTheField) {
    const Field& field = GetParam();
    const QString text = sampleText(field.multiLine);
    const AXElement element = field.prepare(*desktop, text);
    ASSERT_TRUE(element);
    const std::optional<QRectF> frame = element->copyAttributeValue(QStringLiteral("AXFrame")).value.rect();
    ASSERT_TRUE(frame);
    // An empty frame contains no point, so the check of the word's centre below would fail without
    // saying why.
    ASSERT_FALSE(frame->isEmpty());

    const qsizetype done = text.indexOf(QStringLiteral("done"));
    const auto word =
        element->copyParameterizedAttributeValue(QStringLiteral("AXBoundsForRange"), TextRange{done, 4});
    ASSERT_TRUE(word.ok());
    ASSERT_TRUE(word.value.rect());
    EXPECT_GT(word.value.rect()->width(), 0);
    EXPECT_GT(word.value.rect()->height(), 0);
    // Only the centre has to lie in the frame, so a line box slightly taller than the field does
    // not fail the test.
    EXPECT_TRUE(frame->contains(word.value.rect()->center()));

    // A caret: as tall as a line, no wider than nothing, beside the character.
    const auto caret =
        element->copyParameterizedAttributeValue(QStringLiteral("AXBoundsForRange"), TextRange{done, 0});
    ASSERT_TRUE(caret.value.rect());
    EXPECT_EQ(caret.value.rect()->width(), 0);
    EXPECT_GT(caret.value.rect()->height(), 0);
    // The caret before "done" and the word's rectangle share their left edge, give or take one
    // pixel.
    EXPECT_NEAR(caret.value.rect()->x(), word.value.rect()->x(), 1.0);
}

TEST_P(FieldReadTest, CapturesTheSelectionThroughTheProvider) {
    const Field& field = GetParam();
    const QString text = sampleText(field.multiLine);
    ASSERT_TRUE(field.prepare(*desktop, text));
    // 9+4, since the accented letter here is one precomposed unit. The offset lies behind the
    // emoji, so the captured range is also a check of the conversion.
    const TextRange cafe{text.indexOf(QStringLiteral("caf")), 4};
    ASSERT_TRUE(field.select(*desktop, text, cafe));
    TemporaryDefaults defaults;
    WriteEngine engine(defaults.defaults(), desktop->clock);
    // The provider gets no keystroke sender, so the capture has to succeed by reading attributes
    // alone, which the check for TextPath::ax confirms.
    const AXTextProvider provider(desktop->platform(), nullptr, desktop->simulated.pasteboard(), engine);

    TextCapture capture;
    // The capture is repeated until it sees a selection, because one taken too early would find
    // none.
    ASSERT_TRUE(pumpUntil([&] {
        capture = provider.capture(field.app(*desktop).pid());
        return capture.hadSelection;
    }));
    EXPECT_EQ(capture.text, QStringLiteral("caf\u00e9"));
    EXPECT_EQ(capture.selectedRange, cafe);
    EXPECT_EQ(capture.path, TextPath::ax);
    ASSERT_TRUE(capture.app);
    EXPECT_EQ(capture.app->processIdentifier(), field.app(*desktop).pid());
}

INSTANTIATE_TEST_SUITE_P(Fields, FieldReadTest, ::testing::ValuesIn(allFields()), fieldTestName);

TEST_F(RealDesktopTest, ReadsALongTextViewWhole) {
    QString text;
    // The number in a line is the offset at which that line starts, so no two lines are equal and
    // a dropped, repeated or swapped stretch shows in the comparison. The loop overshoots, and
    // truncate then cuts the text to exactly 20000 units.
    while (text.size() < 20000) {
        text += QStringLiteral("Line %1 of a long text with a few words in it.\n").arg(text.size());
    }
    text.truncate(20000);
    const Field view = allFields()[1];
    const AXElement element = view.prepare(*desktop, text);
    ASSERT_TRUE(element);
    EXPECT_EQ(element->copyAttributeValue(kValue).value.string(), text);
    EXPECT_EQ(element->copyAttributeValue(QStringLiteral("AXNumberOfCharacters")).value.integer(), 20000);
}

TEST_F(RealDesktopTest, PasswordEntryIsSecureAndNeverRead) {
    TestApplication& gtk = *desktop->gtk;
    ASSERT_TRUE(gtk.set(QStringLiteral("password"), QStringLiteral("hunter2")));
    ASSERT_TRUE(gtk.focus(QStringLiteral("password")));
    AXElement element;
    // The capture reads the frontmost application's field: the window in front, as a user's is.
    ASSERT_TRUE(pumpUntil([&] {
        // The window manager's front window and the owner of the input focus can change at
        // different moments. Both must be this application before its focused element is worth
        // asking for.
        if (desktop->workspace->frontmostProcess() != gtk.pid() || inputFocusProcess() != gtk.pid()) {
            return false;
        }
        element = desktop->focusedElement(gtk.pid());
        return element && element->copyAttributeValue(QStringLiteral("AXSubrole")).value.string() ==
                              QStringLiteral("AXSecureTextField");
    }));

    EXPECT_TRUE(AXTextProvider::isSecureField(element));
    // The character count is refused along with the text, since it would give away the password's
    // length.
    for (const QString& attribute : {kValue, kSelectedText, QStringLiteral("AXNumberOfCharacters")}) {
        EXPECT_EQ(element->copyAttributeValue(attribute).error, AXError::attributeUnsupported)
            << attribute.toStdString();
    }
    EXPECT_FALSE(
        element->copyParameterizedAttributeValue(QStringLiteral("AXStringForRange"), TextRange{0, 3}).ok());
    // Any error will do for the writes. What counts is that the entry still holds its old text,
    // checked at the end.
    EXPECT_NE(element->setAttributeValue(kValue, QStringLiteral("overwritten")), AXError::success);
    EXPECT_NE(element->setAttributeValue(kSelectedText, QStringLiteral("x")), AXError::success);

    TemporaryDefaults defaults;
    WriteEngine engine(defaults.defaults(), desktop->clock);
    const AXTextProvider provider(desktop->platform(), nullptr, desktop->simulated.pasteboard(), engine);
    try {
        provider.capture(gtk.pid());
        // Reached only when capture returns normally. Without this line a captured password would
        // let the test pass.
        ADD_FAILURE() << "a password field was captured";
    } catch (const TextAccessError& error) {
        EXPECT_EQ(error.errorCase(), TextAccessError::Case::secureField);
    }
    // Asks the test application itself, since accessibility refuses to tell.
    EXPECT_EQ(gtk.value(QStringLiteral("password")), QStringLiteral("hunter2"));
}

TEST_F(RealDesktopTest, EntryOffersItsPlaceholder) {
    const AXElement element = allFields()[0].prepare(*desktop, QString());
    ASSERT_TRUE(element);
    EXPECT_EQ(element->copyAttributeValue(QStringLiteral("AXPlaceholderValue")).value.string(),
              QStringLiteral("Search or type"));
}

} // namespace

} // namespace tazel::test
