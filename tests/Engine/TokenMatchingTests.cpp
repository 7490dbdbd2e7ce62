/*
 * Checks the matching of two token lists against slower, simpler computations written here. Three
 * paths are tried one by one: a table for small inputs, a greedy search for lists that differ by
 * few edits, and a linear-space method for the rest. The helpers judge a result by its order and
 * equality, by its length and, for the linear path, by the exact pairs chosen. The random lists
 * come from generators with set seeds, so a failure can be repeated.
 */
#include "TazelKit/Engine/Text/TokenMatching.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace tazel {
namespace {

using TokenMatching::Match;

// Yields values from 0 to alphabet - 1, and `alphabet` must be above zero since it is the divisor.
// The caller's generator moves on with each token, so adding or reordering calls changes the lists
// that later calls receive.
std::vector<int> randomTokens(std::mt19937& random, int count, int alphabet) {
    std::vector<int> tokens(static_cast<std::size_t>(count));
    for (int& token : tokens) {
        token = static_cast<int>(random() % static_cast<unsigned>(alphabet));
    }
    return tokens;
}

// Length of the longest common subsequence, kept in one row: before each token of `a`, row[j]
// holds the length for the tokens seen so far against the first j of `b`. For {1, 2} and {2, 1}
// the row goes from {0, 0, 0} to {0, 0, 1} and then {0, 1, 1}, so the answer is 1.
std::int64_t lcsLength(const std::vector<int>& a, const std::vector<int>& b) {
    std::vector<std::int64_t> row(b.size() + 1, 0);
    for (const int x : a) {
        std::int64_t diagonal = 0;
        for (std::size_t j = 0; j < b.size(); ++j) {
            // The old value is saved before it is overwritten, because the next column needs it as
            // its diagonal.
            const std::int64_t above = row[j + 1];
            row[j + 1] = x == b[j] ? diagonal + 1 : std::max(row[j + 1], row[j]);
            diagonal = above;
        }
    }
    // The row has one more entry than `b`, so this reads a valid 0 even when `b` is empty.
    return row.back();
}

// A plain Hirschberg with full rows, written straight from the method: the linear-space matcher
// must pick the very same split points.
class ReferenceLinear {
public:
    // Holds references only, so both lists must outlive the object.
    ReferenceLinear(const std::vector<int>& a, const std::vector<int>& b) : a_(a), b_(b) {}

    // Matches are appended to found_, so an object is good for one run; a second would list them
    // twice.
    std::vector<Match> run() {
        visit(0, static_cast<std::int64_t>(a_.size()), 0, static_cast<std::int64_t>(b_.size()));
        return found_;
    }

private:
    // Returns the last row of the table: entry j is the longest common length of all of `a` and
    // the first j tokens of `b`.
    std::vector<std::int64_t> row(std::vector<int> a, std::vector<int> b) {
        std::vector<std::int64_t> previous(b.size() + 1, 0);
        for (const int x : a) {
            std::vector<std::int64_t> current(b.size() + 1, 0);
            for (std::size_t j = 0; j < b.size(); ++j) {
                current[j + 1] = x == b[j] ? previous[j] + 1 : std::max(previous[j + 1], current[j]);
            }
            previous = current;
        }
        return previous;
    }

    // Works on half-open ranges of both lists. It cuts the `a` range in half, finds the best place
    // to cut the `b` range, and visits the left parts before the right ones, so found_ fills in
    // rising order.
    void visit(std::int64_t aLow, std::int64_t aHigh, std::int64_t bLow, std::int64_t bHigh) {
        if (aLow >= aHigh || bLow >= bHigh) {
            return;
        }
        if (aHigh - aLow == 1) {
            // A single token takes its leftmost equal in the range; if there is none it stays
            // unmatched.
            for (std::int64_t j = bLow; j < bHigh; ++j) {
                if (b_[j] == a_[aLow]) {
                    found_.push_back({aLow, j});
                    return;
                }
            }
            return;
        }
        // At least two tokens are left here, so neither half is empty and the recursion comes to
        // an end.
        const std::int64_t mid = aLow + (aHigh - aLow) / 2;
        const std::vector<int> rangeB(b_.begin() + bLow, b_.begin() + bHigh);
        const std::vector<std::int64_t> forward = row({a_.begin() + aLow, a_.begin() + mid}, rangeB);
        // Reversing both sides turns prefixes into suffixes: backward[length - k] is the length
        // for the second half against the last length - k tokens of the `b` range.
        std::vector<int> backA(a_.begin() + mid, a_.begin() + aHigh);
        std::reverse(backA.begin(), backA.end());
        const std::vector<std::int64_t> backward = row(backA, {rangeB.rbegin(), rangeB.rend()});
        const std::int64_t length = bHigh - bLow;
        std::int64_t best = 0;
        for (std::int64_t k = 0; k <= length; ++k) {
            // With >= the last of several equally good cuts wins, and another choice could yield
            // other pairs of the same total. For a = {1, 1} and b = {1}, the cuts at 0 and 1 both
            // score 1; taking 1 gives the token of `b` to the first token of `a`.
            if (forward[k] + backward[length - k] >= forward[best] + backward[length - best]) {
                best = k;
            }
        }
        visit(aLow, mid, bLow, bLow + best);
        visit(mid, aHigh, bLow + best, bHigh);
    }

    const std::vector<int>& a_;
    const std::vector<int>& b_;
    std::vector<Match> found_;
};

// Matched tokens must be equal, and both positions must rise strictly, which also rules out using
// a token twice. A failed ASSERT leaves only this helper, and the calling test goes on.
void expectCommonSubsequence(const std::vector<Match>& found, const std::vector<int>& a,
                             const std::vector<int>& b) {
    for (std::size_t i = 0; i < found.size(); ++i) {
        ASSERT_EQ(a[static_cast<std::size_t>(found[i].a)], b[static_cast<std::size_t>(found[i].b)]);
        if (i > 0) {
            ASSERT_LT(found[i - 1].a, found[i].a);
            ASSERT_LT(found[i - 1].b, found[i].b);
        }
    }
}

// The limit is on the product of the two lengths, and the exact limit still fits: 1024 times 1024
// is 1,048,576, while 2 times 524,289 is two cells too many. An empty side makes the product zero,
// however long the other is.
TEST(TokenMatching, TableLimitIsTwoToTheTwentiethCells) {
    EXPECT_TRUE(TokenMatching::fitsTable(1024, 1024));
    EXPECT_FALSE(TokenMatching::fitsTable(1025, 1024));
    EXPECT_TRUE(TokenMatching::fitsTable(1, 1'048'576));
    EXPECT_FALSE(TokenMatching::fitsTable(2, 524'289));
    EXPECT_TRUE(TokenMatching::fitsTable(0, 5'000'000));
    EXPECT_TRUE(TokenMatching::fitsTable(5'000'000, 0));
}

TEST(TokenMatching, LinearPathSplitsExactlyLikePlainHirschberg) {
    std::mt19937 random(7);
    // Word-sized lists cross the 64-bit words of the row computation; small alphabets force ties.
    for (const auto& [n, m, alphabet] : std::vector<std::tuple<int, int, int>>{
             {1, 5, 2}, {7, 3, 2}, {40, 50, 3}, {63, 65, 4}, {130, 129, 5}, {300, 280, 20}, {200, 700, 8}}) {
        for (int round = 0; round < 3; ++round) {
            const std::vector<int> a = randomTokens(random, n, alphabet);
            const std::vector<int> b = randomTokens(random, m, alphabet);
            const std::vector<Match> found = TokenMatching::linearMatches(a, b);
            SCOPED_TRACE(testing::Message() << n << "x" << m << " alphabet " << alphabet);
            // Compares the pairs themselves, since a list may have several longest subsequences
            // and length alone would not show a different split.
            EXPECT_EQ(found, ReferenceLinear(a, b).run());
            expectCommonSubsequence(found, a, b);
            EXPECT_EQ(static_cast<std::int64_t>(found.size()), lcsLength(a, b));
        }
    }
}

TEST(TokenMatching, TableAndGreedyPathsFindALongestCommonSubsequence) {
    std::mt19937 random(11);
    for (int round = 0; round < 20; ++round) {
        const std::vector<int> a = randomTokens(random, 30 + round, 4);
        // `b` starts as a copy and takes one edit more in each round, up to 19. That is far below
        // the greedy path's limit, so it has to return a result.
        std::vector<int> b = a;
        for (int edit = 0; edit < round; ++edit) {
            const auto at = static_cast<std::ptrdiff_t>(random() % b.size());
            // Erasing and inserting by turns keeps the two lengths within one of each other.
            if (edit % 2 == 0) {
                b.erase(b.begin() + at);
            } else {
                b.insert(b.begin() + at, static_cast<int>(random() % 4));
            }
        }
        const std::vector<Match> table = TokenMatching::tableMatches(a, b);
        expectCommonSubsequence(table, a, b);
        // Only the length is compared for these two paths, as they may settle on different pairs.
        EXPECT_EQ(static_cast<std::int64_t>(table.size()), lcsLength(a, b));
        const std::optional<std::vector<Match>> greedy = TokenMatching::sparseMatches(a, b);
        ASSERT_TRUE(greedy);
        expectCommonSubsequence(*greedy, a, b);
        EXPECT_EQ(static_cast<std::int64_t>(greedy->size()), lcsLength(a, b));
    }
}

// 2,000 distinct tokens, so that the lists are far beyond the table, with a given number of
// tokens inserted: the greedy path handles up to 128 edits and gives up on the 129th.
TEST(TokenMatching, GreedyPathStopsAfter128Edits) {
    std::vector<int> a(2000);
    for (int i = 0; i < 2000; ++i) {
        a[static_cast<std::size_t>(i)] = i;
    }
    const auto withInsertions = [&](int count) {
        std::vector<int> b = a;
        for (int i = 0; i < count; ++i) {
            // The values from 5000 up do not occur in `a`, so each one costs exactly one edit and
            // the original 2,000 tokens remain a common subsequence. The last position for 129
            // insertions is 10 + 128 * 15 = 1930, still inside the list.
            b.insert(b.begin() + 10 + i * 15, 5000 + i);
        }
        return b;
    };
    const std::vector<int> at128 = withInsertions(128);
    // Makes sure the lists are too large for the table, so that `matches` below must take one of
    // the other two paths.
    ASSERT_FALSE(TokenMatching::fitsTable(2000, 2128));
    const std::optional<std::vector<Match>> greedy = TokenMatching::sparseMatches(a, at128);
    ASSERT_TRUE(greedy);
    EXPECT_EQ(greedy->size(), 2000u);
    EXPECT_EQ(TokenMatching::matches(a, at128), *greedy);

    const std::vector<int> at129 = withInsertions(129);
    EXPECT_FALSE(TokenMatching::sparseMatches(a, at129));
    // One edit more, and `matches` falls back to the linear path, which still finds all 2,000
    // tokens.
    const std::vector<Match> linear = TokenMatching::matches(a, at129);
    EXPECT_EQ(linear, TokenMatching::linearMatches(a, at129));
    EXPECT_EQ(linear.size(), 2000u);

    // More length difference than the limit gives up at once.
    EXPECT_FALSE(TokenMatching::sparseMatches(std::vector<int>(10, 1), std::vector<int>(200, 1)));
}

// Either side may be empty, and the linear path is also called directly because `matches` need not
// reach it for such input.
TEST(TokenMatching, EmptySidesMatchNothing) {
    const std::vector<int> none;
    const std::vector<int> some{1, 2, 3};
    EXPECT_TRUE(TokenMatching::matches(none, some).empty());
    EXPECT_TRUE(TokenMatching::matches(some, none).empty());
    EXPECT_TRUE(TokenMatching::linearMatches(none, some).empty());
}

} // namespace
} // namespace tazel
