/*
 * Supplies fixed colours by value, each built from 8-bit red, green and blue at full alpha, so a
 * caller may change its copy freely. Translucency is added separately through withOpacity, which
 * scales the alpha that a colour already has.
 */
#include "TazelKit/Overlay/TazelPalette.h"

namespace tazel::TazelPalette {

namespace {

constexpr QColor rgb(int red, int green, int blue) {
    return QColor(red, green, blue);
}

} // namespace

QColor paper() {
    return rgb(255, 250, 242);
}
QColor raised() {
    return rgb(255, 253, 248);
}
QColor ink() {
    return rgb(48, 40, 32);
}
QColor secondary() {
    return rgb(117, 107, 98);
}
QColor rule() {
    return rgb(235, 223, 209);
}
QColor agent() {
    return rgb(166, 75, 8);
}
QColor orange() {
    return rgb(236, 121, 5);
}
QColor shadow() {
    return rgb(105, 71, 28);
}
QColor buttonInk() {
    return rgb(99, 48, 5);
}
QColor buttonTop() {
    return rgb(255, 226, 162);
}
QColor buttonMiddle() {
    return rgb(255, 195, 107);
}
QColor buttonBottom() {
    return rgb(245, 172, 72);
}
QColor buttonEdge() {
    return rgb(229, 164, 78);
}
QColor neutralTop() {
    return rgb(255, 254, 251);
}
QColor neutralBottom() {
    return rgb(245, 232, 208);
}
QColor neutralEdge() {
    return rgb(223, 206, 180);
}
QColor mountBase() {
    return rgb(215, 195, 161);
}
QColor error() {
    return rgb(163, 56, 36);
}

QColor withOpacity(QColor colour, double opacity) {
    // Multiplies instead of replacing, so repeated calls compound: an opaque colour taken at 0.5
    // twice ends near 0.25 alpha.
    colour.setAlphaF(static_cast<float>(colour.alphaF() * opacity));
    return colour;
}

} // namespace tazel::TazelPalette
