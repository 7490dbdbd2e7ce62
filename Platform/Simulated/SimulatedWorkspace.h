#pragma once

#include "Platform/Screens.h"
#include "Platform/Workspace.h"

#include <QList>
#include <QUrl>

#include <map>

namespace tazel {

class SimulatedDesktop;

// The simulated workspace: the desktop's applications, this program's process, activation, launch,
// termination, wake, screens-wake and session notifications (queued), and the URLs opened.
// Launches and terminations are posted only while someone observes them.
class SimulatedWorkspace : public Workspace {
public:
    explicit SimulatedWorkspace(SimulatedDesktop& desktop);

    AppRef frontmostApplication() const override;
    std::vector<AppRef> runningApplications() const override;
    qint32 currentProcessId() const override { return currentPid_; }
    ObservationTokenPtr observeActivation(ActivationHandler handler) override;
    ObservationTokenPtr observeLaunch(ActivationHandler handler) override;
    ObservationTokenPtr observeTermination(ActivationHandler handler) override;
    ObservationTokenPtr observeWake(Handler handler) override;
    ObservationTokenPtr observeScreensWake(Handler handler) override;
    ObservationTokenPtr observeSessionActive(Handler handler) override;
    bool openURL(const QUrl& url) override;

    void setCurrentProcessId(qint32 pid) { currentPid_ = pid; }
    const QList<QUrl>& openedURLs() const { return opened_; }
    // Whether an application takes the links (true unless set): a refused link is not opened.
    void setOpensURLs(bool opens) { opensURLs_ = opens; }

    void postActivation(const AppRef& app);
    void postLaunch(const AppRef& app);
    void postTermination(const AppRef& app);
    void postWake();
    void postScreensWake();
    void postSessionActive();

private:
    template <class H>
    struct Handlers {
        int next = 0;
        std::map<int, H> entries;
    };

    SimulatedDesktop& desktop_;
    qint32 currentPid_ = 1;
    QList<QUrl> opened_;
    bool opensURLs_ = true;
    std::shared_ptr<Handlers<ActivationHandler>> activation_ =
        std::make_shared<Handlers<ActivationHandler>>();
    std::shared_ptr<Handlers<ActivationHandler>> launch_ = std::make_shared<Handlers<ActivationHandler>>();
    std::shared_ptr<Handlers<ActivationHandler>> termination_ =
        std::make_shared<Handlers<ActivationHandler>>();
    std::shared_ptr<Handlers<Handler>> wake_ = std::make_shared<Handlers<Handler>>();
    std::shared_ptr<Handlers<Handler>> screensWake_ = std::make_shared<Handlers<Handler>>();
    std::shared_ptr<Handlers<Handler>> session_ = std::make_shared<Handlers<Handler>>();
};

// Screens of the simulated desktop: one 1440 by 900 screen with a 25-point menu bar unless set.
class SimulatedScreens : public Screens {
public:
    std::vector<ScreenInfo> screens() const override { return screens_; }
    QPointF mouseLocation() const override { return mouse_; }

    void setScreens(std::vector<ScreenInfo> screens) { screens_ = std::move(screens); }
    void setMouseLocation(QPointF location) { mouse_ = location; }

private:
    std::vector<ScreenInfo> screens_{{QRectF(0, 0, 1440, 900), QRectF(0, 0, 1440, 875)}};
    QPointF mouse_{720, 450};
};

} // namespace tazel
