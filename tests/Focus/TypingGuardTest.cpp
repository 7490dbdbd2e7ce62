/*
 * Checks the guard that counts the user's key presses while the program writes into a field.
 * begin() and end() bracket a write and may nest; in between, an event tap counts each user key,
 * runs the callback and lets the key pass. The count runs on over several writes.
 */
#include "TazelKit/Focus/TypingGuard.h"

#include "Platform/Simulated/SimulatedDesktop.h"
#include "TazelKit/TextAccess/KeystrokeSender.h"

#include <gtest/gtest.h>

namespace tazel {
namespace {

class TypingGuardTest : public testing::Test {
protected:
    SimulatedDesktop desktop;
    std::shared_ptr<SimulatedTextElement> field;
    // Declared before the guard, whose callback adds to it.
    int keyDowns = 0;
    TypingGuard guard{desktop.keyboard(), [this] { ++keyDowns; }};

    void SetUp() override {
        auto app = desktop.addApp(QStringLiteral("com.example.editor"), QStringLiteral("Editor"));
        field = app->addFocusedTextField(QStringLiteral("abc"));
        desktop.activate(app);
        desktop.deliverNotifications();
    }
};

TEST_F(TypingGuardTest, CountsTheUsersKeysDuringAWriteAndPassesThemOn) {
    EXPECT_TRUE(guard.begin());
    field->setSelection({3, 0});
    desktop.userTypes(QStringLiteral("x"));
    EXPECT_EQ(guard.interruptions(), 1);
    EXPECT_EQ(keyDowns, 1);
    EXPECT_EQ(field->text(), QStringLiteral("abcx")); // the key still reached the field

    CGKeystrokeSender(desktop.keyboard()).post(SimulatedKey::c, EventFlag::command);
    EXPECT_EQ(guard.interruptions(), 1); // the program's own key is not counted
    guard.end();
    desktop.userTypes(QStringLiteral("y"));
    // end() neither resets the count nor lets later keys add to it.
    EXPECT_EQ(guard.interruptions(), 1);
    EXPECT_FALSE(guard.isActive());
}

TEST_F(TypingGuardTest, NestedWritesKeepTheGuardUntilTheLastEnd) {
    guard.begin();
    guard.begin();
    guard.end();
    EXPECT_TRUE(guard.isActive());
    desktop.userTypes(QStringLiteral("x"));
    EXPECT_EQ(guard.interruptions(), 1);
    guard.end();
    guard.end(); // unbalanced: stays at zero
    EXPECT_FALSE(guard.isActive());
    // If the extra end() had taken the depth to -1, this begin() would only bring it back to 0 and
    // the guard would stay inactive.
    guard.begin();
    EXPECT_TRUE(guard.isActive());
}

TEST_F(TypingGuardTest, TheSystemSwitchingTheTapOffIsUndoneOnlyDuringAWrite) {
    guard.begin();
    desktop.keyboard().disableTapsBySystem();
    // This key is counted although the tap was switched off in mid-write, so the guard must have
    // switched it on again.
    desktop.userTypes(QStringLiteral("x"));
    EXPECT_EQ(guard.interruptions(), 1);
    guard.end();
    desktop.keyboard().disableTapsBySystem();
    // The tap was switched off between two writes, so it is this begin() that has to bring it
    // back. The count then goes on from 1 to 2.
    guard.begin();
    desktop.userTypes(QStringLiteral("y"));
    EXPECT_EQ(guard.interruptions(), 2);
}

TEST_F(TypingGuardTest, WithoutATapBeginFailsAndALaterBeginRetries) {
    desktop.keyboard().setTapsAvailable(false);
    EXPECT_FALSE(guard.begin());
    desktop.userTypes(QStringLiteral("x"));
    // No tap exists to see this key.
    EXPECT_EQ(guard.interruptions(), 0);
    desktop.keyboard().setTapsAvailable(true);
    EXPECT_TRUE(guard.begin()); // the write begun before is still in progress: the tap guards it
    desktop.userTypes(QStringLiteral("y"));
    EXPECT_EQ(guard.interruptions(), 1);
}

} // namespace
} // namespace tazel
