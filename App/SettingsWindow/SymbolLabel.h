#pragma once

#include <QColor>
#include <QWidget>

class QLabel;

namespace tazel {

// A label with a symbol image before its text; the text wraps onto more lines.
class SymbolLabel final : public QWidget {
    Q_OBJECT
public:
    SymbolLabel(const QString& symbol, const QString& text, QColor colour, QFont font,
                QWidget* parent = nullptr);

    QString text() const;
    void setText(const QString& text);
    const QString& symbol() const { return symbol_; }

private:
    QString symbol_;
    QLabel* text_;
};

} // namespace tazel
