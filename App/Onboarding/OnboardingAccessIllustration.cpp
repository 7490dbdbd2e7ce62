/*
 * Paints a settings card whose switch is animated by two tasks on one clock. The loop task flips
 * the state through setOn(), which records where the ease began and starts a second task that only
 * asks for repaints. paintEvent() keeps no animation state of its own: it asks drawnProgress(),
 * which works out the position from the clock, so a missed frame costs smoothness but not
 * accuracy. Showing the widget or a change of reduce motion goes through restartLoop(), and hiding
 * drops both tasks.
 */
#include "App/Onboarding/OnboardingAccessIllustration.h"

#include "TazelKit/Overlay/CommandPillFace.h"
#include "TazelKit/Overlay/DisplayPreferences.h"
#include "TazelKit/Overlay/OverlayFont.h"
#include "TazelKit/Overlay/SymbolImage.h"
#include "TazelKit/Overlay/TazelPalette.h"
#include "TazelKit/Support/Async/Cancellation.h"
#include "TazelKit/Support/Async/CancellationError.h"
#include "TazelKit/Support/Async/Sleep.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QShowEvent>

#include <algorithm>
#include <cmath>

namespace tazel {

namespace {

constexpr double cardWidth = 300;
constexpr double padding = 20;
constexpr double headerHeight = 16;
constexpr double rowHeight = 40;
// 20 + 16 + 18 + 40 + 20 = 114; the 18 is the gap between header and row, which paintEvent()
// repeats when it places the row.
constexpr double cardHeight = padding + headerHeight + 18 + rowHeight + padding;
// Room for the card's shadow (radius 12, 6 points down).
constexpr QMarginsF shadowRoom{14, 10, 14, 20};
constexpr double frameSeconds = 1.0 / 60;
const QString switchName = QStringLiteral("Assistive technologies");

// Slow at both ends: 0.25 gives 0.125, 0.5 gives 0.5 and 0.75 gives 0.875. The clamp holds the
// result at 1 once the ease's time is over, so drawnProgress() needs no end check.
double easeInOut(double t) {
    t = std::clamp(t, 0.0, 1.0);
    return t < 0.5 ? 2 * t * t : 1 - std::pow(-2 * t + 2, 2) / 2;
}

QPainterPath rounded(const QRectF& rect, double radius) {
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    return path;
}

// Sleeps until `deadline`; false when the task was cancelled (its owner may be gone).
Task<bool> sleptUntil(Clock& clock, Duration deadline) {
    try {
        co_await sleepUntil(clock, deadline);
    } catch (const CancellationError&) {
    }
    // Back on the main thread before the caller touches the widget. Cancellation is read after
    // this hop, so a cancel that arrives during it counts too. On false the caller must return
    // without using its captured this.
    co_await resumeOnMain();
    co_return !isCancelled();
}

} // namespace

OnboardingAccessIllustration::OnboardingAccessIllustration(OnboardingLook look, QColor edge, Clock& clock,
                                                           std::optional<double> previewProgress,
                                                           QWidget* parent)
    : QWidget(parent)
    , look_(std::move(look))
    , edge_(std::move(edge))
    , clock_(clock)
    , previewProgress_(previewProgress)
    , reduceMotion_(look_.reduceMotion()) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::NoFocus);
    setAccessibleName(QString());
    setFixedSize(sizeHint());
    // The preferences may be absent; the look then has nothing to report and the loop changes only
    // on show and hide.
    if (look_.preferences) {
        preferencesSubscription_ = look_.preferences->changed().subscribe([this] { preferencesChanged(); });
    }
}

OnboardingAccessIllustration::~OnboardingAccessIllustration() = default;

QSize OnboardingAccessIllustration::sizeHint() const {
    // 300 + 14 + 14 by 114 + 10 + 20, so 328 by 144.
    return QSizeF(cardWidth, cardHeight).grownBy(shadowRoom).toSize();
}

double OnboardingAccessIllustration::progress() const {
    if (previewProgress_) {
        return std::clamp(*previewProgress_, 0.0, 1.0);
    }
    if (look_.reduceMotion()) {
        return 1;
    }
    return isOn_ ? 1 : 0;
}

double OnboardingAccessIllustration::drawnProgress() const {
    // Mixes from the position saved by setOn() to the current target. Turning on from 0, 0.075 s
    // into the 0.3 s ease gives t = 0.25 and a drawn 0.125. After a change without animation both
    // ends are equal, so the time has no effect.
    const double target = progress();
    if (previewProgress_ || look_.reduceMotion()) {
        return target;
    }
    const double t = secondsFromDuration(clock_.uptime() - easeStart_) / easeSeconds;
    return easeFrom_ + (target - easeFrom_) * easeInOut(t);
}

bool OnboardingAccessIllustration::isLooping() const {
    const AnyTaskHandle& handle = loop_.handle();
    // A cancelled task counts as stopped even if it has not yet run to its end.
    return handle.isValid() && !handle.isFinished() && !handle.isCancelled();
}

QColor OnboardingAccessIllustration::trackTop(double p) {
    // A straight blend per channel from beige (0.88, 0.84, 0.78) at 0 to orange (1.0, 0.72, 0.28)
    // at 1. The progress must stay within 0 to 1, or a channel could leave the range fromRgbF
    // accepts.
    return QColor::fromRgbF(0.88 + 0.12 * p, 0.84 - 0.12 * p, 0.78 - 0.5 * p);
}

QColor OnboardingAccessIllustration::trackBottom(double p) {
    return QColor::fromRgbF(0.84 + 0.09 * p, 0.78 - 0.29 * p, 0.70 - 0.66 * p);
}

QColor OnboardingAccessIllustration::cardBorder() const {
    return look_.increasedContrast() ? QColor::fromRgbF(0.4, 0.4, 0.4) : edge_;
}

QColor OnboardingAccessIllustration::trackBorder() const {
    return TazelPalette::withOpacity(Qt::black, look_.increasedContrast() ? 0.5 : 0.08);
}

void OnboardingAccessIllustration::setOn(bool on, bool animated, Duration from) {
    // Must be read before the state and start time change, since drawnProgress() uses both. Read
    // later, a switch turned round in mid-ease would jump instead of moving on from where it is
    // drawn.
    easeFrom_ = animated ? drawnProgress() : (on ? 1 : 0);
    easeStart_ = from;
    isOn_ = on;
    update();
    if (!animated) {
        frames_ = ScopedTask();
        return;
    }
    // Repaint every frame of the ease.
    const Duration start = easeStart_;
    frames_ = ScopedTask(spawn([this, start]() -> Task<void> {
        // The bound reaches one frame past the ease, so that frame 18, at 18 / 60 = 0.3 s, is
        // included and the last repaint shows the switch at its end position.
        for (int frame = 1; frame * frameSeconds < easeSeconds + frameSeconds; ++frame) {
            // Each deadline counts from the start of the ease, so one late frame does not delay
            // those after it.
            const bool slept = co_await sleptUntil(clock_, start + durationFromSeconds(frame * frameSeconds));
            if (!slept) {
                co_return;
            }
            update();
        }
    }));
}

void OnboardingAccessIllustration::restartLoop() {
    loop_ = ScopedTask();
    frames_ = ScopedTask();
    // In these cases the switch stands still, so one repaint is enough. The stored reduce motion
    // flag is tested here, and callers that may have seen it change update it first.
    if (previewProgress_ || reduceMotion_ || !isVisible()) {
        update();
        return;
    }
    // Every run begins with the switch off and no ease, wherever the previous run stopped.
    setOn(false, false, clock_.uptime());
    const Duration start = clock_.uptime();
    loop_ = ScopedTask(spawn([this, start]() -> Task<void> {
        // Each phase waits for its place on the cycle's grid, so a late wake-up never drifts.
        for (qint64 cycle = 0;; ++cycle) {
            // The third cycle (cycle = 2) has its base at 6.6 s: on at 7.6 s, off at 9.6 s, and
            // the next cycle at 9.9 s, just as the ease to off is complete.
            const Duration base = start + cycle * durationFromSeconds(3.3);
            const bool onDue = co_await sleptUntil(clock_, base + durationFromSeconds(1.0));
            if (!onDue) {
                co_return;
            }
            // The ease starts at the time that was due, not at the time of waking: a wake-up 0.1 s
            // late is drawn a third of the way through, at about 0.22. setOn() replaces only the
            // frame task, so the loop can call it without ending itself.
            setOn(true, true, base + durationFromSeconds(1.0));
            const bool offDue = co_await sleptUntil(clock_, base + durationFromSeconds(3.0));
            if (!offDue) {
                co_return;
            }
            setOn(false, true, base + durationFromSeconds(3.0));
            const bool nextDue = co_await sleptUntil(clock_, base + durationFromSeconds(3.3));
            if (!nextDue) {
                co_return;
            }
        }
    }));
}

void OnboardingAccessIllustration::preferencesChanged() {
    const bool reduceMotion = look_.reduceMotion();
    // Only a real change of reduce motion restarts the loop. Other preferences, such as contrast,
    // are read while painting and need just the repaint below, which leaves the cycle undisturbed.
    if (reduceMotion != reduceMotion_) {
        reduceMotion_ = reduceMotion;
        restartLoop();
    }
    update();
}

void OnboardingAccessIllustration::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Read again before restartLoop(), which decides by the stored copy.
    reduceMotion_ = look_.reduceMotion();
    restartLoop();
}

void OnboardingAccessIllustration::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // Without this the loop would go on waking up for a widget nobody sees. The next show starts a
    // fresh cycle.
    loop_ = ScopedTask();
    frames_ = ScopedTask();
}

void OnboardingAccessIllustration::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF card(shadowRoom.left(), shadowRoom.top(), cardWidth, cardHeight);

    // The card, one layer with its shadow.
    paintSoftShadow(painter, card, 16, Qt::black, 0.06, 12, QPointF(0, 6));
    QLinearGradient fill(card.topLeft(), card.bottomRight());
    fill.setColorAt(0, TazelPalette::raised());
    fill.setColorAt(1, TazelPalette::paper());
    painter.fillPath(rounded(card, 16), fill);
    painter.setPen(QPen(cardBorder(), 0.75));
    // Inset by half the 0.75 pen, so that the whole stroke lies inside the card's edge.
    painter.drawPath(rounded(card.adjusted(0.375, 0.375, -0.375, -0.375), 15.6));

    // Header: the symbol and "Accessibility" in the agent colour.
    const QRectF content = card.adjusted(padding, padding, -padding, -padding);
    const QFont headerFont = overlayFont(12, QFont::Medium);
    const QPixmap symbol =
        SymbolImage::render(QStringLiteral("accessibility"), 14, TazelPalette::agent(), devicePixelRatioF());
    painter.drawPixmap(QPointF(content.left(), content.top() + 1), symbol);
    painter.setFont(headerFont);
    painter.setPen(TazelPalette::agent());
    painter.drawText(QRectF(content.left() + 19, content.top(), content.width() - 19, headerHeight),
                     Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Accessibility"));

    // Row: the desktop's one switch for every application, as its settings draw it: a tile with
    // the symbol, the name, the switch at the trailing end.
    const QRectF row(content.left(), content.top() + headerHeight + 18, content.width(), rowHeight);
    const QRectF tile(row.left() + 6, row.top() + 6, 28, 28);
    painter.setPen(Qt::NoPen);
    painter.setBrush(TazelPalette::agent());
    painter.drawRoundedRect(tile, 7, 7);
    painter.setBrush(Qt::NoBrush);
    const QPixmap glyph =
        SymbolImage::render(QStringLiteral("accessibility"), 20, Qt::white, devicePixelRatioF());
    painter.drawPixmap(tile.center() - QPointF(10, 10), glyph);
    // The name starts 12 points after the tile (6 + 28 + 12 = 46) and ends 8 before the 44 point
    // switch, which leaves 260 - 46 - 44 - 8 = 162.
    const QRectF name(row.left() + 46, row.top(), row.width() - 46 - 44 - 8, rowHeight);
    // 15 points, smaller where a wide font would not fit the name before the switch.
    QFont nameFont = overlayFont(15, QFont::Medium);
    // Shrinks one pixel at a time and stops at 11, even if the name is still too wide.
    while (nameFont.pixelSize() > 11 &&
           QFontMetricsF(nameFont).horizontalAdvance(switchName) > name.width()) {
        nameFont.setPixelSize(nameFont.pixelSize() - 1);
    }
    painter.setFont(nameFont);
    painter.setPen(look_.ink);
    painter.drawText(name, Qt::AlignLeft | Qt::AlignVCenter, switchName);

    // Read once, so that the track's colours and the knob's place belong to the same moment.
    const double p = drawnProgress();
    const QRectF track(row.right() - 44, row.center().y() - 13, 44, 26);
    QLinearGradient trackFill(track.topLeft(), track.bottomLeft());
    trackFill.setColorAt(0, trackTop(p));
    trackFill.setColorAt(1, trackBottom(p));
    painter.fillPath(rounded(track, 13), trackFill);
    painter.setPen(QPen(trackBorder(), 1));
    painter.drawPath(rounded(track.adjusted(0.5, 0.5, -0.5, -0.5), 12.5));
    // The knob travels 18 = 44 - 22 - 2 - 2, which keeps 2 points free at either end: its left
    // edge goes from 2 to 20.
    const QRectF knob(track.left() + 2 + 18 * p, track.top() + 2, 22, 22);
    paintSoftShadow(painter, knob, 11, Qt::black, 0.14, 1, QPointF(0, 1));
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    painter.drawEllipse(knob);
}

} // namespace tazel
