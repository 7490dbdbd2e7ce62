#pragma once

#include "TazelKit/Engine/Spelling/LanguageRecognizer.h"
#include "TazelKit/Engine/Spelling/SpellChecker.h"

#include <QHash>
#include <QSet>

namespace tazel {

// A spell checker with a word list and canned guesses. A word is a run of letters, digits,
// apostrophes and hyphens; it is misspelled unless the list holds it or its lower-case form.
class FakeSpellChecker : public SpellChecker {
public:
    QSet<QString> words;
    QHash<QString, QStringList> suggestions; // typed word -> guesses, best first
    QHash<QString, QStringList> similar;     // typed word -> similar words, best first
    QStringList languages{QStringLiteral("en_US")};
    QString current = QStringLiteral("en_US");

    // What the pass asked: the language of every check and guess call, and every tag it passed.
    QStringList askedLanguages;
    QList<int> askedTags;
    QStringList similarWordsAsked;
    int tagsHandedOut = 0;

    QStringList availableLanguages() const override { return languages; }
    QString language() const override { return current; }
    int uniqueSpellDocumentTag() override { return 100 + ++tagsHandedOut; }
    std::optional<TextRange> checkSpelling(const QString& text, qsizetype offset, const QString& language,
                                           bool wrap, int tag) override;
    std::optional<QStringList> guesses(TextRange range, const QString& text, const QString& language,
                                       int tag) override;
    std::optional<QStringList> similarWords(TextRange range, const QString& text, const QString& language,
                                            int tag) override;
};

// A recognizer that gives one canned answer and records the constraints it was given.
class FakeLanguageRecognizer : public LanguageRecognizer {
public:
    std::optional<LanguageHypothesis> answer;
    mutable QStringList lastConstraints;
    mutable int calls = 0;

    std::optional<LanguageHypothesis> dominantLanguage(const QString&,
                                                       const QStringList& constraints) const override {
        ++calls;
        lastConstraints = constraints;
        return answer;
    }
};

} // namespace tazel
