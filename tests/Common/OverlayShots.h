#pragma once

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QWidget>

namespace tazel::test {

// Draws a widget over a plain document backdrop at twice its size and saves it as
// build/overlay-shots/NAME.png, so that a person can look at how the overlay renders.
inline QString saveOverlayShot(QWidget& widget, const QString& name,
                               QColor backdrop = QColor(246, 246, 244)) {
    const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/../overlay-shots");
    QDir().mkpath(folder);
    widget.adjustSize();
    const QSize size = widget.size() + QSize(24, 24);
    QImage image(size * 2, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    image.fill(backdrop);
    {
        QPainter painter(&image);
        // A few lines of faint "text" behind the overlay, as in a document window.
        painter.setPen(QPen(backdrop.darker(112), 3));
        for (int y = 10; y < size.height(); y += 12) {
            painter.drawLine(6, y, size.width() - 6, y);
        }
        widget.render(&painter, QPoint(12, 12), QRegion(), QWidget::DrawChildren);
    }
    const QString path = folder + u'/' + name + QStringLiteral(".png");
    image.save(path);
    return path;
}

} // namespace tazel::test
