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
    // The default key-down action: interrupts the active write of the Accessibility text
    // provider. The composition root connects it once at start-up; until then it does nothing.
    static void setActiveWriteInterrupter(std::function<void()> interrupter);
    static void interruptActiveWrite();

    explicit TypingGuard(KeyboardEvents& keyboard,
                         std::function<void()> onKeyDown = &TypingGuard::interruptActiveWrite);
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
