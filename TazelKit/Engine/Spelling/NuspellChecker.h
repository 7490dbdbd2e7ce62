#pragma once

#include "TazelKit/Engine/Spelling/SpellChecker.h"

#include <QHash>

#include <unicode/uversion.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <mutex>
#include <vector>

namespace nuspell {
inline namespace v5 {
class Dictionary;
}
} // namespace nuspell

U_NAMESPACE_BEGIN
class BreakIterator;
U_NAMESPACE_END

namespace tazel {

// The spell checker over nuspell and the Hunspell dictionaries installed on the system.
//
// nuspell checks and suggests single words; this class adds what the spelling pass needs on top:
// words are found with ICU's word breaks (a word is a segment of letters; segments holding digits
// are never misspelled), the first misspelled one from an offset is the first such segment that
// the dictionary rejects, and the document tag is a counter (no word lists are kept per document).
// Dictionaries load on first use of their language. Guesses skip nuspell's n-gram search, which
// costs tens of milliseconds a word; the edit-based ones it keeps are the plausible slips. The
// n-gram search answers `similarWords` from a second copy of the dictionary, loaded the first
// time it is asked, and its answers are kept for the next passes over the same words. One lock
// serialises every call.
class NuspellChecker final : public SpellChecker {
public:
    // Dictionaries found in nuspell's default folders; the current language follows the system
    // locale when a dictionary for it exists.
    NuspellChecker();
    // Dictionaries from the given .aff files (each with its .dic beside it), named by file stem.
    NuspellChecker(const std::vector<std::filesystem::path>& affixFiles, const QString& currentLanguage);
    ~NuspellChecker() override;

    QStringList availableLanguages() const override;
    QString language() const override;
    int uniqueSpellDocumentTag() override;
    std::optional<TextRange> checkSpelling(const QString& text, qsizetype offset, const QString& language,
                                           bool wrap, int tag) override;
    std::optional<QStringList> guesses(TextRange range, const QString& text, const QString& language,
                                       int tag) override;
    std::optional<QStringList> similarWords(TextRange range, const QString& text, const QString& language,
                                            int tag) override;

private:
    enum class Search { editsOnly, withNgrams };
    const nuspell::Dictionary* dictionary(const QString& language, Search search = Search::editsOnly);
    std::optional<QStringList> suggestions(TextRange range, const QString& text, const QString& language,
                                           Search search);
    std::optional<TextRange> firstMisspelled(const nuspell::Dictionary& dictionary, const QString& text,
                                             qsizetype from, qsizetype to);

    QStringList languages_;
    QHash<QString, std::filesystem::path> affixFiles_;
    QString current_;
    std::atomic<int> nextTag_{1};

    std::mutex mutex_;
    QHash<QString, std::shared_ptr<const nuspell::Dictionary>> loaded_;           // null: failed to load
    QHash<QString, std::shared_ptr<const nuspell::Dictionary>> loadedWithNgrams_; // null: failed to load
    QHash<QString, QStringList> similarWordsCache_; // "language\nword" -> answer
    std::unique_ptr<icu::BreakIterator> words_;
};

} // namespace tazel
