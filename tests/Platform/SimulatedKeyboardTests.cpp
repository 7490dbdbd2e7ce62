/*
 * Drives a simulated desktop and checks what reaches the focused text field, the clipboard and the
 * observers. Keystrokes posted by the program carry an origin tag, while userTypes and userClicks
 * stand for the person's own input. Taps, monitors and observers last as long as the token or
 * pointer handed out for them, so the tests hold these in locals and reset them to unsubscribe.
 * Workspace changes take effect at once, but their observers hear of them only when
 * deliverNotifications runs.
 */
#include "Platform/Simulated/SimulatedDesktop.h"

#include <gtest/gtest.h>

namespace tazel {
namespace {

// Must differ from 0, the sourceUserData of the user's own typing, or posted and typed keys could
// not be told apart.
constexpr qint64 kTag = 0x54617a6c;

// Starting point of the keyboard tests: one app in front with a focused field reading "one two", 7
// characters long. The members must keep this order, as each is initialised from the one before
// it.
struct Desk {
    SimulatedDesktop desktop;
    SimulatedAppPtr app = desktop.addApp(QStringLiteral("com.example.notes"), QStringLiteral("Notes"));
    std::shared_ptr<SimulatedTextElement> field = app->addFocusedTextField(QStringLiteral("one two"));

    // Typed keys reach the field only while its app is frontmost.
    Desk() { desktop.activate(app); }

    void command(quint16 key, EventFlags extra = 0) {
        desktop.keyboard().postKeystroke(key, EventFlag::command | extra, kTag);
    }
    void key(quint16 key, EventFlags flags = 0) { desktop.keyboard().postKeystroke(key, flags, kTag); }
};

// A TextRange is a location and a length, not a start and an end: in "one two", {4, 3} is "two",
// and {4, 0} is a caret before the "t". Every case states the selection it starts from, the keys
// to play in order, and the text and selection expected afterwards.
TEST(SimulatedKeyboard, EditingKeysActOnTheFocusedField) {
    struct Case {
        const char* name;
        TextRange selection;
        std::vector<std::pair<quint16, EventFlags>> keys;
        QString text;
        TextRange after;
    };
    using namespace SimulatedKey;
    const EventFlags cmd = EventFlag::command;
    const EventFlags shift = EventFlag::shift;
    // Two shift-lefts from caret 3 give {1, 2}: the location moves back while the length grows.
    // Shift-right from 4 keeps the location and grows only the length. Undo restores the caret
    // with the text: delete at 3 leaves "on two" with the caret at 2, and command-z brings back
    // "one two" with the caret at 3.
    const Case cases[] = {
        {"select all", {2, 0}, {{a, cmd}}, QStringLiteral("one two"), {0, 7}},
        {"left collapses a selection", {4, 3}, {{leftArrow, 0}}, QStringLiteral("one two"), {4, 0}},
        {"right collapses a selection", {0, 3}, {{rightArrow, 0}}, QStringLiteral("one two"), {3, 0}},
        {"left moves the caret", {3, 0}, {{leftArrow, 0}}, QStringLiteral("one two"), {2, 0}},
        {"shift-left grows the selection",
         {3, 0},
         {{leftArrow, shift}, {leftArrow, shift}},
         QStringLiteral("one two"),
         {1, 2}},
        {"shift-right grows the selection", {4, 0}, {{rightArrow, shift}}, QStringLiteral("one two"), {4, 1}},
        {"command-up goes to the start", {5, 2}, {{upArrow, cmd}}, QStringLiteral("one two"), {0, 0}},
        {"command-down goes to the end", {1, 0}, {{downArrow, cmd}}, QStringLiteral("one two"), {7, 0}},
        {"delete takes the character before", {3, 0}, {{deleteKey, 0}}, QStringLiteral("on two"), {2, 0}},
        {"delete takes the selection", {3, 4}, {{deleteKey, 0}}, QStringLiteral("one"), {3, 0}},
        {"forward delete takes the character after",
         {3, 0},
         {{forwardDelete, 0}},
         QStringLiteral("onetwo"),
         {3, 0}},
        {"undo reverts the last edit", {3, 0}, {{deleteKey, 0}, {z, cmd}}, QStringLiteral("one two"), {3, 0}},
        {"cut removes the selection", {0, 4}, {{x, cmd}}, QStringLiteral("two"), {0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new desk for each case, so that edits, undo steps and selections do not carry over to
        // the next one.
        Desk desk;
        desk.field->setSelection(c.selection);
        for (const auto& [keyCode, flags] : c.keys) {
            desk.key(keyCode, flags);
        }
        EXPECT_EQ(desk.field->text(), c.text);
        EXPECT_EQ(desk.field->selection(), c.after);
    }
}

TEST(SimulatedKeyboard, CopyAndPasteGoThroughTheClipboard) {
    Desk desk;
    SimulatedPasteboard& pasteboard = desk.desktop.pasteboard();
    // Later counts are compared with this one, so the test does not depend on where the counter
    // begins.
    const qint64 before = pasteboard.changeCount();
    desk.field->setSelection({4, 3});
    desk.command(SimulatedKey::c);
    EXPECT_EQ(pasteboard.changeCount(), before + 1);
    EXPECT_EQ(pasteboard.string(), QStringLiteral("two"));

    // Pasting "two" over the selected "one" gives "two two", and the caret ends up behind the
    // pasted text, at 3.
    desk.field->setSelection({0, 3});
    desk.command(SimulatedKey::v);
    EXPECT_EQ(desk.field->text(), QStringLiteral("two two"));
    EXPECT_EQ(desk.field->selection(), (TextRange{3, 0}));

    // Nothing selected: copy leaves the clipboard alone.
    desk.command(SimulatedKey::c);
    EXPECT_EQ(pasteboard.changeCount(), before + 1);
}

// Each case puts "clip" on the clipboard, copies the selected "one" and looks whether it arrived,
// then puts "clip" back and pastes it over the selection. A password field refuses to give its
// text away but still accepts a paste.
TEST(SimulatedKeyboard, ClipboardQuirksAndPasswordFields) {
    struct Case {
        const char* name;
        // A plain function pointer is enough because the lambdas in the table capture nothing.
        void (*setUp)(Desk&);
        bool copies;
        bool pastes;
    };
    const Case cases[] = {
        {"ignores copy", [](Desk& d) { d.app->quirks.ignoresCopy = true; }, false, true},
        {"ignores paste", [](Desk& d) { d.app->quirks.ignoresPaste = true; }, true, false},
        {"password field", [](Desk& d) { d.field->setSecure(true); }, false, true},
        {"no accessibility still takes keys", [](Desk& d) { d.app->quirks.noAccessibility = true; }, true,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Desk desk;
        c.setUp(desk);
        desk.desktop.pasteboard().setStringByOtherApp(QStringLiteral("clip"));
        desk.field->setSelection({0, 3});
        desk.command(SimulatedKey::c);
        EXPECT_EQ(desk.desktop.pasteboard().string() == QStringLiteral("one"), c.copies);
        // Needed again because a successful copy has left "one" on the clipboard. Pasting that
        // over the selected "one" would not change the text, and the paste could not be seen.
        desk.desktop.pasteboard().setStringByOtherApp(QStringLiteral("clip"));
        // The copy left {0, 3} selected, so a working paste turns "one two" into "clip two".
        desk.command(SimulatedKey::v);
        EXPECT_EQ(desk.field->text() == QStringLiteral("clip two"), c.pastes);
    }
}

TEST(SimulatedKeyboard, TapsAndMonitorsSeeTheOriginTag) {
    Desk desk;
    std::vector<qint64> tapped;
    std::vector<InputEvent::Type> monitored;
    bool swallow = false;
    // The callback returns true to let a key through and false to swallow it. The second argument,
    // left empty here, is the callback for a tap switched off by the system.
    auto tap = desk.desktop.keyboard().createKeyDownTap(
        [&](const InputEvent& event) {
            tapped.push_back(event.sourceUserData);
            return !swallow;
        },
        {});
    ASSERT_TRUE(tap);
    // Unlike the tap, the monitor needs no enabling and already hears the first typed key.
    auto monitor = desk.desktop.keyboard().addGlobalMonitor(
        eventMaskBit(InputEvent::Type::keyDown), [&](const InputEvent& e) { monitored.push_back(e.type); });

    desk.desktop.userTypes(QStringLiteral("x"));
    EXPECT_TRUE(tapped.empty()); // created disabled
    tap->setEnabled(true);
    desk.key(SimulatedKey::leftArrow);
    desk.desktop.userTypes(QStringLiteral("y"));
    EXPECT_EQ(tapped, (std::vector<qint64>{kTag, 0}));
    // The three are the typed x, the posted left arrow and the typed y. The tap has only the last
    // two, since it was still disabled for the x.
    EXPECT_EQ(monitored.size(), 3u);

    swallow = true;
    desk.desktop.userTypes(QStringLiteral("z"));
    // The x went to the end, the left arrow put the caret before it, and the y landed there: "one
    // twoyx". The swallowed z changes neither the text nor the monitor's count, so the tap comes
    // before both.
    EXPECT_EQ(desk.field->text(), QStringLiteral("one twoyx"));
    EXPECT_EQ(monitored.size(), 3u);

    // Only keystrokes sent by the program are recorded here, so the left arrow is the sole entry.
    // Its key-up carries the tag as well as its key-down.
    const auto& posted = desk.desktop.keyboard().posted();
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].sourceUserData, kTag);
    EXPECT_EQ(posted[0].keyUpSourceUserData, kTag);

    monitor.reset();
    tap.reset();
    swallow = false;
    desk.desktop.userTypes(QStringLiteral("w"));
    EXPECT_EQ(monitored.size(), 3u);
    // The arrow, the y and the swallowed z make three. The w was typed after both objects were
    // released and adds nothing.
    EXPECT_EQ(tapped.size(), 3u);
}

// The program that runs the monitors decides which kind hears a key: one typed into another app
// goes to global monitors, one typed while the program itself is frontmost goes to local monitors.
// Each of the two keys here is therefore counted once.
TEST(SimulatedKeyboard, LocalMonitorsSeeKeysWhileThisProgramIsFrontmost) {
    Desk desk;
    const auto self = desk.desktop.addSelf();
    int local = 0;
    int global = 0;
    auto localToken = desk.desktop.keyboard().addLocalMonitor(
        eventMaskBit(InputEvent::Type::keyDown), [&](const InputEvent&) { return ++local, true; });
    auto globalToken = desk.desktop.keyboard().addGlobalMonitor(eventMaskBit(InputEvent::Type::keyDown),
                                                                [&](const InputEvent&) { ++global; });
    desk.desktop.userTypes(QStringLiteral("a"));
    // From here on the notes app is in the background, so the b does not reach its field.
    desk.desktop.activate(self);
    desk.desktop.userTypes(QStringLiteral("b"));
    EXPECT_EQ(global, 1);
    EXPECT_EQ(local, 1);
    EXPECT_EQ(desk.field->text(), QStringLiteral("one twoa"));
}

TEST(SimulatedKeyboard, AMonitorRemovedDuringAnEventIsNotCalledForIt) {
    Desk desk;
    const auto self = desk.desktop.addSelf();
    // The order matters: the desk starts with the notes app in front, which the global round
    // needs, and the local round then activates the program itself, which nothing here undoes.
    for (const bool local : {false, true}) {
        SCOPED_TRACE(local ? "local" : "global");
        if (local) {
            desk.desktop.activate(self);
        }
        auto& keyboard = desk.desktop.keyboard();
        const EventMask mask = eventMaskBit(InputEvent::Type::keyDown);
        int laterCalls = 0;
        ObservationTokenPtr later;
        // Captures later by reference because it is still empty at this point. The monitor that
        // uses this must be registered first, so that it runs while the other one is still waiting
        // for the same event.
        const auto first = [&] { later.reset(); };
        ObservationTokenPtr earlier =
            local ? keyboard.addLocalMonitor(mask, [&](const InputEvent&) { return first(), true; })
                  : keyboard.addGlobalMonitor(mask, [&](const InputEvent&) { first(); });
        // Local handlers return a bool and global ones return nothing, hence a separate lambda for
        // each.
        later = local ? keyboard.addLocalMonitor(mask, [&](const InputEvent&) { return ++laterCalls, true; })
                      : keyboard.addGlobalMonitor(mask, [&](const InputEvent&) { ++laterCalls; });
        desk.desktop.userTypes(QStringLiteral("a"));
        EXPECT_EQ(laterCalls, 0);
    }
}

TEST(SimulatedKeyboard, TapsCanBeRefusedOrSwitchedOffBySystem) {
    Desk desk;
    desk.desktop.keyboard().setTapsAvailable(false);
    // A refused tap is reported as an empty result, which callers have to test before they enable
    // it.
    EXPECT_FALSE(desk.desktop.keyboard().createKeyDownTap([](const InputEvent&) { return true; }, {}));
    desk.desktop.keyboard().setTapsAvailable(true);
    int disabled = 0;
    auto tap =
        desk.desktop.keyboard().createKeyDownTap([](const InputEvent&) { return true; }, [&] { ++disabled; });
    tap->setEnabled(true);
    // Switching off by the system calls the second callback once and leaves the tap object in
    // place, but disabled.
    desk.desktop.keyboard().disableTapsBySystem();
    EXPECT_EQ(disabled, 1);
    EXPECT_FALSE(tap->isEnabled());

    desk.desktop.keyboard().setEventsAvailable(false);
    // A failed post is reported by the return value and does not show up in posted().
    EXPECT_FALSE(desk.desktop.keyboard().postKeystroke(SimulatedKey::a, EventFlag::command, kTag));
    EXPECT_TRUE(desk.desktop.keyboard().posted().empty());
}

TEST(SimulatedKeyboard, IdleClockCountsOnlyTheUsersInput) {
    Desk desk;
    desk.desktop.advance(5);
    EXPECT_DOUBLE_EQ(desk.desktop.keyboard().secondsSinceLastInput(), 5);
    // A posted keystroke does not restart the clock, so it still reads 5. The user's click below
    // does restart it, and after a further 1.5 seconds it reads 1.5 and not 6.5.
    desk.command(SimulatedKey::a);
    EXPECT_DOUBLE_EQ(desk.desktop.keyboard().secondsSinceLastInput(), 5);
    desk.desktop.userClicks();
    desk.desktop.advance(1.5);
    EXPECT_DOUBLE_EQ(desk.desktop.keyboard().secondsSinceLastInput(), 1.5);
}

TEST(SimulatedWorkspace, ActivationWakeScreensAndSessionAreQueuedNotifications) {
    SimulatedDesktop desktop;
    const auto first = desktop.addApp(QStringLiteral("com.example.a"), QStringLiteral("A"));
    // An app may have neither a bundle identifier nor a name, which is why the activations below
    // are recorded by process identifier.
    const auto second = desktop.addApp(std::nullopt, std::nullopt);
    std::vector<qint32> activated;
    int wakes = 0;
    int sessions = 0;
    int screenWakes = 0;
    auto token = desktop.workspace().observeActivation(
        [&](const AppRef& app) { activated.push_back(app->processIdentifier()); });
    auto wake = desktop.workspace().observeWake([&] { ++wakes; });
    auto session = desktop.workspace().observeSessionActive([&] { ++sessions; });
    auto screens = desktop.workspace().observeScreensWake([&] { ++screenWakes; });

    EXPECT_TRUE(first->activate());
    // The frontmost application changes at once, while the observer has heard nothing until the
    // notifications are delivered.
    EXPECT_EQ(desktop.workspace().frontmostApplication(), first);
    EXPECT_TRUE(second->activate());
    desktop.simulateWake();
    desktop.simulateSessionActive();
    desktop.simulateScreensWake();
    EXPECT_TRUE(activated.empty());
    EXPECT_EQ(screenWakes, 0);
    desktop.deliverNotifications();
    // Both activations arrive, in the order they happened, although second had replaced first by
    // the time of delivery.
    EXPECT_EQ(activated, (std::vector<qint32>{first->processIdentifier(), second->processIdentifier()}));
    EXPECT_EQ(wakes, 1);
    EXPECT_EQ(sessions, 1);
    EXPECT_EQ(screenWakes, 1);

    token.reset();
    first->activate();
    desktop.deliverNotifications();
    // The observer's token is gone, so activating first again leaves the list at two entries.
    EXPECT_EQ(activated.size(), 2u);

    first->quit();
    EXPECT_TRUE(first->isTerminated());
    EXPECT_FALSE(first->activate());
    // A quit app leaves the list of running ones without waiting for a delivery, and it can no
    // longer be activated; only second remains.
    EXPECT_EQ(desktop.workspace().runningApplications().size(), 1u);
}

TEST(SimulatedWorkspace, LaunchesAndTerminationsAreQueuedNotifications) {
    SimulatedDesktop desktop;
    const auto self = desktop.addSelf();
    std::vector<QString> events;
    // Registered after addSelf, so the program's own entry does not appear among the events.
    auto launch = desktop.workspace().observeLaunch(
        [&](const AppRef& app) { events.push_back("launch " + app->bundleIdentifier().value_or("?")); });
    auto termination = desktop.workspace().observeTermination(
        [&](const AppRef& app) { events.push_back("quit " + app->bundleIdentifier().value_or("?")); });

    const auto app = desktop.addApp(QStringLiteral("com.example.a"), QStringLiteral("A"));
    app->quit();
    app->quit(); // once only
    EXPECT_TRUE(events.empty());
    desktop.deliverNotifications();
    EXPECT_EQ(events, (std::vector<QString>{"launch com.example.a", "quit com.example.a"}));
    // The simulated program itself is an accessory app, whereas those made with addApp are regular
    // ones.
    EXPECT_EQ(self->activationPolicy(), RunningApplication::ActivationPolicy::accessory);
    EXPECT_EQ(app->activationPolicy(), RunningApplication::ActivationPolicy::regular);

    // With its token gone, the launch observer misses the second app and the list keeps its two
    // entries.
    launch.reset();
    desktop.addApp(QStringLiteral("com.example.b"), QStringLiteral("B"));
    desktop.deliverNotifications();
    EXPECT_EQ(events.size(), 2u);
}

TEST(SimulatedPasteboard, OnlyClearingRaisesTheChangeCount) {
    SimulatedDesktop desktop;
    SimulatedPasteboard& pasteboard = desktop.pasteboard();
    const qint64 start = pasteboard.changeCount();
    // Clearing returns the new count. The write that follows belongs to that same change and does
    // not raise it again.
    EXPECT_EQ(pasteboard.clearContents(), start + 1);
    PasteboardItem item;
    item.setString(PasteboardType::string, QStringLiteral("text"));
    // An empty value still counts as a type on the item, and types are listed in the order they
    // were set.
    item.setData(PasteboardType::concealed, {});
    EXPECT_TRUE(pasteboard.writeItems({item}));
    EXPECT_EQ(pasteboard.changeCount(), start + 1);
    EXPECT_EQ(pasteboard.string(), QStringLiteral("text"));
    ASSERT_TRUE(pasteboard.items());
    EXPECT_EQ(pasteboard.items()->front().types,
              (QStringList{PasteboardType::string, PasteboardType::concealed}));
    // Afterwards items() holds no list at all, which callers must keep apart from an empty list.
    pasteboard.dropItemList();
    EXPECT_FALSE(pasteboard.items());
    EXPECT_FALSE(pasteboard.string());
}

} // namespace
} // namespace tazel
