/*
 * Drives a real X server's keyboard and checks what the program's keyboard layer reports, posts,
 * taps and grabs. A monitor installed before each test appends key-down, key-up and modifier
 * events to one shared list, and the tests poll that list while the main loop runs. Keys sent
 * through XTest stand for the user and arrive with tag 0, while keys the program posts carry the
 * tag given to them. Where delivery matters, a GTK field is prepared first and its text read back,
 * because the monitor does not show where a key landed. The last test opens separate X connections
 * that compete for one key combination.
 */
#include "tests/RealDesktop/Fields.h"
#include "tests/RealDesktop/Session/XTestTyping.h"

#include <gtest/gtest.h>

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

namespace tazel::test {

namespace {

// Key symbols the tests press.
constexpr quint32 controlR = 0xffe4;
constexpr quint32 controlL = 0xffe3;
constexpr quint32 escapeSymbol = 0xff1b;

// Virtual key codes.
constexpr quint16 aKey = 0, bKey = 11, cKey = 8, vKey = 9, xKey = 7, escapeKey = 53;
constexpr quint16 rightCommandKey = 54, leftCommandKey = 55;

const EventMask keyEvents = eventMaskBit(InputEvent::Type::keyDown) | eventMaskBit(InputEvent::Type::keyUp) |
                            eventMaskBit(InputEvent::Type::flagsChanged);

class KeyboardEventsTest : public RealDesktopTest {
protected:
    void SetUp() override {
        RealDesktopTest::SetUp();
        // Without a desktop there is no keyboard to watch: the monitor stays null and the reset in
        // TearDown does nothing.
        if (desktop == nullptr) {
            return;
        }
        // A terminal case of OwnKeystrokeTest may have left this true, which would add Shift to a
        // posted paste, so it is put back before each test.
        desktop->frontmostIsTerminal = false;
        monitor = desktop->keyboard->addGlobalMonitor(
            keyEvents, [this](const InputEvent& event) { heard.push_back(event); });
    }
    // Ends the monitoring while the list its callback writes to still exists.
    void TearDown() override { monitor.reset(); }

    // Waits until a key-down of the key has been heard, and answers it.
    std::optional<InputEvent> keyDown(quint16 keyCode, qint64 tag = 0) {
        // Stays empty when the wait ends without a match, so callers assert on it before they read
        // the event.
        std::optional<InputEvent> found;
        pumpUntil([&] {
            for (const InputEvent& event : heard) {
                // The tag keeps the program's own keys apart from the user's: a V posted with tag
                // 42 does not answer a search for V with tag 0.
                if (event.type == InputEvent::Type::keyDown && event.keyCode == keyCode &&
                    event.sourceUserData == tag) {
                    found = event;
                    return true;
                }
            }
            return false;
        });
        return found;
    }

    // Waits until an event of this type and key has been heard. Each test waits for the last event
    // of what it typed, so that nothing of it reaches the next test's monitor.
    bool hears(InputEvent::Type type, quint16 keyCode, EventFlags flags = 0) {
        // The whole list is searched, so an event heard before the call counts too; a test that
        // repeats a key clears the list first. Flags must match exactly, so the default of 0 asks
        // for an event with no modifier held.
        return pumpUntil([&] {
            return std::any_of(heard.begin(), heard.end(), [&](const InputEvent& event) {
                return event.type == type && event.keyCode == keyCode && event.flags == flags;
            });
        });
    }

    // Answers a copy in order of arrival, which callers can index while later events go on being
    // added to the list.
    std::vector<InputEvent> flagChanges() const {
        std::vector<InputEvent> changes;
        std::copy_if(heard.begin(), heard.end(), std::back_inserter(changes),
                     [](const InputEvent& event) { return event.type == InputEvent::Type::flagsChanged; });
        return changes;
    }

    // Everything heard since SetUp or since the last clear, oldest first.
    std::vector<InputEvent> heard;
    ObservationTokenPtr monitor;
};

TEST_F(KeyboardEventsTest, AnotherClientsTypingIsHeardAsTheUsersByLayoutIndependentKeyCodes) {
    const Field gtkEntry = allFields()[0];
    ASSERT_TRUE(gtkEntry.prepare(*desktop, QString()));
    ASSERT_TRUE(typeWithXTest(QStringLiteral("ab")));

    const auto a = keyDown(aKey);
    ASSERT_TRUE(a);
    EXPECT_EQ(a->sourceUserData, 0);
    EXPECT_EQ(a->characters, QStringLiteral("a"));
    ASSERT_TRUE(keyDown(bKey));
    EXPECT_TRUE(hears(InputEvent::Type::keyUp, bKey));
    EXPECT_LT(desktop->keyboard->secondsSinceLastInput(), 60.0); // seconds, not milliseconds
    // The field has taken every key before the next test gives it a text of its own.
    EXPECT_TRUE(
        pumpUntil([&] { return desktop->gtk->value(QStringLiteral("entry")) == QStringLiteral("ab"); }));
}

TEST_F(KeyboardEventsTest, RightCtrlIsTheRightCommandKeyAndItsReleaseClearsTheFlags) {
    ASSERT_TRUE(pressWithXTest({{controlR, true}, {controlR, false}, {controlL, true}, {controlL, false}}));
    // All four changes must be in before the copy is taken, as entries 0 to 3 are read from it.
    // The right key's press sets command with its device flag, its release gives 0, and the left
    // key then does the same with its own device flag.
    ASSERT_TRUE(pumpUntil([&] { return flagChanges().size() >= 4; }));

    const auto changes = flagChanges();
    EXPECT_EQ(changes[0].keyCode, rightCommandKey);
    EXPECT_EQ(changes[0].flags, EventFlag::command | EventFlag::rightCommandDevice);
    EXPECT_EQ(changes[1].keyCode, rightCommandKey);
    EXPECT_EQ(changes[1].flags, EventFlags{0});
    EXPECT_EQ(changes[2].keyCode, leftCommandKey);
    EXPECT_EQ(changes[2].flags, EventFlag::command | EventFlag::leftCommandDevice);
    EXPECT_EQ(changes[3].flags, EventFlags{0});
}

TEST_F(KeyboardEventsTest, KeysOfAnotherClientCarryTheModifiersHeld) {
    // A Latin letter's X key symbol equals its character code, so 'c' can stand beside the named
    // symbols.
    ASSERT_TRUE(pressWithXTest({{controlR, true}, {'c', true}, {'c', false}, {controlR, false}}));

    const auto c = keyDown(cKey);
    ASSERT_TRUE(c);
    // Ctrl goes down before C and up after it, so the key-down must carry both the general flag
    // and the one naming the right-hand key.
    EXPECT_EQ(c->flags, EventFlag::command | EventFlag::rightCommandDevice);
    EXPECT_TRUE(hears(InputEvent::Type::flagsChanged, rightCommandKey, 0));
}

// One key to post and what the monitor should hear of it: terminal says whether the front
// application counts as a terminal, posted holds the flags asked for, and arrives the flags the
// key-down must show.
struct PostCase {
    const char* label;
    bool terminal;
    quint16 key;
    EventFlags posted;
    EventFlags arrives;
};

class OwnKeystrokeTest : public KeyboardEventsTest, public ::testing::WithParamInterface<PostCase> {};

TEST_P(OwnKeystrokeTest, OwnKeysCarryTheirTagAndFlagsAndTheirModifiersAreNotReported) {
    const PostCase& c = GetParam();
    // The keys land in a field of the test's own, not in whichever field the last test left.
    const Field gtkView = allFields()[1];
    ASSERT_TRUE(gtkView.prepare(*desktop, QString()));
    desktop->frontmostIsTerminal = c.terminal;

    // The tag only has to differ from 0, which marks the user's keys.
    ASSERT_TRUE(desktop->keyboard->postKeystroke(c.key, c.posted, 42));

    const auto own = keyDown(c.key, 42);
    ASSERT_TRUE(own);
    EXPECT_EQ(own->flags, c.arrives);
    // Posting Ctrl with a key must not look like the user pressing Ctrl. A press sent ahead of the
    // key would be in the list by now, since the key-down has been heard.
    EXPECT_TRUE(flagChanges().empty());

    // The same key from another client right after is the user's again.
    heard.clear();
    ASSERT_TRUE(typeWithXTest(QStringLiteral("v")));
    const auto theirs = keyDown(vKey);
    ASSERT_TRUE(theirs);
    EXPECT_EQ(theirs->flags, EventFlags{0});
    EXPECT_TRUE(hears(InputEvent::Type::keyUp, vKey));
    // The field has taken every key before the next test gives the keyboard to another one.
    EXPECT_TRUE(pumpUntil(
        [&] { return desktop->gtk->value(QStringLiteral("view")).value_or(QString()).endsWith(u'v'); }));
}

// Ctrl+C interrupts a program in a terminal, so copy and paste gain Shift there: V posted with
// command arrives with command and shift. Select all keeps its flags even in a terminal, and a key
// posted without flags gains none.
INSTANTIATE_TEST_SUITE_P(
    Keys, OwnKeystrokeTest,
    ::testing::Values(
        PostCase{"paste", false, vKey, EventFlag::command, EventFlag::command},
        PostCase{"pasteInTerminal", true, vKey, EventFlag::command, EventFlag::command | EventFlag::shift},
        PostCase{"copyInTerminal", true, cKey, EventFlag::command, EventFlag::command | EventFlag::shift},
        PostCase{"selectAllInTerminal", true, aKey, EventFlag::command, EventFlag::command},
        PostCase{"plainKey", false, vKey, 0, 0}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(KeyboardEventsTest, PostedCombinationsReachTheFocusedApplication) {
    const Field gtkEntry = allFields()[0];
    ASSERT_TRUE(gtkEntry.prepare(*desktop, QStringLiteral("replace me")));

    // Select all, cut, then the user types: the field holds only the typing.
    ASSERT_TRUE(desktop->keyboard->postKeystroke(aKey, EventFlag::command, 7));
    ASSERT_TRUE(desktop->keyboard->postKeystroke(xKey, EventFlag::command, 7));
    // Once the posted X is heard, both combinations have passed through the server, so the user's
    // typing comes after them.
    ASSERT_TRUE(keyDown(xKey, 7));
    ASSERT_TRUE(typeWithXTest(QStringLiteral("ok")));

    EXPECT_TRUE(
        pumpUntil([&] { return desktop->gtk->value(QStringLiteral("entry")) == QStringLiteral("ok"); }));
}

TEST_F(KeyboardEventsTest, TapHearsEveryKeyDownAndTakesOnlyItsSwallowedKeysWhileEnabled) {
    const Field gtkEntry = allFields()[0];
    ASSERT_TRUE(gtkEntry.prepare(*desktop, QString()));
    std::vector<quint16> tapped;
    auto tap = desktop->keyboard->createKeyDownTap(
        [&](const InputEvent& event) {
            tapped.push_back(event.keyCode);
            // False withholds the key from the application and true lets it through: of the typed
            // "axb" the field receives "ab".
            return event.keyCode != xKey;
        },
        [] {});
    ASSERT_TRUE(tap);
    // The shortcut is X with no modifiers, the same key the callback refuses.
    tap->setSwallowedKeys({KeyboardShortcut{xKey, 0}});
    tap->setEnabled(true);

    ASSERT_TRUE(typeWithXTest(QStringLiteral("axb")));
    ASSERT_TRUE(keyDown(bKey));
    // The tap is told of the withheld X too, in the order typed.
    EXPECT_EQ(tapped, (std::vector<quint16>{aKey, xKey, bKey}));
    EXPECT_TRUE(
        pumpUntil([&] { return desktop->gtk->value(QStringLiteral("entry")) == QStringLiteral("ab"); }));

    tap->setEnabled(false);
    // The list may still hold the X typed earlier, which would end the next wait at once.
    heard.clear();
    ASSERT_TRUE(typeWithXTest(QStringLiteral("x")));
    ASSERT_TRUE(keyDown(xKey));
    EXPECT_TRUE(
        pumpUntil([&] { return desktop->gtk->value(QStringLiteral("entry")) == QStringLiteral("abx"); }));
    // The field already shows the third letter here, so a count still at 3 means the disabled tap
    // was not called for it.
    EXPECT_EQ(tapped.size(), 3U);
}

// A client of its own that holds a key combination.
struct ForeignGrab {
    // Opens its own connection to the default display, turns the symbol into a keycode and asks
    // for a grab on the root window. A refusal is not fatal: it only leaves held false for the
    // test to check.
    ForeignGrab(quint32 keysym, quint16 modifiers)
        : connection(xcb_connect(nullptr, nullptr))
        , root(xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root)
        , modifiers(modifiers) {
        std::unique_ptr<xcb_key_symbols_t, decltype(&xcb_key_symbols_free)> symbols(
            xcb_key_symbols_alloc(connection), &xcb_key_symbols_free);
        std::unique_ptr<xcb_keycode_t, decltype(&std::free)> codes(
            xcb_key_symbols_get_keycode(symbols.get(), keysym), &std::free);
        // A symbol can sit on several keycodes; the first one is grabbed.
        keycode = *codes;
        const auto cookie = xcb_grab_key_checked(connection, 0, root, modifiers, keycode, XCB_GRAB_MODE_ASYNC,
                                                 XCB_GRAB_MODE_ASYNC);
        // Waits for the server's verdict. A combination another client already holds comes back as
        // an error, and no error means the grab was granted.
        std::unique_ptr<xcb_generic_error_t, decltype(&std::free)> error(
            xcb_request_check(connection, cookie), &std::free);
        held = !error;
    }
    // Released with a round trip: a connection's close alone reaches the server some time later.
    ~ForeignGrab() {
        if (held) {
            xcb_ungrab_key(connection, keycode, root, modifiers);
        }
        // The reply's content is not used: the server handles one connection's requests in order,
        // so an answer means the ungrab before it is done.
        std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
        xcb_disconnect(connection);
    }
    // Must stay declared before root, which the constructor reads from it; members are initialised
    // in order of declaration.
    xcb_connection_t* connection;
    xcb_window_t root;
    quint16 modifiers;
    xcb_keycode_t keycode = 0;
    bool held = false;
};

TEST_F(KeyboardEventsTest, GrabOfACombinationAnotherClientHoldsFailsAndSaysSo) {
    const KeyboardShortcut ctrlEscape{escapeKey, EventFlag::command};
    {
        ForeignGrab other(escapeSymbol, 0x04); // Control
        ASSERT_TRUE(other.held);
        // Starts as the opposite of the expected answer, here and in the second attempt below, so
        // a call that leaves it untouched fails the test.
        bool heldElsewhere = false;
        EXPECT_FALSE(desktop->keyboard->grabKey(ctrlEscape, heldElsewhere));
        EXPECT_TRUE(heldElsewhere);
    }
    bool heldElsewhere = true;
    auto grab = desktop->keyboard->grabKey(ctrlEscape, heldElsewhere);
    EXPECT_TRUE(grab);
    EXPECT_FALSE(heldElsewhere);
    // While we hold it, with or without Num Lock, nobody else can.
    for (const quint16 locks : {0x00, 0x02, 0x10, 0x12}) {
        // An X grab matches one exact modifier state, so each lock combination is a separate grab:
        // 0x04 | 0x12 gives 0x16, Ctrl with both locks on.
        ForeignGrab other(escapeSymbol, static_cast<quint16>(0x04 | locks));
        EXPECT_FALSE(other.held) << "locks " << locks;
    }
    // The release must have reached the server before the next client asks, or that client is
    // refused.
    grab.reset();
    ForeignGrab after(escapeSymbol, 0x04);
    EXPECT_TRUE(after.held);
}

} // namespace

} // namespace tazel::test
