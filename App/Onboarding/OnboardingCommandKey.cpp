/*
 * Draws a picture of the right Ctrl key and offers it as a plain picture, as a button and as a row
 * with a "×2" mark. Picture and button share one paint function and one padded size, so the key
 * looks the same in both; the button adds a focus ring and a shift while pressed. The row knows
 * its key only as a widget, but places the mark by the shared key size and margins, so it needs a
 * key laid out the same way.
 */
#include "App/Onboarding/OnboardingCommandKey.h"

#include "TazelKit/Overlay/CommandPillFace.h"
#include "TazelKit/Overlay/OverlayFont.h"
#include "TazelKit/Overlay/TazelPalette.h"

#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace tazel {

namespace {

constexpr double keyRadius = 11;

QPainterPath rounded(const QRectF& rect, double radius) {
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    return path;
}

QSize paddedKeySize() {
    const QSizeF size = OnboardingCommandKey::keySize.grownBy(OnboardingCommandKey::margins);
    // Rounded up, because a widget has whole pixels and rounding down could cut off the edge of
    // the shadow.
    return {static_cast<int>(std::ceil(size.width())), static_cast<int>(std::ceil(size.height()))};
}

QPointF keyOrigin() {
    return {OnboardingCommandKey::margins.left(), OnboardingCommandKey::margins.top()};
}

} // namespace

namespace OnboardingCommandKey {

QColor faceBorder(bool increasedContrast) {
    return increasedContrast ? QColor::fromRgbF(0.35f, 0.35f, 0.35f) : TazelPalette::neutralEdge();
}

void paint(QPainter& painter, QPointF origin, bool increasedContrast) {
    // Paired with the restore at the end, so the caller's pen, font and render hints come back
    // unchanged.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF face(origin, keySize);
    // The same shape 4 points lower. The face is painted over it, and the strip left showing at
    // the bottom looks like the side of the key.
    const QRectF base = face.translated(0, 4);
    paintSoftShadow(painter, base, keyRadius, Qt::black, 0.08, 3, QPointF(0, 4));

    painter.fillPath(rounded(base, keyRadius), TazelPalette::mountBase());
    QLinearGradient fill(face.topLeft(), face.bottomRight());
    fill.setColorAt(0, TazelPalette::neutralTop());
    fill.setColorAt(1, TazelPalette::neutralBottom());
    painter.fillPath(rounded(face, keyRadius), fill);
    painter.setPen(QPen(faceBorder(increasedContrast), 1));
    // Half the 1 point pen inwards, with the radius reduced to match, so the stroke stays inside
    // the face.
    painter.drawPath(rounded(face.adjusted(0.5, 0.5, -0.5, -0.5), keyRadius - 0.5));

    // The glyph at the top leading corner, the key's name centred below it.
    const QRectF content = face.adjusted(13, 9, -13, -9);
    painter.setPen(TazelPalette::secondary());
    const QFont glyph = overlayFont(25);
    const QFont name = overlayFont(13);
    const QFontMetricsF glyphMetrics(glyph);
    const QFontMetricsF nameMetrics(name);
    // Both lines and the 6 points between them are centred as one block. With line heights of 30
    // and 16 the block is 52; in a content height of 60 it starts 4 below the top.
    const double block = glyphMetrics.height() + 6 + nameMetrics.height();
    const double top = content.top() + (content.height() - block) / 2;
    painter.setFont(glyph);
    painter.drawText(QRectF(content.left(), top, content.width(), glyphMetrics.height()),
                     Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Ctrl"));
    painter.setFont(name);
    painter.drawText(
        QRectF(content.left(), top + glyphMetrics.height() + 6, content.width(), nameMetrics.height()),
        Qt::AlignHCenter | Qt::AlignVCenter, QStringLiteral("right"));
    painter.restore();
}

} // namespace OnboardingCommandKey

OnboardingKeyPicture::OnboardingKeyPicture(std::function<bool()> increasedContrast, QWidget* parent)
    : QWidget(parent)
    , increasedContrast_(std::move(increasedContrast)) {
    setAttribute(Qt::WA_TranslucentBackground);
    // Works inside the constructor because sizeHint() depends only on shared constants, not on
    // members set later.
    setFixedSize(sizeHint());
}

QSize OnboardingKeyPicture::sizeHint() const {
    return paddedKeySize();
}

void OnboardingKeyPicture::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // Contrast is asked at each paint, so a repaint is enough to show a change. The function must
    // be set, as it is called without a check.
    OnboardingCommandKey::paint(painter, keyOrigin(), increasedContrast_());
}

OnboardingKeyButton::OnboardingKeyButton(std::function<bool()> increasedContrast, QColor ringColour,
                                         QWidget* parent)
    : QAbstractButton(parent)
    , increasedContrast_(std::move(increasedContrast))
    , ringColour_(std::move(ringColour)) {
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::StrongFocus);
    setFixedSize(sizeHint());
    // The key is drawn at pressOffset(), so both press and release need a repaint. qOverload picks
    // the update() that takes no arguments.
    connect(this, &QAbstractButton::pressed, this, qOverload<>(&QWidget::update));
    connect(this, &QAbstractButton::released, this, qOverload<>(&QWidget::update));
}

QSize OnboardingKeyButton::sizeHint() const {
    return paddedKeySize();
}

void OnboardingKeyButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (hasFocus()) {
        // The ring lies 4 points outside the face at its resting place. It leaves out the press
        // offset, so it stays still while the key moves, and it is painted first so that the key
        // lies on top.
        const QRectF ring = QRectF(keyOrigin(), OnboardingCommandKey::keySize).adjusted(-4, -4, 4, 4);
        painter.setPen(QPen(ringColour_, 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(ring, 13, 13);
    }
    OnboardingCommandKey::paint(painter, keyOrigin() + QPointF(0, pressOffset()), increasedContrast_());
}

OnboardingKeyRow::OnboardingKeyRow(QWidget* key, QWidget* parent)
    : QWidget(parent)
    , key_(key)
    , timesTwo_(new QLabel(QStringLiteral("×2"), this)) {
    // The row becomes the key's parent and so deletes it. sizeHint() reads the key, which must
    // therefore not be null.
    key_->setParent(this);
    timesTwo_->setFont(overlayFont(22));
    timesTwo_->setAccessibleName(QString());
    timesTwo_->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Gives the mark its final size now, since resizeEvent() positions it by its width and height.
    timesTwo_->adjustSize();
    setFixedSize(sizeHint());
}

QSize OnboardingKeyRow::sizeHint() const {
    // Wide enough on both sides for the mark, so that the key stays centred.
    const int side = 42 + 8;
    return {key_->sizeHint().width() + 2 * side, key_->sizeHint().height()};
}

void OnboardingKeyRow::resizeEvent(QResizeEvent*) {
    const QSize keySize = key_->sizeHint();
    // At the row's fixed size this is 50, the same side space that sizeHint() adds.
    const int left = (width() - keySize.width()) / 2;
    key_->setGeometry(left, 0, keySize.width(), keySize.height());
    // The mark's trailing edge on the key's, moved 42 points on; centred on the key's face.
    const double keyRight =
        left + OnboardingCommandKey::margins.left() + OnboardingCommandKey::keySize.width();
    const double faceMiddle =
        OnboardingCommandKey::margins.top() + OnboardingCommandKey::keySize.height() / 2;
    // A mark 30 wide starts 12 points past the key face's right edge and ends 42 past it. Dividing
    // by 2.0 keeps the half point of an odd height until the rounding.
    timesTwo_->move(static_cast<int>(std::round(keyRight + 42 - timesTwo_->width())),
                    static_cast<int>(std::round(faceMiddle - timesTwo_->height() / 2.0)));
}

} // namespace tazel
