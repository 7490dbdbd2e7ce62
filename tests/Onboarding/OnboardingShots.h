#pragma once

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QWidget>

namespace tazel::test {

// Draws a widget at twice its size and saves it as build/onboarding-shots/NAME.png, so that a
// person can look at how the pages render.
inline QString saveOnboardingShot(QWidget& widget, const QString& name) {
    const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/../onboarding-shots");
    QDir().mkpath(folder);
    QImage image(widget.size() * 2, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        widget.render(&painter, QPoint(), QRegion(), QWidget::DrawWindowBackground | QWidget::DrawChildren);
    }
    const QString path = folder + u'/' + name + QStringLiteral(".png");
    image.save(path);
    return path;
}

} // namespace tazel::test
