/*
 * Produces predictable answers from fixed rules, without a model or a network. `fix` waits for the
 * set latency, signals the first byte and lets `answer` choose a rule by the kind of request.
 * Correction walks the text character by character and gathers words in a `Corrector`, which
 * repairs each word when it ends; shortening drops filler words between spaces.
 */
#include "TazelKit/Providers/StubProvider.h"

#include "TazelKit/Support/Async/Sleep.h"
#include "TazelKit/Support/Characters.h"

#include <QHash>
#include <QSet>
#include <QStringList>

namespace tazel {

namespace {

// Keys must be in lower case, because the lookup converts the word first.
const QHash<QString, QString>& typos() {
    static const QHash<QString, QString> table{
        {QStringLiteral("teh"), QStringLiteral("the")},
        {QStringLiteral("brwn"), QStringLiteral("brown")},
        {QStringLiteral("jumsp"), QStringLiteral("jumps")},
        {QStringLiteral("recieve"), QStringLiteral("receive")},
        {QStringLiteral("beleive"), QStringLiteral("believe")},
        {QStringLiteral("dont"), QStringLiteral("don't")},
        {QStringLiteral("cant"), QStringLiteral("can't")},
        {QStringLiteral("im"), QStringLiteral("I'm")},
        {QStringLiteral("wont"), QStringLiteral("won't")},
        {QStringLiteral("definately"), QStringLiteral("definitely")},
        {QStringLiteral("seperate"), QStringLiteral("separate")},
        {QStringLiteral("occured"), QStringLiteral("occurred")},
        {QStringLiteral("untill"), QStringLiteral("until")},
        {QStringLiteral("becuase"), QStringLiteral("because")},
        {QStringLiteral("freind"), QStringLiteral("friend")},
        {QStringLiteral("tommorow"), QStringLiteral("tomorrow")},
        {QStringLiteral("alot"), QStringLiteral("a lot")},
        {QStringLiteral("helo"), QStringLiteral("hello")},
        {QStringLiteral("wrold"), QStringLiteral("world")},
    };
    return table;
}

const QSet<QString>& filler() {
    static const QSet<QString> words{
        QStringLiteral("very"),      QStringLiteral("really"),   QStringLiteral("just"),
        QStringLiteral("basically"), QStringLiteral("actually"), QStringLiteral("quite"),
        QStringLiteral("rather"),    QStringLiteral("simply"),
    };
    return words;
}

// Converts to UCS-4 so that a character stored as a surrogate pair is read whole. Empty text gives
// 0, which is neither a letter nor a sentence end.
char32_t firstScalar(const QString& text) {
    if (text.isEmpty()) {
        return 0;
    }
    return text.toUcs4().value(0);
}

bool startsWithLetter(const QString& text) {
    return !text.isEmpty() && QChar::isLetter(firstScalar(text));
}

// Accepts the straight and the typographic form, so "don't" stays one word either way.
bool isApostrophe(const QString& character) {
    return character == QLatin1String("'") || character == QStringLiteral("\u2019");
}

// Line breaks count as sentence ends too. Just the first scalar is tested, so "\r\n" held as one
// character also matches.
bool endsSentence(const QString& character) {
    const char32_t scalar = firstScalar(character);
    return scalar == U'.' || scalar == U'!' || scalar == U'?' || (scalar >= 0x0A && scalar <= 0x0D) ||
           scalar == 0x85 || scalar == 0x2028 || scalar == 0x2029;
}

// The text with its first character in upper case.
QString capitalisedFirst(const QString& text) {
    const std::vector<QString> characters = Characters::split(text);
    if (characters.empty()) {
        return text;
    }
    // The rest is cut by the size of the original first character, since upper case can be longer:
    // "ß" becomes "SS".
    return characters.front().toUpper() + text.mid(characters.front().size());
}

// State of one correction pass: the text done so far, the word being gathered, and whether the
// next word needs a capital. For example "teh cat. i" becomes "The cat. I": "teh" is replaced and
// then capitalised as the first word, and the full stop asks for the next capital.
struct Corrector {
    QString output;
    QString word;
    bool capitalise = true;

    void flush() {
        if (word.isEmpty()) {
            return;
        }
        if (const auto found = typos().constFind(word.toLower()); found != typos().constEnd()) {
            // Only the first letter's case survives a replacement: "Teh" and "TEH" both give
            // "The".
            const bool upper = QChar::isUpper(firstScalar(word));
            word = upper ? capitalisedFirst(*found) : *found;
        }
        if (word == QLatin1String("i")) {
            word = QStringLiteral("I");
        }
        // Tested after the replacement, on the word as it will be written. A word that begins with
        // an apostrophe neither takes the pending capital nor uses it up.
        const bool letterFirst = startsWithLetter(word);
        if (capitalise && letterFirst) {
            word = capitalisedFirst(word);
        }
        if (letterFirst) {
            capitalise = false;
        }
        output += word;
        word.clear();
    }
};

bool isPunctuation(QChar c) {
    return c.isPunct();
}

// Lets "very," match the filler word "very" while inner marks stay. A piece made of punctuation
// alone becomes empty, matches no filler and is therefore kept.
QString withoutOuterPunctuation(const QString& piece) {
    qsizetype start = 0;
    qsizetype end = piece.size();
    while (start < end && isPunctuation(piece.at(start))) {
        ++start;
    }
    while (end > start && isPunctuation(piece.at(end - 1))) {
        --end;
    }
    return piece.mid(start, end - start);
}

QString answer(const QString& text, const FixContext& context) {
    if (context.isQuestion) {
        return QStringLiteral("Stub answer to: ") + text;
    }
    const std::optional<RewriteInstruction>& rewrite = context.rewrite;
    if (!rewrite) {
        return StubProvider::corrected(text);
    }
    switch (rewrite->kind()) {
    case RewriteInstruction::Kind::message:
    case RewriteInstruction::Kind::technical:
        return StubProvider::corrected(text);
    case RewriteInstruction::Kind::shorter:
        return StubProvider::shortened(text);
    case RewriteInstruction::Kind::clearer:
        return QStringLiteral("Clearly put: ") + StubProvider::corrected(text);
    case RewriteInstruction::Kind::enhancePrompt:
        return QStringLiteral("Task: ") + text +
               QStringLiteral("\nContext: none given.\nFormat: plain text.");
    case RewriteInstruction::Kind::translate:
        return QLatin1Char('[') + rewrite->language() + QStringLiteral("] ") + text;
    }
    return StubProvider::corrected(text);
}

} // namespace

QString StubProvider::corrected(const QString& text) {
    Corrector corrector;
    for (const QString& character : Characters::split(text)) {
        if (startsWithLetter(character) || isApostrophe(character)) {
            corrector.word += character;
            continue;
        }
        // The finished word must reach the output before the character that ended it. With no word
        // pending this does nothing, so runs of spaces are copied as they are.
        corrector.flush();
        corrector.output += character;
        if (endsSentence(character)) {
            corrector.capitalise = true;
        }
    }
    // Text may end inside a word, with no later character to flush it.
    corrector.flush();
    return corrector.output;
}

QString StubProvider::shortened(const QString& text) {
    QStringList kept;
    // Empty pieces are kept, so double spaces survive the later join. Other white space does not
    // separate: "very\nlong" is one piece and stays.
    for (const QString& piece : text.split(QLatin1Char(' '))) {
        if (!filler().contains(withoutOuterPunctuation(piece.toLower()))) {
            kept.append(piece);
        }
    }
    // Text made up of filler alone, such as "very really", comes back unchanged instead of empty.
    return kept.isEmpty() ? text : kept.join(QLatin1Char(' '));
}

Task<QString> StubProvider::fix(QString text, FixContext context) {
    // A latency of zero or less skips the wait altogether.
    if (latency_ > 0) {
        co_await sleepFor(clock_, durationFromSeconds(latency_));
    }
    // The answer is returned whole, so `onDelta` is not called.
    if (context.onFirstByte) {
        context.onFirstByte();
    }
    co_return answer(text, context);
}

} // namespace tazel
