#pragma once

#include <QColor>
#include <QFont>
#include <QString>
#include <QWidget>

namespace tazel {

// A piece of overlay text: set in one font and colour, wrapped at word boundaries inside a fixed
// width, with extra space between lines; its height follows the number of lines.
class OverlayText final : public QWidget {
    Q_OBJECT
public:
    OverlayText(QString text, QFont font, QColor colour, double width, double lineSpacing = 0,
                QWidget* parent = nullptr);

    const QString& text() const { return text_; }
    // The width of the text set on one line, in points.
    static double singleLineWidth(const QString& text, const QFont& font);
    // The height of the text wrapped inside `width`, in points.
    static double wrappedHeight(const QString& text, const QFont& font, double width, double lineSpacing);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString text_;
    QFont font_;
    QColor colour_;
    double width_;
    double lineSpacing_;
};

} // namespace tazel
