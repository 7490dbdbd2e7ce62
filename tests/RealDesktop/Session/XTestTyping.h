#pragma once

#include <QString>

#include <chrono>
#include <optional>
#include <utility>
#include <vector>

namespace tazel::test {

// Types text as a user would, through the XTest extension of the session's X server: one press
// and release per character (upper-case letters with Shift), `between` apart. Letters, digits,
// space and full stop only. May be called from any thread.
bool typeWithXTest(const QString& text, std::chrono::milliseconds between = {});

// Presses (true) or releases (false) keys by their X key symbols through XTest, in order, as
// another client would.
bool pressWithXTest(const std::vector<std::pair<quint32, bool>>& keys);

// A key pressed or released after a pause that the X server keeps itself.
struct PacedKey {
    quint32 keysym;
    bool press;
    quint32 afterMilliseconds;
};

// Presses and releases keys as `pressWithXTest` does, each after its pause: the server stamps
// every event with the time it plays it. Returns once the server has played them all, so that
// the calling thread is busy meanwhile.
bool pressWithXTestPaced(const std::vector<PacedKey>& keys);

// Whether another client holds the key (without modifiers) by a grab on the root window.
bool grabbedElsewhere(quint32 keysym);

// The window that has the X server's input focus (where typed keys go), if any.
std::optional<quint32> inputFocus();

// The process of the window that has the X server's input focus (its own or its nearest
// ancestor's _NET_WM_PID), if any: the application that typed keys reach.
std::optional<qint32> inputFocusProcess();

// Moves the pointer to a point of the X11 desktop (origin top left).
bool warpPointer(int x, int y);

// Moves the pointer to a point of the X11 desktop and clicks the left button there, through XTest.
bool clickWithXTest(int x, int y);

} // namespace tazel::test
