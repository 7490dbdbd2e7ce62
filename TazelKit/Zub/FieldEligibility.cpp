#include "TazelKit/Zub/FieldEligibility.h"

#include "TazelKit/Support/Regex.h"
#include "TazelKit/Support/Unicode.h"

#include <unicode/brkiter.h>
#include <unicode/utext.h>

#include <memory>

namespace tazel {

namespace {

using Rejection = FieldEligibility::Rejection;

const QString secureRole = QStringLiteral("AXSecureTextField");
const QString searchSubrole = QStringLiteral("AXSearchField");

// Web addresses, e-mail addresses and file paths (a path's leading blank belongs to the match).
const Regex& literalPattern() {
    static const Regex pattern(QStringLiteral(R"((?i)(?:https?://|www\.)\S+)"
                                              R"(|\b[\w.+\-]+@[\w.\-]+\.[a-z]{2,}\b)"
                                              R"(|(?:^|\s)(?:/|~/|[a-z]:\\)\S+)"));
    return pattern;
}

// The same pattern without its e-mail alternative, which cannot match a text without an at sign:
// the matches are the same, and a long run of dotted words does not cost a scan per dot.
const Regex& literalPatternWithoutEmail() {
    static const Regex pattern(QStringLiteral(R"((?i)(?:https?://|www\.)\S+)"
                                              R"(|(?:^|\s)(?:/|~/|[a-z]:\\)\S+)"));
    return pattern;
}

// Source code or a shell command: a backtick, a line starting with a declaration keyword or a
// command, or a line ending in a brace or a semicolon.
const Regex& codePattern() {
    static const Regex pattern(QStringLiteral(
        R"((?m)`|^\s*(?:(?:func|function|class|struct|enum|const|let|var|def|import|export)\s|(?:git|sudo|npm|npx|curl|python3?|swift)\s)|[{};]\s*$)"));
    return pattern;
}

// Whether the text holds at least `minimum` words, by the word boundaries of the root locale
// (segments with a word rule status); stops counting at `minimum`.
bool hasWords(const QString& text, qint64 minimum) {
    UErrorCode status = U_ZERO_ERROR;
    thread_local std::unique_ptr<icu::BreakIterator> words(
        icu::BreakIterator::createWordInstance(icu::Locale::getRoot(), status));
    if (!words) {
        return false;
    }
    UText* utext =
        utext_openUChars(nullptr, reinterpret_cast<const UChar*>(text.utf16()), text.size(), &status);
    if (U_FAILURE(status)) {
        utext_close(utext);
        return false;
    }
    words->setText(utext, status);
    qint64 count = 0;
    if (U_SUCCESS(status)) {
        for (int32_t end = words->next(); end != icu::BreakIterator::DONE && count < minimum;
             end = words->next()) {
            if (words->getRuleStatus() != UBRK_WORD_NONE) {
                ++count;
            }
        }
    }
    // The iterator keeps its own clone of the text; leave it on an empty one so nothing refers
    // to this call's string.
    static const icu::UnicodeString empty;
    words->setText(empty);
    utext_close(utext);
    return count >= minimum;
}

// Whether addresses and paths make up at least half of the text's non-blank scalars.
bool isMostlyLiteral(const QString& text) {
    qsizetype matched = 0;
    const Regex& pattern = text.contains(QLatin1Char('@')) ? literalPattern() : literalPatternWithoutEmail();
    for (const RegexMatch& match : pattern.allMatches(text)) {
        matched += match.range().length;
    }
    if (matched == 0) {
        return false;
    }
    qsizetype nonBlank = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i].unicode();
        if (Unicode::isLowSurrogate(unit) && i > 0 && Unicode::isHighSurrogate(text[i - 1].unicode())) {
            continue; // the second half of a scalar already counted
        }
        if (!Unicode::isWhitespaceOrNewline(unit)) {
            ++nonBlank;
        }
    }
    return 2 * matched >= std::max<qsizetype>(nonBlank, 1);
}

} // namespace

QSet<QString> FieldEligibility::builtInExcludedApps() {
    QSet<QString> apps;
    for (const char* id : {
             "com.apple.dt.Xcode",
             "com.microsoft.VSCode",
             "com.microsoft.VSCodeInsiders",
             "com.todesktop.230313mzl4w4u92",
             "com.apple.Terminal",
             "com.googlecode.iterm2",
             "dev.warp.Warp-Stable",
             "io.alacritty",
             "net.kovidgoyal.kitty",
             "com.mitchellh.ghostty",
             "com.1password.1password",
             "com.agilebits.onepassword7",
             "com.bitwarden.desktop",
             "com.lastpass.LastPass",
             "com.dashlane.Dashlane",
             "com.apple.Passwords",
             "com.apple.keychainaccess",
             "com.hethan.vossel",
         }) {
        apps.insert(QString::fromLatin1(id));
    }
    // The same applications on Linux.
    for (const QStringList* ids : {&DesktopApplicationIds::codeEditors(), &DesktopApplicationIds::terminals(),
                                   &DesktopApplicationIds::passwordManagers()}) {
        for (const QString& id : *ids) {
            apps.insert(id);
        }
    }
    apps.insert(DesktopApplicationIds::tazel);
    return apps;
}

std::optional<Rejection> FieldEligibility::rejection(const FieldMetadata& metadata, Intent intent) const {
    if (!config.isValid() || maximumInstructionUTF16 < 1) {
        return Rejection::invalidConfig;
    }
    if (metadata.role == secureRole || metadata.subrole == secureRole) {
        return Rejection::secure;
    }
    if (metadata.bundleID.isEmpty() || excludedApps.contains(metadata.bundleID) ||
        std::any_of(excludedPrefixes.begin(), excludedPrefixes.end(),
                    [&](const QString& prefix) { return metadata.bundleID.startsWith(prefix); })) {
        return Rejection::excludedApp;
    }
    if (metadata.userDisabled) {
        return Rejection::disabled;
    }
    if (metadata.isSearchOrAddress || metadata.subrole == searchSubrole) {
        return Rejection::search;
    }
    if (!metadata.isEditable) {
        return Rejection::readOnly;
    }
    if (metadata.isComposing) {
        return Rejection::composing;
    }
    if (intent == Intent::instruction) {
        return std::nullopt;
    }
    if (metadata.appCeiling == EditLevel::skip) {
        return Rejection::ceiling;
    }
    if (metadata.hasSelection) {
        return Rejection::selected;
    }
    if (!metadata.supportsAutomaticWrite) {
        return Rejection::unsupportedWrite;
    }
    return std::nullopt;
}

FieldEligibility::ReadResult
FieldEligibility::read(const FieldMetadata& metadata, Intent intent,
                       const std::function<std::optional<QString>()>& value) const {
    if (const std::optional<Rejection> refused = rejection(metadata, intent)) {
        return *refused;
    }
    std::optional<QString> text = value ? value() : std::nullopt;
    if (!text) {
        return Rejection::unavailable;
    }
    const qint64 limit =
        intent == Intent::instruction ? maximumInstructionUTF16 : config.maximumAutomaticUTF16;
    if (text->size() > limit) {
        return Rejection::tooLong;
    }
    if (intent == Intent::instruction) {
        return *std::move(text);
    }
    if (!hasWords(*text, config.minimumWords)) {
        return Rejection::tooShort;
    }
    if (isMostlyLiteral(*text)) {
        return Rejection::literal;
    }
    if (codePattern().contains(*text)) {
        return Rejection::code;
    }
    return *std::move(text);
}

} // namespace tazel
