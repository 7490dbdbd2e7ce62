#include "App/InstructionPanel/InstructionInputPanel.h"
#include "App/InstructionPanel/InstructionSurface.h"
#include "Platform/Linux/X11Compositing.h"
#include "TazelKit/Overlay/ActionBarController.h"
#include "TazelKit/Overlay/FixPillController.h"
#include "TazelKit/Overlay/HUDController.h"
#include "tests/Common/AsyncTesting.h"
#include "tests/RealDesktop/RealDesktop.h"
#include "tests/RealDesktop/Session/XTestTyping.h"

#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>

#include <gtest/gtest.h>

namespace tazel::test {

namespace {

// A window of one plain colour under the overlays: what they leave uncovered shows it on the
// screen, what they draw black does not.
const QColor backdropColour(40, 120, 200);
const QRect backdropArea(100, 100, 700, 400); // X11 coordinates, origin top left

bool near(QColor a, QColor b, int tolerance) {
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

// A pixel of an overlay's face, fully faded in: the faces are warm and light, the backdrop is
// blue, and black is what a window shows where nothing composites its transparency.
bool face(QColor colour) {
    return colour.red() > 220;
}

// The screen as the X server shows it (as a compositing manager painted it, when one runs).
QImage grab(const QRect& area) {
    return QGuiApplication::primaryScreen()
        ->grabWindow(0, area.x(), area.y(), area.width(), area.height())
        .toImage();
}

// Keeps a grab, four times as large, to look at pixel by pixel.
void saveShot(const QImage& image, const QString& name) {
    const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/../../overlay-shots");
    QDir().mkpath(folder);
    image.scaled(image.size() * 4, Qt::IgnoreAspectRatio, Qt::FastTransformation)
        .save(folder + u'/' + name + QStringLiteral(".png"));
}

class OverlayCompositingTest : public RealDesktopTest {
protected:
    void SetUp() override {
        RealDesktopTest::SetUp();
        if (!desktop) {
            return;
        }
        // The action bar closes when another application comes to the front: the window manager's
        // activation after a test before this one closed its windows must be over, and heard by the
        // workspace (whose events the main loop reads), before the bar shows.
        ASSERT_TRUE(desktop->gtk->present());
        ASSERT_TRUE(pumpUntil([&] {
            return desktop->workspace->frontmostProcess() == desktop->gtk->pid() &&
                   inputFocusProcess() == desktop->gtk->pid();
        }));
        pumpMainLoop();
        compositing = X11Compositing::open(desktop->session->display().toUtf8());
        ASSERT_TRUE(compositing);
        backdrop.setWindowFlags(Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint);
        QPalette colours = backdrop.palette();
        colours.setColor(QPalette::Window, backdropColour);
        backdrop.setPalette(colours);
        backdrop.setAutoFillBackground(true);
        backdrop.setGeometry(backdropArea);
        backdrop.show();
        ASSERT_TRUE(pumpUntil([&] { return near(grab(backdropArea).pixel(5, 5), backdropColour, 2); }));
    }
    void TearDown() override {
        if (manager.state() != QProcess::NotRunning) {
            manager.terminate();
            manager.waitForFinished(5000);
        }
    }

    // The X11 rectangle of an overlay window.
    static QRect onScreen(const QWidget& window) {
        return QRect(window.mapToGlobal(QPoint(0, 0)), window.size());
    }

    // One overlay on the screen: a point of its face, and points around its rounded faces where
    // what lies under it must show.
    struct Shown {
        QString name;
        const QWidget* window;
        QPoint face;
        std::vector<QPoint> uncovered;
    };

    // Waits until every overlay shows on the screen, keeps the grabs to look at, and checks what
    // shows around their rounded faces.
    void check(const std::vector<Shown>& overlays, const QString& shotSuffix, int shadowTolerance) {
        const auto allShown = [&] {
            return std::all_of(overlays.begin(), overlays.end(), [](const Shown& overlay) {
                return face(grab(onScreen(*overlay.window)).pixel(overlay.face));
            });
        };
        const bool appeared = pumpUntil(allShown);
        for (const Shown& overlay : overlays) {
            const QImage shot = grab(onScreen(*overlay.window));
            saveShot(shot, QStringLiteral("real-") + overlay.name + u'-' + shotSuffix);
            EXPECT_TRUE(face(shot.pixel(overlay.face))) << overlay.name.toStdString() << " did not show";
            for (const QPoint point : overlay.uncovered) {
                EXPECT_TRUE(near(shot.pixel(point), backdropColour, shadowTolerance))
                    << shotSuffix.toStdString() << ", " << overlay.name.toStdString() << " at " << point.x()
                    << "," << point.y() << ": " << QColor(shot.pixel(point)).name().toStdString();
            }
        }
        EXPECT_TRUE(appeared) << shotSuffix.toStdString();
    }

    // Shows a HUD message, the action bar and the fix pill over the backdrop, then the
    // instruction panel (which takes the keyboard, and so closes the action bar), and checks each.
    void checkOverlays(const QString& shotSuffix, int shadowTolerance) {
        const double height = QGuiApplication::primaryScreen()->geometry().height();
        // Rectangles in the program's coordinates (origin bottom left) of X11 rectangles.
        const auto programRect = [height](double x, double y, double width, double rectHeight) {
            return QRectF(x, height - y - rectHeight, width, rectHeight);
        };
        const OverlayEnvironment environment = OverlayEnvironment::system(desktop->clock, compositing);
        HUDController hud{environment};
        hud.showMessage(QStringLiteral("Fixed"), QStringLiteral("checkmark.circle.fill"),
                        programRect(300, 200, 2, 20), 30);
        ActionBarController bar{*desktop->keyboard, *desktop->workspace, environment};
        const QRectF caret = programRect(500, 300, 0, 18);
        bar.show(
            caret, std::nullopt,
            {{QStringLiteral("fix"), QStringLiteral("Fix spelling"), std::nullopt},
             {QStringLiteral("short"), QStringLiteral("Shorter"), std::nullopt}},
            [](const ActionBarItem&) {}, [] {});
        FixPillController pill{environment};
        pill.show(programRect(150, 380, 300, 24), QStringLiteral("Teh cat"), QStringLiteral("The cat"), 30,
                  [] {});

        const QWidget& hudWindow = *hud.panel();
        const QWidget& barWindow = *bar.panel();
        const QWidget& pillWindow = *pill.panel();
        const int caretX = static_cast<int>(caret.right()) - onScreen(barWindow).x();
        check(
            {// Around the pill: the margin and the outside of its rounded corner.
             {QStringLiteral("hud"),
              &hudWindow,
              {hudWindow.width() - 9 - 5, 9 + 3},
              {{1, 1},
               {9, 9},
               {hudWindow.width() - 2, hudWindow.height() / 2},
               {hudWindow.width() / 2, hudWindow.height() - 2}}},
             // The character before the caret (the first pill lies level with the caret's
             // middle, 23 points below the top), the gap between the pills and the margin.
             {QStringLiteral("action-bar"),
              &barWindow,
              {barWindow.width() - 12 - 5, 12 + 3},
              {{caretX - 3, 12 + 11}, {caretX, 12 + 11}, {barWindow.width() / 2, 12 + 22 + 2}, {2, 2}}},
             {QStringLiteral("fix-pill"),
              &pillWindow,
              {pillWindow.width() - 9 - 5, 9 + 3},
              {{1, 1},
               {9, 9},
               {pillWindow.width() - 2, pillWindow.height() / 2},
               {pillWindow.width() / 2, pillWindow.height() - 2}}}},
            shotSuffix, shadowTolerance);
        pill.hide();
        bar.hide();
        hud.hide();

        // The window manager keeps its windows under the backdrop (which it does not manage)
        // until the backdrop goes under them; the test windows lie elsewhere.
        backdrop.lower();
        InstructionInputPanel panel{environment};
        panel.layout(programRect(200, 150, 2, 18), false);
        panel.orderFront();
        const QRect card = panel.surface()->geometry();
        // Left of the loader, above and below the card, and outside its corner.
        check({{QStringLiteral("instruction-panel"),
                &panel,
                {card.center().x(), card.top() + 2},
                {{1, 1}, {card.center().x(), 2}, {card.center().x(), panel.height() - 2}, card.topLeft()}}},
              // The card casts a stronger shadow than the pills.
              shotSuffix, 2 * shadowTolerance);
        panel.orderOut();
        backdrop.raise();
    }

    std::shared_ptr<X11Compositing> compositing;
    QWidget backdrop;
    QProcess manager;
};

TEST_F(OverlayCompositingTest, RoundedOverlaysShowNoBlackAroundThemWithOrWithoutACompositingManager) {
    ASSERT_FALSE(compositing->isActive()) << "the session runs no compositing manager of its own";
    checkOverlays(QStringLiteral("without-compositor"), 2);

    const QString xcompmgr = QStandardPaths::findExecutable(QStringLiteral("xcompmgr"));
    ASSERT_FALSE(xcompmgr.isEmpty()) << "xcompmgr is not installed (scripts/install-deps installs it)";
    manager.setProcessEnvironment(desktop->session->environment());
    manager.start(xcompmgr, {});
    ASSERT_TRUE(manager.waitForStarted());
    ASSERT_TRUE(pumpUntil([&] { return compositing->isActive(); }));
    // The faint soft shadow falls on the backdrop now.
    checkOverlays(QStringLiteral("with-compositor"), 12);

    manager.terminate();
    ASSERT_TRUE(manager.waitForFinished(5000));
    EXPECT_TRUE(pumpUntil([&] { return !compositing->isActive(); }));
}

} // namespace

} // namespace tazel::test
