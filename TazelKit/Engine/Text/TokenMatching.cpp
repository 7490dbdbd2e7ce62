/*
 * Finds a longest common subsequence of two integer lists by one of three methods, chosen by cost.
 * `matches` takes the full table for small products, then tries the greedy path, which is cheap
 * when the lists differ by few edits, and falls back to divide and conquer, which stores no full
 * table. There `LinearMatcher` halves `a`, uses common lengths from `RowComputer` at both ends to
 * split `b`, and recurses. The methods find equally many matches but may pick different pairs on
 * ties. Token values index an array, so they must not be negative.
 */
#include "TazelKit/Engine/Text/TokenMatching.h"

#include <algorithm>
#include <bit>
#include <cstdlib>

namespace tazel::TokenMatching {

namespace {

using Index = std::int64_t;

// The last row of the common-length table of `a` against `b`: row[k] is the length of the longest
// common subsequence of all of `a` and the first k tokens of `b`. Computed a machine word of `b`
// at a time (Hyyrö's bit-vector form): after each token of `a`, a zero bit at position j of V marks
// a column where the row grows by one from j to j + 1.
class RowComputer {
public:
    explicit RowComputer(int tokenCount) : slotOf_(static_cast<std::size_t>(tokenCount), -1) {}

    // Bits start as ones, meaning no growth. With `a` = {1} and `b` = {2, 1} the mask is binary
    // 10; adding it to all ones leaves 1 after overflow, and or-ing in the unmatched bits leaves
    // only bit 1 clear, giving the row {0, 0, 1}.
    std::vector<Index> lastRow(const std::vector<int>& a, const std::vector<int>& b) {
        const std::size_t words = (b.size() + 63) / 64;
        assignSlots(b, words);
        std::vector<std::uint64_t> v(words, ~std::uint64_t{0});
        for (const int token : a) {
            const int slot =
                token < static_cast<int>(slotOf_.size()) ? slotOf_[static_cast<std::size_t>(token)] : -1;
            if (slot < 0) {
                continue; // no column matches: the row stays as it is
            }
            const std::uint64_t* mask = &masks_[static_cast<std::size_t>(slot) * words];
            std::uint64_t carry = 0;
            for (std::size_t w = 0; w < words; ++w) {
                const std::uint64_t u = v[w] & mask[w];
                const std::uint64_t sum = v[w] + u;
                const std::uint64_t withCarry = sum + carry;
                // The carry links the words into one long integer; either of the two additions can
                // overflow, so both are tested.
                carry = (sum < v[w] || withCarry < sum) ? 1 : 0;
                v[w] = withCarry | (v[w] & ~mask[w]);
            }
        }
        releaseSlots(b);
        std::vector<Index> row(b.size() + 1, 0);
        for (std::size_t j = 0; j < b.size(); ++j) {
            const bool grows = ((v[j / 64] >> (j % 64)) & 1u) == 0;
            row[j + 1] = row[j] + (grows ? 1 : 0);
        }
        return row;
    }

private:
    void assignSlots(const std::vector<int>& b, std::size_t words) {
        int slotCount = 0;
        for (const int token : b) {
            int& slot = slotOf_[static_cast<std::size_t>(token)];
            if (slot < 0) {
                slot = slotCount++;
            }
        }
        masks_.assign(static_cast<std::size_t>(slotCount) * words, 0);
        for (std::size_t j = 0; j < b.size(); ++j) {
            const auto slot = static_cast<std::size_t>(slotOf_[static_cast<std::size_t>(b[j])]);
            masks_[slot * words + j / 64] |= std::uint64_t{1} << (j % 64);
        }
    }

    // Resets just the entries `b` used, which spares clearing the whole array. A slot left behind
    // would look assigned to the next call and point into the wrong mask row.
    void releaseSlots(const std::vector<int>& b) {
        for (const int token : b) {
            slotOf_[static_cast<std::size_t>(token)] = -1;
        }
    }

    std::vector<int> slotOf_;
    std::vector<std::uint64_t> masks_;
};

class LinearMatcher {
public:
    LinearMatcher(Tokens a, Tokens b) : a_(a), b_(b), rows_(tokenCount(a, b)) {}

    std::vector<Match> run() {
        visit(0, static_cast<Index>(a_.size()), 0, static_cast<Index>(b_.size()));
        return std::move(found_);
    }

private:
    static int tokenCount(Tokens a, Tokens b) {
        int largest = -1;
        for (const int token : a) {
            largest = std::max(largest, token);
        }
        for (const int token : b) {
            largest = std::max(largest, token);
        }
        return largest + 1;
    }

    // The left half is visited before the right, which keeps the matches ascending. `a` halves at
    // every level, so the recursion depth grows only with the logarithm of its length.
    void visit(Index aLow, Index aHigh, Index bLow, Index bHigh) {
        if (aLow >= aHigh || bLow >= bHigh) {
            return;
        }
        if (aHigh - aLow == 1) {
            for (Index j = bLow; j < bHigh; ++j) {
                if (b_[static_cast<std::size_t>(j)] == a_[static_cast<std::size_t>(aLow)]) {
                    found_.push_back({aLow, j});
                    break;
                }
            }
            return;
        }
        const Index mid = aLow + (aHigh - aLow) / 2;
        const Index split = bLow + splitPoint(aLow, mid, aHigh, bLow, bHigh);
        visit(aLow, mid, bLow, split);
        visit(mid, aHigh, split, bHigh);
    }

    Index splitPoint(Index aLow, Index mid, Index aHigh, Index bLow, Index bHigh) {
        const std::vector<int> frontA(a_.begin() + aLow, a_.begin() + mid);
        const std::vector<int> rangeB(b_.begin() + bLow, b_.begin() + bHigh);
        // Walks `a` backwards from aHigh - 1 to mid: with 6 tokens, aHigh 4 and mid 2, offsets 2
        // and 4 take tokens 3 and 2.
        const std::vector<int> backA(a_.rbegin() + (static_cast<Index>(a_.size()) - aHigh),
                                     a_.rbegin() + (static_cast<Index>(a_.size()) - mid));
        const std::vector<int> backB(rangeB.rbegin(), rangeB.rend());
        const std::vector<Index> forward = rows_.lastRow(frontA, rangeB);
        const std::vector<Index> backward = rows_.lastRow(backA, backB);
        const Index length = bHigh - bLow;
        Index best = 0;
        Index bestSum = -1;
        // For {1, 2} against {2, 1}, forward and backward are both {0, 0, 1}; the sums for k = 0,
        // 1, 2 are 1, 0, 1, and the >= test keeps k = 2.
        for (Index k = 0; k <= length; ++k) {
            const Index sum =
                forward[static_cast<std::size_t>(k)] + backward[static_cast<std::size_t>(length - k)];
            if (sum >= bestSum) {
                bestSum = sum;
                best = k;
            }
        }
        return best;
    }

    Tokens a_;
    Tokens b_;
    RowComputer rows_;
    std::vector<Match> found_;
};

} // namespace

bool fitsTable(Index n, Index m) {
    // Dividing avoids overflow in n * m, and testing zero first avoids dividing by it. For m =
    // 1,000 the quotient is 1,048, the largest n that fits.
    return n == 0 || m == 0 || tableCellLimit / m >= n;
}

std::vector<Match> tableMatches(Tokens a, Tokens b) {
    const auto n = static_cast<Index>(a.size());
    const auto m = static_cast<Index>(b.size());
    const Index columns = m + 1;
    // Common lengths never exceed min(n, m), which is at most 1,024 inside the cell limit; the
    // wider type serves lists where one side is empty or tiny.
    std::vector<std::uint32_t> table(static_cast<std::size_t>((n + 1) * columns), 0);
    const auto at = [&](Index i, Index j) -> std::uint32_t& {
        return table[static_cast<std::size_t>(i * columns + j)];
    };
    // Cell (i, j) holds the common length of `a` from i and `b` from j. It depends on cells with
    // larger indices, so filling runs from the end; the extra zero row and column stand for empty
    // suffixes.
    for (Index i = n - 1; i >= 0; --i) {
        for (Index j = m - 1; j >= 0; --j) {
            at(i, j) = a[static_cast<std::size_t>(i)] == b[static_cast<std::size_t>(j)]
                           ? at(i + 1, j + 1) + 1
                           : std::max(at(i + 1, j), at(i, j + 1));
        }
    }
    std::vector<Match> found;
    Index i = 0;
    Index j = 0;
    while (i < n || j < m) {
        if (i < n && j < m && a[static_cast<std::size_t>(i)] == b[static_cast<std::size_t>(j)]) {
            found.push_back({i, j});
            ++i;
            ++j;
        } else if (j < m && (i == n || at(i, j + 1) >= at(i + 1, j))) {
            ++j;
        } else {
            ++i;
        }
    }
    return found;
}

std::optional<std::vector<Match>> sparseMatches(Tokens a, Tokens b) {
    const auto n = static_cast<Index>(a.size());
    const auto m = static_cast<Index>(b.size());
    const Index maxEdits = std::min(n + m, greedyEditLimit);
    if (maxEdits < std::abs(n - m)) {
        return std::nullopt;
    }
    const Index offset = maxEdits + 1;
    std::vector<Index> v(static_cast<std::size_t>(2 * maxEdits + 3), 0);
    const auto at = [offset](std::vector<Index>& diagonals, Index k) -> Index& {
        return diagonals[static_cast<std::size_t>(k + offset)];
    };
    std::vector<std::vector<Index>> saved;
    std::optional<Index> foundAt;
    for (Index d = 0; d <= maxEdits && !foundAt; ++d) {
        // Keeps the state before round d, which the walk back needs to tell which diagonal a step
        // came from.
        saved.push_back(v);
        for (Index k = -d; k <= d; k += 2) {
            // `v` holds the furthest x on each diagonal k = x - y. Coming from k + 1 skips a token
            // of `b`, from k - 1 one of `a`. Steps of 2 read only neighbours of the other parity,
            // left by the previous round, so one array can be updated in place.
            Index x = (k == -d || (k != d && at(v, k - 1) < at(v, k + 1))) ? at(v, k + 1) : at(v, k - 1) + 1;
            Index y = x - k;
            while (x < n && y < m && a[static_cast<std::size_t>(x)] == b[static_cast<std::size_t>(y)]) {
                ++x;
                ++y;
            }
            at(v, k) = x;
            if (x >= n && y >= m) {
                foundAt = d;
                break;
            }
        }
    }
    if (!foundAt) {
        return std::nullopt;
    }
    std::vector<Match> found;
    Index x = n;
    Index y = m;
    // Repeats the forward choice from the saved state, collecting matches from the end. {1, 2, 3}
    // against {1, 3} ends in round 1 at (3, 2): it records (2, 1), goes back to (1, 1), then
    // records (0, 0).
    for (Index d = *foundAt; d >= 0; --d) {
        std::vector<Index>& previous = saved[static_cast<std::size_t>(d)];
        Index previousX = 0;
        Index previousY = 0;
        if (d > 0) {
            const Index k = x - y;
            const Index previousK =
                (k == -d || (k != d && at(previous, k - 1) < at(previous, k + 1))) ? k + 1 : k - 1;
            previousX = at(previous, previousK);
            previousY = previousX - previousK;
        }
        while (x > previousX && y > previousY) {
            found.push_back({x - 1, y - 1});
            --x;
            --y;
        }
        x = previousX;
        y = previousY;
    }
    std::reverse(found.begin(), found.end());
    return found;
}

std::vector<Match> linearMatches(Tokens a, Tokens b) {
    return LinearMatcher(a, b).run();
}

std::vector<Match> matches(Tokens a, Tokens b) {
    if (fitsTable(static_cast<Index>(a.size()), static_cast<Index>(b.size()))) {
        return tableMatches(a, b);
    }
    if (std::optional<std::vector<Match>> greedy = sparseMatches(a, b)) {
        return std::move(*greedy);
    }
    return linearMatches(a, b);
}

} // namespace tazel::TokenMatching
