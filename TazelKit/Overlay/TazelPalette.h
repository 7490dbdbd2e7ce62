#pragma once

#include <QColor>

// The warm, light colours that every surface of the program draws with: overlays beside the caret,
// the settings and help windows, onboarding and the brand controls. Each is an opaque sRGB colour.
namespace tazel::TazelPalette {

QColor paper();         // #FFFAF2
QColor raised();        // #FFFDF8
QColor ink();           // #302820
QColor secondary();     // #756B62
QColor rule();          // #EBDFD1
QColor agent();         // #A64B08
QColor orange();        // #EC7905
QColor shadow();        // #69471C
QColor buttonInk();     // #633005
QColor buttonTop();     // #FFE2A2
QColor buttonMiddle();  // #FFC36B
QColor buttonBottom();  // #F5AC48
QColor buttonEdge();    // #E5A44E
QColor neutralTop();    // #FFFEFB
QColor neutralBottom(); // #F5E8D0
QColor neutralEdge();   // #DFCEB4
QColor mountBase();     // #D7C3A1
QColor error();         // #A33824

// The colour at the given opacity (0...1).
QColor withOpacity(QColor colour, double opacity);

} // namespace tazel::TazelPalette
