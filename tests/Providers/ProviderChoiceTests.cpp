/*
 * Pins the stored strings, the settings titles and the strict parsing of the provider choice, with
 * both lists compared in the order allCases() yields.
 */
#include "TazelKit/Providers/ProviderChoice.h"

#include <QStringList>

#include <gtest/gtest.h>

namespace tazel {
namespace {

TEST(ProviderChoiceTest, RawValuesInDeclarationOrder) {
    QStringList raw;
    for (const ProviderChoice choice : ProviderChoice::allCases()) {
        raw.append(choice.rawValue());
        EXPECT_EQ(ProviderChoice::fromRawValue(choice.rawValue()), choice);
    }
    EXPECT_EQ(raw, (QStringList{"managed", "auto", "claude", "local"}));
}

TEST(ProviderChoiceTest, TitlesShownInTheSettings) {
    QStringList titles;
    for (const ProviderChoice choice : ProviderChoice::allCases()) {
        titles.append(choice.title());
    }
    EXPECT_EQ(titles, (QStringList{"Tazel (free beta)", "Custom model (local tools when it cannot answer)",
                                   "Custom model", "Local tools (on this computer)"}));
}

TEST(ProviderChoiceTest, ParsingIsExact) {
    // A near miss in letter case, surrounding space or an extra character gives no value instead
    // of a default, so picking a fallback is left to the caller.
    for (const char* raw : {"Claude", "MANAGED", "beta", "", " auto", "auto_", "local "}) {
        EXPECT_EQ(ProviderChoice::fromRawValue(QString::fromUtf8(raw)), std::nullopt) << raw;
    }
}

} // namespace
} // namespace tazel
