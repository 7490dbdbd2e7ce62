/*
 * Turns the brand colours into a complete Qt palette and derives the text fonts from the
 * application's font. A window gets both through one call and its children inherit them, while
 * single labels ask for the heading or caption font themselves. Nothing is cached: each call
 * builds its result anew, and the fonts need a running QApplication.
 */
#include "App/SettingsWindow/SettingsPalette.h"

#include "TazelKit/Overlay/TazelPalette.h"

#include <QApplication>
#include <QWidget>

namespace tazel::SettingsPalette {

QPalette palette() {
    QPalette p;
    const QColor ink = TazelPalette::ink();
    const QColor secondary = TazelPalette::secondary();
    // Each colour group is filled explicitly, so no state falls back to a desktop colour. The
    // disabled group differs only in its text: ink at 0.4 opacity and placeholders at 0.5.
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        const bool disabled = group == QPalette::Disabled;
        const QColor text = disabled ? TazelPalette::withOpacity(ink, 0.4) : ink;
        p.setColor(group, QPalette::Window, TazelPalette::paper());
        p.setColor(group, QPalette::WindowText, text);
        p.setColor(group, QPalette::Base, TazelPalette::raised());
        p.setColor(group, QPalette::AlternateBase, TazelPalette::paper());
        p.setColor(group, QPalette::Text, text);
        // Settings notes draw with this role as their foreground, so changing it recolours the
        // small print as well as the placeholders in fields.
        p.setColor(group, QPalette::PlaceholderText,
                   TazelPalette::withOpacity(secondary, disabled ? 0.5 : 1));
        p.setColor(group, QPalette::Button, TazelPalette::neutralTop());
        p.setColor(group, QPalette::ButtonText, text);
        p.setColor(group, QPalette::BrightText, TazelPalette::error());
        p.setColor(group, QPalette::Light, TazelPalette::raised());
        p.setColor(group, QPalette::Midlight, TazelPalette::neutralBottom());
        p.setColor(group, QPalette::Mid, TazelPalette::neutralEdge());
        p.setColor(group, QPalette::Dark, TazelPalette::mountBase());
        p.setColor(group, QPalette::Shadow, TazelPalette::shadow());
        p.setColor(group, QPalette::Highlight, TazelPalette::agent());
        p.setColor(group, QPalette::HighlightedText, TazelPalette::raised());
        p.setColor(group, QPalette::Link, TazelPalette::agent());
        p.setColor(group, QPalette::LinkVisited, TazelPalette::agent());
        p.setColor(group, QPalette::ToolTipBase, TazelPalette::raised());
        p.setColor(group, QPalette::ToolTipText, ink);
    }
    return p;
}

void apply(QWidget& window) {
    window.setPalette(palette());
    window.setFont(bodyFont());
    // A child widget paints no background of its own by default; this makes it fill itself with
    // the palette's Window colour.
    window.setAutoFillBackground(true);
}

QFont bodyFont() {
    // Only the size is replaced, so the family stays the application's. The heading and caption
    // fonts start from here and follow any change to it.
    QFont font = QApplication::font();
    font.setPointSizeF(10);
    return font;
}

QFont headingFont() {
    QFont font = bodyFont();
    font.setWeight(QFont::DemiBold);
    return font;
}

QFont captionFont() {
    QFont font = bodyFont();
    font.setPointSizeF(8.5);
    return font;
}

} // namespace tazel::SettingsPalette
