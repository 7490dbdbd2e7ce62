/*
 * Tests how the caret's screen rectangle is found when several sources are tried in order: the
 * bounds of the empty range at the selection's end, then text markers, then the edges of
 * neighbouring characters. The first tests drive the separate steps with lambdas and a table of
 * boxes. The later ones go through CaretAnchor::rect on a simulated element tree, where the
 * attributes set on each element decide which source can answer and the recorded calls show which
 * ones were asked.
 */
#include "TazelKit/TextAccess/CaretAnchor.h"

#include "Platform/Simulated/SimulatedDesktop.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>

namespace tazel {
namespace {

using Kind = SimulatedAccessibility::Call::Kind;

// The rows sit on both sides of each limit: width 4 passes and 4.5 fails, height 199.9 passes and
// 200 fails. Width 0 is a valid caret, but height 0 is not, and neither is a negative width or a
// coordinate that is infinite or not a number.
TEST(CaretAnchor, CaretRuleLimits) {
    const double inf = std::numeric_limits<double>::infinity();
    struct Row {
        QRectF rect;
        bool accepted;
    };
    const Row rows[] = {
        {QRectF(10, 10, 2, 17), true},    {QRectF(10, 10, 4, 17), true},
        {QRectF(10, 10, 4.5, 17), false}, {QRectF(10, 10, 0, 17), true},
        {QRectF(10, 10, 2, 199.9), true}, {QRectF(10, 10, 2, 200), false},
        {QRectF(10, 10, 2, 0), false},    {QRectF(10, 10, -1, 17), false},
        {QRectF(inf, 10, 2, 17), false},  {QRectF(10, std::nan(""), 2, 17), false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.rect.width() << "x" << row.rect.height());
        EXPECT_EQ(CaretAnchor::validated(row.rect).has_value(), row.accepted);
    }
    EXPECT_FALSE(CaretAnchor::validated(std::nullopt));
}

TEST(CaretAnchor, ResolveOrdersTheProbes) {
    int markerCalls = 0;
    std::vector<TextRange> asked;
    std::optional<QRectF> caret;
    // Both probes capture by reference, so assigning `caret` between calls changes what the bounds
    // probe answers, and `asked` keeps the ranges it was given.
    const auto bounds = [&](TextRange r) {
        asked.push_back(r);
        return caret;
    };
    const auto markers = [&] {
        ++markerCalls;
        return std::optional<QRectF>(QRectF(5, 5, 1, 16));
    };
    caret = QRectF(1, 2, 2, 17);
    // The probe is asked for the empty range at the end of the selection, not for the selection
    // itself: location 3 plus length 2 gives {5, 0}.
    EXPECT_EQ(CaretAnchor::resolve(TextRange{3, 2}, bounds, markers), QRectF(1, 2, 2, 17));
    EXPECT_EQ(asked.back(), (TextRange{5, 0}));
    caret = QRectF(1, 2, 40, 17); // a whole-word box is no caret
    // With a non-empty selection a refused box ends the search. The markers are not consulted,
    // which the unchanged counter confirms.
    EXPECT_FALSE(CaretAnchor::resolve(TextRange{3, 5}, bounds, markers));
    EXPECT_EQ(markerCalls, 0);
    // The bounds probe still returns the box 40 wide here. Only the length of 0 differs from the
    // call before, and that is what lets the markers answer.
    EXPECT_EQ(CaretAnchor::resolve(TextRange{3, 0}, bounds, markers), QRectF(5, 5, 1, 16));
    EXPECT_EQ(CaretAnchor::resolve(std::nullopt, bounds, markers), QRectF(5, 5, 1, 16));
    EXPECT_EQ(markerCalls, 2);
    asked.clear();
    EXPECT_FALSE(CaretAnchor::resolve(TextRange{-1, 0}, bounds, markers));
    // Adding location and length would overflow qsizetype, so such a range has to be refused
    // before its end is computed. Like the negative location, it reaches neither probe.
    EXPECT_FALSE(CaretAnchor::resolve(TextRange{std::numeric_limits<qsizetype>::max(), 1}, bounds, markers));
    EXPECT_TRUE(asked.empty());
    EXPECT_EQ(markerCalls, 2);
}

// Characters laid out from a table of boxes by index.
CaretAnchor::BoundsProbe boxes(std::map<qsizetype, QRectF> table) {
    return [table = std::move(table)](TextRange r) -> std::optional<QRectF> {
        const auto found = table.find(r.location);
        // Only requests for exactly one character are answered, so a boundary lookup that asked
        // for an empty or longer range would find nothing.
        if (r.length != 1 || found == table.end()) {
            return std::nullopt;
        }
        return found->second;
    };
}

TEST(CaretAnchor, CharacterBoundary) {
    const QRectF a(10, 100, 8, 17), b(18, 100, 8, 17), c(26, 100, 8, 17);
    // Right-to-left: each following character stands left of the previous one.
    const QRectF ra(60, 100, 8, 17), rb(52, 100, 8, 17), rc(44, 100, 8, 17);
    const QRectF nextLine(10, 117, 8, 17);
    struct Row {
        const char* name;
        std::map<qsizetype, QRectF> table;
        qsizetype index;
        std::optional<QRectF> caret;
    };
    // The shared edge gives x, and the following character, where usable, gives y and height.
    // After the last character the two before it show the direction: b stands right of a, so b's
    // right edge 26 is taken, while rb stands left of ra, so its left edge 52 is. One character
    // alone shows no direction. The midpoint rows compare 108.5 with 110.5 and 111.5. A box 40
    // wide exceeds twice its height of 17, which is 34, and is ignored.
    const Row rows[] = {
        {"between two letters", {{0, a}, {1, b}}, 1, QRectF(18, 100, 0, 17)},
        {"right to left", {{0, ra}, {1, rb}}, 1, QRectF(60, 100, 0, 17)},
        {"index 0 looks at the next character", {{0, a}, {1, b}}, 0, QRectF(10, 100, 0, 17)},
        {"after the last character", {{0, a}, {1, b}}, 2, QRectF(26, 100, 0, 17)},
        {"after the last character, right to left", {{0, ra}, {1, rb}}, 2, QRectF(52, 100, 0, 17)},
        {"after the only character", {{0, a}}, 1, std::nullopt},
        {"previous on another line",
         {{0, a}, {1, nextLine}, {2, QRectF(18, 117, 8, 17)}},
         1,
         QRectF(10, 117, 0, 17)},
        {"gap between the characters", {{0, a}, {1, QRectF(40, 100, 8, 17)}}, 1, std::nullopt},
        {"midpoints 2 apart are one line", {{0, a}, {1, QRectF(18, 102, 8, 17)}}, 1, QRectF(18, 102, 0, 17)},
        {"midpoints 3 apart are two lines", {{0, a}, {1, QRectF(18, 103, 8, 17)}}, 1, std::nullopt},
        {"edges 2 apart touch", {{0, a}, {1, QRectF(20, 100, 8, 17)}}, 1, QRectF(20, 100, 0, 17)},
        {"a box wider than twice its height is unused",
         {{0, a}, {1, QRectF(18, 100, 40, 17)}, {2, c}},
         1,
         std::nullopt},
        {"negative index", {{0, a}}, -1, std::nullopt},
        {"right to left third", {{0, ra}, {1, rb}, {2, rc}}, 2, QRectF(52, 100, 0, 17)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(CaretAnchor::characterBoundary(row.index, boxes(row.table)), row.caret);
    }
    EXPECT_FALSE(CaretAnchor::characterBoundary(std::numeric_limits<qsizetype>::max(), boxes({{0, a}})));
}

// A browser-like tree of application, window, web area, group and text field. The default member
// initialisers build on one another, so the members must stay in this order, parents before
// children.
struct Page {
    SimulatedDesktop desktop;
    SimulatedAppPtr app = desktop.addApp(QStringLiteral("com.google.Chrome"), QStringLiteral("Chrome"));
    std::shared_ptr<SimulatedElement> window = app->addWindow(QStringLiteral("Page"));
    std::shared_ptr<SimulatedElement> webArea = window->addElement(QStringLiteral("AXWebArea"));
    std::shared_ptr<SimulatedElement> group = webArea->addElement(QStringLiteral("AXGroup"));
    std::shared_ptr<SimulatedTextElement> field =
        group->addTextElement(QStringLiteral("AXTextArea"), "hello");

    Page() {
        app->focus(field);
        // The field starts without any bounds, so that a test which sets no provider of its own
        // gets past the first source and reaches the markers.
        field->setBoundsProvider([](TextRange) { return std::nullopt; });
    }

    // Gives an element a caret marker range of `length` whose bounds are `bounds`.
    static void markers(const std::shared_ptr<SimulatedElement>& element, qint64 length, QRectF bounds) {
        element->setAttribute(QStringLiteral("AXSelectedTextMarkerRange"),
                              AXTextMarkerRange{AXTextMarker{"s"}, AXTextMarker{"e"}});
        // The length tells a caret from a selection: 0 marks a caret, and another value makes the
        // walk pass this element by.
        element->setParameterizedAttribute(QStringLiteral("AXLengthForTextMarkerRange"),
                                           [length](const auto&) {
                                               return AXResult<AXAttributeValue>{AXError::success, length};
                                           });
        element->setParameterizedAttribute(QStringLiteral("AXBoundsForTextMarkerRange"),
                                           [bounds](const auto&) {
                                               return AXResult<AXAttributeValue>{AXError::success, bounds};
                                           });
    }
};

TEST(CaretAnchor, RectConvertsTheCaretsOwnBounds) {
    Page page;
    page.field->setBoundsProvider([](TextRange r) -> std::optional<QRectF> {
        if (r == TextRange{5, 0}) {
            return QRectF(100, 50, 2, 17);
        }
        return std::nullopt;
    });
    page.field->setSelection({5, 0});
    // Without a range argument the field's own selection is used. The expected value has its
    // vertical axis flipped against a height of 900: 900 - 50 - 17 = 833.
    EXPECT_EQ(CaretAnchor::rect(page.field->handle(), std::nullopt, page.desktop.screens()),
              QRectF(100, 833, 2, 17));
    // A given range takes precedence over the field's selection; its end, 2 + 3 = 5, leads to the
    // same empty range.
    EXPECT_EQ(CaretAnchor::rect(page.field->handle(), TextRange{2, 3}, page.desktop.screens()),
              QRectF(100, 833, 2, 17));
}

TEST(CaretAnchor, TextMarkerWalkGoesUpToTheWebArea) {
    Page page;
    Page::markers(page.group, 0, QRectF(40, 60, 1, 18));
    EXPECT_EQ(CaretAnchor::rect(page.field->handle(), TextRange{5, 0}, page.desktop.screens()),
              QRectF(40, 822, 1, 18));

    // A marker range that is a selection does not count; the walk goes on to the web area.
    Page::markers(page.group, 3, QRectF(40, 60, 1, 18));
    Page::markers(page.webArea, 0, QRectF(70, 60, 1, 18));
    EXPECT_EQ(CaretAnchor::rect(page.field->handle(), std::nullopt, page.desktop.screens()),
              QRectF(70, 822, 1, 18));

    // The walk stops at the web area: markers above it are never read.
    Page::markers(page.webArea, 3, QRectF(70, 60, 1, 18));
    Page::markers(page.window, 0, QRectF(90, 60, 1, 18));
    page.desktop.accessibility().clearCalls();
    // The field now has no selection to report and no range is passed, which leaves the markers as
    // the one possible source.
    page.field->setReportsSelection(false);
    EXPECT_FALSE(CaretAnchor::rect(page.field->handle(), std::nullopt, page.desktop.screens()));
    // No range: no character-boundary attempt either.
    EXPECT_EQ(page.desktop.accessibility().count(Kind::parameterized, QStringLiteral("AXBoundsForRange")), 0);
}

TEST(CaretAnchor, TextMarkerWalkStopsAfterEightElements) {
    SimulatedDesktop desktop;
    const auto app = desktop.addApp(QStringLiteral("com.example.deep"), QStringLiteral("Deep"));
    std::shared_ptr<SimulatedElement> node =
        app->addWindow(QStringLiteral("W"))->addElement(QStringLiteral("AXGroup"));
    const auto outermost = node;
    for (int i = 0; i < 8; ++i) {
        node = node->addElement(QStringLiteral("AXGroup"));
    }
    // Nine groups from the element up: the outermost is the ninth and is never consulted.
    Page::markers(outermost, 0, QRectF(1, 1, 1, 10));
    EXPECT_FALSE(CaretAnchor::rect(node->handle(), std::nullopt, desktop.screens()));
    // The first child of the outermost group is the eighth element counted from the innermost one,
    // the last that the walk still consults. There is no web area in this tree, so the count alone
    // ends the walk.
    Page::markers(outermost->children().front(), 0, QRectF(1, 1, 1, 10));
    EXPECT_TRUE(CaretAnchor::rect(node->handle(), std::nullopt, desktop.screens()));
}

TEST(CaretAnchor, SelectionWhoseEndFailsGoesStraightToTheCharacters) {
    Page page;
    Page::markers(page.field, 0, QRectF(40, 60, 1, 18));
    // Characters 0 to 4 have boxes 8 wide starting at x = 10, while the empty range at 5 has none.
    page.field->setBoundsProvider([](TextRange r) -> std::optional<QRectF> {
        if (r.length == 1 && r.location <= 4) {
            return QRectF(10 + 8.0 * double(r.location), 50, 8, 17);
        }
        return std::nullopt;
    });
    page.desktop.accessibility().clearCalls();
    // The markers on the field would give a caret, but they are skipped because the selection is
    // not empty. Character 4 spans x 42 to 50 and stands right of character 3, so the boundary at
    // index 5 is its right edge, 50.
    EXPECT_EQ(CaretAnchor::rect(page.field->handle(), TextRange{0, 5}, page.desktop.screens()),
              QRectF(50, 833, 0, 17));
    EXPECT_EQ(page.desktop.accessibility().count(Kind::read, QStringLiteral("AXSelectedTextMarkerRange")), 0);
    // The end of this range would be 4, an index whose neighbours both have boxes, so the negative
    // location itself has to be what refuses it.
    EXPECT_FALSE(CaretAnchor::rect(page.field->handle(), TextRange{-1, 5}, page.desktop.screens()));
}

} // namespace
} // namespace tazel
