#pragma once

#include "Platform/WindowCompositing.h"

#include <QObject>

#include <memory>

class QSocketNotifier;

namespace tazel {

class X11Connection;

// The compositing manager of an X screen: whoever owns the selection "_NET_WM_CM_S<screen>"
// (EWMH). XFixes tells of every change of that selection's owner, so a compositing manager that
// starts, stops or crashes is noticed at once. Main thread only.
class X11Compositing final : public QObject, public WindowCompositing {
    Q_OBJECT
public:
    // The watcher on its own connection to `display` (the environment's DISPLAY when empty);
    // nothing when the server cannot be reached or lacks XFixes.
    static std::shared_ptr<X11Compositing> open(const QByteArray& display = {});
    ~X11Compositing() override;

    bool isActive() const override { return active_; }

private:
    X11Compositing(std::shared_ptr<X11Connection> connection, quint8 selectionEvent);
    bool readOwner();
    void readEvents();

    std::shared_ptr<X11Connection> connection_;
    quint8 selectionEvent_; // XFixes' selection-notify event code on this connection
    quint32 selection_ = 0;
    bool active_ = false;
    QSocketNotifier* notifier_ = nullptr; // a child of the watcher
};

} // namespace tazel
