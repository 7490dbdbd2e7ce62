#include "App/InstructionPanel/InstructionInk.h"

#include "TazelKit/Overlay/TazelPalette.h"

namespace tazel::InstructionInk {

// The panel shares the brand's paper, text and shadow colours; its tints are fixed, whatever the
// loader artwork's palette says.
QColor paper() {
    return TazelPalette::paper();
}
QColor ink() {
    return TazelPalette::ink();
}
QColor secondary() {
    return TazelPalette::secondary();
}
QColor highlight() {
    return QColor(255, 226, 138);
}
QColor petal() {
    return QColor(251, 164, 38);
}
QColor outline() {
    return QColor(156, 63, 22);
}
QColor shadow() {
    return TazelPalette::shadow();
}

} // namespace tazel::InstructionInk
