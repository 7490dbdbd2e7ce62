/*
 * Compares, measures and trims UTF-16 text. Normalization is costly, so the comparison and the
 * canonical form first scan for units that could change and skip the work when there are none. The
 * blank measures walk grapheme clusters and judge each by its first scalar, while trimming looks
 * at single units and uses a different set of blanks, so the two can disagree on the same text.
 */
#include "TazelKit/Support/Unicode.h"

#include <QTextBoundaryFinder>

#include <unicode/uchar.h>

namespace tazel::Unicode {

namespace {

// Canonical forms matter only when some unit could take part in a decomposition or composition;
// every unit below U+0300 except the Latin-1 letters is its own canonical form.
bool mayChangeUnderNormalization(QStringView text) {
    for (const QChar unit : text) {
        if (unit.unicode() >= 0xC0) {
            return true;
        }
    }
    return false;
}

// Gives 0 for empty text; an unpaired surrogate comes back as its own unit value.
char32_t firstScalar(QStringView text) {
    if (text.isEmpty()) {
        return 0;
    }
    const char16_t first = text[0].unicode();
    if (isHighSurrogate(first) && text.size() > 1 && isLowSurrogate(text[1].unicode())) {
        return QChar::surrogateToUcs4(first, text[1].unicode());
    }
    return first;
}

} // namespace

QString canonicalForm(const QString& text) {
    if (!mayChangeUnderNormalization(text)) {
        return text;
    }
    return text.normalized(QString::NormalizationForm_C);
}

bool canonicallyEqual(QStringView a, QStringView b) {
    if (a == b) {
        return true;
    }
    // Both texts must be unable to change: "K" and U+212A differ in units, yet the second
    // normalizes to the first.
    if (!mayChangeUnderNormalization(a) && !mayChangeUnderNormalization(b)) {
        return false;
    }
    return a.toString().normalized(QString::NormalizationForm_C) ==
           b.toString().normalized(QString::NormalizationForm_C);
}

bool isBlankCharacter(QStringView character) {
    return !character.isEmpty() &&
           u_hasBinaryProperty(static_cast<UChar32>(firstScalar(character)), UCHAR_WHITE_SPACE);
}

qsizetype leadingBlankLength(QStringView text) {
    // The whole text can be passed because only its first scalar is examined.
    if (text.isEmpty() || !isBlankCharacter(text)) {
        return 0;
    }
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text.data(), static_cast<int>(text.size()));
    qsizetype start = 0;
    while (finder.toNextBoundary() != -1) {
        // The finder already stands at the end of the cluster that begins at `start`, so for two
        // spaces and "a" the third step tests "a" and returns 2.
        if (!isBlankCharacter(text.sliced(start))) {
            return start;
        }
        start = finder.position();
    }
    return text.size();
}

qsizetype trailingBlankLength(QStringView text) {
    if (text.isEmpty()) {
        return 0;
    }
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text.data(), static_cast<int>(text.size()));
    finder.toEnd();
    qsizetype end = text.size();
    while (finder.toPreviousBoundary() != -1) {
        const qsizetype start = finder.position();
        // In "a", space, CR, LF the pair CR LF is one cluster, so `end` goes from 4 to 2 to 1 and
        // the result is 3 units.
        if (!isBlankCharacter(text.sliced(start, end - start))) {
            break;
        }
        end = start;
    }
    return text.size() - end;
}

bool isWhitespaceOrNewline(char16_t unit) {
    if (unit < 0x80) {
        return unit == u' ' || (unit >= 0x09 && unit <= 0x0D);
    }
    // U+0085 is a control character by category, so the switch below would miss it.
    if (unit == 0x85) {
        return true;
    }
    if (isSurrogate(unit)) {
        return false;
    }
    switch (QChar::category(unit)) {
    case QChar::Separator_Space:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
        return true;
    default:
        return false;
    }
}

QString trimmingWhitespaceAndNewlines(const QString& text) {
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && isWhitespaceOrNewline(text[start].unicode())) {
        ++start;
    }
    // Stopping at `start` leaves an empty text when everything is whitespace.
    while (end > start && isWhitespaceOrNewline(text[end - 1].unicode())) {
        --end;
    }
    return start == 0 && end == text.size() ? text : text.sliced(start, end - start);
}

bool isAlphanumeric(char32_t scalar) {
    switch (QChar::category(scalar)) {
    case QChar::Letter_Uppercase:
    case QChar::Letter_Lowercase:
    case QChar::Letter_Titlecase:
    case QChar::Letter_Modifier:
    case QChar::Letter_Other:
    // Marks count, so a combining accent does not break up a word.
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
    case QChar::Number_DecimalDigit:
    case QChar::Number_Letter:
    case QChar::Number_Other:
        return true;
    default:
        return false;
    }
}

} // namespace tazel::Unicode
