/*
 * Checks the translation between X11 key symbols and the key codes, modifier flags and text used
 * by the rest of the program, and the ledger that recognises the program's own synthetic key
 * events. The symbol tests are stateless lookups. The ledger test depends on call order:
 * expectations are entered first, then claimed one by one until none is left.
 */
#include "Platform/Linux/SyntheticKeyLedger.h"
#include "Platform/Linux/X11KeySymbols.h"

#include <gtest/gtest.h>

namespace tazel {
namespace {

TEST(X11KeySymbols, KeysMapBothWaysThroughTheirSymbols) {
    struct Row {
        X11KeySymbols::KeySymbol symbol;
        quint16 keyCode;
    };
    // Key code 0 is a real key, "a", so a missing result must be told by the empty optional and
    // not by the number. Rows hold unshifted symbols, as they must survive the way back.
    const Row rows[] = {
        {'a', 0},      {'c', 8},      {'v', 9},      {'z', 6},      {'0', 29},     {' ', 49},
        {',', 43},     {0xff0d, 36},  {0xff09, 48},  {0xff1b, 53},  {0xff08, 51},  {0xffff, 117},
        {0xff51, 123}, {0xff53, 124}, {0xff54, 125}, {0xff52, 126}, {0xff50, 115}, {0xff57, 119},
        {0xffbe, 122}, {0xffc1, 118}, {0xffd1, 90},  {0xff8d, 76},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.symbol);
        EXPECT_EQ(X11KeySymbols::keyCode(row.symbol), row.keyCode);
        EXPECT_EQ(X11KeySymbols::keySymbol(row.keyCode), row.symbol);
    }
    // The shifted letter and Shift+Tab are the same keys.
    EXPECT_EQ(X11KeySymbols::keyCode('C'), 8);
    EXPECT_EQ(X11KeySymbols::keyCode(0xfe20), 48);
    // Symbols without a key code here, and modifiers, have none.
    for (const X11KeySymbols::KeySymbol symbol : {0x6c1u /* Cyrillic */, 0xffe4u, 0xffe1u, 0x1000000u}) {
        EXPECT_FALSE(X11KeySymbols::keyCode(symbol)) << symbol;
    }
    // Here 0xffff is a key code, and no key has it; as a symbol the same number is in the table
    // above, with key code 117.
    EXPECT_FALSE(X11KeySymbols::keySymbol(0xffff));
}

TEST(X11KeySymbols, CtrlIsCommandWithItsSideAndSuperIsControl) {
    struct Row {
        X11KeySymbols::KeySymbol symbol;
        quint16 keyCode;
        EventFlags flags;
    };
    // Only the two command rows carry a device flag for their side; for the other modifiers the
    // key code alone tells left from right.
    const Row rows[] = {
        {0xffe4, 54, EventFlag::command | EventFlag::rightCommandDevice},
        {0xffe3, 55, EventFlag::command | EventFlag::leftCommandDevice},
        {0xffe1, 56, EventFlag::shift},
        {0xffe2, 60, EventFlag::shift},
        {0xffe9, 58, EventFlag::option},
        {0xfe03, 61, EventFlag::option},
        {0xffeb, 59, EventFlag::control},
        {0xffe5, 57, EventFlag::capsLock},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.symbol);
        const auto modifier = X11KeySymbols::modifier(row.symbol);
        ASSERT_TRUE(modifier);
        EXPECT_EQ(modifier->keyCode, row.keyCode);
        EXPECT_EQ(modifier->flags, row.flags);
    }
    EXPECT_FALSE(X11KeySymbols::modifier('a'));
    // Command becomes X11's Control bit (0x04) and option Mod1 (0x08), together 0x0c; control
    // becomes Mod4 (0x40) and shift 0x01, together 0x41.
    EXPECT_EQ(X11KeySymbols::x11ModifierMask(EventFlag::command | EventFlag::option), 0x0c);
    EXPECT_EQ(X11KeySymbols::x11ModifierMask(EventFlag::control | EventFlag::shift), 0x41);
}

TEST(X11KeySymbols, TextOfLatinUnicodeAndFunctionSymbols) {
    EXPECT_EQ(X11KeySymbols::text('a'), QStringLiteral("a"));
    EXPECT_EQ(X11KeySymbols::text(0xe9), QStringLiteral("\u00e9"));
    // Symbols from 0x1000000 upward carry a Unicode code point: 0x100263a - 0x1000000 = 0x263a.
    // The next one lies beyond 16 bits and needs a surrogate pair.
    EXPECT_EQ(X11KeySymbols::text(0x100263a), QStringLiteral("\u263a"));
    EXPECT_EQ(X11KeySymbols::text(0x101f600), QStringLiteral("\U0001F600"));
    EXPECT_EQ(X11KeySymbols::text(0xff51), QString());
}

TEST(SyntheticKeyLedger, ClaimsOwnEventsInOrderPerKeyAndDirectionOnly) {
    SyntheticKeyLedger ledger;
    ledger.expect(54, true, {1, EventFlag::command});
    ledger.expect(54, false, {1, EventFlag::command});
    ledger.expect(54, true, {2, 0});

    EXPECT_FALSE(ledger.claim(55, true)); // another key: somebody else's
    // The other direction can be claimed while an earlier expectation of the same key is still
    // open.
    EXPECT_FALSE(ledger.claim(54, false) == std::nullopt);
    const auto first = ledger.claim(54, true);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->tag, 1);
    EXPECT_EQ(first->flags, EventFlag::command);
    // Each claim uses up one expectation, so the second claim gets tag 2.
    EXPECT_EQ(ledger.claim(54, true)->tag, 2);
    EXPECT_TRUE(ledger.empty());
    EXPECT_FALSE(ledger.claim(54, true)); // the same key again: the user's
}

} // namespace
} // namespace tazel
