/*
 * Exercises AutomaticUndoWatcher on a simulated desktop, where a field has just been changed by an
 * automatic edit. A test starts a watch with an UndoEntry, lets the user, the host or the program
 * bring the old text back, and moves a simulated clock so that the watcher looks at the field. Two
 * results are kept apart throughout: the report through onReverted, and the lowering of the
 * application's edit ceiling, which only an undo by the user brings about. The watch lasts ten
 * seconds, and the tests also check that it leaves no timer running.
 */
#include "TazelKit/Zub/AutomaticUndoWatcher.h"

#include "Platform/Simulated/SimulatedDesktop.h"
#include "TazelKit/TextAccess/AppPolicyStore.h"
#include "TazelKit/TextAccess/KeystrokeSender.h"
#include "TazelKit/Zub/AppEditCeilings.h"
#include "tests/Common/LogCapture.h"
#include "tests/Common/QtPrinters.h"
#include "tests/Common/SimulatedTextDesk.h"
#include "tests/Common/TemporaryDefaults.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>
#include <vector>

namespace tazel {
namespace {

using namespace std::chrono_literals;
using Origin = UndoEntry::Origin;

const QString focusCategory = QStringLiteral("com.hethan.vossel.focus");
const QString before = QStringLiteral("I wrold like a cofee.");
const QString after = QStringLiteral("I would like a coffee.");
const QString textEdit = QStringLiteral("com.apple.TextEdit");

// TextEdit in front with a field that an automatic edit has just changed from `before` to `after`
// (as one step of its own undo history), the ceilings, and the watcher with a record of what it
// reported.
struct WatcherDesk : test::SimulatedTextDesk {
    // The edit goes into the field's undo history, which is what lets a later Command-Z restore
    // the old text. Its notifications are delivered here so that they aren't still waiting when a
    // test starts its watch.
    WatcherDesk() : SimulatedTextDesk(before) {
        field->replaceValue(after, true);
        desktop.deliverNotifications();
        watcher.onReverted = [this](const QString& bundleID, const QString& original) {
            reports.push_back(bundleID + u": "_qs + original);
        };
    }

    // The order of these members matters: policies and ceilings are built from defaults, and the
    // watcher from both. Destruction runs in reverse, so the watcher goes before the objects it
    // was given.
    test::TemporaryDefaults defaults;
    AppPolicyStore policies{defaults.defaults()};
    AppEditCeilings ceilings{defaults.defaults(), clock};
    AutomaticUndoWatcher watcher{desktop.platform(), ceilings, policies, clock};
    std::vector<QString> reports;

    // Each call makes an entry of its own, even with equal texts. The watcher's reverted accepts a
    // copy of the watched entry but not a second one made here.
    UndoEntry entry(Origin origin = Origin::automatic, const QString& original = before,
                    const QString& result = after) {
        return UndoEntry(original, result,
                         TextCapture{original, true, TextRange{0, original.size()}, element, app},
                         clock.wallNow(), true, origin);
    }
    // The main loop is run after the clock has moved, so that work queued by timers that came due
    // is done before the test checks anything.
    void tick(Duration step) {
        clock.advance(step);
        test::pumpMainLoop();
    }
    // Changes the text without any key or click, which is how the watcher recognises a revert by
    // the host.
    void hostPutsBack(const QString& text = before) {
        field->setText(text);
        desktop.deliverNotifications();
    }
    void userPressesUndo() {
        desktop.userPressesKey(SimulatedKey::z, EventFlag::command);
        desktop.deliverNotifications();
    }
    EditLevel ceiling() const { return ceilings.ceiling(textEdit); }
};

// Every case starts with the same watched edit and differs only in what happens meanwhile. A
// restored text is always reported if it counts at all; whether the ceiling falls depends on user
// input having come before it.
TEST(AutomaticUndoWatcherTest, TellsAUserUndoFromAHostRevert) {
    struct Case {
        const char* name;
        std::function<void(WatcherDesk&)> meanwhile;
        bool reported;
        bool lowered;
        // When null, the case requires that no message about the automatic edit appears at all.
        const char* logged = nullptr;
    };
    const auto hostRevert = [](WatcherDesk& d) { d.hostPutsBack(); };
    const std::vector<Case> cases{
        {"host revert", hostRevert, true, false,
         "Zub automatic edit reverted by host com.apple.TextEdit; ceiling kept"},
        {"host undo shortcut", [](WatcherDesk& d) { d.userPressesUndo(); }, true, true,
         "Zub automatic undone by user in com.apple.TextEdit; lowering ceiling"},
        {"a click, then the old text",
         [](WatcherDesk& d) {
             // The host restores the text here as well, but the click before it is user input, so
             // the undo is put down to the user and the ceiling falls.
             d.desktop.userClicks();
             d.hostPutsBack();
         },
         true, true, "Zub automatic undone by user in com.apple.TextEdit; lowering ceiling"},
        {"own keys, then the old text",
         [](WatcherDesk& d) {
             // This is the same Command-Z as in the shortcut case, but sent by the program itself.
             // It must not pass for the user's, so the revert is reported and the ceiling stays.
             d.keystrokes->post(SimulatedKey::z, EventFlag::command);
             d.desktop.deliverNotifications();
         },
         true, false, "Zub automatic edit reverted by host com.apple.TextEdit; ceiling kept"},
        {"the user types on", [](WatcherDesk& d) { d.desktop.userTypes(u" Thanks."_qs); }, false, false},
        {"another application in front",
         [](WatcherDesk& d) {
             d.desktop.activate(d.desktop.addApp(u"com.apple.Notes"_qs, u"Notes"_qs));
             d.userPressesUndo();
         },
         false, false},
        {"focus on another field",
         [](WatcherDesk& d) {
             // The newly focused field already holds the old text, so comparing text alone would
             // report an undo. The watcher has to stick to the element that was edited.
             d.app->focus(d.field->enclosingWindow()->addTextElement(u"AXTextField"_qs, before));
             d.userPressesUndo();
         },
         false, false},
        {"search placeholder",
         [](WatcherDesk& d) {
             d.field->setPlaceholder(u"Search or type an Address"_qs);
             d.userPressesUndo();
         },
         false, false},
        {"search subrole",
         [](WatcherDesk& d) {
             d.field->setSubrole(u"AXSearchField"_qs);
             d.userPressesUndo();
         },
         false, false},
        {"application disabled",
         [](WatcherDesk& d) {
             // The policy changes after the watch has begun, so checking it only at the start
             // wouldn't be enough.
             d.policies.set(AppPolicy::disabled, textEdit);
             d.userPressesUndo();
         },
         false, false},
        {"not trusted",
         [](WatcherDesk& d) {
             d.desktop.accessibility().setTrusted(false);
             d.userPressesUndo();
         },
         false, false},
        {"old text back after the window",
         [](WatcherDesk& d) {
             // Passes the ten-second window first, so the undo that follows comes too late to
             // count.
             d.tick(10200ms);
             d.userPressesUndo();
         },
         false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WatcherDesk desk;
        desk.watcher.watch(desk.entry());
        // Capturing starts after watch, so the checks below cover only messages from the case
        // itself.
        test::LogCapture log;
        c.meanwhile(desk);
        desk.tick(200ms);
        // The first step gives the watcher one look at the field; this one goes past the end of
        // the window, so even cases without a report must have finished.
        desk.tick(11s);
        EXPECT_EQ(desk.reports, c.reported ? std::vector<QString>{u"com.apple.TextEdit: "_qs + before}
                                           : std::vector<QString>{});
        EXPECT_EQ(desk.ceiling(), c.lowered ? EditLevel::polish : EditLevel::rewrite);
        if (c.logged) {
            EXPECT_TRUE(log.contains(focusCategory, QtInfoMsg, QString::fromUtf8(c.logged)));
        } else {
            EXPECT_FALSE(log.anyMessageContains(u"Zub automatic"));
        }
        // Every watch ends within its window and leaves no timer behind.
        EXPECT_FALSE(desk.watcher.isWatching());
        EXPECT_EQ(desk.clock.pendingTimers(), 0u);
    }
}

// Fixes the interval at 200 ms: nothing is reported after 199 ms, and one more millisecond brings
// the report.
TEST(AutomaticUndoWatcherTest, TheFieldIsLookedAtFiveTimesASecond) {
    WatcherDesk desk;
    desk.watcher.watch(desk.entry());
    desk.hostPutsBack();
    desk.tick(199ms);
    EXPECT_TRUE(desk.reports.empty());
    desk.tick(1ms);
    EXPECT_EQ(desk.reports.size(), 1u);
}

TEST(AutomaticUndoWatcherTest, WatchesOnlyTheNewestAutomaticEdit) {
    WatcherDesk desk;
    const UndoEntry first = desk.entry();
    desk.watcher.watch(first);

    // Other origins leave the running watch alone.
    desk.watcher.watch(desk.entry(Origin::instruction, after, u"Something else"_qs));
    desk.watcher.watch(desk.entry(Origin::legacy, after, u"Something else"_qs));
    desk.tick(1s);
    EXPECT_TRUE(desk.watcher.isWatching());

    // A second automatic edit takes over without a word about the first.
    desk.field->replaceValue(u"I would like a coffee!"_qs, true);
    desk.watcher.watch(desk.entry(Origin::automatic, after, u"I would like a coffee!"_qs));
    // This is the original text of the first edit, which is no longer watched, so its return means
    // nothing. Only the text before the second edit, put back below, is reported.
    desk.hostPutsBack(before);
    desk.tick(1s);
    EXPECT_TRUE(desk.reports.empty());
    desk.hostPutsBack(after);
    desk.tick(200ms);
    EXPECT_EQ(desk.reports, std::vector<QString>{u"com.apple.TextEdit: "_qs + after});
    EXPECT_EQ(desk.ceiling(), EditLevel::rewrite);
}

// Covers reverted, the direct call for an undo made through the program. It counts up to and
// including ten seconds, so 10 s lowers the ceiling and 10001 ms doesn't, and only for the entry
// being watched.
TEST(AutomaticUndoWatcherTest, TheProgramsOwnUndoCountsWithinTheWindow) {
    struct Case {
        const char* name;
        Duration wait;
        std::function<UndoEntry(WatcherDesk&, const UndoEntry&)> removed;
        bool lowered;
    };
    const auto same = [](WatcherDesk&, const UndoEntry& watched) { return watched; };
    const std::vector<Case> cases{
        {"at once", 0ms, same, true},
        {"at ten seconds", 10s, same, true},
        {"after ten seconds", 10001ms, same, false},
        {"another entry", 1s, [](WatcherDesk& d, const UndoEntry&) { return d.entry(); }, false},
        {"an instruction", 0ms, [](WatcherDesk& d, const UndoEntry&) { return d.entry(Origin::instruction); },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WatcherDesk desk;
        const UndoEntry watched = desk.entry();
        desk.watcher.watch(watched);
        // The wall clock moves without the ticks, so that only `reverted` can judge.
        desk.clock.setWallNow(desk.clock.wallNow() + c.wait);
        desk.watcher.reverted(c.removed(desk, watched));
        EXPECT_EQ(desk.ceiling(), c.lowered ? EditLevel::polish : EditLevel::rewrite);
        EXPECT_EQ(desk.reports.size(), c.lowered ? 1u : 0u);
    }
}

// The word unknown stands in for the missing identifier in all three places: the callback, the key
// under which the ceiling is lowered, and the log.
TEST(AutomaticUndoWatcherTest, AnApplicationWithoutIdentifierIsCalledUnknown) {
    test::SimulatedTextDesk nameless(before, std::nullopt, u"Nameless"_qs);
    test::TemporaryDefaults defaults;
    AppPolicyStore policies(defaults.defaults());
    AppEditCeilings ceilings(defaults.defaults(), nameless.clock);
    AutomaticUndoWatcher watcher(nameless.desktop.platform(), ceilings, policies, nameless.clock);
    QString reported;
    watcher.onReverted = [&](const QString& bundleID, const QString&) { reported = bundleID; };
    const UndoEntry entry(
        before, after, TextCapture{before, true, TextRange{0, before.size()}, nameless.element, nameless.app},
        nameless.clock.wallNow(), true, Origin::automatic);
    watcher.watch(entry);
    test::LogCapture log;
    watcher.reverted(entry);
    EXPECT_EQ(reported, u"unknown"_qs);
    EXPECT_EQ(ceilings.ceiling(u"unknown"_qs), EditLevel::polish);
    EXPECT_TRUE(log.contains(focusCategory, QtInfoMsg,
                             u"Zub automatic undone by user in unknown; lowering ceiling"_qs));
}

// The callback destroys the watcher while the watcher is still calling it. After that call the
// watcher must not touch its own members, and its timer must already be gone or go with it.
TEST(AutomaticUndoWatcherTest, TheOwnerMayDropTheWatcherFromItsCallback) {
    WatcherDesk desk;
    auto watcher = std::make_unique<AutomaticUndoWatcher>(desk.desktop.platform(), desk.ceilings,
                                                          desk.policies, desk.clock);
    int calls = 0;
    watcher->onReverted = [&](const QString&, const QString&) {
        // Counted before the reset, because destroying the watcher may also destroy this lambda
        // and its captures.
        ++calls;
        watcher.reset();
    };
    watcher->watch(desk.entry());
    desk.hostPutsBack();
    desk.tick(200ms);
    // Allows time for several more looks, so a timer that outlived the watcher would show up as a
    // second call or in the count of pending timers.
    desk.tick(1s);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(watcher, nullptr);
    EXPECT_EQ(desk.clock.pendingTimers(), 0u);
}

} // namespace
} // namespace tazel
