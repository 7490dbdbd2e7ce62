#pragma once

#include "Platform/Simulated/SimulatedDesktop.h"
#include "TazelKit/Overlay/ScreenLookup.h"

#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class QKeyEvent;
class QPlainTextEdit;

namespace tazel {

// The window of `tazel --simulated-desktop`: two simulated applications whose text fields are
// real editors, mirrored both ways (what the user types reaches the field, what the program
// writes shows in the editor), with the field's bounds following the editor and the desktop's
// screens following the real ones, so that overlays appear beside the caret; buttons that play
// the right-Ctrl gestures (double tap, Shift double tap, triple tap, hold), a switch for the
// Accessibility trust, and the connection in use. Keys typed into a field go through the
// simulated keyboard first, so the action bar takes the keys it uses and right Ctrl plays the
// gestures too.
class SimulatedDesktopWindow final : public QWidget {
    Q_OBJECT
public:
    // `saveKey` stores an Anthropic key and chooses that connection; none offers only the stub.
    SimulatedDesktopWindow(SimulatedDesktop& desktop, std::function<void(const QString&)> saveKey,
                           bool usesStub, QWidget* parent = nullptr);
    ~SimulatedDesktopWindow() override;

    // The right-Ctrl gestures, played on the simulated keyboard with real timing.
    void playDoubleTap(bool shift);
    void playTripleTap();
    void playHold();

    // A fix from start to end, for the smoke test: the first field takes the focus, a double tap
    // is played, and `done` hears whether its text changed within 15 s.
    void smokeFix(std::function<void(bool fixed)> done);

    // Runs when the user has closed the window (the program then ends).
    std::function<void()> onClosed;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    struct Field;
    void addApplication(const QString& bundleID, const QString& name, const QString& text);
    void playPresses(const std::vector<std::pair<int, bool>>& steps, EventFlags held);
    void syncFromFields();
    void syncScreens();
    // Offers a key typed into a field to the simulated keyboard; false when it was swallowed.
    bool passKey(const QKeyEvent& key);

    SimulatedDesktop& desktop_;
    const std::shared_ptr<Screens> screens_ = ScreenLookup::system();
    EventFlags heldModifiers_ = 0;
    std::vector<std::unique_ptr<Field>> fields_;
    QTimer sync_;
};

} // namespace tazel
