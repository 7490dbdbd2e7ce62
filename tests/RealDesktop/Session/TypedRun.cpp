/*
 * Checks a text by taking the typed run out and comparing what remains, word by word, with the old
 * and the fixed wording.
 */
#include "tests/RealDesktop/Session/TypedRun.h"

#include <QRegularExpression>
#include <QStringList>

namespace tazel::test {

bool keepsTypedRunWhole(const QString& text, const QString& run, const QString& before,
                        const QString& after) {
    if (text.count(run) != 1) {
        return false;
    }
    static const QRegularExpression space(QStringLiteral("\\s+"));
    const QStringList words = QString(text).remove(run).split(space);
    const QStringList old = before.split(space);
    const QStringList fixed = after.split(space);
    // Words are compared by position, so the counts must agree: with "teh cat" fixed to "the cat",
    // a remainder "t he cat" has three words and fails.
    if (words.size() != old.size() || old.size() != fixed.size()) {
        return false;
    }
    for (qsizetype i = 0; i < words.size(); ++i) {
        if (words[i] != old[i] && words[i] != fixed[i]) {
            return false;
        }
    }
    return true;
}

} // namespace tazel::test
