#pragma once

#include "Platform/KeyboardEvents.h"

#include <functional>
#include <memory>

namespace tazel {

// Notices the user's key presses while the program writes into another application's field:
// every real key-down during a write counts as an interruption and runs `onKeyDown` at once, so
// that the write can stop and restore the field. Uses a key-down event tap, enabled only while a
// write is in progress; it passes every key on unchanged. The program's own synthetic keys (the
// origin tag in field 42) are not counted. Main thread only.
class TypingGuard {
public:
    // `onKeyDown` is usually the program's write engine's `interruptActiveWrite`.
    TypingGuard(KeyboardEvents& keyboard, std::function<void()> onKeyDown);
    ~TypingGuard();
    TypingGuard(const TypingGuard&) = delete;
    TypingGuard& operator=(const TypingGuard&) = delete;

    // Enters one more level of guarding; false when no tap can be made (no permission).
    bool begin();
    // Leaves one level; never below zero. The tap stays installed, disabled, for the next write.
    void end();

    bool isActive() const { return depth_ > 0; }
    int interruptions() const { return interruptions_; }
    std::function<void()> onKeyDown;

private:
    bool installTap();
    bool handleKeyDown(const InputEvent& event);
    void tapDisabledBySystem();

    KeyboardEvents& keyboard_;
    std::unique_ptr<EventTap> tap_;
    int depth_ = 0;
    int interruptions_ = 0;
};

} // namespace tazel
