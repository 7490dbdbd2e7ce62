#include "TazelKit/Support/LocaleIdentifier.h"
#include "tests/Common/ScopedDefaultLocale.h"

#include <gtest/gtest.h>

namespace tazel {
namespace {

// Language, script and region, the script only where the language and region do not imply it.
TEST(LocaleIdentifier, KeepsLanguageScriptAndRegion) {
    struct Row {
        const char* locale;
        const char* identifier;
    };
    const Row rows[] = {
        {"sr_Latn_RS", "sr_Latn_RS"}, {"sr_Cyrl_RS", "sr_RS"}, {"sr_RS", "sr_RS"},
        {"en_US", "en_US"},           {"de_CH", "de_CH"},      {"zh_Hant_HK", "zh_HK"},
        {"zh_TW", "zh_TW"},           {"uz_Latn_UZ", "uz_UZ"}, {"C", "C"},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(LocaleIdentifier::of(QLocale(QString::fromLatin1(row.locale))),
                  QString::fromLatin1(row.identifier))
            << row.locale;
    }
}

TEST(LocaleIdentifier, CurrentIsTheProgramsLocale) {
    const test::ScopedDefaultLocale locale(QStringLiteral("sr_Latn_RS"));
    EXPECT_EQ(LocaleIdentifier::current(), QStringLiteral("sr_Latn_RS"));
}

} // namespace
} // namespace tazel
