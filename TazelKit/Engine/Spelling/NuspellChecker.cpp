/*
 * Finds misspelled words and suggests replacements, loading each dictionary when its language is
 * first needed. Construction settles the language list, the current language and the word breaker,
 * which later calls only use. The public lookups take the lock and then call private helpers that
 * expect it to be held, so a helper must not lock the mutex again. Both suggestion calls meet in
 * one helper and differ in the dictionary copy they ask for.
 */
#include "TazelKit/Engine/Spelling/NuspellChecker.h"

#include "TazelKit/Support/Log.h"

#include <QLocale>

#include <nuspell/dictionary.hxx>
#include <nuspell/finder.hxx>

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <fstream>
#include <sstream>

namespace tazel {

namespace {

QString languageOf(const std::filesystem::path& affixFile) {
    return QString::fromStdString(affixFile.stem().string());
}

// Orders dictionary names so that each language's main variant comes first among those sharing
// its code (de_DE before de_AT, en_US before en_GB, fr before fr_BE), then by name.
QStringList ordered(QStringList names) {
    const auto rank = [](const QString& name) {
        const QString code = name.section(u'_', 0, 0);
        const QString region = name.section(u'_', 1);
        // A region that repeats the code marks the main variant, as in de_DE; en_US is named
        // outright because "US" is not "EN".
        const bool main = region.isEmpty() || region == code.toUpper() || name == u"en_US";
        return std::make_pair(code, main ? 0 : 1);
    };
    std::sort(names.begin(), names.end(), [&](const QString& a, const QString& b) {
        const auto ra = rank(a);
        const auto rb = rank(b);
        return ra != rb ? ra < rb : a < b;
    });
    return names;
}

// Tries the exact name, then the first dictionary of the same language, then en_US, then whatever
// comes first. The list must already be ordered: "de_CH" with de_DE and de_AT installed gives
// de_DE.
QString currentLanguageFor(const QStringList& available, const QString& wanted) {
    if (available.contains(wanted)) {
        return wanted;
    }
    const QString code = wanted.section(u'_', 0, 0);
    for (const QString& candidate : available) {
        // The underscore keeps a short code from matching a longer one that merely begins with the
        // same letters.
        if (candidate == code || candidate.startsWith(code + u'_')) {
            return candidate;
        }
    }
    if (available.contains(QStringLiteral("en_US"))) {
        return QStringLiteral("en_US");
    }
    return available.isEmpty() ? QString() : available.first();
}

// Wraps the text's own UTF-16 buffer without copying it, so the QString must outlive the result
// and stay unchanged while it is in use.
icu::UnicodeString view(const QString& text) {
    return icu::UnicodeString(false, reinterpret_cast<const UChar*>(text.utf16()),
                              static_cast<int32_t>(text.size()));
}

// How many n-gram answers are kept; the cache starts over when full.
constexpr qsizetype similarWordsCacheSize = 1024;

bool holdsDigit(QStringView word) {
    return std::any_of(word.begin(), word.end(), [](QChar unit) { return unit.isDigit(); });
}

} // namespace

NuspellChecker::NuspellChecker()
    : NuspellChecker(nuspell::search_default_dirs_for_dicts(), QLocale::system().name()) {
}

NuspellChecker::NuspellChecker(const std::vector<std::filesystem::path>& affixFiles,
                               const QString& currentLanguage) {
    for (const std::filesystem::path& file : affixFiles) {
        const QString name = languageOf(file);
        // When two folders hold a dictionary of the same name, the first file listed wins.
        if (!affixFiles_.contains(name)) {
            affixFiles_.insert(name, file);
            languages_ << name;
        }
    }
    languages_ = ordered(languages_);
    current_ = currentLanguageFor(languages_, currentLanguage);
    UErrorCode status = U_ZERO_ERROR;
    words_.reset(icu::BreakIterator::createWordInstance(icu::Locale::getRoot(), status));
    // Without a word breaker the object still works, but firstMisspelled then finds nothing.
    if (U_FAILURE(status)) {
        words_.reset();
    }
}

NuspellChecker::~NuspellChecker() = default;

QStringList NuspellChecker::availableLanguages() const {
    return languages_;
}

QString NuspellChecker::language() const {
    return current_;
}

int NuspellChecker::uniqueSpellDocumentTag() {
    return nextTag_++;
}

// Called with the lock held.
const nuspell::Dictionary* NuspellChecker::dictionary(const QString& language, Search search) {
    // A language with no dictionary file is answered from the current language's dictionary.
    const QString name = affixFiles_.contains(language) ? language : current_;
    auto& loaded = search == Search::editsOnly ? loaded_ : loadedWithNgrams_;
    if (const auto found = loaded.constFind(name); found != loaded.constEnd()) {
        return found->get();
    }
    std::shared_ptr<nuspell::Dictionary> loadedDictionary;
    const auto file = affixFiles_.constFind(name);
    if (file != affixFiles_.constEnd()) {
        std::filesystem::path words = *file;
        // The word list is looked for beside the affix file under the same stem.
        words.replace_extension(".dic");
        std::ifstream affixStream(*file);
        std::ifstream wordStream(words);
        if (affixStream && wordStream) {
            // The quick copy goes without n-gram suggestions: they scan the whole word list.
            std::stringstream affix;
            affix << affixStream.rdbuf();
            if (search == Search::editsOnly) {
                // The leading newline keeps this directive on a line of its own even when the
                // affix file does not end with one.
                affix << "\nMAXNGRAMSUGS 0\n";
            }
            try {
                auto candidate = std::make_shared<nuspell::Dictionary>();
                candidate->load_aff_dic(affix, wordStream);
                // Handed over only after loading succeeds, so an exception leaves the pointer
                // null.
                loadedDictionary = std::move(candidate);
            } catch (const std::exception& error) {
                qCWarning(Log::engine) << "Spelling dictionary" << name << "failed to load:" << error.what();
            }
        }
    }
    // A failure is stored as null too, which stops every later call from reading the files again.
    loaded.insert(name, loadedDictionary);
    return loadedDictionary.get();
}

// Called with the lock held.
std::optional<TextRange> NuspellChecker::firstMisspelled(const nuspell::Dictionary& dictionary,
                                                         const QString& text, qsizetype from, qsizetype to) {
    if (!words_ || from >= to) {
        return std::nullopt;
    }
    // The breaker reads through this alias, so it must live as long as the loop below.
    const icu::UnicodeString subject = view(text);
    words_->setText(subject);
    // An offset inside a word moves on to the next boundary, so no word is checked from its
    // middle. Offset 2 in "hello wrld" starts at 5, the space, and the next segment is "wrld".
    int32_t start = words_->isBoundary(static_cast<int32_t>(from))
                        ? static_cast<int32_t>(from)
                        : words_->following(static_cast<int32_t>(from));
    for (int32_t end = words_->next(); start != icu::BreakIterator::DONE && end != icu::BreakIterator::DONE;
         start = end, end = words_->next()) {
        // Only the start of a segment is held against the limit; one that begins before it and
        // runs past it is still checked whole.
        if (start >= to) {
            break;
        }
        const int32_t status = words_->getRuleStatus();
        // The rule status describes the segment just passed. This range leaves out spaces,
        // punctuation and numbers, and also kana and ideographs, which ICU reports under higher
        // values.
        if (status < UBRK_WORD_LETTER || status >= UBRK_WORD_LETTER_LIMIT) {
            continue;
        }
        // ICU and QString both count UTF-16 units, so the boundaries serve as offsets without
        // conversion.
        const QStringView word = QStringView(text).sliced(start, end - start);
        if (holdsDigit(word)) {
            continue;
        }
        if (!dictionary.spell(word.toUtf8().toStdString())) {
            return TextRange{start, end - start};
        }
    }
    return std::nullopt;
}

std::optional<TextRange> NuspellChecker::checkSpelling(const QString& text, qsizetype offset,
                                                       const QString& language, bool wrap, int) {
    const std::lock_guard lock(mutex_);
    const nuspell::Dictionary* found = dictionary(language);
    // An offset equal to the text's length is valid: the first search is then empty, and wrapping
    // covers the whole text.
    if (!found || offset < 0 || offset > text.size()) {
        return std::nullopt;
    }
    if (std::optional<TextRange> range = firstMisspelled(*found, text, offset, text.size())) {
        return range;
    }
    // The second search takes words that start before the offset, including one the offset falls
    // inside, which the first search skipped.
    return wrap ? firstMisspelled(*found, text, 0, offset) : std::nullopt;
}

std::optional<QStringList> NuspellChecker::guesses(TextRange range, const QString& text,
                                                   const QString& language, int) {
    const std::lock_guard lock(mutex_);
    return suggestions(range, text, language, Search::editsOnly);
}

std::optional<QStringList> NuspellChecker::similarWords(TextRange range, const QString& text,
                                                        const QString& language, int) {
    const std::lock_guard lock(mutex_);
    // The newline separates language from word. The language is the one the caller passed, not the
    // one the dictionary lookup may fall back to.
    const QString key = language + u'\n' + text.mid(range.location, range.length);
    if (const auto cached = similarWordsCache_.constFind(key); cached != similarWordsCache_.constEnd()) {
        return *cached;
    }
    // The n-gram copy tries the quick guesses first and searches only when they find nothing.
    std::optional<QStringList> found = suggestions(range, text, language, Search::withNgrams);
    // An empty list is kept as well, so a word without similar words is not searched for twice. A
    // missing answer, from a bad range or an unavailable dictionary, is not kept.
    if (found) {
        if (similarWordsCache_.size() >= similarWordsCacheSize) {
            similarWordsCache_.clear();
        }
        similarWordsCache_.insert(key, *found);
    }
    return found;
}

// Called with the lock held.
std::optional<QStringList> NuspellChecker::suggestions(TextRange range, const QString& text,
                                                       const QString& language, Search search) {
    // Rejects a range outside the text before it is cut out, so that a shortened piece is never
    // looked up as if it were the word.
    if (range.location < 0 || range.length < 1 || range.end() > text.size()) {
        return std::nullopt;
    }
    const nuspell::Dictionary* found = dictionary(language, search);
    if (!found) {
        return std::nullopt;
    }
    std::vector<std::string> suggestions;
    found->suggest(text.mid(range.location, range.length).toUtf8().toStdString(), suggestions);
    QStringList result;
    for (const std::string& suggestion : suggestions) {
        result << QString::fromStdString(suggestion);
    }
    return result;
}

} // namespace tazel
