#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

namespace tazel {

// One symbol image centred in a fixed frame, at an opacity. Decoration only: the text beside it
// carries the meaning.
class SymbolView final : public QWidget {
    Q_OBJECT
public:
    SymbolView(QString name, double side, QSize frame, QColor colour, double opacity,
               QWidget* parent = nullptr);

    const QString& name() const { return name_; }

    QSize sizeHint() const override { return frame_; }
    QSize minimumSizeHint() const override { return frame_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString name_;
    double side_;
    QSize frame_;
    QColor colour_;
    double opacity_;
};

} // namespace tazel
