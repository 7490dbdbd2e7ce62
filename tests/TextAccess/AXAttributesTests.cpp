/*
 * Reads and writes accessibility attributes of a simulated text field, then checks the screen flip
 * and the permission prompt on their own. The attribute tests plant a value or a failure on the
 * field and look at what comes back through its handle. Typed reads throw an error with a code,
 * the convenience reads turn the same failures into nothing, and setting the selection answers
 * with a platform code instead of throwing. Each test, and each row of the selection table, starts
 * from a fresh desktop, so a planted failure does not carry over.
 */
#include "TazelKit/Support/ScreenGeometry.h"
#include "TazelKit/TextAccess/AXAttributes.h"
#include "TazelKit/TextAccess/AccessibilityPermission.h"

#include "Platform/Simulated/SimulatedDesktop.h"

#include <gtest/gtest.h>

namespace tazel {
namespace {

// The members are built from top to bottom, each from the one above, so their order matters. The
// caret of the new field stands behind the four units of "text", which is where the {4, 0}
// expected below comes from.
struct Fixture {
    SimulatedDesktop desktop;
    SimulatedAppPtr app = desktop.addApp(QStringLiteral("com.example.app"), QStringLiteral("App"));
    std::shared_ptr<SimulatedTextElement> field = app->addFocusedTextField(QStringLiteral("text"));
    AXElement element = field->handle();
};

TEST(AXAttributes, TypedReadsThrowOnErrorsAndWrongTypes) {
    Fixture f;
    f.field->setAttribute(QStringLiteral("AXCount"), qint64{3});
    try {
        AX::attribute<std::optional<QString>>(f.element, QStringLiteral("AXCount"));
        FAIL() << "a number read as a string must throw";
    } catch (const AXAttributeError& error) {
        // The attribute exists and reads well as a number, so the error comes from the type and
        // not from a platform failure. The message repeats both the name and the code.
        EXPECT_EQ(error.code, -25201);
        EXPECT_EQ(error.errorDescription(),
                  QStringLiteral("Accessibility attribute AXCount failed with AXError -25201."));
    }
    // The same mismatch that threw above gives nothing here, while the matching type still gets
    // its 3.
    EXPECT_FALSE(AX::attributeIfPresent<QString>(f.element, QStringLiteral("AXCount")));
    EXPECT_EQ(AX::attributeIfPresent<qint64>(f.element, QStringLiteral("AXCount")), 3);

    try {
        AX::attribute<QString>(f.element, QStringLiteral("AXMissing"));
        FAIL() << "a platform error must throw";
    } catch (const AXAttributeError& error) {
        EXPECT_EQ(error.code, code(AXError::attributeUnsupported));
    }
    // An optional read of an attribute that is there but empty gives nothing.
    f.field->setAttribute(QStringLiteral("AXEmpty"), AXAttributeValue());
    EXPECT_EQ(AX::attribute<std::optional<QString>>(f.element, QStringLiteral("AXEmpty")), std::nullopt);
    // A plain string has no way to say "empty", so the value that was nothing for the optional
    // read is an error for this one.
    EXPECT_THROW(AX::attribute<QString>(f.element, QStringLiteral("AXEmpty")), AXAttributeError);

    // A refused write throws the same error type as a failed read.
    EXPECT_THROW(AX::setAttribute(f.element, QStringLiteral("AXRole"), QStringLiteral("x")),
                 AXAttributeError);
}

TEST(AXAttributes, ConvenienceReadsSwallowFailures) {
    Fixture f;
    // The failure is planted on the attribute itself, so the read reaches the platform and comes
    // back empty-handed.
    f.field->failAttribute(QStringLiteral("AXRole"), AXError::cannotComplete);
    EXPECT_FALSE(AX::role(f.element));
    f.field->failAttribute(QStringLiteral("AXSelectedTextRange"), AXError::cannotComplete);
    EXPECT_FALSE(AX::selectedTextRange(f.element));
    f.field->clearFailure(QStringLiteral("AXSelectedTextRange"));
    EXPECT_EQ(AX::selectedTextRange(f.element), (TextRange{4, 0}));
    // A point where a range belongs is no range.
    f.field->setAttribute(QStringLiteral("AXSelectedTextRange"), QPointF(1, 2));
    f.field->setReportsSelection(true);
    auto other = f.app->applicationElement()->addElement(QStringLiteral("AXGroup"));
    // The group does answer for this attribute, but with a point: the read must check the kind of
    // value and not only that there is one.
    other->setAttribute(QStringLiteral("AXSelectedTextRange"), QPointF(1, 2));
    EXPECT_FALSE(AX::selectedTextRange(other->handle()));
    EXPECT_FALSE(AX::isSettable(other->handle(), QStringLiteral("AXSelectedTextRange")));
    EXPECT_TRUE(AX::isSettable(f.element, QStringLiteral("AXSelectedText")));
    EXPECT_EQ(AX::pid(f.element), f.app->processIdentifier());
    // The handle is kept while its application quits. After that even the process id, which was
    // readable just before, gives nothing.
    f.app->quit();
    EXPECT_FALSE(AX::pid(f.element));
    EXPECT_FALSE(AX::role(f.element));
}

TEST(AXAttributes, SettingTheSelectionAnswersWhatThePlatformDid) {
    struct Row {
        const char* name;
        TextRange range;
        std::optional<AXError> failure; // of the field's selection attribute
        AXError answer;
        // A row that is refused expects {4, 0}, the caret the field started with: a failed write
        // must leave the selection alone.
        TextRange selection; // afterwards
    };
    const Row rows[] = {
        {"a range of the field", {1, 2}, std::nullopt, AXError::success, {1, 2}},
        {"a caret", {3, 0}, std::nullopt, AXError::success, {3, 0}},
        {"a negative location makes no range value", {-1, 0}, std::nullopt, AXError::illegalArgument, {4, 0}},
        {"a negative length makes no range value", {1, -1}, std::nullopt, AXError::illegalArgument, {4, 0}},
        {"the platform's refusal", {1, 2}, AXError::cannotComplete, AXError::cannotComplete, {4, 0}},
    };
    for (const Row& row : rows) {
        Fixture f;
        if (row.failure) {
            f.field->failAttribute(QStringLiteral("AXSelectedTextRange"), *row.failure);
        }
        EXPECT_EQ(AX::setSelectedTextRange(f.element, row.range), row.answer) << row.name;
        // The planted failure covers reads of the attribute as well as writes. Without clearing it
        // the next read would give nothing and could not show that the selection stayed in place.
        f.field->clearFailure(QStringLiteral("AXSelectedTextRange"));
        EXPECT_EQ(AX::selectedTextRange(f.element), row.selection) << row.name;
    }
    // No element is answered with a code too, so a caller need not test for null first.
    EXPECT_EQ(AX::setSelectedTextRange(nullptr, {0, 0}), AXError::invalidUIElement);
}

TEST(ScreenGeometry, FlipsAgainstThePrimaryScreen) {
    SimulatedScreens screens;
    // The flip measures from the bottom of the primary screen: new y is height minus y minus the
    // rectangle's height. Here 832 = 900 - 50 - 18; x and the size stay as they are.
    EXPECT_EQ(ScreenGeometry::cocoaRect(QRectF(100, 50, 2, 18), screens), QRectF(100, 832, 2, 18));
    // The second screen is taller on purpose of the check: 600 - 0 - 18 gives 582 from the first
    // screen, where 900 would give 882.
    screens.setScreens({{QRectF(0, 0, 1000, 600), QRectF(0, 0, 1000, 575)}, {QRectF(1000, 0, 800, 900), {}}});
    EXPECT_EQ(ScreenGeometry::cocoaRect(QRectF(10, 0, 2, 18), screens), QRectF(10, 582, 2, 18));
    // With no screen there is no height to flip against, and the rectangle comes back unchanged.
    screens.setScreens({});
    EXPECT_EQ(ScreenGeometry::cocoaRect(QRectF(10, 20, 2, 18), screens), QRectF(10, 20, 2, 18));
}

TEST(AccessibilityPermission, CheckPromptAndSettingsPane) {
    SimulatedDesktop desktop;
    desktop.accessibility().setTrusted(false);
    EXPECT_FALSE(AccessibilityPermission::isTrusted(desktop.accessibility()));
    // The flag decides whether the user is asked. Both calls answer false, so the prompt count is
    // what tells them apart.
    EXPECT_FALSE(AccessibilityPermission::request(desktop.accessibility(), false));
    EXPECT_EQ(desktop.accessibility().promptsShown(), 0);
    EXPECT_FALSE(AccessibilityPermission::request(desktop.accessibility(), true));
    EXPECT_EQ(desktop.accessibility().promptsShown(), 1);
    // The desktop's own settings, never a Mac settings address.
    AccessibilityPermission::openSystemSettings(desktop.accessibility());
    EXPECT_EQ(desktop.accessibility().permissionSettingsOpened(), 1);
    EXPECT_TRUE(desktop.workspace().openedURLs().empty());
}

} // namespace
} // namespace tazel
