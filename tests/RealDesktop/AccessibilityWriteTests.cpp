/*
 * Writes into text fields of running applications and checks that the text arrives in the toolkit
 * and that the caret ends up behind it. Four ways are covered: the provider's range write, setting
 * the whole value, setting the selected text, and replacing what was captured before. A test
 * prepares the field, writes, then waits in settledValue until the application itself reports the
 * expected text. Only after that is the element asked for its caret or value.
 */
#include "TazelKit/TextAccess/AXTextProvider.h"
#include "TazelKit/TextAccess/KeystrokeSender.h"
#include "tests/Common/TemporaryDefaults.h"
#include "tests/RealDesktop/Fields.h"

#include <gtest/gtest.h>

namespace tazel::test {

namespace {

const QString kValue = QStringLiteral("AXValue");
const QString kSelectedRange = QStringLiteral("AXSelectedTextRange");

class FieldWriteTest : public RealDesktopTest, public ::testing::WithParamInterface<Field> {
protected:
    // The field's text as its toolkit holds it, once it reads `expected` (writes land
    // asynchronously in some toolkits).
    QString settledValue(const QString& expected) {
        TestApplication& app = GetParam().app(*desktop);
        QString value;
        // The result of the wait is ignored on purpose: after a timeout the last text read is
        // returned, and the caller's comparison prints it. Text that cannot be read counts as
        // empty.
        pumpUntil([&] {
            value = app.value(QString::fromLatin1(GetParam().name)).value_or(QString());
            return value == expected;
        });
        return value;
    }

    void SetUp() override {
        RealDesktopTest::SetUp();
        // The base class can leave the desktop null, and then there is no keyboard to build a
        // sender on.
        if (desktop != nullptr) {
            keystrokes = std::make_shared<CGKeystrokeSender>(desktop->simulated.keyboard());
        }
    }

    std::shared_ptr<CGKeystrokeSender> keystrokes;
    TemporaryDefaults defaults;
    SystemClock clock;
    // Takes the defaults and the clock, so it must stay declared below them: members are built in
    // this order and destroyed in reverse.
    WriteEngine engine{defaults.defaults(), clock};
};

TEST_P(FieldWriteTest, VerifiedRangeWriteLandsAndLeavesTheCaretAfterIt) {
    const Field& field = GetParam();
    const QString text = QStringLiteral("Teh \U0001F44B quick brwon fox");
    const AXElement element = field.prepare(*desktop, text);
    ASSERT_TRUE(element);
    AXTextProvider provider(desktop->platform(), keystrokes, desktop->simulated.pasteboard(), engine);
    const qint32 pid = field.app(*desktop).pid();
    // The range is 13+5, because the emoji takes two units.
    const TextRange brwon{text.indexOf(QStringLiteral("brwon")), 5};

    runOnMain([&]() -> Task<void> {
        co_await provider.write(brwon, QStringLiteral("brwon"), QStringLiteral("brown"), element, pid,
                                std::nullopt, {});
    });

    const QString expected = QStringLiteral("Teh \U0001F44B quick brown fox");
    EXPECT_EQ(settledValue(expected), expected);
    // The caret is expected at 18, the end of the replaced range, as the old and the new word are
    // both five units long. It is read once without polling, so it must be in place as soon as the
    // text is.
    EXPECT_EQ(element->copyAttributeValue(kSelectedRange).value.range(), (TextRange{brwon.end(), 0}));
}

TEST_P(FieldWriteTest, WholeValueWriteLands) {
    const Field& field = GetParam();
    const AXElement element = field.prepare(*desktop, QStringLiteral("old text"));
    ASSERT_TRUE(element);
    const QString replacement = QStringLiteral("New text \u2713 with e\u0301 and \U0001F600");

    ASSERT_EQ(element->setAttributeValue(kValue, replacement), AXError::success);

    EXPECT_EQ(settledValue(replacement), replacement);
    EXPECT_EQ(element->copyAttributeValue(kValue).value.string(), replacement);
}

TEST_P(FieldWriteTest, SelectedTextWriteReplacesTheSelection) {
    const Field& field = GetParam();
    const QString text = QStringLiteral("one \U0001F44B two three");
    const AXElement element = field.prepare(*desktop, text);
    ASSERT_TRUE(element);
    const TextRange two{text.indexOf(QStringLiteral("two")), 3};
    ASSERT_TRUE(field.select(*desktop, text, two));
    // The write acts on whatever is selected at that moment, so the element must report the range
    // 7+3 first.
    ASSERT_TRUE(pumpUntil([&] { return element->copyAttributeValue(kSelectedRange).value.range() == two; }));

    ASSERT_EQ(element->setAttributeValue(QStringLiteral("AXSelectedText"), QStringLiteral("2\U0001F600")),
              AXError::success);

    const QString expected = QStringLiteral("one \U0001F44B 2\U0001F600 three");
    EXPECT_EQ(settledValue(expected), expected);
    // The 3 is the length of the new text, one digit and a surrogate pair, so the caret belongs at
    // 7 + 3 = 10.
    EXPECT_EQ(element->copyAttributeValue(kSelectedRange).value.range(), (TextRange{two.location + 3, 0}));
}

TEST_P(FieldWriteTest, ReplacingAWholeFieldCaptureWritesTheFix) {
    const Field& field = GetParam();
    const QString text = QStringLiteral("Teh quick brwon fox jumsp.");
    ASSERT_TRUE(field.prepare(*desktop, text));
    AXTextProvider provider(desktop->platform(), keystrokes, desktop->simulated.pasteboard(), engine);
    // Nothing is selected, so the capture covers the whole text. replace gets only this capture
    // and the new text, and has to find the field again from it.
    const TextCapture capture = provider.capture(field.app(*desktop).pid());
    ASSERT_FALSE(capture.hadSelection);
    ASSERT_EQ(capture.text, text);

    const QString fixed = QStringLiteral("The quick brown fox jumps.");
    runOnMain([&]() -> Task<void> { co_await provider.replace(capture, fixed, {}, std::nullopt); });

    EXPECT_EQ(settledValue(fixed), fixed);
}

// Runs the tests above once per field. The names that fieldTestName returns must be unique and
// made of letters, digits and underscores, as GoogleTest demands.
INSTANTIATE_TEST_SUITE_P(Fields, FieldWriteTest, ::testing::ValuesIn(allFields()), fieldTestName);

} // namespace

} // namespace tazel::test
