/*
 * Checks that accessibility notifications reach an observer for typing and for the program's own
 * writes, and stop once the observer is gone. Each test runs once for every field: it observes the
 * field's application, prepares the field, and searches the shared list of received notifications
 * while the main loop runs. The list is cleared after the setup steps, so that what they caused
 * cannot pass for the effect under test.
 */
#include "tests/RealDesktop/Fields.h"
#include "tests/RealDesktop/Session/XTestTyping.h"

#include <gtest/gtest.h>

namespace tazel::test {

namespace {

// One callback of the observer: the element it concerned and the name of the notification.
struct Received {
    AXElement element;
    QString notification;
};

class NotificationTest : public RealDesktopTest, public ::testing::WithParamInterface<Field> {
protected:
    // Observes the field's application for the three notifications of a focused field.
    void observe() {
        const qint32 pid = GetParam().app(*desktop).pid();
        auto created = desktop->accessibility->createObserver(
            pid, [this](const AXElement& element, const QString& name) {
                received.push_back({element, name});
            });
        ASSERT_TRUE(created.ok());
        observer = std::move(created.value);
        const AXElement app = desktop->accessibility->applicationElement(pid);
        // Registered on the application element, while the callbacks name the field itself; that
        // is why arrives compares the element as well as the name.
        for (const char* name : {"AXValueChanged", "AXSelectedTextChanged", "AXFocusedUIElementChanged"}) {
            ASSERT_EQ(observer->addNotification(app, QString::fromLatin1(name)), AXError::success);
        }
    }

    // Searches everything since the last clear, so order and repeats do not matter. A notification
    // about another element of the same application does not count.
    bool arrives(const QString& notification, const AXElement& about) {
        return pumpUntil([&] {
            return std::any_of(received.begin(), received.end(), [&](const Received& entry) {
                return entry.notification == notification && sameElement(entry.element, about);
            });
        });
    }

    std::unique_ptr<AXObserver> observer;
    std::vector<Received> received;
};

TEST_P(NotificationTest, TypingOfTheUserIsNotified) {
    const Field& field = GetParam();
    // The focus starts on another field of the window, whatever the test before left focused.
    const auto other = std::find_if(allFields().begin(), allFields().end(), [&](const Field& candidate) {
        // The same toolkit means the same application, so focus moves between two of its fields.
        // The string_view makes this a comparison of characters, not of pointers.
        return candidate.qt == field.qt && std::string_view(candidate.name) != field.name;
    });
    ASSERT_NE(other, allFields().end());
    ASSERT_TRUE(other->prepare(*desktop, QString()));
    // Observing starts after the other field has the focus and before this one takes it, so the
    // move between them is heard.
    observe();
    const AXElement element = field.prepare(*desktop, QStringLiteral("start"));
    ASSERT_TRUE(element);
    EXPECT_TRUE(arrives(QStringLiteral("AXFocusedUIElementChanged"), element));
    // XTest keys go to whichever window has the keyboard, so the application must be in front
    // before typing begins.
    ASSERT_TRUE(
        pumpUntil([&] { return desktop->workspace->frontmostProcess() == field.app(*desktop).pid(); }));
    received.clear();

    ASSERT_TRUE(typeWithXTest(QStringLiteral(" typed")));

    EXPECT_TRUE(arrives(QStringLiteral("AXValueChanged"), element));
    EXPECT_TRUE(arrives(QStringLiteral("AXSelectedTextChanged"), element));
    QString value;
    EXPECT_TRUE(pumpUntil([&] {
        value = field.app(*desktop).value(QString::fromLatin1(field.name)).value_or(QStringLiteral("(none)"));
        return value == QStringLiteral("start typed");
    })) << value.toStdString();
}

TEST_P(NotificationTest, OurOwnWritesAreNotified) {
    const Field& field = GetParam();
    observe();
    const AXElement element = field.prepare(*desktop, QStringLiteral("before"));
    ASSERT_TRUE(element);
    // Preparing the field changes its value too; without this, that notification could satisfy the
    // check below.
    received.clear();

    ASSERT_EQ(element->setAttributeValue(QStringLiteral("AXValue"), QStringLiteral("after")),
              AXError::success);

    EXPECT_TRUE(arrives(QStringLiteral("AXValueChanged"), element));
}

TEST_P(NotificationTest, NothingArrivesOnceTheObserverIsGone) {
    const Field& field = GetParam();
    observe();
    const AXElement element = field.prepare(*desktop, QStringLiteral("watched"));
    ASSERT_TRUE(element);
    // The observer goes first: clearing before it would leave a moment in which a late
    // notification could refill the list.
    observer.reset();
    received.clear();

    ASSERT_EQ(element->setAttributeValue(QStringLiteral("AXValue"), QStringLiteral("unwatched")),
              AXError::success);
    // The write's own read-back comes after its events: once it reads the new text, every event
    // of the write has been handled.
    ASSERT_TRUE(pumpUntil([&] {
        return field.app(*desktop).value(QString::fromLatin1(field.name)) == QStringLiteral("unwatched");
    }));
    // One more turn of the loop hands over whatever is still queued before the list is declared
    // empty.
    test::pumpMainLoop();
    EXPECT_TRUE(received.empty());
}

INSTANTIATE_TEST_SUITE_P(Fields, NotificationTest, ::testing::ValuesIn(allFields()), fieldTestName);

} // namespace

} // namespace tazel::test
