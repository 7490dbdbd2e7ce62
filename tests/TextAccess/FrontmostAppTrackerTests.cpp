/*
 * Tests which application counts as the target while this program itself may be in front. The
 * tracker takes the frontmost application when it is constructed and afterwards follows activation
 * notifications, which the simulated desktop holds back until deliverNotifications is called.
 */
#include "TazelKit/TextAccess/FrontmostAppTracker.h"

#include "Platform/Simulated/SimulatedDesktop.h"

#include <gtest/gtest.h>

namespace tazel {
namespace {

const QString kOwnBundle = QStringLiteral("com.hethan.vossel");

TEST(FrontmostAppTracker, StartsEmptyWhenThisProgramIsFrontmost) {
    SimulatedDesktop desktop;
    // The program itself is frontmost at construction, so there is nothing to remember until
    // another application is activated.
    const auto self = desktop.addSelf(kOwnBundle);
    desktop.activate(self);
    desktop.deliverNotifications();
    FrontmostAppTracker tracker(desktop.workspace(), kOwnBundle);
    EXPECT_FALSE(tracker.lastOtherApp());
    EXPECT_FALSE(tracker.targetApp());
    EXPECT_FALSE(tracker.targetPID());

    const auto editor = desktop.addApp(QStringLiteral("com.apple.TextEdit"), QStringLiteral("TextEdit"));
    desktop.activate(editor);
    desktop.deliverNotifications();
    EXPECT_EQ(tracker.targetApp(), editor);
}

TEST(FrontmostAppTracker, RemembersTheEditorWhileThisProgramIsFrontmost) {
    SimulatedDesktop desktop;
    const auto self = desktop.addSelf(kOwnBundle);
    const auto editor = desktop.addApp(QStringLiteral("com.apple.TextEdit"), QStringLiteral("TextEdit"));
    const auto copy = desktop.addApp(kOwnBundle, QStringLiteral("Tazel copy"));
    desktop.activate(editor);
    // The editor's activation has not been delivered yet, so the tracker can only know it by
    // asking the workspace on construction.
    FrontmostAppTracker tracker(desktop.workspace(), kOwnBundle);
    EXPECT_EQ(tracker.lastOtherApp(), editor);

    desktop.activate(self);
    desktop.deliverNotifications();
    EXPECT_EQ(tracker.targetApp(), editor);
    EXPECT_EQ(tracker.targetPID(), editor->processIdentifier());

    // Another running copy of this program is never remembered or returned.
    desktop.activate(copy);
    desktop.deliverNotifications();
    EXPECT_EQ(tracker.lastOtherApp(), editor);
    EXPECT_EQ(tracker.targetApp(), editor);

    // Quitting affects what is returned, not what is remembered: both target getters become empty
    // although lastOtherApp still holds the editor.
    editor->quit();
    EXPECT_FALSE(tracker.targetApp());
    EXPECT_FALSE(tracker.targetPID());
    EXPECT_EQ(tracker.lastOtherApp(), editor); // kept, only not returned
}

TEST(FrontmostAppTracker, WithoutBundleIdentifierOnlyTheProcessCounts) {
    SimulatedDesktop desktop;
    desktop.addSelf(kOwnBundle);
    const auto sameBundle = desktop.addApp(kOwnBundle, QStringLiteral("Other copy"));
    desktop.activate(sameBundle);
    // Without an identifier to compare, a second process with the same bundle is an ordinary other
    // application and becomes the target.
    FrontmostAppTracker tracker(desktop.workspace(), std::nullopt);
    EXPECT_EQ(tracker.targetApp(), sameBundle);
}

TEST(FrontmostAppTracker, ReleasedTrackerGetsNoMoreActivations) {
    SimulatedDesktop desktop;
    const auto editor = desktop.addApp(QStringLiteral("com.apple.TextEdit"), QStringLiteral("TextEdit"));
    {
        FrontmostAppTracker tracker(desktop.workspace(), kOwnBundle);
        // The activation is queued while the tracker is alive and delivered after its scope has
        // ended. The test passes if that delivery reaches no destroyed object.
        desktop.activate(editor);
    }
    desktop.deliverNotifications(); // must not reach the released tracker
    SUCCEED();
}

} // namespace
} // namespace tazel
