#pragma once

#include "App/Shell/StatusItemHost.h"

#include <QImage>
#include <QString>

namespace tazel::test {

// A status item host that keeps what it was given, for tests without a tray.
class RecordingStatusItemHost final : public StatusItemHost {
public:
    bool available = true;
    QImage image;
    QString toolTip;
    QMenu* menu = nullptr;
    bool shown = false;
    int renders = 0;

    bool isAvailable() const override { return available; }
    void setImage(const QImage& newImage) override {
        image = newImage;
        ++renders;
    }
    void setToolTip(const QString& text) override { toolTip = text; }
    void setMenu(QMenu* newMenu) override { menu = newMenu; }
    void show() override { shown = true; }
};

} // namespace tazel::test
