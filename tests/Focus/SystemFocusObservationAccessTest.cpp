/*
 * Checks on simulated elements which ones count as editable text, and what a signal, the snapshot
 * used to notice changes, holds for a field. The first test walks a table of roles; the second
 * changes one field step by step and compares its signals.
 */
#include "TazelKit/Focus/FocusObservationAccess.h"

#include "Platform/Simulated/SimulatedDesktop.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace tazel {
namespace {

class SystemFocusObservationAccessTest : public testing::Test {
protected:
    SimulatedDesktop desktop;
    // Members are initialised in the order of declaration: the application needs the desktop, and
    // the window needs the application.
    SimulatedAppPtr editor = desktop.addApp(QStringLiteral("com.example.editor"), QStringLiteral("Editor"));
    std::shared_ptr<SimulatedElement> window = editor->addWindow(QStringLiteral("Document"));
    SystemFocusObservationAccess access{desktop.accessibility()};
};

TEST_F(SystemFocusObservationAccessTest, EditableElementsAreTextRolesOrSettableSelectionsButNeverSecure) {
    struct Row {
        const char* name;
        std::function<std::shared_ptr<SimulatedElement>()> make;
        bool editable;
    };
    // A text role or a selection that can be set makes an element editable, and being secure
    // outweighs both. Each row builds its element only when the loop calls make().
    const std::vector<Row> rows = {
        {"textArea",
         [&] { return window->addTextElement(QStringLiteral("AXTextArea"), QStringLiteral("a")); }, true},
        {"textField", [&] { return window->addTextElement(QStringLiteral("AXTextField")); }, true},
        {"comboBox", [&] { return window->addTextElement(QStringLiteral("AXComboBox")); }, true},
        {"secureSubrole",
         [&] {
             auto field = window->addTextElement(QStringLiteral("AXTextField"), QStringLiteral("hunter2"));
             field->setSecure(true);
             return field;
         },
         false},
        {"secureRole", [&] { return window->addTextElement(QStringLiteral("AXSecureTextField")); }, false},
        {"otherRoleWithSettableSelection",
         [&] { return window->addTextElement(QStringLiteral("AXWebArea"), QStringLiteral("text")); }, true},
        {"otherRoleReadOnly",
         [&] {
             // Same role and text as in the row before, so it is the read-only state and not the
             // role that decides.
             auto area = window->addTextElement(QStringLiteral("AXWebArea"), QStringLiteral("text"));
             area->setEditable(false);
             return area;
         },
         false},
        {"otherRoleWithoutValue", [&] { return window->addElement(QStringLiteral("AXButton")); }, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(access.isEditable(row.make()->handle()), row.editable);
    }
}

TEST_F(SystemFocusObservationAccessTest, SignalHashesTheValueOnlyUpToTheMaximumLength) {
    auto field = window->addTextElement(QStringLiteral("AXTextArea"), QStringLiteral("Hello"));
    // The range is a start and a length: {2, 1} gives caret 2 and selectionLength 1.
    field->setSelection({2, 1});
    const FocusChangeSignal full = access.signal(field->handle(), std::nullopt);
    EXPECT_EQ(full.characterCount, 5);
    EXPECT_EQ(full.caret, 2);
    EXPECT_EQ(full.selectionLength, 1);
    ASSERT_TRUE(full.valueHash.has_value());

    EXPECT_EQ(access.signal(field->handle(), 5).valueHash, full.valueHash); // at most the maximum
    // "Hello" has 5 characters: a limit of 5 still hashes the value, a limit of 4 leaves the hash
    // out.
    EXPECT_EQ(access.signal(field->handle(), 4).valueHash, std::nullopt);
    field->failAttribute(QStringLiteral("AXNumberOfCharacters"), AXError::cannotComplete);
    EXPECT_EQ(access.signal(field->handle(), 4).valueHash, full.valueHash); // no count, no limit
    field->clearFailure(QStringLiteral("AXNumberOfCharacters"));

    // Another element with another role but the same text gives the same hash, so the hash depends
    // on the text alone.
    auto twin = window->addTextElement(QStringLiteral("AXTextField"), QStringLiteral("Hello"));
    EXPECT_EQ(access.signal(twin->handle(), std::nullopt).valueHash, full.valueHash);
    // The length stays at 5, so the character count cannot show this edit; the hash has to.
    field->setText(QStringLiteral("Hellp"));
    const FocusChangeSignal edited = access.signal(field->handle(), std::nullopt);
    EXPECT_NE(edited.valueHash, full.valueHash);
    EXPECT_TRUE(edited.textDiffers(full));

    // With selection, count and value all unreadable, the signal equals a default one: failures
    // show as empty fields, not as an error.
    field->setReportsSelection(false);
    field->failAttribute(QStringLiteral("AXNumberOfCharacters"), AXError::cannotComplete);
    field->failAttribute(QStringLiteral("AXValue"), AXError::cannotComplete);
    EXPECT_TRUE(access.signal(field->handle(), std::nullopt) == FocusChangeSignal{});
}

} // namespace
} // namespace tazel
