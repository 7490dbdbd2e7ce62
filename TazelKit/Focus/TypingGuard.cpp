#include "TazelKit/Focus/TypingGuard.h"

#include "TazelKit/Support/Log.h"
#include "TazelKit/TextAccess/KeystrokeSender.h"

namespace tazel {

TypingGuard::TypingGuard(KeyboardEvents& keyboard, std::function<void()> onKeyDown)
    : onKeyDown(std::move(onKeyDown))
    , keyboard_(keyboard) {
}

TypingGuard::~TypingGuard() {
    if (tap_) {
        tap_->setEnabled(false);
    }
}

bool TypingGuard::begin() {
    ++depth_;
    if (!tap_ && !installTap()) {
        return false;
    }
    // Enabled whenever a write is in progress, also when an earlier `begin` found no tap.
    tap_->setEnabled(true);
    return true;
}

void TypingGuard::end() {
    depth_ = std::max(0, depth_ - 1);
    if (depth_ == 0 && tap_) {
        tap_->setEnabled(false);
    }
}

bool TypingGuard::installTap() {
    // The tap's callbacks refer to the guard; the guard owns the tap, so they never outlive it.
    tap_ = keyboard_.createKeyDownTap([this](const InputEvent& event) { return handleKeyDown(event); },
                                      [this] { tapDisabledBySystem(); });
    if (!tap_) {
        qCInfo(Log::focus) << "Typing guard: no event tap available";
        return false;
    }
    tap_->setEnabled(false);
    return true;
}

bool TypingGuard::handleKeyDown(const InputEvent& event) {
    if (event.type == InputEvent::Type::keyDown && depth_ >= 1 && !CGKeystrokeSender::isOwnEvent(event)) {
        ++interruptions_;
        if (onKeyDown) {
            onKeyDown();
        }
    }
    return true; // observed, never swallowed
}

void TypingGuard::tapDisabledBySystem() {
    if (tap_ && depth_ >= 1) {
        tap_->setEnabled(true);
    }
}

} // namespace tazel
