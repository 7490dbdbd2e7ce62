// The write road from the facade down to the simulated editors, one quirky
// editor at a time.
#include "Platform/Simulated/SimulatedDesktop.h"
#include "TazelKit/Engine/Text/TextDiff.h"
#include "TazelKit/Focus/TypingGuard.h"
#include "TazelKit/TextAccess/AXTextProvider.h"
#include "TazelKit/TextAccess/AppPolicyStore.h"
#include "TazelKit/TextAccess/KeyCode.h"
#include "TazelKit/TextAccess/PasteboardProvider.h"
#include "TazelKit/TextAccess/TextAccess.h"
#include "TazelKit/TextAccess/TextAccessError.h"
#include "tests/Common/LogCapture.h"
#include "tests/Common/QtPrinters.h"
#include "tests/Common/SimulatedTextDesk.h"
#include "tests/Common/TemporaryDefaults.h"

#include <gtest/gtest.h>

namespace tazel {
namespace {

using namespace std::chrono_literals;
using Case = TextAccessError::Case;
using Kind = SimulatedAccessibility::Call::Kind;

// The logging category under which the tests look up messages about writes.
const QString textAccessLog = QStringLiteral("com.hethan.vossel.textaccess");

// The facade over one editor, with a write engine of its own.
struct EditorDesk : test::SimulatedTextDesk {
    // Declared in order of need: the store reads these defaults, and the facade takes the store
    // and the clipboard provider. They are separate from the desk's own defaults, where
    // learntSelectedTextIgnorers() looks.
    test::TemporaryDefaults policyDefaults;
    AppPolicyStore policies{policyDefaults.defaults()};
    PasteboardProvider pasteboardProvider{desktop.platform(), keystrokes, clock, 0.3, 0.15};
    TextAccess access{provider, pasteboardProvider, policies};

    // The tests give their desks different bundle identifiers, because what is learnt about an
    // editor is recorded under that identifier and must not carry over from one case to another.
    EditorDesk(const QString& text, const QString& bundleIdentifier)
        : SimulatedTextDesk(text, bundleIdentifier, QStringLiteral("Editor")) {
        desktop.pasteboard().setStringByOtherApp(QStringLiteral("the user's clipboard"));
    }

    TextCapture capture() {
        return run([this]() -> Task<TextCapture> { co_return co_await access.capture(std::nullopt); });
    }
    std::optional<Case> replace(const TextCapture& target, const QString& text,
                                std::optional<qsizetype> caret = std::nullopt) {
        // Restarted here so that elapsed() covers the write alone. A capture passed as an argument
        // has finished by then.
        restartTimer();
        try {
            run([this, target, text, caret]() -> Task<void> {
                co_await access.replace(target, text, caret);
            });
        } catch (const TextAccessError& error) {
            return error.errorCase();
        }
        return std::nullopt;
    }
    // Captures the whole field with the caret at `caret` and writes `text` back.
    std::optional<Case> fixWholeField(const QString& text, qsizetype caret) {
        // A collapsed selection makes capture() take the whole field. No caret is passed on, since
        // a whole-field write follows the field's own.
        field->setSelection({caret, 0});
        return replace(capture(), text);
    }

    qsizetype calls(Kind kind, const QString& attribute) {
        return desktop.accessibility().count(kind, attribute);
    }
    // Reads the stored list of editors known to ignore selected-text writes; a key that was never
    // set gives an empty list.
    QStringList learntSelectedTextIgnorers() {
        return defaults->stringArrayForKey(WriteEngine::selectedTextWriteIgnoredAppsKey)
            .value_or(QStringList());
    }
    // The key codes posted since the desk was built, in order. Comparing the list with
    // {KeyCode::v} therefore also rules out any further key.
    std::vector<quint16> keys() {
        std::vector<quint16> codes;
        for (const auto& posted : desktop.keyboard().posted()) {
            codes.push_back(posted.keyCode);
        }
        return codes;
    }
};

// 19 units long. The wrong word is the range (2, 4), and its correction makes the text one unit
// longer.
const QString typo = QStringLiteral("I wrod it all today");
const QString fixedTypo = QStringLiteral("I world it all today");

TEST(TextWriteEndToEnd, EachWayOfWritingLeavesTheCaretWhereTheUserHadIt) {
    struct Row {
        const char* name;
        const char* bundleIdentifier;
        void (*setUp)(EditorDesk&);
        bool (*usedTheWay)(EditorDesk&);
        bool caretAtTheEnd; // the editor puts the caret at the end, and it is not
                            // the write's to move
    };
    // The set-up steers the engine to one way of writing. Text markers bring the direct
    // replacement, and a plain editor gets the selected-text write. If that is ignored the whole
    // value is written, and if that is ignored too the text is pasted, so the paste row needs both
    // quirks. The keyboard row instead concerns the caret: the editor ignores a collapsed
    // selection set through Accessibility, and one right arrow takes its place.
    const Row rows[] = {
        {"direct range replacement", "com.example.caret.direct",
         [](EditorDesk& d) { d.field->setSupportsTextMarkers(true); },
         [](EditorDesk& d) {
             return d.calls(Kind::parameterized, QStringLiteral("AXReplaceRangeWithText")) == 1;
         },
         false},
        {"selected-text write", "com.example.caret.selected", [](EditorDesk&) {},
         [](EditorDesk& d) { return d.calls(Kind::write, QStringLiteral("AXSelectedText")) == 1; }, false},
        {"whole-value write", "com.example.caret.value",
         [](EditorDesk& d) { d.app->quirks.ignoresSelectedTextWrites = true; },
         [](EditorDesk& d) { return d.calls(Kind::write, QStringLiteral("AXValue")) == 1; }, true},
        {"paste", "com.example.caret.paste",
         [](EditorDesk& d) {
             d.app->quirks.ignoresSelectedTextWrites = true;
             d.app->quirks.ignoresValueWrites = true;
         },
         [](EditorDesk& d) { return d.keys() == std::vector<quint16>{KeyCode::v}; }, false},
        {"caret by keyboard", "com.example.caret.keyboard",
         [](EditorDesk& d) { d.app->quirks.ignoresCollapsedAccessibilityCaret = true; },
         [](EditorDesk& d) { return d.keys() == std::vector<quint16>{KeyCode::rightArrow}; }, false},
    };
    // Where the user's caret goes: before the change, inside the changed word,
    // after it.
    const qsizetype carets[] = {1, 4, 10};
    for (const Row& row : rows) {
        for (const qsizetype caret : carets) {
            SCOPED_TRACE(std::string(row.name) + ", caret at " + std::to_string(caret));
            // The caret is part of the identifier, so that the fifteen runs do not share anything
            // learnt about an editor.
            EditorDesk desk(typo, QString::fromLatin1(row.bundleIdentifier) + QString::number(caret));
            row.setUp(desk);
            EXPECT_EQ(desk.fixWholeField(fixedTypo, caret), std::nullopt);
            EXPECT_EQ(desk.field->text(), fixedTypo);
            // A whole-value write leaves the caret at the end, 20. The other rows expect the
            // position TextDiff computes from both texts, so a caret at 1, before the change,
            // differs from one at 10, which the longer word pushes to 11.
            const qsizetype expected =
                row.caretAtTheEnd ? fixedTypo.size() : TextDiff::rewriteCaret(typo, fixedTypo, caret);
            EXPECT_EQ(desk.field->selection(), (TextRange{expected, 0}));
            // Without this a row could pass through another way of writing that happens to leave
            // the same text and caret.
            EXPECT_TRUE(row.usedTheWay(desk));
            // Matters above all for the paste row, where the corrected text has to pass through
            // the clipboard.
            EXPECT_EQ(desk.desktop.pasteboard().string(), QStringLiteral("the user's clipboard"));
        }
    }
}

TEST(TextWriteEndToEnd, AnEditorThatIgnoresSelectedTextWritesIsRememberedForGood) {
    EditorDesk desk(typo, QStringLiteral("com.example.ignores.selected"));
    desk.app->quirks.ignoresSelectedTextWrites = true;
    test::LogCapture log;
    EXPECT_EQ(desk.fixWholeField(fixedTypo, 0), std::nullopt);
    EXPECT_EQ(desk.field->text(), fixedTypo);
    // Recorded after a single ignored write, under the editor's own identifier.
    EXPECT_EQ(desk.learntSelectedTextIgnorers(), QStringList{QStringLiteral("com.example.ignores.selected")});
    EXPECT_TRUE(log.contains(textAccessLog, QtInfoMsg,
                             u"Remembering that com.example.ignores.selected "
                             u"ignores selected-text writes"));
    EXPECT_GE(desk.elapsed(), 0.25); // the selected-text write was given its time

    // The next write goes straight to the whole value.
    desk.desktop.accessibility().clearCalls();
    EXPECT_EQ(desk.fixWholeField(typo, 0), std::nullopt);
    EXPECT_EQ(desk.field->text(), typo);
    EXPECT_EQ(desk.calls(Kind::write, QStringLiteral("AXSelectedText")), 0);
    // The timer restarted with this write, so the short time shows that the wait for a
    // selected-text write was skipped, not just that the write succeeded.
    EXPECT_LT(desk.elapsed(), 0.1);
    // The second write must not add the same editor again.
    EXPECT_EQ(desk.learntSelectedTextIgnorers().size(), 1);
}

TEST(TextWriteEndToEnd, ASelectionInAnEditorThatIgnoresSelectedTextWritesIsPasted) {
    EditorDesk desk(typo, QStringLiteral("com.example.ignores.selected.paste"));
    desk.app->quirks.ignoresSelectedTextWrites = true;
    // The range (2, 4) is "wrod", so this capture has a selection, unlike those made by
    // fixWholeField().
    desk.field->setSelection({2, 4});
    const TextCapture capture = desk.capture();
    ASSERT_TRUE(capture.hadSelection);
    test::LogCapture log;
    EXPECT_EQ(desk.replace(capture, QStringLiteral("world"), 2), std::nullopt);
    EXPECT_EQ(desk.field->text(), fixedTypo);
    EXPECT_EQ(desk.calls(Kind::write, QStringLiteral("AXValue")),
              0); // a selection is never written whole
    // With a selection the engine goes from the ignored selected-text write straight to pasting
    // and leaves out the whole-value write that a whole field would get.
    EXPECT_EQ(desk.keys(), std::vector<quint16>{KeyCode::v});
    EXPECT_TRUE(log.contains(textAccessLog, QtInfoMsg,
                             u"Selected-text write ignored by "
                             u"com.example.ignores.selected.paste; pasting into "
                             u"the AX selection instead"));
    EXPECT_EQ(desk.desktop.pasteboard().string(), QStringLiteral("the user's clipboard"));
}

TEST(TextWriteEndToEnd, AnEditorWithoutRangeReplacementIsWrittenThroughTheSelection) {
    EditorDesk desk(typo, QStringLiteral("com.example.no.range.replacement"));
    desk.field->setSupportsTextMarkers(true); // would prefer the direct replacement
    desk.app->quirks.lacksRangeReplacement = true;
    test::LogCapture log;
    EXPECT_EQ(desk.fixWholeField(fixedTypo, 0), std::nullopt);
    EXPECT_EQ(desk.field->text(), fixedTypo);
    // The editor does not offer the replacement, so it is not even tried. That differs from an
    // editor that offers it and then does nothing, which costs a wait.
    EXPECT_EQ(desk.calls(Kind::parameterized, QStringLiteral("AXReplaceRangeWithText")), 0);
    EXPECT_EQ(desk.calls(Kind::write, QStringLiteral("AXSelectedText")), 1);
    // A way that was never tried must not be logged as ignored.
    EXPECT_FALSE(log.anyMessageContains(u"Direct range replacement ignored"));
    // Going over to the selected-text write costs no waiting time.
    EXPECT_LT(desk.elapsed(), 0.1);
}

TEST(TextWriteEndToEnd, AnEditorThatLiesAboutRangeReplacementIsFoundOut) {
    const QString editor = QStringLiteral("com.example.lying.replacement");
    EditorDesk desk(typo, editor);
    desk.field->setSupportsTextMarkers(true);
    // The replacement is offered and called but changes nothing, so it can be found out only by
    // reading the field back.
    desk.app->quirks.ignoresRangeReplacement = true;
    test::LogCapture log;
    EXPECT_EQ(desk.fixWholeField(fixedTypo, 0), std::nullopt);
    // The text is corrected all the same, because the engine goes on to another way once the
    // replacement has had no effect.
    EXPECT_EQ(desk.field->text(), fixedTypo);
    EXPECT_TRUE(log.contains(textAccessLog, QtInfoMsg,
                             QStringLiteral("Direct range replacement ignored by ") + editor));
    // The engine waits at least this long for the replacement to show before it gives up on it.
    EXPECT_GE(desk.elapsed(), 0.5);

    // Until the program quits, its writes start with the selected-text write.
    desk.desktop.accessibility().clearCalls();
    EXPECT_EQ(desk.fixWholeField(typo, 0), std::nullopt);
    EXPECT_EQ(desk.field->text(), typo);
    EXPECT_EQ(desk.calls(Kind::parameterized, QStringLiteral("AXReplaceRangeWithText")), 0);
    // Neither the replacement nor the half second of waiting is repeated.
    EXPECT_LT(desk.elapsed(), 0.1);
}

TEST(TextWriteEndToEnd, AnEditorThatUpdatesLateIsWaitedFor) {
    EditorDesk desk(typo, QStringLiteral("com.example.late"));
    // Shorter than the 0.25 seconds that a selected-text write is given, so the late update still
    // counts as success. A longer delay would look like an ignored write.
    desk.app->quirks.valueUpdateDelay = 0.1;
    EXPECT_EQ(desk.fixWholeField(fixedTypo, 10), std::nullopt);
    EXPECT_EQ(desk.field->text(), fixedTypo);
    // The caret was at 10, behind the word that grew by one unit, so it moves to 11.
    EXPECT_EQ(desk.field->selection(), (TextRange{11, 0}));
    EXPECT_EQ(desk.calls(Kind::write, QStringLiteral("AXValue")),
              0); // no second way was needed
    EXPECT_GE(desk.elapsed(), 0.1);
    // The write ends soon after the text appears and does not sit out its full time.
    EXPECT_LT(desk.elapsed(), 0.25);
}

TEST(TextWriteEndToEnd, AnEditorWithSyntheticSeparatorsIsWrittenWordByWord) {
    EditorDesk desk(QStringLiteral("Dear Sam,Thanks for the flowres."),
                    QStringLiteral("com.example.separators"));
    // "Dear Sam," is 9 units long, so the paragraph separator falls between the comma and
    // "Thanks". The value contains it, the text that ranges count does not.
    desk.field->insertValueOnlyText(9, QStringLiteral("\u2029"));
    desk.field->setSelection({0, 0});
    const TextCapture capture = desk.capture();
    ASSERT_EQ(capture.text, QStringLiteral("Dear Sam,\u2029Thanks for the flowres."));
    EXPECT_EQ(desk.replace(capture, QStringLiteral("Dear Sam,\u2029Thanks for the flowers.")), std::nullopt);
    EXPECT_EQ(desk.field->value(), QStringLiteral("Dear Sam,\u2029Thanks for the flowers."));
    EXPECT_EQ(desk.field->selection(), (TextRange{0, 0}));
    // A change of the separator itself is refused before anything is written.
    const TextCapture again = desk.capture();
    // The new text also turns the final "." into "!", a change away from the separator. The value
    // below staying as it was shows that this part was not written either.
    EXPECT_EQ(desk.replace(again, QStringLiteral("Dear Sam, Thanks for the flowers!")),
              Case::unsupportedTextLayout);
    EXPECT_EQ(desk.field->value(), QStringLiteral("Dear Sam,\u2029Thanks for the flowers."));
}

TEST(TextWriteEndToEnd, ADiffStopsWhereTheFieldChangedUnderIt) {
    const QString original = QStringLiteral("Dear Sam,\u2029I wrold like a cofee.");
    EditorDesk desk(QStringLiteral("Dear Sam,I wrold like a cofee."), QStringLiteral("com.example.partial"));
    desk.field->insertValueOnlyText(9, QStringLiteral("\u2029"));
    // Slows the words down enough for the user's change to fall between two of them.
    desk.app->quirks.valueUpdateDelay = 0.05; // each word takes a moment to land
    desk.field->setSelection({0, 0});
    const TextCapture capture = desk.capture();
    ASSERT_EQ(capture.text, original);
    // While "coffee" is being confirmed, the user changes the first letter.
    desk.desktop.schedule(0.06, [&] { desk.field->replace({0, 1}, QStringLiteral("d"), true); });
    EXPECT_EQ(desk.replace(capture, QStringLiteral("Dear Sam,\u2029I would like a coffee.")),
              Case::writeVerificationFailed);
    // The last word was written, the first was not: the field had changed before
    // it.
    EXPECT_EQ(desk.field->text(), QStringLiteral("dear Sam,I wrold like a coffee."));
}

TEST(TextWriteEndToEnd, TheUserTypingDuringAWriteStopsIt) {
    EditorDesk desk(typo, QStringLiteral("com.example.typing"));
    desk.app->quirks.valueUpdateDelay = 0.2; // the selected-text write lands late
    // Connects the keyboard to the engine: a key typed while the guard is active interrupts the
    // write in progress. The guard holds a reference to the desk and is declared after it, so it
    // is destroyed first.
    TypingGuard guard(desk.desktop.keyboard(), [&desk] { desk.engine.interruptActiveWrite(); });
    ASSERT_TRUE(guard.begin());
    // Falls between the start of the write and the moment its text lands at 0.2 seconds.
    desk.desktop.schedule(0.1, [&] { desk.desktop.userTypes(QStringLiteral("!")); });
    test::LogCapture log;
    // The fix lands after the key: it is reported, as it reads back in place beside the user's
    // typing, and the caret stays where the typing put it.
    EXPECT_EQ(desk.fixWholeField(fixedTypo, 19), std::nullopt);
    guard.end();
    EXPECT_TRUE(log.contains(textAccessLog, QtInfoMsg, u"Write interrupted by input; caret recovery: "));
    EXPECT_EQ(desk.field->text(), fixedTypo + QStringLiteral("!"));
    // The text is 20 units after the correction and 21 with the "!", and the caret stands behind
    // both.
    EXPECT_EQ(desk.field->selection(), (TextRange{fixedTypo.size() + 1, 0}));
    // An interrupted write proves nothing about the editor, so a slow one must not be recorded as
    // one that ignores writes.
    EXPECT_TRUE(desk.learntSelectedTextIgnorers().isEmpty()); // nothing learnt from an interrupted write
    EXPECT_EQ(desk.calls(Kind::write, QStringLiteral("AXValue")),
              0); // no later way was tried
    // The engine has to let go of the write after an interruption too, or it would still count as
    // active.
    EXPECT_EQ(desk.engine.activeWrite(), nullptr);
}

TEST(TextWriteEndToEnd, AnApplicationSwitchedOffDuringAWriteIsNotWritten) {
    EditorDesk desk(typo, QStringLiteral("com.example.switched.off"));
    desk.app->quirks.ignoresSelectedTextWrites = true; // the first way takes 0.25 s to fail
    // At 0.1 seconds the first way is still being waited for. The application was enabled when the
    // write began, so the facade's own refusal with disabledForApp does not apply.
    desk.desktop.schedule(
        0.1, [&] { desk.policies.setEnabled(false, QStringLiteral("com.example.switched.off")); });
    // The engine's continuation test fails while it waits for the first way: no later way is
    // tried, and the write ends unconfirmed.
    EXPECT_EQ(desk.fixWholeField(fixedTypo, 0), Case::writeVerificationFailed);
    EXPECT_EQ(desk.field->text(), typo);
    EXPECT_EQ(desk.calls(Kind::write, QStringLiteral("AXValue")), 0);
    // No key means that pasting was not tried either, which would have been the last way left.
    EXPECT_TRUE(desk.keys().empty());
}

} // namespace
} // namespace tazel
