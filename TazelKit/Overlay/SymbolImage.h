#pragma once

#include <QColor>
#include <QPixmap>
#include <QString>

namespace tazel {

// The program's symbol images, drawn by name from its own icon set (simple strokes on a 24-point
// grid). A symbol is tinted in one colour; white areas of the drawing are cut out.
namespace SymbolImage {

// Whether the icon set has a drawing of that name.
bool exists(const QString& name);
// The symbol of that name fitted into a square of `side` points, in `colour`, for a device pixel
// ratio; a null pixmap when the icon set has no such symbol.
QPixmap render(const QString& name, double side, const QColor& colour, double devicePixelRatio = 1);

} // namespace SymbolImage

} // namespace tazel
