/*
 * Checks the mapping between two texts of one field: its value, and what its range calls return,
 * which can lack separators that the value has. The first tests build a projection from two given
 * strings and map ranges through it. The others let the provider find both texts in a simulated
 * field, and some count the platform calls this takes. A projection without offsets is the
 * identity; no projection at all means that the texts differ by more than separators.
 */
#include "TazelKit/TextAccess/AXTextProjection.h"
#include "TazelKit/TextAccess/AXTextProvider.h"

#include "Platform/Simulated/SimulatedDesktop.h"

#include <gtest/gtest.h>

namespace tazel {
namespace {

using Kind = SimulatedAccessibility::Call::Kind;

TEST(AXTextProjection, BuildsOffsetsOnlyWhenSeparatorsAreTheDifference) {
    struct Case {
        const char* name;
        QString value;
        QString rangeText;
        bool exists;
        // One entry for each boundary in the value, so one more than it has units, giving the
        // matching place in the range text. For "a\nb" over "ab" both sides of the line feed map
        // to 1: {0, 1, 1, 2}. Equal texts need no table and leave it empty.
        std::vector<qsizetype> offsets;
    };
    const Case cases[] = {
        {"synthetic line feed", QStringLiteral("a\nb"), QStringLiteral("ab"), true, {0, 1, 1, 2}},
        {"same text", QStringLiteral("a\nb"), QStringLiteral("a\nb"), true, {}},
        {"range text has more", QStringLiteral("ab"), QStringLiteral("a\nb"), false, {}},
        {"a hyphen is no separator", QStringLiteral("a-b"), QStringLiteral("ab"), false, {}},
        {"trailing separator", QStringLiteral("ab\n"), QStringLiteral("ab"), true, {0, 1, 2, 2}},
        {"paragraph separator", QString::fromUtf8("a\u2029b"), QStringLiteral("ab"), true, {0, 1, 1, 2}},
        {"object replacement character", QString::fromUtf8("a\uFFFCb"), QStringLiteral("ab"), false, {}},
        {"both empty", QString(), QString(), true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto projection = AXTextProjection::make(c.value, c.rangeText);
        // Asserted and not only expected, because the checks below look inside the projection.
        ASSERT_EQ(projection.has_value(), c.exists);
        if (projection) {
            EXPECT_EQ(projection->offsets, c.offsets);
            EXPECT_EQ(projection->valueLength, c.value.size());
            EXPECT_EQ(projection->isIdentity(), c.offsets.empty());
        }
    }
}

TEST(AXTextProjection, MapsOnlyRangesFreeOfSeparators) {
    const auto split = *AXTextProjection::make(QStringLiteral("a\nb"), QStringLiteral("ab"));
    const auto same = *AXTextProjection::make(QStringLiteral("a\nb"), QStringLiteral("a\nb"));
    const auto trailing = *AXTextProjection::make(QStringLiteral("ab\n"), QStringLiteral("ab"));
    struct Case {
        const AXTextProjection* projection;
        TextRange in;
        // Nothing when the range contains a separator or leaves the value.
        std::optional<TextRange> out;
    };
    // With the offsets {0, 1, 1, 2}, {2, 1} runs from 1 to 2 and keeps its length. {0, 3} would
    // shrink to two units and {1, 1} to none, so both are refused. {1, 5} ends at 6, behind the
    // three units, and is refused even where the texts are equal. A caret behind the trailing
    // separator maps to the end of the range text, 2.
    const Case cases[] = {
        {&split, {2, 1}, TextRange{1, 1}},    {&split, {0, 3}, std::nullopt},
        {&split, {1, 1}, std::nullopt},       {&split, {0, 1}, TextRange{0, 1}},
        {&same, {1, 1}, TextRange{1, 1}},     {&same, {0, 3}, TextRange{0, 3}},
        {&trailing, {3, 0}, TextRange{2, 0}}, {&split, {1, 5}, std::nullopt},
        {&same, {1, 5}, std::nullopt},        {&split, {-1, 1}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.in.location << "," << c.in.length);
        EXPECT_EQ(c.projection->range(c.in), c.out);
    }
}

// An editor whose one field starts without text; each test fills it before asking for a
// projection.
struct Editor {
    SimulatedDesktop desktop;
    SimulatedAppPtr app = desktop.addApp(QStringLiteral("com.example.editor"), QStringLiteral("Editor"));
    std::shared_ptr<SimulatedTextElement> field = app->addFocusedTextField();
    AXElement element = field->handle();
};

TEST(AXTextProjection, DiscoveryCostsTwoCallsWhenTheTextsAgree) {
    Editor editor;
    editor.field->setText(QStringLiteral("plain text"));
    // Forgets the calls made so far, so that the count below covers the discovery alone.
    editor.desktop.accessibility().clearCalls();
    const auto projection = AXTextProvider::textProjection(editor.element);
    ASSERT_TRUE(projection);
    EXPECT_TRUE(projection->isIdentity());
    EXPECT_EQ(editor.desktop.accessibility().calls().size(), 2u);
}

TEST(AXTextProjection, BisectionFindsTheShorterRangeText) {
    Editor editor;
    editor.field->setText(QStringLiteral("line onetwo")); // 11 units of range text
    // The value is now twelve units long while the range text keeps its eleven. Asking for all
    // twelve fails, which is what starts the search for the real length.
    editor.field->insertValueOnlyText(8, QStringLiteral("\n"));
    const auto projection = AXTextProvider::textProjection(editor.element);
    ASSERT_TRUE(projection);
    EXPECT_EQ(projection->value, QStringLiteral("line one\ntwo"));
    EXPECT_EQ(projection->rangeText, QStringLiteral("line onetwo"));
    // The failed whole read, about log2(12) probes and the final read.
    EXPECT_LE(editor.desktop.accessibility().count(Kind::parameterized, QStringLiteral("AXStringForRange")),
              7);
    EXPECT_TRUE(AXTextProvider::hasSyntheticTextSeparators(editor.element));

    // Ten units of range text behind a twelve-unit value with two extra separators.
    editor.field->setText(QStringLiteral("abcdefghij"));
    editor.field->insertValueOnlyText(3, QStringLiteral("\n"));
    editor.field->insertValueOnlyText(7, QString::fromUtf8("\u2028"));
    const auto two = AXTextProvider::textProjection(editor.element);
    ASSERT_TRUE(two);
    EXPECT_EQ(two->rangeText, QStringLiteral("abcdefghij"));
    // One separator stands before "def", so its start moves from 4 to 3.
    EXPECT_EQ(two->range({4, 3}), (TextRange{3, 3}));
    // These units are "c", the line feed and "d": the separator lies inside the range.
    EXPECT_EQ(two->range({2, 3}), std::nullopt);

    // Extra text that is no separator: no projection at all.
    editor.field->setText(QStringLiteral("ab"));
    editor.field->insertValueOnlyText(1, QString::fromUtf8("\uFFFC"));
    EXPECT_FALSE(AXTextProvider::textProjection(editor.element));
    EXPECT_FALSE(AXTextProvider::hasSyntheticTextSeparators(editor.element));
}

TEST(AXTextProjection, RangeReadsFallBackToTheValueWhenUnsupported) {
    Editor editor;
    editor.app->quirks.lacksStringForRange = true;
    editor.field->setText(QStringLiteral("hello"));
    // Taken from the value in place of the missing range call: three units of "hello" from 1 on.
    EXPECT_EQ(AXTextProvider::string({1, 3}, editor.element), QStringLiteral("ell"));
    // The range ends at 6 and the value at 5. It is refused whole and not cut down to the "o" that
    // is there.
    EXPECT_EQ(AXTextProvider::string({4, 2}, editor.element), std::nullopt);
    const auto projection = AXTextProvider::textProjection(editor.element);
    ASSERT_TRUE(projection);
    // With the value standing in for the range text, both sides are the same string.
    EXPECT_TRUE(projection->isIdentity());

    // Another error gives nothing, without the fallback.
    editor.app->quirks.lacksStringForRange = false;
    // A call that failed says nothing about whether range reads are supported, so the value must
    // not be passed off as its answer.
    editor.field->failAttribute(QStringLiteral("AXStringForRange"), AXError::cannotComplete);
    EXPECT_EQ(AXTextProvider::string({1, 3}, editor.element), std::nullopt);

    editor.desktop.accessibility().clearCalls();
    EXPECT_EQ(AXTextProvider::string({-1, 2}, editor.element), std::nullopt);
    // A negative start is turned down before the platform is asked, so no call is recorded.
    EXPECT_TRUE(editor.desktop.accessibility().calls().empty());
}

} // namespace
} // namespace tazel
