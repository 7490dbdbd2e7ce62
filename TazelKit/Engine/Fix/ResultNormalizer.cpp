/*
 * Turns a model's raw answer into text that can replace the user's, or throws a FixEngineError
 * when the answer is not what was asked for. A plain fix goes through normalize(), which first
 * strips wrapping (thinking blocks, tags, new em dashes, quotes) and then checks wording, layout
 * and length against the original. Answers to questions and rewrites are only checked, by
 * validateAnswer() and validateRewrite(), and are not changed. The phrase lists are shared by
 * these paths and hold lower-case entries, because both texts are lower-cased before the search. A
 * phrase that the original has in the same role does not count against the answer.
 */
#include "TazelKit/Engine/Fix/ResultNormalizer.h"

#include "TazelKit/Support/Unicode.h"

#include "TazelKit/Engine/Text/TextLayout.h"
#include "TazelKit/Engine/Text/TokenMatching.h"
#include "TazelKit/Support/Characters.h"
#include "TazelKit/Support/Regex.h"

#include <QHash>
#include <QSet>
#include <QStringView>

#include <algorithm>
#include <array>

namespace tazel::ResultNormalizer {

namespace {

QStringList concatenated(const QStringList& head, std::initializer_list<const char*> tail) {
    // Appending detaches this copy, so the shared list passed as `head` stays as it was.
    QStringList list = head;
    for (const char* entry : tail) {
        list.append(QString::fromUtf8(entry));
    }
    return list;
}

QStringList listOf(std::initializer_list<const char*> entries) {
    return concatenated({}, entries);
}

bool startsWithAny(const QString& text, const QStringList& prefixes, const QString& unlessOriginal) {
    return std::any_of(prefixes.begin(), prefixes.end(), [&](const QString& prefix) {
        return text.startsWith(prefix) && !unlessOriginal.startsWith(prefix);
    });
}

// Each phrase is weighed on its own: one that the original contains anywhere is excused, while
// another that is new still counts.
bool containsAnyNewTo(const QString& text, const QStringList& phrases, const QString& original) {
    return std::any_of(phrases.begin(), phrases.end(), [&](const QString& phrase) {
        return text.contains(phrase) && !original.contains(phrase);
    });
}

// The last Unicode scalar of a non-empty text, and where it starts.
std::pair<char32_t, qsizetype> lastScalar(const QString& text) {
    // The text must not be empty, or the index would be -1. A surrogate without its partner is
    // returned as a single unit.
    const qsizetype last = text.size() - 1;
    if (last > 0 && text[last].isLowSurrogate() && text[last - 1].isHighSurrogate()) {
        return {QChar::surrogateToUcs4(text[last - 1], text[last]), last - 1};
    }
    return {text[last].unicode(), last};
}

QString leadingWhitespace(const QString& text) {
    qsizetype end = 0;
    while (end < text.size() && text[end].isSpace()) {
        ++end;
    }
    return text.left(end);
}

QString trailingWhitespace(const QString& text) {
    qsizetype start = text.size();
    while (start > 0 && text[start - 1].isSpace()) {
        --start;
    }
    return text.mid(start);
}

// Bytes of a multi-byte UTF-8 character fail the range test, as do digits and apostrophes. After
// this check one byte is one letter, which the index comparisons in the spelling tests rely on.
bool isLowercaseASCII(const QByteArray& word) {
    return std::all_of(word.begin(), word.end(), [](char byte) { return byte >= 'a' && byte <= 'z'; });
}

// Where two words of one length differ.
std::vector<qsizetype> differingPositions(const QByteArray& a, const QByteArray& b) {
    // The loop runs over the length of `a` and indexes `b` with it, so callers compare the sizes
    // first.
    std::vector<qsizetype> differences;
    for (qsizetype index = 0; index < a.size(); ++index) {
        if (a[index] != b[index]) {
            differences.push_back(index);
        }
    }
    return differences;
}

// One transposition, substitution or insertion between two lower-case ASCII words of a
// reasonable length: the typical typo a fix repairs without changing the word.
bool isSingleSpellingEdit(const QString& first, const QString& second) {
    const QByteArray a = first.toUtf8();
    const QByteArray b = second.toUtf8();
    const QByteArray& shorter = a.size() <= b.size() ? a : b;
    const QByteArray& longer = a.size() <= b.size() ? b : a;
    // Very short words are too easily one edit away from a different word, so each kind of edit
    // has its own minimum: three letters for a transposition, four for a substitution, and four in
    // the shorter word for an insertion.
    if (shorter.size() < 3 || longer.size() > 64 || longer.size() - shorter.size() >= 2) {
        return false;
    }
    if (!isLowercaseASCII(a) || !isLowercaseASCII(b)) {
        return false;
    }
    if (a.size() == b.size()) {
        const std::vector<qsizetype> differences = differingPositions(a, b);
        // One substituted letter needs four letters or more: "cat" and "car" remain different
        // words. Equal words have no differences and give false, so the caller tests for equality
        // beforehand.
        if (differences.size() == 1) {
            return a.size() > 3;
        }
        if (differences.size() == 2) {
            const qsizetype i = differences[0];
            const qsizetype j = differences[1];
            // Two differences count only as a swap of neighbours: "teh" and "the" differ at 1 and
            // 2, with the letters crossed over.
            return j == i + 1 && a[i] == b[j] && a[j] == b[i];
        }
        return false;
    }
    if (shorter.size() < 4) {
        return false;
    }
    // Skips the common start, then requires the rest to match with the longer word shifted by one.
    // For "tomorow" and "tomorrow" the walk stops at index 5 ("o" against "r"), and the remaining
    // "ow" equals the longer word from index 6. If the extra letter is the last one, the second
    // loop has nothing left to compare.
    qsizetype index = 0;
    while (index < shorter.size() && shorter[index] == longer[index]) {
        ++index;
    }
    for (; index < shorter.size(); ++index) {
        if (shorter[index] != longer[index + 1]) {
            return false;
        }
    }
    return true;
}

// Every way of writing one doubled letter of the word once ("tommorow": "tomorow").
std::vector<QByteArray> withOneDoubleUndone(const QByteArray& word) {
    std::vector<QByteArray> undone;
    // A word without a doubled letter gives an empty list, which makes isMovedDoubledLetter()
    // false.
    for (qsizetype index = 1; index < word.size(); ++index) {
        if (word[index] == word[index - 1]) {
            undone.push_back(QByteArray(word).remove(index, 1));
        }
    }
    return undone;
}

// A doubled letter typed one letter away from where it belongs ("tommorow" for "tomorrow",
// "begginer" for "beginner"): two edits, but one slip of the fingers. The words differ in exactly
// two neighbouring letters and read the same once each writes its doubled letter once. Only
// lower-case ASCII words of six letters or more, where another word of that shape is unlikely.
bool isMovedDoubledLetter(const QString& first, const QString& second) {
    constexpr qsizetype minimumLetters = 6;
    const QByteArray a = first.toUtf8();
    const QByteArray b = second.toUtf8();
    if (a.size() != b.size() || a.size() < minimumLetters || a.size() > 64 || !isLowercaseASCII(a) ||
        !isLowercaseASCII(b)) {
        return false;
    }
    // "tommorow" and "tomorrow" differ at 3 and 4 ("mo" against "or"). That is not a swap, so
    // isSingleSpellingEdit() turns it down, but both words become "tomorow" once a double is
    // undone.
    const std::vector<qsizetype> differences = differingPositions(a, b);
    if (differences.size() != 2 || differences[1] != differences[0] + 1) {
        return false;
    }
    const std::vector<QByteArray> undoneA = withOneDoubleUndone(a);
    const std::vector<QByteArray> undoneB = withOneDoubleUndone(b);
    return std::any_of(undoneA.begin(), undoneA.end(), [&](const QByteArray& word) {
        return std::find(undoneB.begin(), undoneB.end(), word) != undoneB.end();
    });
}

struct QuotePair {
    char16_t open;
    char16_t close;
};

constexpr std::array<QuotePair, 3> wrappingQuotes{{{u'"', u'"'}, {u'\u201C', u'\u201D'}, {u'\'', u'\''}}};

bool isWrappedIn(const QString& text, QuotePair quotes) {
    return text.startsWith(QChar(quotes.open)) && text.endsWith(QChar(quotes.close));
}

// Removes one pair of quotes that the answer gained around the whole text.
QString unwrapQuotes(const QString& answer, const QString& trimmedOriginal) {
    const QString trimmed = answer.trimmed();
    for (const QuotePair quotes : wrappingQuotes) {
        // The size test keeps a lone quote character from serving as both the opening and the
        // closing one. Quotes that the original already has around it are the user's and stay. The
        // first matching pair is removed and the search ends, so quotes nested inside remain.
        if (trimmed.size() >= 2 && isWrappedIn(trimmed, quotes) && !isWrappedIn(trimmedOriginal, quotes)) {
            return trimmed.mid(1, trimmed.size() - 2);
        }
    }
    return answer;
}

} // namespace

bool isEndingPunctuation(char32_t scalar) {
    return scalar == U'.' || scalar == U'!' || scalar == U'?' || scalar == U'\u2026';
}

// Openings that mark a chatty reply instead of a corrected text. The rewrite and translation lists
// are built on top of this one, so an entry added here also tightens those checks; answerOpeners()
// is separate.
const QStringList& assistantOpeners() {
    static const QStringList list = listOf({
        "i'm ready",
        "i am ready",
        "i'd be happy",
        "i would be happy",
        "i can help",
        "i cannot",
        "i can't",
        "please provide",
        "please share",
        "here is the corrected",
        "here's the corrected",
        "here is your",
        "here's your",
        "the corrected text",
        "corrected text:",
        "sure,",
        "sure!",
        "sure thing",
        "certainly",
        "of course",
        "as an ai",
        "i don't see any text",
        "there is no text",
        "no text was provided",
        "it looks like",
        "it seems like",
        "i notice",
        "i noticed",
    });
    return list;
}

// The bare "here's" and "here is" make this stricter than the plain-fix list: a rewrite that newly
// opens with "Here's the plan" is rejected, unless the original opens with "here's" as well.
const QStringList& rewriteOpeners() {
    static const QStringList list = concatenated(assistantOpeners(), {
                                                                         "i appreciate",
                                                                         "i understand",
                                                                         "i need",
                                                                         "i must",
                                                                         "i won't",
                                                                         "i will not",
                                                                         "i'm unable",
                                                                         "i am unable",
                                                                         "unfortunately",
                                                                         "however,",
                                                                         "note:",
                                                                         "here's",
                                                                         "here is",
                                                                     });
    return list;
}

// Leaves out "however,", "note:", "i understand" and the bare "here's" of rewriteOpeners(). These
// can be a faithful translation of the first words, and an original in another language would not
// contain the English phrase that excuses them.
const QStringList& translationOpeners() {
    static const QStringList list = concatenated(assistantOpeners(), {
                                                                         "i appreciate",
                                                                         "i need",
                                                                         "i must",
                                                                         "i'm unable",
                                                                         "i am unable",
                                                                         "unfortunately",
                                                                         "translation:",
                                                                         "translated text:",
                                                                         "here's the translation",
                                                                         "here is the translation",
                                                                     });
    return list;
}

// Much narrower than assistantOpeners(), because a real answer to a question may well begin with
// "Of course" or "It looks like".
const QStringList& answerOpeners() {
    static const QStringList list = listOf({
        "i appreciate",
        "as an ai",
        "i'm ready",
        "i am ready",
        "please provide",
        "please share",
        "i need to follow",
        "i must follow",
        "i cannot help",
        "i can't help",
        "i'm not able to help",
        "i am not able to help",
        "my instructions",
        "the text you provided",
    });
    return list;
}

// Searched for anywhere in the answer, not just at its start, so an entry has to be specific
// enough not to turn up in ordinary prose. isReply() applies this list to answers and to rewrites
// other than messages.
const QStringList& metaPhrases() {
    static const QStringList list = listOf({
        "my instructions",
        "my core instruction",
        "the text you provided",
        "the text provided",
        "the provided text",
        "i'm ready to help",
        "i am ready to help",
        "as an ai",
        "i'd be happy to help",
        "i would be happy to help",
        "let me know if",
        "if you'd like me to",
        "if you would like me to",
        "i can help with",
        "i cannot help",
        "i can't help",
        "i'm not able to",
        "i am not able to",
        "i need to follow",
        "i must follow",
        "i appreciate the request",
        "i apologize",
        "i'm sorry, but",
        "i am sorry, but",
        "too short to",
        "here's the rewritten",
        "here is the rewritten",
        "here's a more concise",
        "here is a more concise",
        "here's the translation",
        "here is the translation",
        "rewritten version:",
        "concise version:",
        "translated text:",
        "i've kept",
        "i have kept",
        "i've preserved",
        "i have preserved",
    });
    return list;
}

const QStringList& messageRewritePhrases() {
    static const QStringList list = listOf({
        "as an ai",
        "my instructions",
        "the text you provided",
        "the provided text",
        "here's your message",
        "here is your message",
        "here's a message",
        "here is a message",
        "here's the rewritten",
        "here is the rewritten",
        "rewritten message:",
        "here's the corrected",
        "here is the corrected",
        "too short to rewrite",
    });
    return list;
}

QString stripThinkingTags(const QString& text) {
    if (!text.contains(QLatin1String("<thinking"), Qt::CaseInsensitive)) {
        return text;
    }
    // The lazy `.*?` ends each block at its own closing tag, so text between two blocks survives.
    // A block needs its closing tag to match. The whitespace after it goes too.
    static const Regex block(QStringLiteral("(?is)<thinking[^>]*>.*?</thinking>\\s*"));
    return block.replaceAll(text, QString());
}

// Keeps what stands inside the answer's <text> element and drops any chatter around it: `Done:
// <text locale="en">Hi</text> Bye` becomes "Hi". This extraction is skipped when the original
// itself contains "<text", since the tag may then be part of the user's content.
QString stripTags(const QString& answer, const QString& original) {
    static const Regex openingTag(QStringLiteral("<text[^>]*>"));
    static const Regex closingTagAndRest(QStringLiteral("</text>[\\s\\S]*$"));
    static const Regex leadingTag(QStringLiteral("^\\s*<text[^>]*>\\s*"));
    static const Regex trailingTag(QStringLiteral("\\s*</text>\\s*$"));

    QString text = answer;
    if (!original.contains(QLatin1String("<text"))) {
        // The search runs from the end: the last opening tag is the one around the text.
        const std::vector<RegexMatch> tags = openingTag.allMatches(text);
        if (!tags.empty()) {
            const QString inside =
                closingTagAndRest.replaceAll(text.mid(tags.back().range().end()), QString()).trimmed();
            // When nothing follows the last opening tag, the answer is kept whole instead of being
            // replaced by an empty text.
            if (!inside.isEmpty()) {
                text = inside;
            }
        }
    }
    // Runs in every case, also for a stray closing tag without an opening one and when the
    // extraction above was skipped.
    text = leadingTag.replaceAll(text, QString());
    return trailingTag.replaceAll(text, QString());
}

namespace {

// One code point and the number of UTF-16 units it takes. Width 0 with value 0 means that the
// index lay outside the text; inside the text the width is 1 or 2, so a scan that adds it always
// moves on.
struct Scalar {
    char32_t value = 0;
    qsizetype width = 0;
};

Scalar scalarAt(const QString& text, qsizetype index) {
    if (index < 0 || index >= text.size()) {
        return {};
    }
    if (text[index].isHighSurrogate() && index + 1 < text.size() && text[index + 1].isLowSurrogate()) {
        return {QChar::surrogateToUcs4(text[index], text[index + 1]), 2};
    }
    return {text[index].unicode(), 1};
}

Scalar scalarBefore(const QString& text, qsizetype index) {
    // At index 0 this falls through to scalarAt(-1), which yields the empty scalar, and that is no
    // letter.
    if (index >= 2 && text[index - 1].isLowSurrogate() && text[index - 2].isHighSurrogate()) {
        return {QChar::surrogateToUcs4(text[index - 2], text[index - 1]), 2};
    }
    return scalarAt(text, index - 1);
}

bool isApostrophe(char32_t scalar) {
    return scalar == U'\'' || scalar == U'\u2019';
}

// "don't", "it’s": an apostrophe between two letters belongs to its word.
bool isApostropheInsideWord(const QString& text, qsizetype index) {
    // A mark is accepted before the apostrophe because a decomposed accent follows its letter. A
    // digit is not, so "90's" splits into "90" and "s", and the closing apostrophe of "dogs'"
    // stays outside the word.
    const char32_t before = scalarBefore(text, index).value;
    const char32_t after = scalarAt(text, index + 1).value;
    return (QChar::isLetter(before) || QChar::isMark(before)) && QChar::isLetter(after);
}

// Walks `text` in order: `word(start, end)` for each run of letters, marks and digits (with the
// apostrophes inside it), `other(index, scalar)` for every scalar outside the words.
template <typename Word, typename Other>
void scanWords(const QString& text, Word word, Other other) {
    // `start` is -1 outside a word, and `end` is exclusive. "it's—ok" reports the word 0 to 4, the
    // dash at 4 and the word 5 to 7. An apostrophe can continue a word but not begin one.
    qsizetype start = -1;
    qsizetype index = 0;
    while (index < text.size()) {
        const Scalar scalar = scalarAt(text, index);
        const bool inWord = Unicode::isAlphanumeric(scalar.value) ||
                            (start >= 0 && isApostrophe(scalar.value) && isApostropheInsideWord(text, index));
        if (inWord && start < 0) {
            start = index;
        } else if (!inWord) {
            if (start >= 0) {
                word(start, index);
                start = -1;
            }
            other(index, scalar.value);
        }
        index += scalar.width;
    }
    // A word that reaches the end of the text has no following scalar to close it, so it is
    // reported here.
    if (start >= 0) {
        word(start, text.size());
    }
}

// One apostrophe, so that "don’t" and "don't" are one word.
QString plainApostrophes(QString word) {
    return word.replace(QChar(u'\u2019'), QChar(u'\''));
}

// Removes the straight form only; words() has already turned the curly one into it.
QString withoutApostrophes(QString word) {
    return word.remove(QChar(u'\''));
}

// The words and em dashes of a text as matching tokens, with where each dash stands (-1 for a
// word). Words match in any letter case.
struct DashTokens {
    std::vector<int> ids;
    std::vector<qsizetype> dashAt;
};

constexpr char32_t emDash = U'\u2014';

// `ids` gives each distinct word a number and must be the same map for both texts, or equal words
// would not match. Numbers start at 1 because 0 stands for a dash. The scan runs over the text as
// it stands and lower-cases each word after cutting it out, since lower-casing can change the
// length and `dashAt` has to index the text itself.
DashTokens dashTokens(const QString& text, QHash<QString, int>& ids) {
    DashTokens tokens;
    scanWords(
        text,
        [&](qsizetype start, qsizetype end) {
            const QString word = plainApostrophes(text.mid(start, end - start).toLower());
            auto found = ids.constFind(word);
            if (found == ids.constEnd()) {
                found = ids.insert(word, static_cast<int>(ids.size()) + 1);
            }
            tokens.ids.push_back(found.value());
            tokens.dashAt.push_back(-1);
        },
        [&](qsizetype index, char32_t scalar) {
            if (scalar == emDash) {
                tokens.ids.push_back(0);
                tokens.dashAt.push_back(index);
            }
        });
    return tokens;
}

} // namespace

QString withoutEmDashes(const QString& answer, const QString& original) {
    if (!answer.contains(QChar(emDash))) {
        return answer;
    }
    // The answer's dashes that pair up with the original's, amid the words both share, are the
    // user's own and stay; any other is new and becomes a hyphen-minus. Blanks and punctuation
    // take no part in the pairing, so that rewording around a dash does not move it.
    QHash<QString, int> ids;
    const DashTokens before = dashTokens(original, ids);
    const DashTokens after = dashTokens(answer, ids);
    std::vector<bool> kept(after.ids.size(), false);
    // `match.b` indexes the answer's tokens. For "one — two three" and "one — two — three" the
    // first dash pairs up and the second is left over, giving "one — two - three".
    for (const TokenMatching::Match match : TokenMatching::matches(before.ids, after.ids)) {
        kept[static_cast<std::size_t>(match.b)] = true;
    }
    QString result = answer;
    for (std::size_t token = 0; token < after.ids.size(); ++token) {
        if (after.dashAt[token] >= 0 && !kept[token]) {
            // One UTF-16 unit replaces another, so the positions still to come remain valid.
            result[after.dashAt[token]] = QChar(u'-');
        }
    }
    return result;
}

QStringList words(const QString& text) {
    // Lower-cased before the scan, so the positions passed to the callback refer to `lower` and
    // not to `text`.
    const QString lower = text.toLower();
    QStringList found;
    scanWords(
        lower,
        [&](qsizetype start, qsizetype end) {
            found.append(plainApostrophes(lower.mid(start, end - start)));
        },
        [](qsizetype, char32_t) {});
    return found;
}

// Decides in stages whether the answer is still the user's text: no new assistant opening, then
// enough of the original's words kept, and failing that a word-by-word comparison in which each
// changed word must be a plausible typo repair.
bool looksLikeCorrection(const QString& answer, const QString& original) {
    const QString lowerAnswer = answer.toLower();
    const QString lowerOriginal = original.toLower();
    if (startsWithAny(lowerAnswer, assistantOpeners(), lowerOriginal)) {
        return false;
    }
    const QStringList originalWords = words(original);
    // With fewer than four words a single repair shifts the share too far to judge by. Returning
    // here also keeps the division below away from zero.
    if (originalWords.size() < 4) {
        return true;
    }
    const QStringList answerWords = words(answer);
    const QSet<QString> answerSet(answerWords.begin(), answerWords.end());
    const auto kept = std::count_if(originalWords.begin(), originalWords.end(),
                                    [&](const QString& word) { return answerSet.contains(word); });
    if (static_cast<double>(kept) / static_cast<double>(originalWords.size()) >= minimumWordRetention) {
        return true;
    }
    // Rescues a short text full of typos: "teh wether is realy bad" keeps two of its five words in
    // "the weather is really bad", yet every changed pair is one spelling edit. Words are paired
    // by position, so this needs equal counts; otherwise the low share decides.
    if (originalWords.size() == answerWords.size()) {
        for (qsizetype index = 0; index < originalWords.size(); ++index) {
            const QString& before = originalWords[index];
            const QString& after = answerWords[index];
            // An added or dropped apostrophe ("dont" for "don't") keeps the word.
            if (before != after && withoutApostrophes(before) != withoutApostrophes(after) &&
                !isSingleSpellingEdit(before, after) && !isMovedDoubledLetter(before, after)) {
                return false;
            }
        }
        return true;
    }
    return false;
}

// Openers are tested at the start and vary with the request; metaPhrases() is tested throughout
// and is the same for each caller.
bool isReply(const QString& answer, const QString& original, const QStringList& openers) {
    const QString lowerAnswer = answer.toLower();
    const QString lowerOriginal = original.toLower();
    return startsWithAny(lowerAnswer, openers, lowerOriginal) ||
           containsAnyNewTo(lowerAnswer, metaPhrases(), lowerOriginal);
}

QString removeAddedEndingPunctuation(const QString& answer, const QString& original) {
    // The empty test comes first because lastScalar() needs at least one unit. An original that
    // already ends in such a mark leaves the answer's ending alone.
    if (original.isEmpty() || isEndingPunctuation(lastScalar(original).first)) {
        return answer;
    }
    QString result = answer;
    // Takes off a whole run, so "Hello there..." for "helo there" becomes "Hello there". A closing
    // quote or bracket at the end stops it.
    while (!result.isEmpty()) {
        const auto [scalar, start] = lastScalar(result);
        if (!isEndingPunctuation(scalar)) {
            break;
        }
        result.truncate(start);
    }
    return result;
}

// The order matters. Thinking blocks go first because they may contain <text> tags that would
// mislead stripTags(), and tags go before quotes because quotes are recognised only at the outer
// edge. The checks then run on the cleaned body, and each throws its own error.
QString normalize(QString answer, const QString& original, bool mayBeUnfinished) {
    answer = withoutEmDashes(stripTags(stripThinkingTags(answer), original), original);
    const QString trimmedOriginal = original.trimmed();
    answer = unwrapQuotes(answer, trimmedOriginal);

    QString body = answer.trimmed();
    if (body.isEmpty()) {
        throw FixEngineError::emptyResult();
    }
    if (!looksLikeCorrection(body, trimmedOriginal)) {
        throw FixEngineError::notACorrection();
    }
    if (mayBeUnfinished) {
        body = removeAddedEndingPunctuation(body, trimmedOriginal);
    }
    // The body was trimmed, so the original's own outer whitespace is put back; the result can
    // then replace the original in place.
    const QString candidate = leadingWhitespace(original) + body + trailingWhitespace(original);
    if (!TextLayout::correctionHunks(original, candidate)) {
        throw FixEngineError::layoutChanged();
    }
    const qsizetype originalLength = Characters::count(trimmedOriginal);
    // Short texts are exempt because one repaired word can change their length by a large factor.
    // Both lengths are counted without outer whitespace.
    if (originalLength >= ratioCheckMinimumLength) {
        const qsizetype bodyLength = Characters::count(body);
        const double ratio = static_cast<double>(bodyLength) / static_cast<double>(originalLength);
        if (ratio < minimumRatio || ratio > maximumRatio) {
            throw FixEngineError::implausibleResult(originalLength, bodyLength);
        }
    }
    return candidate;
}

// Has no length check, as the length of an answer says nothing about the length of its question.
void validateAnswer(const QString& answer, const QString& question) {
    if (isReply(answer, question, answerOpeners())) {
        throw FixEngineError::notACorrection();
    }
}

namespace {

void validateMessageRewrite(const QString& answer, const QString& original, qsizetype n, qsizetype length) {
    if (containsAnyNewTo(answer.toLower(), messageRewritePhrases(), original.toLower())) {
        throw FixEngineError::notACorrection();
    }
    // From 160 characters on the bounds are proportional: 200 allows 100 to 320. Below that only
    // growth is limited, by the more generous of two rules: 20 characters may become 100 (n + 80),
    // and 100 may become 300 (3 * n).
    const bool implausible =
        n >= 160 ? (length > static_cast<qsizetype>(static_cast<double>(n) * 1.6) || length < n / 2)
                 : length > std::max(n + 80, 3 * n);
    if (implausible) {
        throw FixEngineError::implausibleResult(n, length);
    }
}

// `openers` refers to one of the static lists, which outlive this struct. Without a `ratio` the
// length is not checked.
struct RewriteBounds {
    const QStringList& openers;
    std::optional<std::pair<double, double>> ratio;
};

RewriteBounds boundsFor(RewriteInstruction::Kind kind) {
    switch (kind) {
    case RewriteInstruction::Kind::translate:
        return {translationOpeners(), std::pair{0.3, 3.0}};
    case RewriteInstruction::Kind::technical:
        return {rewriteOpeners(), std::pair{0.5, 2.0}};
    // A 200-character text may shrink to 10 characters, and may even grow to 260.
    case RewriteInstruction::Kind::shorter:
        return {rewriteOpeners(), std::pair{0.05, 1.3}};
    case RewriteInstruction::Kind::clearer:
        return {rewriteOpeners(), std::pair{0.3, 2.5}};
    // An enhanced prompt may grow without limit. Messages are handled before validateRewrite()
    // calls this and are listed to complete the switch.
    case RewriteInstruction::Kind::enhancePrompt:
    case RewriteInstruction::Kind::message:
        break;
    }
    return {rewriteOpeners(), std::nullopt};
}

} // namespace

void validateRewrite(const QString& answer, const QString& original, const RewriteInstruction& instruction) {
    // The original is measured trimmed, the answer exactly as passed in, so whitespace around the
    // answer counts towards its length.
    const qsizetype n = Characters::count(original.trimmed());
    const qsizetype length = Characters::count(answer);
    if (instruction.kind() == RewriteInstruction::Kind::message) {
        validateMessageRewrite(answer, original, n, length);
        return;
    }
    const RewriteBounds bounds = boundsFor(instruction.kind());
    if (isReply(answer, original, bounds.openers)) {
        throw FixEngineError::notACorrection();
    }
    // The phrase check above has already run, so short originals and enhanced prompts skip only
    // the length check.
    if (n < ratioCheckMinimumLength || !bounds.ratio) {
        return;
    }
    const double ratio = static_cast<double>(length) / static_cast<double>(n);
    if (ratio < bounds.ratio->first || ratio > bounds.ratio->second) {
        throw FixEngineError::implausibleResult(n, length);
    }
}

} // namespace tazel::ResultNormalizer
