/*
 * Narrows a range before the caret in steps: the start moves off a split word and leading blanks,
 * the mode sets the end, and an overlong range is cut at the best break available. `lastBoundary`
 * scans backwards for a sentence or line end and serves both the mode and the cut. After the end
 * is set or cut, blanks are trimmed and the terminator is looked for again, since that decides
 * whether the segment counts as unfinished.
 */
#include "TazelKit/Engine/Text/TextSegmenter.h"

#include "TazelKit/Support/Unicode.h"

#include <QList>

#include <algorithm>

namespace tazel::TextSegmenter {

namespace {

bool isWhitespace(char16_t unit) {
    return Unicode::isWhitespaceOrNewline(unit);
}

bool isTerminator(char16_t unit) {
    switch (unit) {
    case u'.':
    case u'!':
    case u'?':
    case u'\u2026':
    case u'\u3002':
    case u'\uFF01':
    case u'\uFF1F':
        return true;
    default:
        return false;
    }
}

bool isCloser(char16_t unit) {
    switch (unit) {
    case u'"':
    case u'\'':
    case u'\u201D':
    case u'\u2019':
    case u')':
    case u']':
    case u'\u300D':
    case u'\u300F':
    case u'\uFF09':
        return true;
    default:
        return false;
    }
}

char16_t unitAt(const QString& text, qsizetype index) {
    return text[index].unicode();
}

// Closing marks are stepped over first, so a full stop followed by a quote and a bracket still
// counts; closers alone run off the front and give false.
bool endsWithTerminator(const QString& text, qsizetype end) {
    if (end < 1) {
        return false;
    }
    qsizetype index = end - 1;
    while (index >= 0 && isCloser(unitAt(text, index))) {
        --index;
    }
    return index >= 0 && isTerminator(unitAt(text, index));
}

} // namespace

std::optional<qsizetype> lastBoundary(const QString& text, qsizetype start, qsizetype caret) {
    start = std::max<qsizetype>(start, 0);
    caret = std::min(caret, text.size());
    for (qsizetype i = caret - 1; i >= start; --i) {
        const char16_t unit = unitAt(text, i);
        if (unit == u'\n') {
            // The boundary is the end of the text before the line feed, past any blanks and empty
            // lines: "Hi \n\nyo" gives 2. With only blanks back to `start`, there is no boundary
            // here.
            for (qsizetype q = i - 1; q >= start; --q) {
                if (!isWhitespace(unitAt(text, q))) {
                    return q + 1;
                }
            }
            continue;
        }
        if (isTerminator(unit)) {
            qsizetype next = i + 1;
            while (next < caret && isCloser(unitAt(text, next))) {
                ++next;
            }
            if (next >= caret) {
                return caret;
            }
            // A terminator inside a word is no boundary: in "3.14" a digit follows the point,
            // while "Hi. Yo" gives 3.
            if (isWhitespace(unitAt(text, next))) {
                return next;
            }
        }
    }
    return std::nullopt;
}

std::optional<TextSegment> segment(const QString& text, qsizetype caret, Mode mode, qsizetype from,
                                   qsizetype maximumLength) {
    if (caret < 1 || caret > text.size()) {
        return std::nullopt;
    }
    qsizetype start = std::max<qsizetype>(std::min(from, caret), 0);
    // Non-blank units on both sides of `start` mean it lies inside a word: with `from` 2 in "hello
    // world" it moves to 5, then past the blank to 6.
    if (start > 0 && start < caret && !isWhitespace(unitAt(text, start - 1)) &&
        !isWhitespace(unitAt(text, start))) {
        while (start < caret && !isWhitespace(unitAt(text, start))) {
            ++start;
        }
        if (start == caret) {
            return std::nullopt;
        }
    }
    if (start == caret) {
        return std::nullopt;
    }
    while (start < caret && isWhitespace(unitAt(text, start))) {
        ++start;
    }
    if (start == caret) {
        return std::nullopt;
    }

    qsizetype end = caret;
    if (mode == Mode::completeSentences) {
        const std::optional<qsizetype> boundary = lastBoundary(text, start, caret);
        if (!boundary) {
            return std::nullopt;
        }
        end = *boundary;
    }
    const auto trimTrailingBlanks = [&] {
        while (end > start && isWhitespace(unitAt(text, end - 1))) {
            --end;
        }
    };
    trimTrailingBlanks();
    bool ends = endsWithTerminator(text, end);

    const bool truncated = end - start > maximumLength;
    if (truncated) {
        const qsizetype limit = start + maximumLength;
        const std::optional<qsizetype> boundary = lastBoundary(text, start, limit);
        // A boundary that leaves too little is ignored: after "Ok. " and a very long sentence, the
        // cut goes to the last blank before the limit, or to the limit itself when there is none.
        if (boundary && *boundary - start >= minimumLength) {
            end = *boundary;
        } else {
            end = limit;
            for (qsizetype index = limit - 1; index >= start; --index) {
                if (isWhitespace(unitAt(text, index))) {
                    end = index;
                    break;
                }
            }
        }
        trimTrailingBlanks();
        ends = endsWithTerminator(text, end);
    }

    const qsizetype length = end - start;
    if (length < minimumLength) {
        return std::nullopt;
    }
    const QString segmentText = text.mid(start, length);
    // "Hello." is long enough but a single word, so it yields none; Chinese and Japanese are
    // written without spaces between words, so a missing space proves nothing there.
    if (!segmentText.contains(u' ') && !segmentText.contains(u'\n') && !containsCJK(segmentText)) {
        return std::nullopt;
    }
    return TextSegment{{start, length}, segmentText, !ends, truncated};
}

bool containsCJK(const QString& text) {
    for (const char32_t scalar : text.toUcs4()) {
        if ((scalar >= 0x4E00 && scalar <= 0x9FFF) || (scalar >= 0x3400 && scalar <= 0x4DBF) ||
            (scalar >= 0x3040 && scalar <= 0x30FF) || (scalar >= 0xAC00 && scalar <= 0xD7AF)) {
            return true;
        }
    }
    return false;
}

} // namespace tazel::TextSegmenter
