/*
 * Splits both texts into lines, compares them pair by pair and diffs the words of each pair,
 * giving up at the first difference in layout. Line count is checked first, then each pair's
 * terminator and outer blanks, and the word hunks must leave inner spacing alone. Hunks arrive in
 * line coordinates and are shifted to the whole text before they are returned. An empty list means
 * the layout held and there is nothing to edit, while no list means the layout changed.
 */
#include "TazelKit/Engine/Text/TextLayout.h"

#include "TazelKit/Engine/Text/TextDiff.h"
#include "TazelKit/Support/Regex.h"
#include "TazelKit/Support/Unicode.h"

#include <algorithm>

namespace tazel::TextLayout {

namespace {

struct Line {
    TextRange range; // the content, terminator excluded
    QString ending;  // empty for the last line
};

// Yields at least one line: empty text gives one empty line, and "a\r\n" gives "a" with its ending
// plus a final empty line.
std::vector<Line> lines(const QString& text) {
    std::vector<Line> result;
    qsizetype start = 0;
    for (const RegexMatch& match : lineEnding().allMatches(text)) {
        const TextRange terminator = match.range();
        result.push_back(Line{{start, terminator.location - start}, match.captured(text)});
        start = terminator.end();
    }
    result.push_back(Line{{start, text.size() - start}, QString()});
    return result;
}

std::vector<TextRange> significantSpaces(const QString& text) {
    std::vector<TextRange> result;
    for (const RegexMatch& match : horizontalSpace().allMatches(text)) {
        const TextRange range = match.range();
        if (!(range.length == 1 && text[range.location] == u' ')) {
            result.push_back(range);
        }
    }
    return result;
}

bool blank(QStringView content) {
    return Unicode::leadingBlankLength(content) == content.size();
}

// The hunks of one line pair, located in the line's content; none when a hunk would change a
// significant space.
std::optional<std::vector<TextHunk>> lineHunks(const QString& original, const QString& result) {
    const std::vector<TextRange> spaces = significantSpaces(original);
    std::vector<TextHunk> found = TextDiff::hunks(original, result);
    for (const TextHunk& hunk : found) {
        if (!significantSpaces(hunk.replacement).empty()) {
            return std::nullopt;
        }
        // Removing or replacing a tab or a double space would shift aligned columns, so a hunk
        // that reaches into such a run rejects the whole line pair.
        if (std::any_of(spaces.begin(), spaces.end(),
                        [&](TextRange space) { return TextDiff::touches(hunk.range, space); })) {
            return std::nullopt;
        }
    }
    return found;
}

} // namespace

const Regex& lineEnding() {
    // CRLF stands first in the alternation so that it matches as one terminator; otherwise
    // "a\r\nb" would split into three lines.
    static const Regex pattern(QString::fromUtf8(R"(\r\n|[\n\r\u000B\u000C\u0085\u2028\u2029])"));
    return pattern;
}

const Regex& horizontalSpace() {
    static const Regex pattern(QString::fromUtf8(R"([^\S\r\n\u000B\u000C\u0085\u2028\u2029]+)"));
    return pattern;
}

std::optional<std::vector<TextHunk>> correctionHunks(const QString& original, const QString& result) {
    const std::vector<Line> originalLines = lines(original);
    const std::vector<Line> resultLines = lines(result);
    if (originalLines.size() != resultLines.size()) {
        return std::nullopt;
    }
    std::vector<TextHunk> found;
    for (std::size_t index = 0; index < originalLines.size(); ++index) {
        const Line& before = originalLines[index];
        const Line& after = resultLines[index];
        if (before.ending != after.ending) {
            return std::nullopt;
        }
        const QString contentBefore = original.mid(before.range.location, before.range.length);
        const QString contentAfter = result.mid(after.range.location, after.range.length);
        const qsizetype leadingBefore = Unicode::leadingBlankLength(contentBefore);
        const qsizetype leadingAfter = Unicode::leadingBlankLength(contentAfter);
        if (QStringView(contentBefore).first(leadingBefore) !=
            QStringView(contentAfter).first(leadingAfter)) {
            return std::nullopt;
        }
        const qsizetype trailingBefore = Unicode::trailingBlankLength(contentBefore);
        const qsizetype trailingAfter = Unicode::trailingBlankLength(contentAfter);
        if (QStringView(contentBefore).last(trailingBefore) !=
            QStringView(contentAfter).last(trailingAfter)) {
            return std::nullopt;
        }
        // Equal blanks at both ends do not settle this: an empty line against "x" passes both
        // checks above, as does "  " against "  x  ".
        if (blank(contentBefore) != blank(contentAfter)) {
            return std::nullopt;
        }
        std::optional<std::vector<TextHunk>> hunks = lineHunks(contentBefore, contentAfter);
        if (!hunks) {
            return std::nullopt;
        }
        for (TextHunk& hunk : *hunks) {
            // The second line of "ab\ncd" starts at 3, so a hunk at 0 in it moves to 3; going line
            // by line keeps the list ascending.
            hunk.range.location += before.range.location;
            found.push_back(std::move(hunk));
        }
    }
    return found;
}

bool isPreserved(const QString& original, const QString& result) {
    return correctionHunks(original, result).has_value();
}

} // namespace tazel::TextLayout
