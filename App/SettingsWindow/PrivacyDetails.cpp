#include "App/SettingsWindow/PrivacyDetails.h"

#include "App/SettingsWindow/DisclosureGroup.h"
#include "App/SettingsWindow/SettingsNote.h"
#include "Platform/UserDefaults.h"
#include "TazelKit/Zub/ZubExperience.h"

#include <QVBoxLayout>

namespace tazel {

PrivacyDetails::PrivacyDetails(const UserDefaults& defaults, bool offersManagedService, QWidget* parent)
    : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* group = new DisclosureGroup(QStringLiteral("Privacy details"), this);
    for (const QString& paragraph : paragraphs(defaults, offersManagedService)) {
        group->addRow(new SettingsNote(paragraph));
    }
    layout->addWidget(group);
}

QStringList PrivacyDetails::paragraphs(const UserDefaults& defaults, bool offersManagedService) {
    if (ZubExperience::panelEnabled(defaults) || defaults.boolForKey(QStringLiteral("enableZubAutomatic"))) {
        return {
            QStringLiteral("Eligible text and field context go through Tazel to Marrowby\u2019s Zub for "
                           "decisions; requested edits and questions, and automatic polish or rewrites, "
                           "also go to Anthropic. Typo replacements are generated on this computer after "
                           "classification. Shadow checks also send eligible text."),
            QStringLiteral("Tazel\u2019s service stores usage and request status, not drafts. Recent "
                           "instructions are saved locally for recall; field text and answers are not. "
                           "Password fields and excluded apps are skipped. Provider retention follows the "
                           "applicable service agreements.")};
    }
    if (!offersManagedService) {
        return {
            QStringLiteral("This build has two connections. With the local tools (spelling, calculations "
                           "and dates, lists and letter case), nothing leaves this computer. With your own "
                           "Anthropic key, the text you fix or rewrite, and your writing preferences, go "
                           "directly to Anthropic; Tazel has no service of its own in between."),
            QStringLiteral("Your key stays in this computer\u2019s system keyring. Automatic checks take "
                           "the same way as your fixes. Password fields are excluded.")};
    }
    return {
        QStringLiteral("In the free beta, submitted text and writing preferences pass through Tazel to "
                       "Anthropic. Tazel stores usage counts and request status, not drafts or responses. A "
                       "random credential stays in this computer\u2019s system keyring; hashed installation "
                       "and network identifiers help limit abuse."),
        QStringLiteral("Automatic checks also send text and use your allowance. A custom key sends writing "
                       "directly to Anthropic. On-device AI and local tools stay on this computer. Password "
                       "fields are excluded.")};
}

} // namespace tazel
