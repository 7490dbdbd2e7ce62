/*
 * Checks the writing settings pane: the preferences editor with its character limit, and the
 * choice of background behavior with the rows, notes and footer that depend on it. The tests act
 * on the pane's own controls and then compare the stored settings with what the pane shows, or
 * change a setting and watch the pane follow. Whether the experience is on is settled before the
 * pane is built, because it decides which controls exist at all. Where the pane reacts to a
 * setting, the main loop is pumped before its labels are read.
 */
#include "App/SettingsWindow/SettingsNote.h"
#include "App/SettingsWindow/SettingsToggle.h"
#include "App/SettingsWindow/SymbolLabel.h"
#include "App/SettingsWindow/WritingSettingsView.h"
#include "tests/Common/AsyncTesting.h"
#include "tests/Common/SettingsDesk.h"

#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QSlider>
#include <QTextCursor>

#include <gtest/gtest.h>

namespace tazel {
namespace {

struct WritingDesk : test::SettingsDesk {
    // Declared before the pane, so that it is built earlier and destroyed later than the pane that
    // receives it.
    SettingsServices context = services();
    std::unique_ptr<WritingSettingsView> pane;

    explicit WritingDesk(bool experience = false) {
        setZubExperience(experience);
        pane = std::make_unique<WritingSettingsView>(context);
    }
    // Inserts the whole text as one edit, as a paste does, so the limit meets the excess all at
    // once.
    void paste(const QString& text) { pane->preferencesEditor()->textCursor().insertText(text); }
    void pick(BackgroundBehavior behavior) {
        // QComboBox sends activated only for a choice by the user, not when code sets the index,
        // so the signal is emitted by hand.
        emit pane->behaviorPicker()->activated(pane->behaviorPicker()->findData(behavior.rawValue()));
        test::pumpMainLoop();
    }
};

TEST(WritingSettingsView, WithTheExperienceOnOnlyTheNoteIsShown) {
    WritingDesk desk(true);
    // The accessors return null for controls that were not built, so callers have to know which
    // form of the pane they hold.
    EXPECT_FALSE(desk.pane->preferencesEditor());
    EXPECT_FALSE(desk.pane->behaviorPicker());
    const auto notes = desk.pane->findChildren<SettingsNote*>();
    ASSERT_EQ(notes.size(), 1);
    EXPECT_TRUE(notes.first()->text().startsWith(QStringLiteral("Tazel fixes typos as you pause.")));
}

// The limit counts characters as the reader sees them, not UTF-16 units. 600 emoji take 600 × 5 =
// 3000 units and still fit; the 601st makes 3005 units and exactly one omitted character.
TEST(WritingSettingsView, PreferencesAreCutAt600Characters) {
    const QString emoji =
        QString::fromUtf8("\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x92\xBB"); // 5 units, 1 character
    const struct {
        const char* name;
        QString text;
        QString counter;
        qsizetype omitted;
    } cases[] = {
        {"650 letters", QString(650, u'a'), "600/600", 50},
        {"600 letters", QString(600, u'a'), "600/600", 0},
        {"600 emoji", emoji.repeated(600), "600/600", 0},
        {"601 emoji", emoji.repeated(601), "600/600", 1},
        {"short", QStringLiteral("Keep it casual."), "15/600", 0},
    };
    for (const auto& c : cases) {
        // A new desk for each row, as paste adds to whatever the editor already holds.
        WritingDesk desk;
        desk.paste(c.text);
        EXPECT_EQ(desk.pane->counter()->text(), c.counter) << c.name;
        EXPECT_EQ(desk.pane->omittedCharacters(), c.omitted) << c.name;
        EXPECT_EQ(desk.pane->omittedLabel()->isHidden(), c.omitted == 0) << c.name;
        // The cut applies to the editor as well as the setting; the two must never show different
        // texts.
        EXPECT_EQ(desk.pane->preferencesEditor()->toPlainText(), desk.settings->customInstructions.value())
            << c.name;
    }

    WritingDesk desk;
    desk.paste(QString(650, u'a'));
    EXPECT_EQ(desk.settings->customInstructions.value(), QString(600, u'a'));
    EXPECT_EQ(desk.pane->omittedLabel()->text(),
              QStringLiteral("600-character limit. The last 50 characters weren\u2019t saved."));
    EXPECT_EQ(desk.pane->counter()->accessibleName(), QStringLiteral("600 of 600 characters"));
    // Deleting one character removes the label; the caret stays where it was.
    QTextCursor cursor = desk.pane->preferencesEditor()->textCursor();
    cursor.setPosition(300);
    // textCursor() returns a copy, so moving it changes nothing in the editor until it is set
    // back.
    desk.pane->preferencesEditor()->setTextCursor(cursor);
    cursor.deletePreviousChar();
    EXPECT_TRUE(desk.pane->omittedLabel()->isHidden());
    EXPECT_EQ(desk.pane->counter()->text(), QStringLiteral("599/600"));
    // Deleting before position 300 leaves the caret at 299. Replacing the editor's whole text on
    // each edit would lose this position.
    EXPECT_EQ(desk.pane->preferencesEditor()->textCursor().position(), 299);
}

// The expected texts keep two significant digits and drop trailing zeros, so 0.75 stays whole and
// 1.0 becomes 1. 1.25 is an exact tie in binary and goes to the even digit, giving 1.2.
TEST(WritingSettingsView, DelayText) {
    const struct {
        double seconds;
        const char* text;
    } cases[] = {{0.5, "0.5 s"}, {1.0, "1 s"}, {1.25, "1.2 s"}, {0.75, "0.75 s"}, {4.0, "4 s"}};
    for (const auto& c : cases) {
        EXPECT_EQ(WritingSettingsView::delayText(c.seconds), QString::fromLatin1(c.text)) << c.seconds;
    }
}

TEST(WritingSettingsView, FixBehaviorRowsAndFooter) {
    WritingDesk desk;
    desk.pick(BackgroundBehavior::prepare);
    EXPECT_FALSE(desk.pane->prepareNote()->isHidden());
    EXPECT_TRUE(desk.pane->pauseRows()->isHidden());
    EXPECT_EQ(desk.pane->behaviorNote()->text(),
              QStringLiteral("Prepares short drafts while your cursor is at the "
                             "end. Your shortcut applies the result."));

    desk.pick(BackgroundBehavior::off);
    EXPECT_TRUE(desk.pane->behaviorSection()->footer()->isHidden());
    EXPECT_TRUE(desk.pane->prepareNote()->isHidden());

    // Passing through suggest first makes the final choice replace another active mode, not just
    // switch on from off.
    desk.pick(BackgroundBehavior::suggest);
    desk.pick(BackgroundBehavior::auto_);
    EXPECT_TRUE(desk.settings->alwaysOn.value());
    EXPECT_EQ(desk.settings->alwaysOnMode.value(), AlwaysOnMode::auto_);
    EXPECT_FALSE(desk.pane->pauseRows()->isHidden());
    EXPECT_EQ(desk.pane->behaviorSection()->footer()->text(),
              QStringLiteral("Background checks send text to your AI connection and use its allowance."));
    // Changed in the settings, not in the pane: the footer must follow a connection chosen
    // elsewhere.
    desk.settings->providerChoice.set(ProviderChoice::local);
    test::pumpMainLoop();
    EXPECT_EQ(desk.pane->behaviorSection()->footer()->text(), QStringLiteral("Checks run on this computer."));

    // The slider moves in quarter seconds; the early-status switch follows "Show feedback".
    desk.pane->delaySlider()->setValue(3);
    // Position 3 is 0.5 + 3 × 0.25 = 1.25 seconds. The setting keeps the exact value even though
    // the label below rounds it to 1.2.
    EXPECT_DOUBLE_EQ(desk.settings->alwaysOnDelay.value(), 1.25);
    test::pumpMainLoop();
    EXPECT_EQ(desk.pane->delayLabel()->text(), QStringLiteral("1.2 s"));
    desk.settings->showEarlyTypingStatus.set(true);
    desk.settings->showHUD.set(false);
    test::pumpMainLoop();
    // With feedback off the switch is disabled but stays checked, so the user's choice is still
    // there when feedback returns.
    EXPECT_FALSE(desk.pane->earlyStatusToggle()->isEnabled());
    EXPECT_TRUE(desk.pane->earlyStatusToggle()->isChecked());
}

} // namespace
} // namespace tazel
