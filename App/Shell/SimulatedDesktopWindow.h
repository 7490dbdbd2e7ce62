#pragma once

#include "Platform/Simulated/SimulatedDesktop.h"

#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class QPlainTextEdit;

namespace tazel {

// The window of `tazel --simulated-desktop`: two simulated applications whose text fields are
// real editors, mirrored both ways (what the user types reaches the field, what the program
// writes shows in the editor), with the field's bounds following the editor so that overlays
// appear beside it; buttons that play the right-Ctrl gestures (double tap, Shift double tap,
// triple tap, hold), a switch for the Accessibility trust, and the connection in use.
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

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Field;
    void addApplication(const QString& bundleID, const QString& name, const QString& text);
    void playPresses(const std::vector<std::pair<int, bool>>& steps, EventFlags held);
    void syncFromFields();

    SimulatedDesktop& desktop_;
    std::vector<std::unique_ptr<Field>> fields_;
    QTimer sync_;
};

} // namespace tazel
