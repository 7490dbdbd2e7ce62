/*
 * Captures text from a simulated field and maps parts of a capture back to ranges of that field.
 * Most tests build a desk, alter its field or application, and compare either the capture or the
 * kind of error thrown. A scoped capture takes an earlier capture and checks the field against it
 * again, so what happens between the two calls decides the result. The last two tests leave
 * capturing aside: they check which elements prefer direct replacement and how the stored list of
 * applications that ignore selected text writes is read.
 */
#include "TazelKit/Support/Async/VirtualClock.h"
#include "TazelKit/TextAccess/AXTextProvider.h"

#include "Platform/Simulated/SimulatedDesktop.h"
#include "Platform/UserDefaults.h"
#include "tests/Common/TemporaryDefaults.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace tazel {
namespace {

using Case = TextAccessError::Case;

// Drops the keys it is given, so a key posted by the provider cannot change the field under test.
class NullKeystrokes : public KeystrokeSender {
public:
    void post(quint16, EventFlags) override {}
};

// The engine is made from the defaults and the clock, and the provider from the desktop and the
// engine. Members are built in the order they are declared, so the provider has to stay last.
struct Desk {
    VirtualClock clock;
    SimulatedDesktop desktop;
    SimulatedAppPtr app = desktop.addApp(QStringLiteral("com.apple.TextEdit"), QStringLiteral("TextEdit"));
    std::shared_ptr<SimulatedTextElement> field = app->addFocusedTextField(QStringLiteral("Hello world"));
    test::TemporaryDefaults defaults;
    WriteEngine engine{defaults.defaults(), clock};
    AXTextProvider provider{desktop.platform(), std::make_shared<NullKeystrokes>(), desktop.pasteboard(),
                            engine};

    // A capture without a process id goes to the frontmost application, so the application must be
    // active before such a test begins.
    Desk() { desktop.activate(app); }

    // Gives the case of the error a capture throws, or nothing when it succeeds. Only text access
    // errors are caught; another exception would escape and fail the test.
    std::optional<Case> failure(std::optional<qint32> pid) {
        try {
            provider.capture(pid);
        } catch (const TextAccessError& error) {
            return error.errorCase();
        }
        return std::nullopt;
    }
};

TEST(AXCapture, SelectionOrWholeValue) {
    struct Row {
        const char* name;
        QString text;
        TextRange selection;
        bool reportsSelection;
        QString captured;
        bool hadSelection;
        // A caret keeps its own place, {3, 0}, although the whole value is captured. When the
        // field reports no selection the range covers the whole text instead: {0, 5} for "Hello",
        // and not the {2, 0} that was set.
        std::optional<TextRange> range;
    };
    const Row rows[] = {
        {"selection",
         QStringLiteral("Hello world"),
         {6, 5},
         true,
         QStringLiteral("world"),
         true,
         TextRange{6, 5}},
        {"selection of spaces",
         QStringLiteral("a   b"),
         {1, 3},
         true,
         QStringLiteral("   "),
         true,
         TextRange{1, 3}},
        {"caret",
         QStringLiteral("Hello world"),
         {3, 0},
         true,
         QStringLiteral("Hello world"),
         false,
         TextRange{3, 0}},
        {"no selection reported",
         QStringLiteral("Hello"),
         {2, 0},
         false,
         QStringLiteral("Hello"),
         false,
         TextRange{0, 5}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Desk desk;
        desk.field->setText(row.text);
        desk.field->setSelection(row.selection);
        desk.field->setReportsSelection(row.reportsSelection);
        const TextCapture capture = desk.provider.capture(desk.app->processIdentifier());
        EXPECT_EQ(capture.text, row.captured);
        // This flag is what separates a selection from a caret, since both can come with a range.
        // A selection made of spaces counts as one and is not treated as blank text.
        EXPECT_EQ(capture.hadSelection, row.hadSelection);
        EXPECT_EQ(capture.selectedRange, row.range);
        EXPECT_EQ(capture.path, TextPath::ax);
        EXPECT_EQ(capture.app, desk.app);
        EXPECT_TRUE(sameElement(capture.element, desk.field->handle()));
    }
}

TEST(AXCapture, RefusalsInTheirOrder) {
    struct Row {
        const char* name;
        // Runs on a desk that could be captured as it stands, so the result of a row comes from
        // what its function changes.
        void (*setUp)(Desk&);
        // Nothing here means that the capture must succeed.
        std::optional<Case> error;
    };
    const Row rows[] = {
        {"not trusted", [](Desk& d) { d.desktop.accessibility().setTrusted(false); }, Case::notTrusted},
        {"no frontmost application", [](Desk& d) { d.desktop.activate(nullptr); },
         Case::noFocusedApplication},
        {"blank value", [](Desk& d) { d.field->setText(QStringLiteral("  \n\t ")); }, Case::emptyText},
        {"password field", [](Desk& d) { d.field->setSecure(true); }, Case::secureField},
        {"password field without a text role",
         [](Desk& d) {
             // The secure field is recognised even under a group's role, so the refusal cannot
             // depend on the role being one for text.
             d.field->setRole(QStringLiteral("AXGroup"));
             d.field->setSecure(true);
         },
         Case::secureField},
        {"read-only text field",
         [](Desk& d) {
             d.field->setRole(QStringLiteral("AXTextField"));
             d.field->setEditable(false);
             // There is selected text to read, and the capture is refused even so: a text field
             // that cannot be edited is turned down whatever its selection.
             d.field->setSelection({0, 5});
         },
         Case::readOnlyElement},
        {"web area without settable selection",
         [](Desk& d) {
             // The same loss of editing that makes a text field read-only makes a web area
             // unsupported. The next row shows that a web area is accepted while its selection can
             // be set.
             d.field->setRole(QStringLiteral("AXWebArea"));
             d.field->setEditable(false);
         },
         Case::unsupportedElement},
        {"web area with settable selection", [](Desk& d) { d.field->setRole(QStringLiteral("AXWebArea")); },
         std::nullopt},
        {"no accessibility", [](Desk& d) { d.app->quirks.noAccessibility = true; }, Case::noFocusedElement},
        {"nothing focused", [](Desk& d) { d.app->focus(nullptr); }, Case::noFocusedElement},
        {"lazy tree is opened on the first attempt", [](Desk& d) { d.app->quirks.lazyElementTree = true; },
         std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Desk desk;
        row.setUp(desk);
        // No process id is passed, because the row without a frontmost application depends on the
        // capture having to look for one.
        EXPECT_EQ(desk.failure(std::nullopt), row.error);
    }
}

// A busy application that lets a read time out has not said that its field is empty: a selection
// that could not be read never widens the capture to the whole field, and a value that could not
// be read is never "Nothing to fix".
TEST(AXCapture, AReadTheApplicationLeavesUnansweredFailsTheCapture) {
    // Three attributes at two selections make six rounds. Five must throw; only an unanswered
    // AXValue with text selected may still give a capture.
    for (const char* attribute : {"AXSelectedText", "AXSelectedTextRange", "AXValue"}) {
        // The first range selects "world". The second is a caret behind the eleven units of "Hello
        // world", where the capture has no selected text and needs the value.
        for (const TextRange selection : {TextRange{6, 5}, TextRange{11, 0}}) {
            SCOPED_TRACE(std::string(attribute) +
                         (selection.length > 0 ? " with a selection" : " at a caret"));
            Desk desk;
            desk.field->setSelection(selection);
            // The application stays silent on this one attribute and answers the others, so the
            // capture gets part of what it asks for.
            desk.app->quirks.unansweredReads = {QString::fromLatin1(attribute)};
            const bool valueUnread = QLatin1String(attribute) == QLatin1String("AXValue");
            try {
                const TextCapture capture = desk.provider.capture(desk.app->processIdentifier());
                // Only a value that a selection capture never reads may go unanswered.
                EXPECT_TRUE(valueUnread && selection.length > 0);
                EXPECT_EQ(capture.text, QStringLiteral("world"));
            } catch (const TextAccessError& error) {
                // The whole error is compared: an unanswered read must not turn up as empty text
                // or as an unsupported element.
                EXPECT_EQ(error, TextAccessError::notResponding());
                EXPECT_EQ(error.errorDescription(),
                          QStringLiteral("Accessibility error: the application is not responding"));
            }
        }
    }
}

TEST(AXCapture, UnsupportedElementCarriesTheRole) {
    Desk desk;
    desk.field->setRole(QStringLiteral("AXWebArea"));
    desk.field->setEditable(false);
    try {
        desk.provider.capture(std::nullopt);
        FAIL();
    } catch (const TextAccessError& error) {
        // The comparison takes in the role as well as the case, so the error must name the role
        // that was read from the field.
        EXPECT_EQ(error, TextAccessError::unsupportedElement(QStringLiteral("AXWebArea")));
    }
}

TEST(AXCapture, ProcessThatQuitFallsBackToTheFrontmostApplication) {
    Desk desk;
    const auto gone = desk.desktop.addApp(QStringLiteral("com.example.gone"), QStringLiteral("Gone"));
    // The id is read while the application still runs and used after it has quit, as a caller
    // holding an old id would do.
    const qint32 pid = gone->processIdentifier();
    gone->quit();
    // An id that leads to no running application is treated like no id at all, and TextEdit, still
    // frontmost, is captured.
    EXPECT_EQ(desk.provider.capture(pid).app, desk.app);
    EXPECT_EQ(desk.provider.capture(std::nullopt).app, desk.app);
}

TEST(AXCapture, SystemWideFocusIsUsedOnlyForTheSameProcess) {
    Desk desk;
    // The application element lists no focused element; the system-wide element does.
    desk.app->applicationElement()->failAttribute(QStringLiteral("AXFocusedUIElement"),
                                                  AXError::cannotComplete);
    // Adding the application does not activate it. TextEdit stays in front for the first capture,
    // and the system-wide focus is still its field.
    auto other = desk.desktop.addApp(QStringLiteral("com.example.other"), QStringLiteral("Other"));
    auto otherField = other->addFocusedTextField(QStringLiteral("x"));
    EXPECT_EQ(desk.provider.capture(desk.app->processIdentifier()).text, QStringLiteral("Hello world"));
    desk.desktop.activate(other);
    // The system-wide focus is now in the other application while TextEdit's process is asked for.
    // Taking it would capture "x" from the wrong program, so the capture must fail instead.
    EXPECT_EQ(desk.failure(desk.app->processIdentifier()), Case::noFocusedElement);
}

TEST(AXCapture, ScopedCaptureChecksTheField) {
    struct Row {
        const char* name;
        TextRange selection;    // of the field at capture time
        // Counted from the start of the captured text, which is not the start of the field when a
        // selection was captured.
        TextRange scope;        // within the captured text
        void (*between)(Desk&); // what happens before the scoped capture
        std::optional<Case> error;
        // The scope moved by the start of the captured range: a selection at 6 and a scope {1, 3}
        // give {7, 3}, the "orl" of "world". It is not looked at in rows that expect an error.
        TextRange absolute;
    };
    // The scope is checked against the captured text: {6, 9} would end at 15, behind its eleven
    // units, and is refused for its layout, as is a negative start. An edit in between gives a
    // different case, textChanged.
    const Row rows[] = {
        {"within a selection", {6, 5}, {1, 3}, [](Desk&) {}, std::nullopt, {7, 3}},
        {"selection edited meanwhile",
         {6, 5},
         {1, 3},
         [](Desk& d) { d.field->setText(QStringLiteral("Hello there")); },
         Case::textChanged,
         {}},
        {"within the whole value", {0, 0}, {6, 5}, [](Desk&) {}, std::nullopt, {6, 5}},
        {"past the end", {0, 0}, {6, 9}, [](Desk&) {}, Case::unsupportedTextLayout, {}},
        {"negative", {0, 0}, {-1, 2}, [](Desk&) {}, Case::unsupportedTextLayout, {}},
        {"user selected text meanwhile",
         {0, 0},
         {0, 5},
         [](Desk& d) {
             // The text is the same as before, but the capture was made at a caret and there is
             // now a selection. That counts as a change of focus and not of text.
             d.field->setSelection({0, 3});
         },
         Case::focusChanged,
         {}},
        {"value changed meanwhile",
         {0, 0},
         {0, 5},
         [](Desk& d) { d.field->typeText(QStringLiteral("!")); },
         Case::textChanged,
         {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Desk desk;
        desk.field->setSelection(row.selection);
        const TextCapture capture = desk.provider.capture(std::nullopt);
        row.between(desk);
        try {
            const TextCapture scoped = desk.provider.scopedCapture(capture, row.scope);
            // A row that expects an error fails here when nothing is thrown. The comparison in the
            // handler covers the reverse, since an error never equals nothing.
            EXPECT_FALSE(row.error);
            EXPECT_EQ(scoped.text, capture.text.mid(row.scope.location, row.scope.length));
            // A scoped capture stands for a selection even when the capture it came from had only
            // a caret.
            EXPECT_TRUE(scoped.hadSelection);
            EXPECT_EQ(scoped.selectedRange, row.absolute);
        } catch (const TextAccessError& error) {
            EXPECT_EQ(error.errorCase(), row.error);
        }
    }
}

TEST(AXCapture, ScopedCaptureMapsThroughSyntheticSeparators) {
    Desk desk;
    desk.field->setText(QStringLiteral("one two"));
    // The line feed is in the value alone. Range calls still see the seven units of "one two", so
    // positions behind it differ by one between the two.
    desk.field->insertValueOnlyText(4, QStringLiteral("\n")); // value "one \ntwo"
    desk.field->setSelection({0, 0});
    const TextCapture capture = desk.provider.capture(std::nullopt);
    ASSERT_EQ(capture.text, QStringLiteral("one \ntwo"));
    // "two" starts at 5 in the value and at 4 in the range text, because the line feed before it
    // is not counted there.
    EXPECT_EQ(desk.provider.scopedCapture(capture, {5, 3}).selectedRange, (TextRange{4, 3}));
    // These four units, "e \nt", run across the line feed. No single range of the field stands for
    // them, so the scope is refused.
    EXPECT_THROW(desk.provider.scopedCapture(capture, {2, 4}), TextAccessError);

    // Only the path differs from the capture that worked above. A capture that came through the
    // pasteboard cannot be scoped, however well the range fits.
    TextCapture clipboard = capture;
    clipboard.path = TextPath::pasteboard;
    try {
        desk.provider.scopedCapture(clipboard, {0, 1});
        FAIL();
    } catch (const TextAccessError& error) {
        EXPECT_EQ(error.errorCase(), Case::focusChanged);
    }
}

TEST(AXCapture, DirectReplacementPreference) {
    Desk desk;
    desk.field->setRole(QStringLiteral("AXTextArea"));
    EXPECT_FALSE(AXTextProvider::prefersDirectReplace(desk.field->handle()));
    // Text markers tip the same text area from one answer to the other, so the role alone does not
    // decide.
    desk.field->setSupportsTextMarkers(true);
    EXPECT_TRUE(AXTextProvider::prefersDirectReplace(desk.field->handle()));
    desk.field->setSupportsTextMarkers(false);
    desk.field->setRole(QStringLiteral("AXWebArea"));
    EXPECT_TRUE(AXTextProvider::prefersDirectReplace(desk.field->handle()));
    // A role that cannot be read does not rule out direct replacement.
    desk.field->failAttribute(QStringLiteral("AXRole"), AXError::cannotComplete);
    EXPECT_TRUE(AXTextProvider::prefersDirectReplace(desk.field->handle()));
    // This outweighs the rest: where the application cannot replace a range, the element that was
    // preferred a moment ago no longer is.
    desk.app->quirks.lacksRangeReplacement = true;
    EXPECT_FALSE(AXTextProvider::prefersDirectReplace(desk.field->handle()));
}

TEST(AXCapture, StoredListOfApplicationsIgnoringSelectedTextWrites) {
    QTemporaryDir dir;
    UserDefaults defaults(dir.filePath(QStringLiteral("defaults.plist")));
    VirtualClock clock;
    const WriteEngine engine(defaults, clock);
    EXPECT_FALSE(engine.appIgnoresSelectedTextWrite(QStringLiteral("com.example.a")));
    // The engine already exists when the list is stored and still sees it, so the list is looked
    // up at the time of the question and not kept from construction.
    defaults.set(AXTextProvider::selectedTextWriteIgnoredAppsKey,
                 PlistValue(PlistValue::Array{PlistValue(QStringLiteral("com.example.a"))}));
    EXPECT_TRUE(engine.appIgnoresSelectedTextWrite(QStringLiteral("com.example.a")));
    EXPECT_FALSE(engine.appIgnoresSelectedTextWrite(QStringLiteral("com.example.b")));
    // The identifier is the right one, but it stands alone where an array belongs. The entry is
    // then read as an empty list.
    defaults.set(AXTextProvider::selectedTextWriteIgnoredAppsKey,
                 PlistValue(QStringLiteral("com.example.a")));
    EXPECT_FALSE(engine.appIgnoresSelectedTextWrite(QStringLiteral("com.example.a")));
}

} // namespace
} // namespace tazel
