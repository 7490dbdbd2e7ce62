/*
 * Answers for one process from two sources: the kernel says whether its pid exists, and the X
 * server raises or measures the window in `window_`. That window can be replaced while another
 * thread reads it, so each use loads it once.
 */
#include "Platform/Linux/LinuxRunningApplication.h"

#include "Platform/Linux/X11Connection.h"

#include <cerrno>
#include <csignal>

namespace tazel {

LinuxRunningApplication::LinuxRunningApplication(std::shared_ptr<X11Connection> x11, qint32 pid,
                                                 xcb_window_t window, std::optional<QString> identifier,
                                                 std::optional<QString> name)
    : x11_(std::move(x11))
    , pid_(pid)
    , identifier_(std::move(identifier))
    , name_(std::move(name))
    , window_(window) {
}

bool LinuxRunningApplication::isTerminated() const {
    // Signal 0 is not delivered and only checks the pid. A process of another user fails with
    // EPERM but exists, so only ESRCH counts as ended.
    return ::kill(pid_, 0) != 0 && errno == ESRCH;
}

bool LinuxRunningApplication::activate() {
    return !isTerminated() && x11_->requestActivation(window_.load());
}

std::optional<QRectF> LinuxRunningApplication::windowFrame() const {
    if (const std::optional<QRect> frame = x11_->frame(window_.load())) {
        return QRectF(*frame);
    }
    return std::nullopt;
}

void LinuxRunningApplication::setWindow(xcb_window_t window) {
    window_ = window;
}

xcb_window_t LinuxRunningApplication::window() const {
    return window_.load();
}

} // namespace tazel
