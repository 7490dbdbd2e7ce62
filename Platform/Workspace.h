#pragma once

#include "Platform/ObservationToken.h"
#include "Platform/RunningApplication.h"

#include <QUrl>

#include <functional>
#include <vector>

namespace tazel {

// The running applications and the notifications about them and the session. Notifications are
// delivered on the main thread, after the change they report.
class Workspace {
public:
    using ActivationHandler = std::function<void(const AppRef& app)>;
    using Handler = std::function<void()>;

    virtual ~Workspace() = default;

    virtual AppRef frontmostApplication() const = 0;
    virtual std::vector<AppRef> runningApplications() const = 0;
    // The process identifier of this program.
    virtual qint32 currentProcessId() const = 0;

    // An application became active.
    virtual ObservationTokenPtr observeActivation(ActivationHandler handler) = 0;
    // An application was launched / terminated.
    virtual ObservationTokenPtr observeLaunch(ActivationHandler handler) = 0;
    virtual ObservationTokenPtr observeTermination(ActivationHandler handler) = 0;
    // The machine woke from sleep.
    virtual ObservationTokenPtr observeWake(Handler handler) = 0;
    // The screens woke (the display left power saving or the screen saver ended).
    virtual ObservationTokenPtr observeScreensWake(Handler handler) = 0;
    // The user's session became active again (fast user switching, screen unlock).
    virtual ObservationTokenPtr observeSessionActive(Handler handler) = 0;

    // Opens a URL with its handler (a settings pane, a mail message); false when nothing opens it.
    virtual bool openURL(const QUrl& url) = 0;

    // The running application with this process identifier, or nothing.
    AppRef runningApplication(qint32 pid) const;
};

} // namespace tazel
