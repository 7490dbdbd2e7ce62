#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

// The three ways the word diff pairs up equal tokens of two token lists. Tokens are integers
// (equal tokens, equal integers); a match is a pair of indices, one into each list, and every
// result lists its matches in ascending order of both indices.
namespace tazel::TokenMatching {

struct Match {
    std::int64_t a = 0;
    std::int64_t b = 0;
    friend bool operator==(Match, Match) = default;
};

using Tokens = std::span<const int>;

// Largest product of the two list lengths that the full table handles (2 to the 20th).
inline constexpr std::int64_t tableCellLimit = 1'048'576;
// Most insertions plus deletions the greedy edit path explores before giving up.
inline constexpr std::int64_t greedyEditLimit = 128;

// Whether the full table handles lists of these lengths: either is empty, or n·m fits the limit.
bool fitsTable(std::int64_t n, std::int64_t m);

// Longest common subsequence by the full suffix table, walked from the start; where skipping a
// token of `b` and skipping one of `a` keep the same common length, the `b` token goes first.
std::vector<Match> tableMatches(Tokens a, Tokens b);

// Myers' greedy edit path with at most `greedyEditLimit` edits; none when it needs more.
std::optional<std::vector<Match>> sparseMatches(Tokens a, Tokens b);

// Hirschberg's linear-space method; splits favour the largest split point among equal sums.
std::vector<Match> linearMatches(Tokens a, Tokens b);

// The table when the lengths fit it, else the greedy path, else the linear-space method.
std::vector<Match> matches(Tokens a, Tokens b);

} // namespace tazel::TokenMatching
