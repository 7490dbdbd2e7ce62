#include "App/SettingsWindow/SettingsNote.h"

#include "App/SettingsWindow/SettingsPalette.h"
#include "TazelKit/Overlay/TazelPalette.h"

namespace tazel {

SettingsNote::SettingsNote(const QString& text, QWidget* parent) : QLabel(text, parent) {
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
    setFont(SettingsPalette::captionFont());
    setForegroundRole(QPalette::PlaceholderText);
    // Its height follows from the width it is given: layouts ask `heightForWidth`, so a long note
    // is neither cut off nor padded to the height its text would need at some other width.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

SettingsHeading::SettingsHeading(const QString& text, QWidget* parent) : QLabel(text, parent) {
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
    setFont(SettingsPalette::headingFont());
}

} // namespace tazel
