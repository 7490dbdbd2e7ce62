/*
 * Scans text for runs of word characters and answers from tables the test fills. checkSpelling
 * returns the range of the first run missing from the word list, and the two lookups cut the word
 * back out of the text with such a range to use it as an exact key. The three calls also log the
 * language and tag they were given.
 */
#include "tests/Common/FakeSpellChecker.h"

namespace tazel {

namespace {

bool inWord(QChar unit) {
    return unit.isLetterOrNumber() || unit.isMark() || unit == u'\'' || unit == u'\u2019' || unit == u'-';
}

} // namespace

std::optional<TextRange> FakeSpellChecker::checkSpelling(const QString& text, qsizetype offset,
                                                         const QString& language, bool, int tag) {
    askedLanguages << language;
    askedTags << tag;
    // A negative offset starts at 0; one at or past the end skips the loop and finds nothing.
    qsizetype index = std::max<qsizetype>(offset, 0);
    while (index < text.size()) {
        if (!inWord(text[index])) {
            ++index;
            continue;
        }
        qsizetype end = index;
        while (end < text.size() && inWord(text[end])) {
            ++end;
        }
        const QString word = text.mid(index, end - index);
        // With "hello" listed "Hello" passes, but with only "Paris" listed "paris" is reported.
        if (!words.contains(word) && !words.contains(word.toLower())) {
            return TextRange{index, end - index};
        }
        index = end;
    }
    return std::nullopt;
}

std::optional<QStringList> FakeSpellChecker::guesses(TextRange range, const QString& text,
                                                     const QString& language, int tag) {
    askedLanguages << language;
    askedTags << tag;
    const auto found = suggestions.constFind(text.mid(range.location, range.length));
    // An unlisted word gives nullopt, while a word stored with an empty list gives that empty
    // list.
    if (found == suggestions.constEnd()) {
        return std::nullopt;
    }
    return *found;
}

std::optional<QStringList> FakeSpellChecker::similarWords(TextRange range, const QString& text,
                                                          const QString& language, int tag) {
    askedLanguages << language;
    askedTags << tag;
    const QString word = text.mid(range.location, range.length);
    similarWordsAsked << word;
    const auto found = similar.constFind(word);
    if (found == similar.constEnd()) {
        return std::nullopt;
    }
    return *found;
}

} // namespace tazel
