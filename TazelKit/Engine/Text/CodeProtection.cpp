/*
 * Marks the parts of a text that read as code and filters proposed corrections against them.
 * protectedRanges runs one combined expression over the whole text, then walks the lines for
 * fenced blocks and source lines; the checks for boundaries, prose and corrections work from such
 * a list. preservingCode takes its edits from TextLayout, drops those that meet a range and has
 * TextDiff apply the rest. Ranges are positions in the text they were computed from, so a list
 * passed in must belong to the same text.
 */
#include "TazelKit/Engine/Text/CodeProtection.h"

#include "TazelKit/Engine/Text/TextDiff.h"
#include "TazelKit/Engine/Text/TextLayout.h"
#include "TazelKit/Support/Regex.h"
#include "TazelKit/Support/Unicode.h"

#include <algorithm>
#include <optional>

namespace tazel::CodeProtection {

namespace {

// The number alternative runs on over letters, dots, percent signs, slashes and hyphens, so
// "10/12" and "5kg" are one span each, and "12." at the end of a sentence takes the full stop with
// it.
const QString& literalsText() {
    static const QString text = QString::fromUtf8(
        R"("[^"\n]*"|'[^'\n]*'|\b\d[\w.%/-]*|\b\w*[_]\w+\b|\b[a-z]+[A-Z]\w*\b|\b\w+(?:\.\w+)+\b|)"
        R"(\b[A-Z][A-Z0-9_]+\b|\b(?:field|parameter|variable|function|class|method|key)\s+[A-Za-z_]\w*|)"
        R"((?:--?[a-zA-Z][\w-]*))");
    return text;
}

// Spaces and tabs: the set a line's content is trimmed of.
bool isSpaceOrTab(QChar unit) {
    return unit == u'\t' || unit.category() == QChar::Separator_Space;
}

QStringView trimmedOfSpaces(QStringView line) {
    qsizetype start = 0;
    qsizetype end = line.size();
    while (start < end && isSpaceOrTab(line[start])) {
        ++start;
    }
    while (end > start && isSpaceOrTab(line[end - 1])) {
        --end;
    }
    return line.sliced(start, end - start);
}

// The offset is where the opening line starts, before its indentation, so the block's range begins
// at a line start.
struct Fence {
    QChar character;
    qsizetype length = 0;
    qsizetype offset = 0;
};

qsizetype leadingRun(QStringView text, QChar character) {
    qsizetype count = 0;
    while (count < text.size() && text[count] == character) {
        ++count;
    }
    return count;
}

// A fence line opens with at least three backticks or three tildes.
std::optional<Fence> openingFence(QStringView trimmed, qsizetype offset) {
    if (trimmed.isEmpty() || (trimmed[0] != u'`' && trimmed[0] != u'~')) {
        return std::nullopt;
    }
    const qsizetype length = leadingRun(trimmed, trimmed[0]);
    if (length < 3) {
        return std::nullopt;
    }
    return Fence{trimmed[0], length, offset};
}

// The whole trimmed line must be fence characters, at least as many as opened the block: after
// "```", a line "````" closes it, but "```cpp" or "~~~" does not.
bool closes(const Fence& fence, QStringView trimmed) {
    return trimmed.size() >= fence.length && leadingRun(trimmed, fence.character) == trimmed.size();
}

// Needs the line untrimmed, because four leading spaces or a tab are enough to make it source.
bool isSourceLine(QStringView line) {
    return line.startsWith(QStringLiteral("    ")) || line.startsWith(u'\t') ||
           sourceLine().contains(line.toString());
}

// Splits at every line feed. A line's range leaves out its terminator, the carriage return of a
// CR LF pair included, so Windows-style text has the same lines as Unix-style text.
std::vector<TextRange> lineRanges(const QString& text) {
    std::vector<TextRange> lines;
    qsizetype start = 0;
    for (qsizetype index = 0; index < text.size(); ++index) {
        if (text[index] == u'\n') {
            // The test against start keeps the look-back inside this line. "a\r\nb" gives {0, 1}
            // and {3, 1}.
            const bool afterReturn = index > start && text[index - 1] == u'\r';
            lines.push_back({start, index - start - (afterReturn ? 1 : 0)});
            start = index + 1;
        }
    }
    // The last line has no terminator. An empty text, or one ending in a line feed, still yields
    // an empty final range here.
    lines.push_back({start, text.size() - start});
    return lines;
}

} // namespace

const Regex& literals() {
    static const Regex pattern(literalsText());
    return pattern;
}

const Regex& protectedExpression() {
    static const Regex pattern(TextDiff::protectedPatternText() + u'|' + literalsText());
    return pattern;
}

const Regex& sourceLine() {
    static const Regex pattern(QString::fromUtf8(
        R"(^\s*(?:(?:import|from|func|function|class|struct|enum|let|var|const|def|return|if|else|for|while|)"
        R"(switch|case|package|export)\b|//|/\*|\*/|[{}\[\]]|(?:\$ |% |>|#\!)|)"
        R"((?:sudo|git|npm|npx|pnpm|yarn|curl|swift|python3?|node|cd|rm|mkdir|docker|kubectl)\s)|)"
        R"([;{}]\s*$|^\s*\w[\w.]*\s*(?:[:=]|\())"));
    return pattern;
}

std::vector<TextRange> protectedRanges(const QString& text) {
    std::vector<TextRange> ranges;
    for (const RegexMatch& match : protectedExpression().allMatches(text)) {
        ranges.push_back(match.range());
    }
    std::optional<Fence> open;
    for (const TextRange line : lineRanges(text)) {
        const QStringView content = QStringView(text).sliced(line.location, line.length);
        const QStringView trimmed = trimmedOfSpaces(content);
        // Inside a block, lines are only tested for the closing fence. They get no source-line
        // range of their own, since the block's range covers them.
        if (open) {
            if (closes(*open, trimmed)) {
                ranges.push_back({open->offset, line.end() - open->offset});
                open.reset();
            }
            continue;
        }
        if ((open = openingFence(trimmed, line.location))) {
            continue;
        }
        if (isSourceLine(content)) {
            ranges.push_back(line);
        }
    }
    // A fence that is still open protects everything from its line to the end of the text.
    if (open) {
        ranges.push_back({open->offset, text.size() - open->offset});
    }
    return ranges;
}

// With a span at 5 to 10, an edit of 4 to 11 swallows it whole and passes, while an edit of 6 to 8
// cuts it and fails. An empty range passes at once.
bool isBoundarySafe(TextRange range, const QString& text) {
    if (range.length == 0) {
        return true;
    }
    const std::vector<TextRange> ranges = protectedRanges(text);
    return std::none_of(ranges.begin(), ranges.end(), [&](TextRange span) {
        return span.intersection(range) && (span.location < range.location || span.end() > range.end());
    });
}

bool hasProse(const QString& text) {
    return hasProse(text, protectedRanges(text));
}

bool hasProse(const QString& text, const std::vector<TextRange>& ranges) {
    // One flag per UTF-16 unit lets the ranges overlap and come in any order.
    std::vector<bool> covered(static_cast<std::size_t>(text.size()), false);
    for (const TextRange range : ranges) {
        const qsizetype start = std::clamp<qsizetype>(range.location, 0, text.size());
        // Using start as the lower bound keeps the fill from running backwards when a range lies
        // partly or wholly outside the text.
        const qsizetype end = std::clamp<qsizetype>(range.end(), start, text.size());
        std::fill(covered.begin() + start, covered.begin() + end, true);
    }
    for (qsizetype index = 0; index < text.size(); ++index) {
        const QChar unit = text[index];
        // Half a surrogate pair cannot be classified alone, so letters outside the Basic
        // Multilingual Plane do not count as prose.
        if (covered[static_cast<std::size_t>(index)] || unit.isSurrogate()) {
            continue;
        }
        if (unit.isLetter() || unit.isMark()) {
            return true;
        }
    }
    return false;
}

QString preservingCode(const QString& corrected, const QString& original) {
    return preservingCode(corrected, original, protectedRanges(original));
}

QString preservingCode(const QString& corrected, const QString& original,
                       const std::vector<TextRange>& ranges) {
    if (corrected == original) {
        return original;
    }
    const std::optional<std::vector<TextHunk>> hunks = TextLayout::correctionHunks(original, corrected);
    if (!hunks) {
        return original;
    }
    std::vector<TextHunk> kept;
    for (const TextHunk& hunk : *hunks) {
        const bool touchesCode = std::any_of(ranges.begin(), ranges.end(), [&](TextRange span) {
            return TextDiff::touches(hunk.range, span);
        });
        // The replacement is examined as a text of its own, so an edit that would bring in a
        // number such as "42" is dropped even where the original had plain words. An empty
        // replacement has no ranges, so deletions pass.
        if (!touchesCode && protectedRanges(hunk.replacement).empty()) {
            kept.push_back(hunk);
        }
    }
    return TextDiff::apply(kept, original);
}

} // namespace tazel::CodeProtection
