/*
 * Tests how a caret is placed with key presses in an editor that ignores a collapsed selection set
 * through Accessibility. KeyboardCaret checks that the selection and focus still belong to the
 * write, selects an anchor where the target needs one, posts a key and rereads the selection until
 * the target shows or its readings run out. CaretDesk supplies the two callbacks that can refuse
 * and collects the posted keys, which the tests compare along with the final selection.
 */
#include "TazelKit/TextAccess/KeyboardCaret.h"

#include "TazelKit/TextAccess/KeyCode.h"
#include "tests/Common/SimulatedTextDesk.h"

#include <gtest/gtest.h>

namespace tazel {
namespace {

using test::SimulatedTextDesk;

struct Key {
    quint16 code;
    EventFlags flags;
    friend bool operator==(const Key&, const Key&) = default;
};

void PrintTo(const Key& key, std::ostream* out) {
    *out << "key " << key.code << (key.flags ? "+cmd" : "");
}

// An editor that takes Accessibility selections but not a collapsed caret.
struct CaretDesk : SimulatedTextDesk {
    // Both callbacks agree by default; a test replaces one to make the restoration refuse.
    std::function<bool()> shouldContinue = [] { return true; };
    std::function<bool(TextRange)> ownsSelection = [](TextRange) { return true; };
    KeyboardCaret keyboardCaret{desktop.platform(), *keystrokes, clock};

    explicit CaretDesk(const QString& text) : SimulatedTextDesk(text) {
        app->quirks.ignoresCollapsedAccessibilityCaret = true;
    }

    bool restore(qsizetype at) {
        return run([this, at]() -> Task<bool> {
            // KeyboardCaret expects a question it can await, so the plain callback is wrapped in a
            // coroutine. The callback is looked up on each call, which lets a replacement set
            // before restore take effect.
            std::function<Task<bool>()> asked = [this]() -> Task<bool> { co_return shouldContinue(); };
            co_return co_await keyboardCaret.restore(at, element, pid(), std::move(asked), ownsSelection);
        });
    }

    // Returns the posted keys in order and also checks that each one carries the sender's marker,
    // which tells the program's own events from other input.
    std::vector<Key> keys() {
        std::vector<Key> result;
        for (const auto& posted : desktop.keyboard().posted()) {
            EXPECT_EQ(posted.sourceUserData, CGKeystrokeSender::eventMarker);
            result.push_back({posted.keyCode, posted.flags});
        }
        return result;
    }
};

const Key commandUp{KeyCode::upArrow, EventFlag::command};
const Key commandDown{KeyCode::downArrow, EventFlag::command};
const Key right{KeyCode::rightArrow, 0};
const Key left{KeyCode::leftArrow, 0};

TEST(KeyboardCaret, ChoosesTheKeyByWhatSurroundsTheTarget) {
    struct Row {
        const char* name;
        const char16_t* text;
        TextRange selection; // the write's selection when the restoration starts
        qsizetype target;
        bool placed;
        std::vector<Key> keys;
    };
    // The start and end of the text have their own shortcuts. Elsewhere the neighbours decide:
    // after a letter Right is used, right after a line break Left, and between two breaks nothing
    // is sent. In the combined emoji the units 1 to 4 form one character, so target 3 would split
    // it while target 5 stands behind it.
    const Row rows[] = {
        {"start of the text", u"Hello world", {6, 5}, 0, true, {commandUp}},
        {"end of the text", u"Hello world", {6, 5}, 11, true, {commandDown}},
        {"between two letters", u"Hello world", {6, 5}, 3, true, {right}},
        {"right after a line break", u"ab\ncd", {0, 2}, 3, true, {left}},
        {"between two line breaks", u"ab\n\ncd", {0, 2}, 3, false, {}},
        {"inside a surrogate pair", u"a\U0001F600b", {0, 1}, 2, false, {}},
        {"inside a combined emoji", u"a\U0001F44D\U0001F3FDb", {0, 1}, 3, false, {}},
        {"after a combined emoji", u"a\U0001F44D\U0001F3FDb", {0, 1}, 5, true, {right}},
        {"outside the text", u"Hello", {0, 1}, 6, false, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        CaretDesk desk(QString::fromUtf16(row.text));
        desk.field->setSelection(row.selection);
        EXPECT_EQ(desk.restore(row.target), row.placed);
        EXPECT_EQ(desk.keys(), row.keys);
        if (row.placed) {
            EXPECT_EQ(desk.field->selection(), (TextRange{row.target, 0}));
        }
        EXPECT_EQ(desk.field->text(), QString::fromUtf16(row.text)); // never changes the text
    }
}

TEST(KeyboardCaret, PressesTheOppositeArrowOnceWhenTheEditorCollapsesBackwards) {
    CaretDesk desk(QStringLiteral("Hello world"));
    desk.app->quirks.arrowsCollapseSelectionBackwards = true;
    desk.field->setSelection({6, 5});
    EXPECT_TRUE(desk.restore(3));
    // Right misses the target in this editor, so exactly one Left follows and brings the caret to
    // 3.
    EXPECT_EQ(desk.keys(), (std::vector<Key>{right, left}));
    EXPECT_EQ(desk.field->selection(), (TextRange{3, 0}));
}

TEST(KeyboardCaret, AnEditorThatAppliesSelectionsAndKeysLateIsWaitedFor) {
    struct Row {
        const char* name;
        double keyDelay; // within the twelve readings 5 ms apart after the keys
        qsizetype target;
        bool collapsesBackwards;
        std::vector<Key> keys;
    };
    // Twelve readings 5 ms apart span 55 ms, so a delay of 30 ms fits once. The row with two
    // arrows uses 10 ms for each, as both have to fit into the same span.
    const Row rows[] = {
        {"an anchor, then Right", 0.03, 3, false, {right}},
        // Both arrows share one budget of readings.
        {"an anchor, Right the wrong way, then Left", 0.01, 3, true, {right, left}},
        {"the start", 0.03, 0, false, {commandUp}},
        {"the end", 0.03, 11, false, {commandDown}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        CaretDesk desk(QStringLiteral("Hello world"));
        desk.app->quirks.keyDelay = row.keyDelay;
        desk.app->quirks.arrowsCollapseSelectionBackwards = row.collapsesBackwards;
        desk.field->setSelection({6, 5});
        EXPECT_TRUE(desk.restore(row.target));
        EXPECT_EQ(desk.keys(), row.keys);
        // Lets delayed effects arrive before the final check, so a key that is applied late cannot
        // go unnoticed.
        desk.desktop.settle();
        EXPECT_EQ(desk.field->selection(), (TextRange{row.target, 0}));
        EXPECT_EQ(desk.field->text(), QStringLiteral("Hello world"));
    }
}

TEST(KeyboardCaret, GivesUpAfterTwelveReadings) {
    CaretDesk desk(QStringLiteral("Hello world"));
    desk.field->setSelection({6, 5});
    // Command-Down does nothing in this editor.
    desk.desktop.keyboard().setAfterKeystroke([&](const SimulatedKeyboard::PostedKeystroke&) {
        desk.field->setSelection({6, 5});
    });
    EXPECT_FALSE(desk.restore(11));
    EXPECT_EQ(desk.keys(), (std::vector<Key>{commandDown}));
    // Twelve readings have eleven pauses between them, because the first one is taken without
    // waiting: 11 * 5 ms = 55 ms.
    EXPECT_NEAR(desk.elapsed(), 11 * 0.005, 1e-6);
}

TEST(KeyboardCaret, SendsNothingUnlessTheSelectionAndTheFieldAreTheWritesOwn) {
    struct Row {
        const char* name;
        void (*setUp)(CaretDesk&);
    };
    const Row rows[] = {
        {"selection is not the write's own",
         [](CaretDesk& d) { d.ownsSelection = [](TextRange) { return false; }; }},
        {"caller says stop", [](CaretDesk& d) { d.shouldContinue = [] { return false; }; }},
        {"another application is frontmost",
         [](CaretDesk& d) { d.desktop.activate(d.desktop.addApp(QStringLiteral("com.example.other"), {})); }},
        {"another element has the focus",
         [](CaretDesk& d) { d.app->addFocusedTextField(QStringLiteral("x")); }},
        {"the user types while the anchor is selected",
         [](CaretDesk& d) {
             // The fourth test comes after the anchor has been selected, right before the key.
             auto calls = std::make_shared<int>(0);
             // The callback still answers true after the typing, so the refusal has to come from
             // the changed field and not from the caller. The counter is shared because the
             // function is copied.
             d.shouldContinue = [&d, calls] {
                 if (++*calls == 4) {
                     d.desktop.userTypes(QStringLiteral("x"));
                 }
                 return true;
             };
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        CaretDesk desk(QStringLiteral("Hello world"));
        desk.field->setSelection({6, 5});
        row.setUp(desk);
        EXPECT_FALSE(desk.restore(3));
        EXPECT_TRUE(desk.keys().empty());
    }
}

TEST(KeyboardCaret, ASelectionMovedBySomeoneElseStopsTheAnchorSelection) {
    CaretDesk desk(QStringLiteral("Hello world"));
    desk.field->setSelection({6, 5});
    desk.app->quirks.ignoresAccessibilityCaret = true; // the anchor never shows
    desk.desktop.schedule(0.012, [&] { desk.field->setSelection({1, 1}); });
    // Accepts just the write's original selection. While {6, 5} is still showing, waiting goes on;
    // {1, 1} is neither that nor the anchor and ends the attempt.
    desk.ownsSelection = [](TextRange selection) { return selection == TextRange{6, 5}; };
    EXPECT_FALSE(desk.restore(3));
    EXPECT_TRUE(desk.keys().empty());
    // The selection moves at 12 ms, between the readings at 10 and 15 ms, so the later one is the
    // first to see it.
    EXPECT_NEAR(desk.elapsed(), 0.015, 1e-6); // the reading that saw (1, 1)
}

} // namespace
} // namespace tazel
