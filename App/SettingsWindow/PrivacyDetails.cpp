#include "App/SettingsWindow/PrivacyDetails.h"

#include "App/SettingsWindow/DisclosureGroup.h"
#include "App/SettingsWindow/SettingsNote.h"
#include "Platform/UserDefaults.h"
#include "TazelKit/Zub/ZubExperience.h"

#include <QVBoxLayout>

namespace tazel {

PrivacyDetails::PrivacyDetails(const UserDefaults& defaults, QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* group = new DisclosureGroup(QStringLiteral("Privacy details"), this);
    for (const QString& paragraph : paragraphs(defaults)) {
        group->addRow(new SettingsNote(paragraph));
    }
    layout->addWidget(group);
}

QStringList PrivacyDetails::paragraphs(const UserDefaults& defaults) {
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
