#pragma once

#include <QFile>
#include <QString>
#include <QStringList>

#include <vector>

// Common misspellings of English words, each with the word meant, set in the middle of everyday
// sentences: what the spelling pass is measured on.
namespace tazel::test {

struct MisspellingSentence {
    QString typed; // the sentence with the misspelling
    QString meant; // the same sentence with the word meant
    QString misspelling;
    QString word;
};

// Reads "misspelling word" lines (blank lines and lines starting with "#" aside) and sets each
// pair into one of a few sentence frames in turn.
inline std::vector<MisspellingSentence> misspellingSentences(const QString& file) {
    static const QStringList frames = {
        QStringLiteral("We talked about the %1 before lunch."),
        QStringLiteral("She said that %1 was fine for now."),
        QStringLiteral("I noticed the %1 near the old house."),
        QStringLiteral("They wrote %1 in the last letter to us."),
    };
    std::vector<MisspellingSentence> sentences;
    QFile input(file);
    if (!input.open(QIODevice::ReadOnly | QIODevice::Text)) {
        return sentences;
    }
    for (const QString& line : QString::fromUtf8(input.readAll()).split(u'\n')) {
        if (line.trimmed().isEmpty() || line.startsWith(u'#')) {
            continue;
        }
        const qsizetype space = line.indexOf(u' ');
        const QString misspelling = line.first(space);
        const QString word = line.sliced(space + 1).trimmed();
        const QString& frame = frames[static_cast<qsizetype>(sentences.size()) % frames.size()];
        sentences.push_back({frame.arg(misspelling), frame.arg(word), misspelling, word});
    }
    return sentences;
}

} // namespace tazel::test
