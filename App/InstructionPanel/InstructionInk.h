#pragma once

#include <QColor>

// The instruction panel's own colours: its paper, text and the warm tints of its surface and
// chips. Each is an opaque sRGB colour.
namespace tazel::InstructionInk {

QColor paper();     // 255, 250, 242
QColor ink();       // 48, 40, 32
QColor secondary(); // 117, 107, 98
QColor highlight(); // 255, 226, 138
QColor petal();     // 251, 164, 38
QColor outline();   // 156, 63, 22
QColor shadow();    // 105, 71, 28

} // namespace tazel::InstructionInk
