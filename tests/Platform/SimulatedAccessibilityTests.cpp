/*
 * Exercises the simulated accessibility layer that stands in for a real desktop. An Editor sets up
 * one active application with a focused text field; the tests read and write through accessibility
 * elements, as a client would, and compare the outcome with the field itself. Quirks set on the
 * application make it ignore, delay or refuse such calls. Delayed updates wait for advance() and
 * notifications for deliverNotifications(), so a test has to call these before it expects the
 * result.
 */
#include "Platform/Simulated/SimulatedDesktop.h"

#include <gtest/gtest.h>

namespace tazel {
namespace {

const QString kValue = QStringLiteral("AXValue");
const QString kSelectedText = QStringLiteral("AXSelectedText");
const QString kSelectedRange = QStringLiteral("AXSelectedTextRange");

// Builds the one parameter that AXReplaceRangeWithText takes: the range to replace and its new
// text, packed in a dictionary.
AXAttributeValue replacement(TextRange range, const QString& text) {
    return AXAttributeValue::Dictionary{{QStringLiteral("AXReplacementRange"), range},
                                        {QStringLiteral("AXReplacementText"), text}};
}

// The order of the members matters: app is created from desktop and field from app, and members
// are initialised in the order of their declaration. Holding app here also keeps it usable after
// it has quit.
struct Editor {
    SimulatedDesktop desktop;
    SimulatedAppPtr app = desktop.addApp(QStringLiteral("com.example.editor"), QStringLiteral("Editor"));
    std::shared_ptr<SimulatedTextElement> field = app->addFocusedTextField(QStringLiteral("hello world"));

    Editor() { desktop.activate(app); }

    // Asks the application for its focused element instead of taking the field's handle, so the
    // tests go through the same lookup as a client. Call it after the quirks are set, since some
    // of them change what this lookup gives.
    AXElement focused() {
        return desktop.accessibility()
            .applicationElement(app->processIdentifier())
            ->copyAttributeValue(QStringLiteral("AXFocusedUIElement"))
            .value.element();
    }
};

TEST(SimulatedAccessibility, TextFieldAnswersTheUsualAttributes) {
    Editor editor;
    // A range is a start and a length: 5 characters from offset 6 of "hello world" are "world".
    editor.field->setSelection({6, 5});
    const AXElement element = editor.focused();
    ASSERT_TRUE(element);
    EXPECT_EQ(element->copyAttributeValue(QStringLiteral("AXRole")).value.string(),
              QStringLiteral("AXTextArea"));
    EXPECT_EQ(element->copyAttributeValue(kValue).value.string(), QStringLiteral("hello world"));
    EXPECT_EQ(element->copyAttributeValue(kSelectedText).value.string(), QStringLiteral("world"));
    EXPECT_EQ(element->copyAttributeValue(kSelectedRange).value.range(), (TextRange{6, 5}));
    // The two errors differ: noValue means the attribute is known but has nothing to give,
    // attributeUnsupported that the element does not know it.
    EXPECT_EQ(element->copyAttributeValue(QStringLiteral("AXSubrole")).error, AXError::noValue);
    EXPECT_EQ(element->copyAttributeValue(QStringLiteral("AXNoSuchThing")).error,
              AXError::attributeUnsupported);
    EXPECT_EQ(element->copyParameterizedAttributeValue(QStringLiteral("AXStringForRange"), TextRange{0, 5})
                  .value.string(),
              QStringLiteral("hello"));
    // Range {8, 5} would end at 13, past the 11 characters of the text. It is refused, not
    // shortened to what is there.
    EXPECT_EQ(
        element->copyParameterizedAttributeValue(QStringLiteral("AXStringForRange"), TextRange{8, 5}).error,
        AXError::illegalArgument);
    EXPECT_EQ(element->pid().value, editor.app->processIdentifier());
    // Identity is asked through isSameElement, and elements that are the same must also have the
    // same hash, or lookups in hashed containers would miss them.
    EXPECT_TRUE(element->isSameElement(*editor.field->handle()));
    EXPECT_EQ(element->identityHash(), editor.field->handle()->identityHash());
    EXPECT_FALSE(element->isSameElement(*editor.app->applicationElement()->handle()));
    const AXElement parent = element->copyAttributeValue(QStringLiteral("AXParent")).value.element();
    ASSERT_TRUE(parent);
    EXPECT_EQ(parent->copyAttributeValue(QStringLiteral("AXRole")).value.string(),
              QStringLiteral("AXWindow"));
}

// Each write through Accessibility against the quirk that defeats it.
TEST(SimulatedAccessibility, WritesLandUnlessTheApplicationIgnoresThem) {
    // Each case names a quirk and says which of three ways to write text still works: over the
    // selection, through the range replacement, or as the whole value. The quirk is a plain
    // function pointer, so the lambdas must not capture anything.
    struct Case {
        const char* name;
        void (*quirk)(SimulatedApp::Quirks&);
        bool selectedTextLands;
        bool rangeReplacementLands;
        bool valueLands;
        bool offersRangeReplacement;
    };
    const Case cases[] = {
        {"well-behaved", [](SimulatedApp::Quirks&) {}, true, true, true, true},
        {"ignores selected text", [](SimulatedApp::Quirks& q) { q.ignoresSelectedTextWrites = true; }, false,
         true, true, true},
        {"ignores range replacement", [](SimulatedApp::Quirks& q) { q.ignoresRangeReplacement = true; }, true,
         false, true, true},
        {"lacks range replacement", [](SimulatedApp::Quirks& q) { q.lacksRangeReplacement = true; }, true,
         false, true, false},
        {"ignores value writes", [](SimulatedApp::Quirks& q) { q.ignoresValueWrites = true; }, true, true,
         false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Editor editor;
        c.quirk(editor.app->quirks);
        const AXElement element = editor.focused();

        // Writing the selected text replaces the selection, so "hello" has to be selected first
        // for the result to become "howdy world".
        ASSERT_EQ(element->setAttributeValue(kSelectedRange, TextRange{0, 5}), AXError::success);
        // Success is expected even when the application ignores the write. A caller can tell the
        // difference only by reading the text afterwards, which is what the next check does.
        EXPECT_EQ(element->setAttributeValue(kSelectedText, QStringLiteral("howdy")), AXError::success);
        EXPECT_EQ(editor.field->text() == QStringLiteral("howdy world"), c.selectedTextLands);

        // Starts over from the same text, since the write before may or may not have landed.
        editor.field->setText(QStringLiteral("hello world"));
        const auto replaced = element->copyParameterizedAttributeValue(
            QStringLiteral("AXReplaceRangeWithText"), replacement({6, 5}, QStringLiteral("there")));
        // An application that ignores the replacement still answers ok; one that lacks it reports
        // an unsupported attribute and does not list its name either. So a missing name can be
        // noticed in advance, an ignored call cannot.
        EXPECT_EQ(replaced.ok(), c.offersRangeReplacement);
        EXPECT_EQ(replaced.error == AXError::parameterizedAttributeUnsupported, !c.offersRangeReplacement);
        EXPECT_EQ(editor.field->text() == QStringLiteral("hello there"), c.rangeReplacementLands);
        EXPECT_EQ(element->copyParameterizedAttributeNames().value.contains(
                      QStringLiteral("AXReplaceRangeWithText")),
                  c.offersRangeReplacement);

        // Neither text from the steps before equals "new", so a dropped write cannot pass for one
        // that landed.
        EXPECT_EQ(element->setAttributeValue(kValue, QStringLiteral("new")), AXError::success);
        EXPECT_EQ(editor.field->text() == QStringLiteral("new"), c.valueLands);
    }
}

// The write reports success at once, but readers see the old value until the delay has passed. At
// 0.29 seconds nothing has changed; the further 0.01 reaches the 0.3 set above and the new text
// shows.
TEST(SimulatedAccessibility, LateValueUpdatesLandWhenTheirTimeComes) {
    Editor editor;
    editor.app->quirks.valueUpdateDelay = 0.3;
    const AXElement element = editor.focused();
    ASSERT_EQ(element->setAttributeValue(kSelectedRange, TextRange{0, 5}), AXError::success);
    ASSERT_EQ(element->setAttributeValue(kSelectedText, QStringLiteral("howdy")), AXError::success);
    EXPECT_EQ(element->copyAttributeValue(kValue).value.string(), QStringLiteral("hello world"));
    editor.desktop.advance(0.29);
    EXPECT_EQ(element->copyAttributeValue(kValue).value.string(), QStringLiteral("hello world"));
    editor.desktop.advance(0.01);
    EXPECT_EQ(element->copyAttributeValue(kValue).value.string(), QStringLiteral("howdy world"));
}

TEST(SimulatedAccessibility, ApplicationWithoutAccessibilityAnswersNothing) {
    Editor editor;
    editor.app->quirks.noAccessibility = true;
    const AXElement app = editor.desktop.accessibility().applicationElement(editor.app->processIdentifier());
    EXPECT_EQ(app->copyAttributeValue(QStringLiteral("AXFocusedUIElement")).error, AXError::cannotComplete);
    // A handle obtained directly from the field gets no further than the application element: the
    // quirk covers the whole application.
    EXPECT_EQ(editor.field->handle()->copyAttributeValue(kValue).error, AXError::cannotComplete);
    // An empty callback will do, because creating the observer is expected to fail.
    EXPECT_EQ(editor.desktop.accessibility().createObserver(editor.app->processIdentifier(), {}).error,
              AXError::cannotComplete);
}

TEST(SimulatedAccessibility, LazyTreeAppearsOnceAccessibilityIsAskedFor) {
    // Either attribute must open the tree by itself, so each gets a new Editor whose tree is still
    // closed.
    for (const char* attribute : {"AXManualAccessibility", "AXEnhancedUserInterface"}) {
        SCOPED_TRACE(attribute);
        Editor editor;
        editor.app->quirks.lazyElementTree = true;
        const AXElement app =
            editor.desktop.accessibility().applicationElement(editor.app->processIdentifier());
        const AXElement systemWide = editor.desktop.accessibility().systemWideElement();
        // The application does answer, unlike one without accessibility: the error is noValue, not
        // cannotComplete. A client can therefore take it as a sign to ask for the tree and try
        // again.
        EXPECT_EQ(app->copyAttributeValue(QStringLiteral("AXFocusedUIElement")).error, AXError::noValue);
        EXPECT_EQ(systemWide->copyAttributeValue(QStringLiteral("AXFocusedUIElement")).error,
                  AXError::noValue);
        EXPECT_EQ(app->setAttributeValue(QString::fromLatin1(attribute), true), AXError::success);
        // The handles fetched before the switch must see the tree too, without being fetched
        // again.
        EXPECT_TRUE(app->copyAttributeValue(QStringLiteral("AXFocusedUIElement")).value.element());
        EXPECT_TRUE(systemWide->copyAttributeValue(QStringLiteral("AXFocusedUIElement")).value.element());
    }
}

TEST(SimulatedAccessibility, ValueOnlyTextIsNotAddressedByRanges) {
    Editor editor;
    editor.field->setText(QStringLiteral("ab"));
    // The newline shows up in the value but takes no place in the text, so the value has 3
    // characters while ranges count 2. Offsets found in the value therefore cannot be used as
    // ranges as they are.
    editor.field->insertValueOnlyText(1, QStringLiteral("\n"));
    const AXElement element = editor.focused();
    EXPECT_EQ(element->copyAttributeValue(kValue).value.string(), QStringLiteral("a\nb"));
    EXPECT_EQ(element->copyParameterizedAttributeValue(QStringLiteral("AXStringForRange"), TextRange{0, 2})
                  .value.string(),
              QStringLiteral("ab"));
    // A length of 3 would fit the value "a\nb" but runs past the 2 characters that ranges can
    // address.
    EXPECT_EQ(
        element->copyParameterizedAttributeValue(QStringLiteral("AXStringForRange"), TextRange{0, 3}).error,
        AXError::illegalArgument);
    // An edit after the separator keeps it in place; one across it removes it.
    editor.field->replace({1, 1}, QStringLiteral("bc"), false);
    EXPECT_EQ(editor.field->value(), QStringLiteral("a\nbc"));
    // Range {0, 2} covers "ab" of the text "abc" and so spans offset 1, where the separator
    // stands. The separator goes with it and "xc" is left.
    editor.field->replace({0, 2}, QStringLiteral("x"), false);
    EXPECT_EQ(editor.field->value(), QStringLiteral("xc"));
}

// The value is withheld as noValue, so the subrole is what tells a client that this is a secure
// field and not merely an empty answer.
TEST(SimulatedAccessibility, SecureFieldHidesItsValue) {
    Editor editor;
    editor.field->setSecure(true);
    const AXElement element = editor.focused();
    EXPECT_EQ(element->copyAttributeValue(QStringLiteral("AXSubrole")).value.string(),
              QStringLiteral("AXSecureTextField"));
    EXPECT_EQ(element->copyAttributeValue(kValue).error, AXError::noValue);
}

TEST(SimulatedAccessibility, TextMarkersDescribeTheSelection) {
    Editor editor;
    editor.field->setSupportsTextMarkers(true);
    editor.field->setSelection({3, 0});
    const AXElement element = editor.focused();
    // The marker range is passed back unopened as a parameter, the way a client has to treat it.
    // For the caret at offset 3 its length is 0, and its bounds must match those of the plain
    // range {3, 0}.
    const auto markers = element->copyAttributeValue(QStringLiteral("AXSelectedTextMarkerRange")).value;
    ASSERT_TRUE(markers.textMarkerRange());
    EXPECT_EQ(element->copyParameterizedAttributeValue(QStringLiteral("AXLengthForTextMarkerRange"), markers)
                  .value.integer(),
              0);
    EXPECT_EQ(element->copyParameterizedAttributeValue(QStringLiteral("AXBoundsForTextMarkerRange"), markers)
                  .value.rect(),
              element->copyParameterizedAttributeValue(QStringLiteral("AXBoundsForRange"), TextRange{3, 0})
                  .value.rect());
}

TEST(SimulatedAccessibility, ElementsOfAQuitApplicationAreInvalid) {
    Editor editor;
    // Fetched before the application quits, because what matters is how an element already held
    // answers afterwards.
    const AXElement element = editor.focused();
    editor.app->quit();
    EXPECT_EQ(element->copyAttributeValue(kValue).error, AXError::invalidUIElement);
    EXPECT_FALSE(editor.desktop.workspace().frontmostApplication());
    EXPECT_FALSE(editor.desktop.workspace().runningApplication(editor.app->processIdentifier()));
}

TEST(SimulatedAccessibility, ObserversReceiveQueuedNotificationsUntilDestroyed) {
    Editor editor;
    // The callback refers to this vector, so it is declared before the observer and outlives it.
    std::vector<QString> seen;
    auto observer = editor.desktop.accessibility().createObserver(
        editor.app->processIdentifier(), [&](const AXElement& element, const QString& name) {
            EXPECT_TRUE(element);
            seen.push_back(name);
        });
    ASSERT_TRUE(observer.ok());
    const AXElement appElement =
        editor.desktop.accessibility().applicationElement(editor.app->processIdentifier());
    EXPECT_EQ(observer.value->addNotification(appElement, QStringLiteral("AXFocusedUIElementChanged")),
              AXError::success);
    EXPECT_EQ(observer.value->addNotification(editor.field->handle(), QStringLiteral("AXValueChanged")),
              AXError::success);
    // A second registration is refused and must not lead to double delivery: the list below holds
    // one AXValueChanged for the one typed character.
    EXPECT_EQ(observer.value->addNotification(editor.field->handle(), QStringLiteral("AXValueChanged")),
              AXError::notificationAlreadyRegistered);

    editor.desktop.userTypes(QStringLiteral("!"));
    auto other = editor.field->parent()->addTextElement(QStringLiteral("AXTextField"));
    editor.app->focus(other);
    EXPECT_TRUE(seen.empty()); // queued, not delivered inline
    editor.desktop.deliverNotifications();
    // Delivery keeps the order of the events. Typing moves the selection as well, but nobody
    // registered for that, so it is absent.
    EXPECT_EQ(seen, (std::vector<QString>{QStringLiteral("AXValueChanged"),
                                          QStringLiteral("AXFocusedUIElementChanged")}));

    seen.clear();
    editor.desktop.userTypes(QStringLiteral("?"));
    // The observer goes away between queueing and delivery, so the pending notification has to be
    // dropped instead of reaching a callback that is gone.
    observer.value.reset();
    editor.desktop.deliverNotifications();
    EXPECT_TRUE(seen.empty());
}

TEST(SimulatedAccessibility, AnEditorWithoutValueNotificationsStillTellsOfFocus) {
    for (const bool quiet : {false, true}) {
        Editor editor;
        editor.app->quirks.postsNoValueNotifications = quiet;
        std::vector<QString> seen;
        auto observer = editor.desktop.accessibility().createObserver(
            editor.app->processIdentifier(),
            [&](const AXElement&, const QString& name) { seen.push_back(name); });
        ASSERT_TRUE(observer.ok());
        const AXElement appElement =
            editor.desktop.accessibility().applicationElement(editor.app->processIdentifier());
        for (const QString name : {"AXValueChanged", "AXSelectedTextChanged"}) {
            observer.value->addNotification(editor.field->handle(), name);
        }
        observer.value->addNotification(appElement, QStringLiteral("AXFocusedUIElementChanged"));
        editor.desktop.userTypes(QStringLiteral("!"));
        // Comes after the typing, since moving the caret to the start first would put the "!"
        // there.
        editor.field->setSelection({0, 0});
        editor.app->focus(editor.field->parent()->addTextElement(QStringLiteral("AXTextField")));
        editor.desktop.deliverNotifications();
        // Typing gives a value and a selection change, setSelection the second selection change,
        // and the new focus the last entry. With the quirk on, the first three are silent although
        // the text still changes.
        const std::vector<QString> loud{"AXValueChanged", "AXSelectedTextChanged", "AXSelectedTextChanged",
                                        "AXFocusedUIElementChanged"};
        EXPECT_EQ(seen, quiet ? std::vector<QString>{"AXFocusedUIElementChanged"} : loud) << quiet;
        EXPECT_EQ(editor.field->text(), QStringLiteral("hello world!")) << quiet;
    }
}

TEST(SimulatedAccessibility, TextFieldsTellTheirPositionAndSizeFromTheirLayout) {
    Editor editor;
    editor.field->setText(QStringLiteral("one\nthree\n"));
    editor.field->setLayout(QPointF(40, 60), 8, 17);
    const AXElement element = editor.focused();
    EXPECT_EQ(element->copyAttributeValue(QStringLiteral("AXPosition")).value.point(), QPointF(40, 60));
    // The width is the longest line plus one character, "three" giving 6 times 8 = 48. The final
    // newline opens an empty third line, so the height is 3 times 17 = 51.
    EXPECT_EQ(element->copyAttributeValue(QStringLiteral("AXSize")).value.size(), QSizeF(6 * 8, 3 * 17));
}

// The argument asks for a prompt, which appears only while the process is not trusted. Showing it
// does not grant trust: that call still answers false, and once trust is set the count stays at 1.
TEST(SimulatedAccessibility, TrustAndPrompt) {
    SimulatedDesktop desktop;
    desktop.accessibility().setTrusted(false);
    EXPECT_FALSE(desktop.accessibility().isProcessTrusted(false));
    EXPECT_EQ(desktop.accessibility().promptsShown(), 0);
    EXPECT_FALSE(desktop.accessibility().isProcessTrusted(true));
    EXPECT_EQ(desktop.accessibility().promptsShown(), 1);
    desktop.accessibility().setTrusted(true);
    EXPECT_TRUE(desktop.accessibility().isProcessTrusted(true));
    EXPECT_EQ(desktop.accessibility().promptsShown(), 1);
}

} // namespace
} // namespace tazel
