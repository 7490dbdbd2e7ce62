#pragma once

#include <QFont>
#include <QPalette>

class QWidget;

// The settings and help windows draw light, on the brand paper colour, whatever the desktop's theme:
// an explicit palette made from the brand colours, and the fonts of their text styles.
namespace tazel::SettingsPalette {

QPalette palette();
// Gives `window` the palette (children inherit it) and the body font.
void apply(QWidget& window);

QFont bodyFont();
QFont headingFont(); // body, semibold
QFont captionFont(); // small print

} // namespace tazel::SettingsPalette
