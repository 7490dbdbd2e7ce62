#pragma once

#include "Platform/RunningApplication.h"
#include "Platform/Screens.h"

#include <QPointF>
#include <QRectF>

#include <optional>

// Where an overlay stands for an application whose caret is not known (a field read through the
// clipboard, an undo in a field without Accessibility): beside the pointer while the pointer is
// over the application's window, else in the middle of that window, so that it never appears over
// another application; beside the pointer when the window is not known either. Rectangles are
// caret-like anchors in screen coordinates (origin bottom left, y upwards).
namespace tazel::WindowAnchor {

// The anchor at the pointer: 1 point wide and 24 high, centred on it.
QRectF atPointer(QPointF pointer);

// The anchor for a window of that frame, or for no known window.
QRectF rect(std::optional<QRectF> window, QPointF pointer);

// The anchor for the application's front window (none: for no window).
QRectF rect(const AppRef& app, const Screens& screens);

} // namespace tazel::WindowAnchor
