#pragma once

#include "Platform/RunningApplication.h"

#include <xcb/xcb.h>

#include <atomic>
#include <memory>
#include <mutex>

namespace tazel {

class X11Connection;

// A running application of the X11 desktop: a process with at least one client window. Its
// identifier and name are read once, from its first window seen.
class LinuxRunningApplication : public RunningApplication {
public:
    LinuxRunningApplication(std::shared_ptr<X11Connection> x11, qint32 pid, xcb_window_t window,
                            std::optional<QString> identifier, std::optional<QString> name);

    qint32 processIdentifier() const override { return pid_; }
    std::optional<QString> bundleIdentifier() const override { return identifier_; }
    std::optional<QString> localizedName() const override { return name_; }
    bool isTerminated() const override;
    bool activate() override;
    std::optional<QRectF> windowFrame() const override;

    // The window that activation raises: the one last seen active, else the first seen.
    void setWindow(xcb_window_t window);
    xcb_window_t window() const;

private:
    const std::shared_ptr<X11Connection> x11_;
    const qint32 pid_;
    const std::optional<QString> identifier_;
    const std::optional<QString> name_;
    std::atomic<xcb_window_t> window_;
};

} // namespace tazel
