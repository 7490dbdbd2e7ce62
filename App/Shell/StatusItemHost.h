#pragma once

#include <QImage>
#include <QString>

class QMenu;

namespace tazel {

// Where the status item lives: the desktop's tray (or StatusNotifier host), or a recording fake in
// tests. The controller owns the menu and hands it over once.
class StatusItemHost {
public:
    virtual ~StatusItemHost() = default;

    // Whether the desktop shows status items at all.
    virtual bool isAvailable() const = 0;
    virtual void setImage(const QImage& image) = 0;
    virtual void setToolTip(const QString& text) = 0;
    // The item's menu; it stays the caller's and outlives the host's use of it.
    virtual void setMenu(QMenu* menu) = 0;
    virtual void show() = 0;
};

} // namespace tazel
