#pragma once

#include "Platform/Screens.h"

namespace tazel {

// The screens Qt knows (QScreen), primary first, and the pointer (QCursor), in the program's
// screen coordinates: origin at the bottom left of the primary screen, y upwards. X11 puts the
// origin at the top left of the whole desktop, so y is mirrored about the primary screen's bottom
// edge. Main thread only.
class LinuxScreens : public Screens {
public:
    std::vector<ScreenInfo> screens() const override;
    QPointF mouseLocation() const override;

    // A rectangle of the X11 desktop in the program's coordinates, given the primary screen's
    // X11 geometry.
    static QRectF fromDesktop(const QRectF& rect, const QRectF& primary);
};

} // namespace tazel
