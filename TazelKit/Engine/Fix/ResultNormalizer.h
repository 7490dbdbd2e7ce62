#pragma once

#include "TazelKit/Engine/Fix/FixEngineError.h"
#include "TazelKit/Engine/Fix/RewriteInstruction.h"

#include <QString>
#include <QStringList>

#include <vector>

namespace tazel {

// Cleans the answer of an AI connection and decides whether it may replace the user's text; when
// it may not, a `FixEngineError` is thrown and the text stays as it was. Pure text processing.
// Lengths are counted in user-perceived characters; "lower case" is the full Unicode mapping.
namespace ResultNormalizer {

inline constexpr double minimumRatio = 0.5;
inline constexpr double maximumRatio = 2.0;
inline constexpr qsizetype ratioCheckMinimumLength = 20;
inline constexpr double minimumWordRetention = 0.5;

// Sentence ends an unfinished text must not gain: . ! ? and the ellipsis character.
bool isEndingPunctuation(char32_t scalar);

// Phrase lists, lower case with the plain apostrophe.
const QStringList& assistantOpeners();
const QStringList& rewriteOpeners();
const QStringList& translationOpeners();
const QStringList& answerOpeners();
const QStringList& metaPhrases();
const QStringList& messageRewritePhrases();

// The answer to a plain fix, cleaned and checked; the original's outer white space is kept.
QString normalize(QString answer, const QString& original, bool mayBeUnfinished);
// Checks a cleaned rewrite or translation answer against the text that was sent.
void validateRewrite(const QString& answer, const QString& original, const RewriteInstruction& instruction);
// Throws `notACorrection` when the answer to a question is a reply about the task.
void validateAnswer(const QString& answer, const QString& question);

QString stripThinkingTags(const QString& text);
// Removes the text element the request wrapped the text in (and a reply around it).
QString stripTags(const QString& answer, const QString& original);
// The answer with every em dash it brings in made a hyphen-minus; dashes of `original` that the
// answer keeps stay.
QString withoutEmDashes(const QString& answer, const QString& original);

bool looksLikeCorrection(const QString& answer, const QString& original);
bool isReply(const QString& answer, const QString& original, const QStringList& openers);
// Lower-cased runs of letters, marks and digits; an apostrophe between two letters stays inside
// its word, as the plain apostrophe.
QStringList words(const QString& text);
QString removeAddedEndingPunctuation(const QString& answer, const QString& original);

} // namespace ResultNormalizer

} // namespace tazel
