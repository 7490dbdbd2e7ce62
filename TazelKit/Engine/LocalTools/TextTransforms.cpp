/*
 * Formats a text as a list or in another letter case. `apply` trims the text and picks the branch:
 * list formats take their entries from `items`, which tries lines, then sentences, then commas and
 * semicolons, while case formats go to LocalText, `titleCase` or `sentenceCase`. The latter two
 * walk user-perceived characters rather than UTF-16 units, so accents and surrogate pairs stay
 * whole. The patterns and the word set are function-local statics, built on first use and then
 * shared.
 */
#include "TazelKit/Engine/LocalTools/TextTransforms.h"

#include "TazelKit/Engine/LocalTools/InlineActionError.h"
#include "TazelKit/Engine/LocalTools/LocalText.h"
#include "TazelKit/Support/Regex.h"

#include <QStringList>

#include <vector>

namespace tazel::TextTransforms {

namespace {

// White space right after a sentence terminator, optionally with one closing mark between.
const Regex& sentenceBreak() {
    // The lookbehind leaves the terminator outside the match, so cutting at a match removes white
    // space only. "3.5" is not split, as no white space follows the point.
    static const Regex pattern(QStringLiteral("(?<=[.!?\u2026][)\"'\u201D\u2019]?)\\s+"));
    return pattern;
}

// An existing list marker at the start of a line.
const Regex& marker() {
    // White space is required after the marker, which keeps "-5" and "3.5" intact while "1) milk"
    // becomes "milk".
    static const Regex pattern(QStringLiteral("^(?:[-*\u2022\u2013\u2014]\\s+|\\d+[.)]\\s+)"));
    return pattern;
}

const Regex& conjunction() {
    // The required white space keeps words such as "orange" whole.
    static const Regex pattern(QStringLiteral("^(?:and|or)\\s+"), Regex::CaseInsensitive);
    return pattern;
}

// A lowercase "i" standing alone: no letter or apostrophe before it, no letter after it.
const Regex& lonelyI() {
    static const Regex pattern(QStringLiteral("(?<![\\p{L}'\u2019])i(?![\\p{L}])"));
    return pattern;
}

// `text` without the first match of an anchored pattern.
QString removingPrefix(const Regex& pattern, const QString& text) {
    // Keeps only what follows the match, so the pattern must be anchored with "^"; otherwise text
    // before the match would be lost as well.
    const std::optional<RegexMatch> match = pattern.firstMatch(text);
    return match ? text.sliced(match->range().end()) : text;
}

bool isSentenceTerminator(QStringView character) {
    return character == u"." || character == u"!" || character == u"?" || character == u"\u2026";
}

// The Unicode category of a character's first scalar.
QChar::Category categoryOf(QStringView character) {
    if (character.isEmpty()) {
        return QChar::Other_NotAssigned;
    }
    // A surrogate pair is joined into its code point first; each half alone would be classed as a
    // surrogate, not as the letter it encodes.
    const char32_t scalar =
        character.size() > 1 && character[0].isHighSurrogate() && character[1].isLowSurrogate()
            ? QChar::surrogateToUcs4(character[0], character[1])
            : character[0].unicode();
    return QChar::category(scalar);
}

bool isLetter(QStringView character) {
    const QChar::Category category = categoryOf(character);
    // The range tests here and in the next two functions rely on Qt declaring the categories of
    // one group next to each other.
    return category >= QChar::Letter_Uppercase && category <= QChar::Letter_Other;
}

bool isNumber(QStringView character) {
    const QChar::Category category = categoryOf(character);
    return category >= QChar::Number_DecimalDigit && category <= QChar::Number_Other;
}

bool isPunctuation(QStringView character) {
    const QChar::Category category = categoryOf(character);
    return category >= QChar::Punctuation_Connector && category <= QChar::Punctuation_Other;
}

std::vector<QString> sentences(const QString& text) {
    std::vector<QString> result;
    qsizetype start = 0;
    const auto add = [&](qsizetype end) {
        const QString sentence = text.sliced(start, end - start).trimmed();
        if (!sentence.isEmpty()) {
            result.push_back(sentence);
        }
    };
    for (const RegexMatch& match : sentenceBreak().allMatches(text)) {
        add(match.range().location);
        start = match.range().end();
    }
    // The tail after the last break has no match to close it; with no match at all, this adds the
    // whole text.
    add(text.size());
    return result;
}

std::vector<QString> items(const QString& text) {
    std::vector<QString> lines;
    qsizetype start = 0;
    // Runs one step past the end so that the last line, which no break follows, is closed too. The
    // empty line found inside "\r\n" is dropped below.
    for (qsizetype index = 0; index <= text.size(); ++index) {
        if (index < text.size() && !LocalText::isLineBreak(text[index])) {
            continue;
        }
        // Blanks go first because the marker pattern matches only at the very start: "  - milk"
        // becomes "- milk", then "milk".
        const QString line =
            removingPrefix(marker(), LocalText::blankTrimmed(QStringView(text).sliced(start, index - start)));
        if (!line.isEmpty()) {
            lines.push_back(line);
        }
        start = index + 1;
    }
    // A single line is not yet a list, so its content is split further below.
    if (lines.size() > 1) {
        return lines;
    }

    const QString line = lines.empty() ? text : lines.front();
    // "Buy milk. Call home." gives two items here; a lone sentence falls through to the commas and
    // semicolons.
    std::vector<QString> found = sentences(line);
    if (found.size() >= 2) {
        return found;
    }

    found.clear();
    start = 0;
    // The index again runs one past the end to close the last piece. Empty pieces, as in "milk;;
    // eggs", are skipped.
    for (qsizetype index = 0; index <= line.size(); ++index) {
        if (index < line.size() && line[index] != u',' && line[index] != u';') {
            continue;
        }
        const QString piece = removingPrefix(
            conjunction(), LocalText::blankTrimmed(QStringView(line).sliced(start, index - start)));
        if (!piece.isEmpty()) {
            found.push_back(piece);
        }
        start = index + 1;
    }
    // A line of separators only, such as ",", leaves no piece and becomes the single item itself.
    if (found.empty()) {
        found.push_back(line);
    }
    return found;
}

QString titleCase(const QString& text) {
    // Empty parts are kept, so `join` restores runs of several spaces as they were.
    QStringList words = text.split(u' ');
    qsizetype last = -1;
    for (qsizetype index = words.size() - 1; index >= 0; --index) {
        if (!words[index].isEmpty()) {
            last = index;
            break;
        }
    }
    for (qsizetype index = 0; index < words.size(); ++index) {
        QString& word = words[index];
        if (word.isEmpty()) {
            continue;
        }
        const std::vector<QString> characters = LocalText::characters(word);
        QString letters;
        int letterCount = 0;
        for (const QString& character : characters) {
            if (isLetter(character)) {
                letters += character;
                ++letterCount;
            }
        }
        // The second comparison excludes scripts without case, whose letters equal their own
        // upper-case form. Needing two letters keeps a lone "A" from passing as an acronym, so
        // inside a title it can become "a".
        if (letterCount > 1 && LocalText::uppercased(letters) == letters &&
            LocalText::lowercased(letters) != letters) {
            continue; // an acronym such as NASA or USB-C
        }
        const QString lower = LocalText::lowercased(word);
        // The first and last words skip the small-word test and are capitalised even when they are
        // in the set.
        if (index != 0 && index != last) {
            const std::vector<QString> lowerCharacters = LocalText::characters(lower);
            std::size_t first = 0;
            std::size_t end = lowerCharacters.size();
            // Punctuation is set aside for the lookup only: "(of" is matched as "of", and the word
            // keeps its parenthesis.
            while (first < end && isPunctuation(lowerCharacters[first])) {
                ++first;
            }
            while (end > first && isPunctuation(lowerCharacters[end - 1])) {
                --end;
            }
            QString bare;
            for (std::size_t i = first; i < end; ++i) {
                bare += lowerCharacters[i];
            }
            if (smallWords().contains(bare)) {
                word = lower;
                continue;
            }
        }
        const QString firstOfLower = LocalText::characters(lower).front();
        word = LocalText::uppercased(characters.front()) + lower.sliced(firstOfLower.size());
    }
    return words.join(u' ');
}

QString sentenceCase(const QString& text) {
    QString result;
    bool capitaliseNext = true;
    // Everything is lowered first, so capitals inside the text are lost: "NASA" at the start
    // becomes "Nasa".
    for (const QString& character : LocalText::characters(LocalText::lowercased(text))) {
        // A digit also uses up the pending capital, so "3 apples" stays as it is. Spaces, quotes
        // and other marks leave it pending for the next letter.
        if (isLetter(character) || isNumber(character)) {
            result += capitaliseNext ? LocalText::uppercased(character) : character;
            capitaliseNext = false;
        } else {
            result += character;
            if (isSentenceTerminator(character) || LocalText::isLineBreak(QStringView(character))) {
                capitaliseNext = true;
            }
        }
    }
    return lonelyI().replaceAll(result, QStringLiteral("I"));
}

} // namespace

const QSet<QString>& smallWords() {
    static const QSet<QString> words = {
        QStringLiteral("a"),    QStringLiteral("an"),  QStringLiteral("the"), QStringLiteral("and"),
        QStringLiteral("but"),  QStringLiteral("or"),  QStringLiteral("nor"), QStringLiteral("for"),
        QStringLiteral("so"),   QStringLiteral("yet"), QStringLiteral("of"),  QStringLiteral("on"),
        QStringLiteral("in"),   QStringLiteral("at"),  QStringLiteral("to"),  QStringLiteral("by"),
        QStringLiteral("with"), QStringLiteral("as"),  QStringLiteral("via"), QStringLiteral("vs"),
    };
    return words;
}

QString apply(TextTransform transform, const QString& text) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) {
        throw InlineActionError(InlineActionError::emptyTransform);
    }
    switch (transform) {
    case TextTransform::bulleted:
    case TextTransform::numbered: {
        QStringList lines;
        int number = 0;
        for (const QString& item : items(trimmed)) {
            ++number;
            lines.append((transform == TextTransform::bulleted
                              ? QStringLiteral("- ")
                              : QString::number(number) + QStringLiteral(". ")) +
                         item);
        }
        return lines.join(u'\n');
    }
    case TextTransform::uppercase:
        return LocalText::uppercased(trimmed);
    case TextTransform::lowercase:
        return LocalText::lowercased(trimmed);
    case TextTransform::titleCase:
        return titleCase(trimmed);
    case TextTransform::sentenceCase:
        return sentenceCase(trimmed);
    }
    // Each named format returns inside the switch, so only a value outside the enumeration would
    // get here.
    return trimmed;
}

} // namespace tazel::TextTransforms
