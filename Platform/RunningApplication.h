#pragma once

#include <QRectF>
#include <QString>

#include <memory>
#include <optional>

namespace tazel {

// A running application as the workspace knows it. The reference stays valid after the
// application quits; it then reports itself terminated.
class RunningApplication {
public:
    // How the application takes part in the desktop: an ordinary windowed application, an
    // accessory (a tray program such as this one) or a background process.
    enum class ActivationPolicy { regular, accessory, prohibited };

    virtual ~RunningApplication() = default;

    virtual qint32 processIdentifier() const = 0;
    virtual std::optional<QString> bundleIdentifier() const = 0;
    virtual std::optional<QString> localizedName() const = 0;
    virtual bool isTerminated() const = 0;
    // Brings the application to the front; false when the request was refused.
    virtual bool activate() = 0;
    virtual ActivationPolicy activationPolicy() const { return ActivationPolicy::regular; }
    // The frame of the application's window that activation raises (the one last seen active), in
    // Accessibility screen coordinates (origin at the top left of the primary screen, y downwards);
    // nothing when it is not known.
    virtual std::optional<QRectF> windowFrame() const { return std::nullopt; }
};

using AppRef = std::shared_ptr<RunningApplication>;

} // namespace tazel
