#include "TazelKit/Overlay/HUDController.h"
#include "TazelKit/Overlay/OverlayPanel.h"
#include "tests/RealDesktop/Fields.h"
#include "tests/RealDesktop/RealRoad.h"
#include "tests/RealDesktop/Session/XTestTyping.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>

namespace tazel::test {

namespace {

// Where the HUD stands on the X11 screen (origin top left).
QPointF hudCentre(const HUDController& hud) {
    return hud.panel() ? QRectF(hud.panel()->geometry()).center() : QPointF(-1, -1);
}

// The frame of the application's window on the X11 screen.
std::optional<QRectF> windowOf(RealDesktop& desktop, qint32 pid) {
    const AppRef app = desktop.workspace->runningApplication(pid);
    return app ? app->windowFrame() : std::nullopt;
}

// A small window in the corner of the 1280 x 800 screen farthest from `window`.
QRect cornerAwayFrom(const QRectF& window) {
    const QSize size(360, 180);
    const std::array<QRect, 4> corners{QRect(QPoint(0, 0), size), QRect(QPoint(920, 0), size),
                                       QRect(QPoint(0, 600), size), QRect(QPoint(920, 600), size)};
    const auto distance = [&](const QRect& corner) {
        const QPointF between = QRectF(corner).center() - window.center();
        return between.x() * between.x() + between.y() * between.y();
    };
    return *std::max_element(corners.begin(), corners.end(),
                             [&](const QRect& a, const QRect& b) { return distance(a) < distance(b); });
}

// After a fix in the GTK window's entry the HUD last stood at that entry's caret. A fix through
// the clipboard in another application (one without accessibility, whose caret is not known) and
// its undo show their messages over that application's window, not at the old caret, even with
// the pointer resting over the first window.
class HUDPlacementTest : public RealRoadTest {
protected:
    // Whether the HUD's newest message is this one, shown after the messages counted before.
    bool showedSince(std::size_t before, const QString& text) const {
        return hudMessages().size() > before && hudMessages().back() == text;
    }
};

TEST_F(HUDPlacementTest, TheHUDOfAClipboardFixStandsOverTheFrontApplication) {
    TestApplication& gtk = *desktop->gtk;
    ASSERT_TRUE(prepare(allFields()[0], typed));
    doubleTap();
    ASSERT_TRUE(pumpUntil([&] { return gtk.value(QStringLiteral("entry")) == fixed; }));
    ASSERT_TRUE(fixEnded());
    const std::optional<QRectF> gtkWindow = windowOf(*desktop, gtk.pid());
    ASSERT_TRUE(gtkWindow);
    ASSERT_TRUE(gtkWindow->contains(hudCentre(program->hud())));

    qputenv("NO_AT_BRIDGE", "1");
    const std::unique_ptr<TestApplication> other = desktop->startGtkWindow();
    qunsetenv("NO_AT_BRIDGE");
    ASSERT_TRUE(other);
    const QRect corner = cornerAwayFrom(*gtkWindow);
    ASSERT_TRUE(other->place(corner));
    std::optional<QRectF> otherWindow;
    ASSERT_TRUE(pumpUntil([&] {
        otherWindow = windowOf(*desktop, other->pid());
        return otherWindow && !otherWindow->intersects(*gtkWindow);
    })) << "the second window stayed over the first: "
        << corner.x() << "," << corner.y() << " gtk " << gtkWindow->x() << "," << gtkWindow->y() << " "
        << gtkWindow->width() << "x" << gtkWindow->height() << " other "
        << (otherWindow ? otherWindow->x() : -1) << "," << (otherWindow ? otherWindow->y() : -1);
    ASSERT_TRUE(other->set(QStringLiteral("entry"), typed));
    ASSERT_TRUE(other->focus(QStringLiteral("entry")));
    ASSERT_TRUE(pumpUntil([&] {
        return desktop->workspace->frontmostProcess() == other->pid() && inputFocusProcess() == other->pid();
    }));
    const QPointF gtkCentre = gtkWindow->center();
    ASSERT_TRUE(warpPointer(static_cast<int>(gtkCentre.x()), static_cast<int>(gtkCentre.y())));

    std::size_t before = hudMessages().size();
    doubleTap();

    ASSERT_TRUE(pumpUntil([&] { return other->value(QStringLiteral("entry")) == fixed; }))
        << other->value(QStringLiteral("entry")).value_or("?").toStdString();
    ASSERT_TRUE(pumpUntil([&] { return showedSince(before, QStringLiteral("Message ready")); }));
    // The panel's move reaches its geometry through the X server: wait for it, never at the old caret.
    EXPECT_TRUE(pumpUntil([&] { return otherWindow->contains(hudCentre(program->hud())); }))
        << hudCentre(program->hud()).x() << "," << hudCentre(program->hud()).y();
    ASSERT_TRUE(fixEnded());

    before = hudMessages().size();
    doubleTap(true);

    ASSERT_TRUE(pumpUntil([&] { return other->value(QStringLiteral("entry")) == typed; }))
        << other->value(QStringLiteral("entry")).value_or("?").toStdString();
    ASSERT_TRUE(pumpUntil([&] { return showedSince(before, QStringLiteral("Restored")); }));
    EXPECT_TRUE(pumpUntil([&] { return otherWindow->contains(hudCentre(program->hud())); }))
        << hudCentre(program->hud()).x() << "," << hudCentre(program->hud()).y();
    EXPECT_TRUE(settles());
}

} // namespace

} // namespace tazel::test
