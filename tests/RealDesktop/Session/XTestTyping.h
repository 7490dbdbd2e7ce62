#pragma once

#include <QString>

#include <utility>
#include <vector>

namespace tazel::test {

// Types text as a user would, through the XTest extension of the session's X server: one press
// and release per character (upper-case letters with Shift). Letters, digits, space and full stop
// only.
bool typeWithXTest(const QString& text);

// Presses (true) or releases (false) keys by their X key symbols through XTest, in order, as
// another client would.
bool pressWithXTest(const std::vector<std::pair<quint32, bool>>& keys);

// Moves the pointer to a point of the X11 desktop (origin top left).
bool warpPointer(int x, int y);

} // namespace tazel::test
