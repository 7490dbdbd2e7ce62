/*
 * Narrows CLD2's answer for a text to the languages the caller allows and returns the strongest of
 * them. Shares are collected as whole percentages and turned into a fraction of the allowed total
 * at the end.
 */
#include "TazelKit/Engine/Spelling/CldLanguageRecognizer.h"

#include <cld2/public/compact_lang_det.h>
#include <cld2/public/encodings.h>

#include <array>

namespace tazel {

std::optional<LanguageHypothesis>
CldLanguageRecognizer::dominantLanguage(const QString& text, const QStringList& constraints) const {
    const QByteArray utf8 = text.toUtf8();
    if (utf8.isEmpty() || constraints.isEmpty()) {
        return std::nullopt;
    }
    std::array<CLD2::Language, 3> languages{};
    std::array<int, 3> percents{};
    std::array<double, 3> scores{};
    int textBytes = 0;
    bool reliable = false;
    int validPrefix = 0;
    const CLD2::CLDHints hints{nullptr, nullptr, CLD2::UNKNOWN_ENCODING, CLD2::UNKNOWN_LANGUAGE};
    CLD2::ExtDetectLanguageSummaryCheckUTF8(utf8.constData(), static_cast<int>(utf8.size()), true, &hints,
                                            CLD2::kCLDFlagBestEffort, languages.data(), percents.data(),
                                            scores.data(), nullptr, &textBytes, &reliable, &validPrefix);
    std::optional<LanguageHypothesis> best;
    int total = 0;
    for (std::size_t i = 0; i < languages.size(); ++i) {
        const QString code = QString::fromLatin1(CLD2::LanguageCode(languages[i]));
        if (languages[i] == CLD2::UNKNOWN_LANGUAGE || percents[i] <= 0 ||
            !constraints.contains(code, Qt::CaseInsensitive)) {
            continue;
        }
        total += percents[i];
        // The probability holds a raw percentage until the loop ends, and the strict comparison
        // keeps the earlier language on a tie.
        if (!best || percents[i] > best->probability) {
            best = LanguageHypothesis{code, static_cast<double>(percents[i])};
        }
    }
    if (!best || total <= 0) {
        return std::nullopt;
    }
    // With en at 60, fr at 20 and de at 20, and only en and fr allowed, en becomes 60 / 80 = 0.75.
    best->probability /= total;
    return best;
}

} // namespace tazel
