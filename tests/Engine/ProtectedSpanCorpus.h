#pragma once

#include "Platform/TextRange.h"
#include "TazelKit/Support/Regex.h"
#include "tests/Common/TextHunkPrinting.h"

#include <QString>
#include <QStringList>

#include <random>
#include <vector>

// What the tests of the protected spans share: the expression as it was first written, and texts to
// compare a faster matcher with it on.
namespace tazel::test {

// The protected spans as they were first matched: one expression whose e-mail alternative is tried
// from every position of a run, quadratic on long runs. The matcher must find exactly its matches.
inline const QString& plainProtectedPattern() {
    static const QString text = QString::fromUtf8(
        R"(https?://\S+|www\.\S+|[\w.+-]+@[\w-]+\.[\w.-]+|(?<!\w)[@#]\w[\w.-]*|`[^`]*`|\x{FFFC})");
    return text;
}

inline std::vector<TextRange> matchedRanges(const Regex& pattern, const QString& text) {
    std::vector<TextRange> ranges;
    for (const RegexMatch& match : pattern.allMatches(text)) {
        ranges.push_back(match.range());
    }
    return ranges;
}

// Hand-picked texts where matches end inside runs, and many short random texts over the characters
// the alternatives care about.
inline QStringList protectedSpanCorpus() {
    QStringList corpus = {
        QStringLiteral("#tag+foo@bar.com"),    QStringLiteral("@jo.x@y.com"),
        QStringLiteral("`a`b@c.de"),           QStringLiteral("a@b@c.de"),
        QStringLiteral("x.y+z-w@q-r.s.t u@v"), QStringLiteral("mail me: first.last@example.co.uk!"),
        QStringLiteral("1a+b@c.com"),          QStringLiteral("a_b.c@d.com and e-f@g.h"),
        QStringLiteral("www.a.b@c.de"),        QStringLiteral("http://x@y.z a@b.c"),
        QStringLiteral("#a.b-c@d.e"),          QStringLiteral("--opt+x@y.z"),
        QStringLiteral("\"q\"r@s.t"),          QStringLiteral("a.a.a.a@b.b"),
    };
    const QString alphabet = QString::fromUtf8("ab_A1.+-@# `w:/h\n'\"\uFFFC");
    std::mt19937 random(16);
    for (int index = 0; index < 4000; ++index) {
        QString text;
        const auto length = 1 + random() % 30;
        for (unsigned unit = 0; unit < length; ++unit) {
            switch (random() % 12) {
            case 0:
                text += QStringLiteral("www.");
                break;
            case 1:
                text += QStringLiteral("http://");
                break;
            default:
                text += alphabet[static_cast<qsizetype>(random() % alphabet.size())];
            }
        }
        corpus << text;
    }
    return corpus;
}

} // namespace tazel::test
