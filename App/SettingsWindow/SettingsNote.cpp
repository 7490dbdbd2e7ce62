#include "App/SettingsWindow/SettingsNote.h"

#include "App/SettingsWindow/SettingsPalette.h"
#include "TazelKit/Overlay/TazelPalette.h"

namespace tazel {

SettingsNote::SettingsNote(const QString& text, QWidget* parent) : QLabel(text, parent) {
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
    setFont(SettingsPalette::captionFont());
    setForegroundRole(QPalette::PlaceholderText);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
}

SettingsHeading::SettingsHeading(const QString& text, QWidget* parent) : QLabel(text, parent) {
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
    setFont(SettingsPalette::headingFont());
}

} // namespace tazel
