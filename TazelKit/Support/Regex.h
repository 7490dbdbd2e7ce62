#pragma once

#include "Platform/TextRange.h"

#include <QString>

#include <memory>
#include <optional>
#include <vector>

#include <unicode/uversion.h>

U_NAMESPACE_BEGIN
class RegexMatcher;
class RegexPattern;
class UnicodeString;
U_NAMESPACE_END

namespace tazel {

// One match of a `Regex`: the whole match and each capture group as UTF-16 ranges of the text.
struct RegexMatch {
    // Index 0 is the whole match; a group that took no part in the match has no range.
    std::vector<std::optional<TextRange>> groups;

    TextRange range() const { return *groups.front(); }
    // The text of a group, empty when the group took no part or does not exist.
    QString captured(const QString& text, std::size_t group = 0) const;
    std::optional<TextRange> groupRange(std::size_t group) const;
};

// A regular expression in ICU syntax (look-behind, Unicode classes, \x{...} escapes) over QString,
// reporting UTF-16 ranges. Compile each pattern once (a function-local static is the usual home):
// a Regex is immutable and safe to use from several threads at once.
class Regex {
public:
    enum Option : unsigned {
        None = 0,
        CaseInsensitive = 1u << 0,
        DotMatchesLineSeparators = 1u << 1,
        AnchorsMatchLines = 1u << 2,
        AllowCommentsAndWhitespace = 1u << 3,
    };

    // Throws std::invalid_argument when the pattern does not compile: patterns are our own
    // constants, so a bad one is a programming error that tests catch.
    // `matchTimeLimit`, when above 0, bounds the work of one match in ICU's time-limit units (a
    // fixed count of about ten thousand backtracking steps each, so the same on every machine):
    // a pattern that can backtrack badly on outside text then gives up and reports no match.
    explicit Regex(const QString& pattern, unsigned options = None, int matchTimeLimit = 0);
    ~Regex();
    Regex(Regex&&) noexcept;
    Regex& operator=(Regex&&) noexcept;

    const QString& pattern() const { return pattern_; }

    // The first match starting at or after `from`.
    std::optional<RegexMatch> firstMatch(const QString& text, qsizetype from = 0) const;
    // The first match lying inside `region` (anchors match at its bounds).
    std::optional<RegexMatch> firstMatch(const QString& text, TextRange region) const;
    // Every non-overlapping match, in order.
    std::vector<RegexMatch> allMatches(const QString& text) const;
    std::vector<RegexMatch> allMatches(const QString& text, TextRange region) const;

    bool contains(const QString& text) const { return firstMatch(text).has_value(); }
    // Whether the whole text matches.
    bool matchesWhole(const QString& text) const;

    // Replaces every match with a template where $0..$9 name groups and \ escapes a character.
    QString replaceAll(const QString& text, const QString& replacementTemplate) const;

private:
    std::unique_ptr<icu::RegexMatcher> matcher(const icu::UnicodeString& subject) const;

    QString pattern_;
    std::unique_ptr<icu::RegexPattern> compiled_;
    int matchTimeLimit_ = 0;
};

} // namespace tazel
