#include "TazelKit/Support/DesktopApplicationIds.h"
#include "TazelKit/TextAccess/AppPolicyStore.h"
#include "TazelKit/Zub/FieldEligibility.h"
#include "tests/Common/TemporaryDefaults.h"

#include <gtest/gtest.h>

namespace tazel {
namespace {

// The built-in rules name applications by their Mac bundle identifiers and by their Linux
// desktop-file IDs alike.
TEST(LinuxApplicationRulesTest, TerminalsAndPasswordManagersAreNeverTouched) {
    test::TemporaryDefaults temporary;
    const AppPolicyStore policies(temporary.defaults());
    const FieldEligibility eligibility;
    struct Case {
        const char* id;
        AppPolicy policy;
        bool excluded;
    };
    const std::vector<Case> cases{
        {"org.gnome.Terminal", AppPolicy::disabled, true},
        {"org.gnome.Console", AppPolicy::disabled, true},
        {"org.kde.konsole", AppPolicy::disabled, true},
        {"xterm", AppPolicy::disabled, true},
        {"kitty", AppPolicy::disabled, true},
        {"Alacritty", AppPolicy::disabled, true},
        {"org.wezfurlong.wezterm", AppPolicy::disabled, true},
        {"org.keepassxc.KeePassXC", AppPolicy::disabled, true},
        {"bitwarden", AppPolicy::disabled, true},
        {"1password", AppPolicy::disabled, true},
        {"org.gnome.seahorse.Application", AppPolicy::disabled, true},
        {"tazel", AppPolicy::disabled, true},
        // Editors of code are left to the user's fixes, but never edited automatically.
        {"code", AppPolicy::auto_, true},
        {"jetbrains-pycharm", AppPolicy::auto_, true},
        // An ordinary application, and a name that only resembles a terminal's.
        {"org.gnome.TextEditor", AppPolicy::auto_, false},
        {"kitty-notes", AppPolicy::auto_, false},
    };
    for (const Case& entry : cases) {
        SCOPED_TRACE(entry.id);
        const QString id = QString::fromLatin1(entry.id);
        EXPECT_EQ(policies.policy(id), entry.policy);
        const std::optional<FieldEligibility::Rejection> rejection =
            eligibility.rejection(FieldMetadata(id, QStringLiteral("AXTextArea"), std::nullopt),
                                  FieldEligibility::Intent::automatic);
        EXPECT_EQ(rejection == FieldEligibility::Rejection::excludedApp, entry.excluded);
    }
}

} // namespace
} // namespace tazel
