#pragma once

#include <QPushButton>
#include <QString>
#include <QWidget>

class QLabel;
class QToolButton;

namespace tazel {

class GlobalShortcuts;

// Records the global shortcut of one name: click it, press a key combination (with Ctrl, Alt or
// Super, or a function key alone); Backspace or Delete clears it, Escape gives up. While it waits
// for keys the shortcuts' recorder focus is on, so that gestures and shortcuts are not acted on.
// Below it stands why the shortcut does not work, when the desktop says so (another application
// holds it).
class ShortcutRecorder final : public QWidget {
    Q_OBJECT
public:
    ShortcutRecorder(GlobalShortcuts& shortcuts, QString name, QWidget* parent = nullptr);
    ~ShortcutRecorder() override;

    bool isRecording() const { return recording_; }
    void startRecording();
    // What the field shows, and the problem shown under it (empty when none).
    QString fieldText() const;
    QString problemText() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Shows the shortcut as stored now: it may have been recorded elsewhere meanwhile.
    void showEvent(QShowEvent* event) override;

private:
    void stopRecording();
    void showShortcut();

    GlobalShortcuts& shortcuts_;
    const QString name_;
    QPushButton* field_;
    QToolButton* clear_;
    QLabel* problem_;
    bool recording_ = false;
};

} // namespace tazel
