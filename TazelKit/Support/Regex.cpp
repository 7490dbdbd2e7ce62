/*
 * Runs ICU regular expressions directly on a QString's UTF-16 buffer and returns offsets that fit
 * the same QString. The constructor compiles the pattern once; each search then makes its own
 * matcher from it, because a matcher holds the state of one search while the compiled pattern is
 * only read. Searches narrow the matcher to a region and turn each hit into a RegexMatch through
 * currentMatch. Only a bad pattern throws: errors during matching, the time limit included, end
 * the search or leave the text as it was.
 */
#include "TazelKit/Support/Regex.h"

#include <unicode/regex.h>
#include <unicode/unistr.h>

#include <stdexcept>

namespace tazel {

namespace {

// A read-only ICU view of the QString's UTF-16 buffer: no copy.
icu::UnicodeString view(const QString& text) {
    // The view borrows the buffer, so the QString must outlive it unchanged. The false tells ICU
    // not to count on a terminator and to use the given length.
    return icu::UnicodeString(false, reinterpret_cast<const UChar*>(text.utf16()),
                              static_cast<int32_t>(text.size()));
}

// Translated bit by bit because the Option values differ from ICU's own flag values. Bits without
// a branch here are ignored.
uint32_t icuFlags(unsigned options) {
    uint32_t flags = 0;
    if (options & Regex::CaseInsensitive) {
        flags |= UREGEX_CASE_INSENSITIVE;
    }
    if (options & Regex::DotMatchesLineSeparators) {
        flags |= UREGEX_DOTALL;
    }
    if (options & Regex::AnchorsMatchLines) {
        flags |= UREGEX_MULTILINE;
    }
    if (options & Regex::AllowCommentsAndWhitespace) {
        flags |= UREGEX_COMMENTS;
    }
    return flags;
}

RegexMatch currentMatch(const icu::RegexMatcher& matcher) {
    RegexMatch match;
    // ICU does not count the whole match as a group, hence the extra slot and the inclusive loop
    // bound. For (a)|(b) on "b" the count is 2 and three entries result: {0, 1}, none, {0, 1}.
    const int32_t count = matcher.groupCount();
    match.groups.reserve(static_cast<std::size_t>(count) + 1);
    for (int32_t group = 0; group <= count; ++group) {
        UErrorCode status = U_ZERO_ERROR;
        const int32_t start = matcher.start(group, status);
        const int32_t end = matcher.end(group, status);
        // ICU reports -1 as the start of a group that took no part. The empty entry keeps later
        // groups at their own index.
        if (U_FAILURE(status) || start < 0) {
            match.groups.emplace_back(std::nullopt);
        } else {
            match.groups.emplace_back(TextRange{start, end - start});
        }
    }
    return match;
}

} // namespace

std::optional<TextRange> RegexMatch::groupRange(std::size_t group) const {
    return group < groups.size() ? groups[group] : std::nullopt;
}

QString RegexMatch::captured(const QString& text, std::size_t group) const {
    const std::optional<TextRange> range = groupRange(group);
    // A group that matched empty text and one that took no part both give an empty string;
    // groupRange tells them apart.
    return range ? text.mid(range->location, range->length) : QString();
}

Regex::Regex(const QString& pattern, unsigned options, int matchTimeLimit)
    : pattern_(pattern)
    , matchTimeLimit_(matchTimeLimit) {
    UErrorCode status = U_ZERO_ERROR;
    UParseError parseError{};
    compiled_.reset(icu::RegexPattern::compile(view(pattern_), icuFlags(options), parseError, status));
    if (U_FAILURE(status) || !compiled_) {
        throw std::invalid_argument("invalid regular expression at offset " +
                                    std::to_string(parseError.offset) + ": " + pattern.toStdString());
    }
}

// Defined here, as are the moves below, because unique_ptr needs the complete ICU pattern class to
// delete it.
Regex::~Regex() = default;

// The matcher refers to subject without copying it, so callers hold the subject in a local
// declared before the matcher. A null result means that ICU could not set the matcher up.
std::unique_ptr<icu::RegexMatcher> Regex::matcher(const icu::UnicodeString& subject) const {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> matcher(compiled_->matcher(subject, status));
    if (U_FAILURE(status) || !matcher) {
        return nullptr;
    }
    if (matchTimeLimit_ > 0) {
        matcher->setTimeLimit(matchTimeLimit_, status);
    }
    return U_SUCCESS(status) ? std::move(matcher) : nullptr;
}

// A moved-from Regex has no compiled pattern and must not be used for matching until it is
// assigned again.
Regex::Regex(Regex&&) noexcept = default;
Regex& Regex::operator=(Regex&&) noexcept = default;

std::optional<RegexMatch> Regex::firstMatch(const QString& text, qsizetype from) const {
    // A start equal to the size is allowed, since a pattern can match empty text at the very end.
    if (from < 0 || from > text.size()) {
        return std::nullopt;
    }
    // For a text of 5 units and from = 2 the region is {2, 3}. Under ICU's default bounds ^
    // matches at from, and look-behind does not see the text before it.
    return firstMatch(text, TextRange{from, text.size() - from});
}

std::optional<RegexMatch> Regex::firstMatch(const QString& text, TextRange region) const {
    const icu::UnicodeString subject = view(text);
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> matcher = this->matcher(subject);
    if (!matcher || region.location < 0 || region.end() > text.size()) {
        return std::nullopt;
    }
    // ICU takes a start and an end, not a length, so region {2, 3} is passed as 2 and 5.
    matcher->region(static_cast<int32_t>(region.location), static_cast<int32_t>(region.end()), status);
    if (U_FAILURE(status) || !matcher->find(status) || U_FAILURE(status)) {
        return std::nullopt;
    }
    return currentMatch(*matcher);
}

std::vector<RegexMatch> Regex::allMatches(const QString& text) const {
    return allMatches(text, TextRange{0, text.size()});
}

std::vector<RegexMatch> Regex::allMatches(const QString& text, TextRange region) const {
    std::vector<RegexMatch> found;
    const icu::UnicodeString subject = view(text);
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> matcher = this->matcher(subject);
    if (!matcher || region.location < 0 || region.end() > text.size()) {
        return found;
    }
    matcher->region(static_cast<int32_t>(region.location), static_cast<int32_t>(region.end()), status);
    // ICU steps past an empty match by itself, so the loop ends. An error on the way, such as
    // reaching the time limit, stops it and keeps the matches found so far.
    while (U_SUCCESS(status) && matcher->find(status) && U_SUCCESS(status)) {
        found.push_back(currentMatch(*matcher));
    }
    return found;
}

bool Regex::matchesWhole(const QString& text) const {
    const icu::UnicodeString subject = view(text);
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> matcher = this->matcher(subject);
    if (!matcher) {
        return false;
    }
    // Unlike find, this tries other alternatives until the match reaches the end: a|ab matches the
    // whole of "ab".
    const bool whole = matcher->matches(status);
    return U_SUCCESS(status) && whole;
}

QString Regex::replaceAll(const QString& text, const QString& replacementTemplate) const {
    const icu::UnicodeString subject = view(text);
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> matcher = this->matcher(subject);
    if (!matcher) {
        return text;
    }
    const icu::UnicodeString replaced = matcher->replaceAll(view(replacementTemplate), status);
    // A template that names a group the pattern lacks fails here, and the text comes back
    // unchanged. With (a)(b) and $2$1, "xab" becomes "xba".
    if (U_FAILURE(status)) {
        return text;
    }
    return QString(reinterpret_cast<const QChar*>(replaced.getBuffer()), replaced.length());
}

} // namespace tazel
