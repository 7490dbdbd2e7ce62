#pragma once

#include <QAbstractButton>

namespace tazel {

// A small flat key-like button of the instruction panel: its title in the overlay font of 11
// points on a faint highlight, a thin outline, cut with an ellipsis when it does not fit. It is as
// wide as its title plus 10 points, at most 140, and 18 points high.
class InstructionChip final : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr double cornerRadius = 3;
    static constexpr double fontSize = 11;

    explicit InstructionChip(const QString& title = QString(), QWidget* parent = nullptr);

    void setTitle(const QString& title);
    QString title() const { return text(); }
    // The title's own width.
    double naturalWidth() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace tazel
