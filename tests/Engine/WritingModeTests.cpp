/*
 * Pins down the writing modes: the order in which they are listed, the raw string and the action
 * of each, and the mode that a former default action is migrated to. Both tests walk a local table
 * of rows, so a change of a mode or an action has to be matched by a change of its row here.
 */
#include "TazelKit/Engine/Fix/WritingMode.h"

#include <gtest/gtest.h>

#include <unordered_set>

namespace tazel {
namespace {

TEST(WritingMode, RawValuesAndActions) {
    struct Row {
        WritingMode mode;
        const char* raw;
        ActionChoice action;
    };
    const Row rows[] = {
        {WritingMode::message, "message", ActionChoice::message()},
        {WritingMode::write, "write", ActionChoice::clearer()},
        {WritingMode::prompt, "prompt", ActionChoice::enhancePrompt()},
        {WritingMode::code, "code", ActionChoice::code()},
    };
    // The loop indexes allCases() by row number, so a difference in size has to end the test here;
    // an EXPECT would go on and read past the end.
    ASSERT_EQ(WritingMode::allCases().size(), std::size(rows));
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        const Row& row = rows[i];
        EXPECT_EQ(WritingMode::allCases()[i], row.mode);
        EXPECT_EQ(row.mode.rawValue(), QString::fromLatin1(row.raw));
        EXPECT_EQ(WritingMode::fromRawValue(QString::fromLatin1(row.raw)), row.mode);
        EXPECT_EQ(row.mode.action(), row.action);
    }
    // The lookup is case-sensitive and has no fallback: "code" is a mode, "Code" is none.
    EXPECT_EQ(WritingMode::fromRawValue(u"Code"_qs), std::nullopt);
    const auto all = WritingMode::allCases();
    // Four entries left in the set mean that no two modes compare equal.
    const std::unordered_set<WritingMode> set(all.begin(), all.end());
    EXPECT_EQ(set.size(), 4u);
}

TEST(WritingMode, MigratingAnOldDefaultAction) {
    struct Row {
        std::optional<ActionChoice> choice;
        WritingMode expected;
    };
    const Row rows[] = {
        {ActionChoice::shorter(), WritingMode::write},
        {ActionChoice::clearer(), WritingMode::write},
        {ActionChoice::enhancePrompt(), WritingMode::prompt},
        // The code choice migrates to message, not to the code mode.
        {ActionChoice::code(), WritingMode::message},
        {ActionChoice::message(), WritingMode::message},
        {ActionChoice::fix(), WritingMode::message},
        {ActionChoice::translate(u"German"_qs), WritingMode::message},
        {ActionChoice::ask(), WritingMode::message},
        {ActionChoice::list(), WritingMode::message},
        {ActionChoice::undo(), WritingMode::message},
        {std::nullopt, WritingMode::message},
    };
    for (const Row& row : rows) {
        // The menu ID only names the failing row; an absent choice has none to ask for.
        EXPECT_EQ(WritingMode::migrating(row.choice), row.expected)
            << (row.choice ? row.choice->menuID().toStdString() : "none");
    }
}

} // namespace
} // namespace tazel
