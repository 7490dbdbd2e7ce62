/*
 * Lays out a symbol and a wrapping text side by side in one colour. The symbol is drawn once, in
 * the constructor, at the line height of the font; setText later replaces the text and the
 * accessible name but not the image.
 */
#include "App/SettingsWindow/SymbolLabel.h"

#include "TazelKit/Overlay/SymbolImage.h"

#include <QHBoxLayout>
#include <QLabel>

namespace tazel {

SymbolLabel::SymbolLabel(const QString& symbol, const QString& text, QColor colour, QFont font,
                         QWidget* parent)
    : QWidget(parent)
    , symbol_(symbol)
    , text_(new QLabel(text, this)) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    auto* image = new QLabel(this);
    const double side = QFontMetricsF(font).height();
    image->setPixmap(SymbolImage::render(symbol, side, colour, devicePixelRatioF()));
    // The cast drops the fraction, so one pixel is added to keep the image from being cut: a
    // height of 16.4 gives 17.
    image->setFixedSize(static_cast<int>(side) + 1, static_cast<int>(side) + 1);
    // Top alignment keeps the symbol beside the first line when the text wraps.
    layout->addWidget(image, 0, Qt::AlignTop);
    // Plain text shows characters such as < as they are instead of reading them as markup.
    text_->setTextFormat(Qt::PlainText);
    text_->setWordWrap(true);
    text_->setFont(font);
    QPalette palette = text_->palette();
    palette.setColor(QPalette::WindowText, colour);
    text_->setPalette(palette);
    layout->addWidget(text_, 1);
    setAccessibleName(text);
}

QString SymbolLabel::text() const {
    return text_->text();
}

void SymbolLabel::setText(const QString& text) {
    text_->setText(text);
    setAccessibleName(text);
}

} // namespace tazel
