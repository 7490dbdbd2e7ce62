#pragma once

#include "App/InstructionPanel/InstructionPanelLayout.h"
#include "TazelKit/Overlay/OverlayEnvironment.h"

#include <QMenu>
#include <QPointer>
#include <QRectF>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QLineEdit;
class QTextEdit;

namespace tazel {

class InstructionChip;
class InstructionSurface;
class OverlayMask;
class TazelLoader;

// The instruction panel's window: a small frameless tool window that floats above the other
// applications beside a caret and, unlike the other overlays, takes the keyboard. From left to
// right it shows the loader and a paper card holding the one-line input with its submit chip and,
// below, a read-only line for messages.
//
// The panel answers its own keys and tells its owner through the callbacks: Escape, Return (in
// the input, or with the message line focused), Up on an empty input (the history), and every
// edit the user makes in the input. While an input method composes in the input, every key goes
// to the input method. Tab never leaves the input. Geometry is set in screen coordinates with the
// origin at the bottom left, converted at the window. While nothing composites its transparency,
// the window is shaped to the card and the loader.
class InstructionInputPanel final : public QWidget {
    Q_OBJECT
public:
    static constexpr double inputFontSize = 12;
    static constexpr double outputFontSize = 11;
    // Characters of a history entry shown in the menu.
    static constexpr qsizetype historyTitleLength = 70;

    explicit InstructionInputPanel(OverlayEnvironment environment);
    ~InstructionInputPanel() override;

    QLineEdit* input() const { return input_; }
    QTextEdit* output() const { return output_; }
    InstructionChip* submitChip() const { return submitChip_; }
    InstructionChip* actionChip() const { return actionChip_; }
    InstructionSurface* surface() const { return surface_; }
    TazelLoader* loader() const { return loader_; }
    QMenu* historyMenu() const { return historyMenu_; }

    // The loader animates while busy.
    bool isBusy() const { return busy_; }
    void setBusy(bool busy);
    // The message line's text; empty hides the line at the next layout.
    void setMessage(const QString& text);
    QString message() const;
    // Whether an input method is composing in the input.
    bool isComposing() const { return composing_; }
    // Whether the window is shaped to the card and the loader now (nothing composites).
    bool isShaped() const;

    // Sizes the card for its rows (widened for the input's text while it shows an answer) and
    // places the panel beside `anchor`.
    void layout(const QRectF& anchor, bool showingAnswer);
    const InstructionPanelLayout::Frames& frames() const { return frames_; }
    // The last frame set, in screen coordinates (origin bottom left).
    std::optional<QRectF> frame() const { return frame_; }

    // Shows the panel, activates it and gives the input the keyboard.
    void orderFront();
    void orderOut();

    // Opens the history menu under the input, newest first, each entry cut to 70 characters.
    // `chosen` hears the index of a picked entry; `closed` runs when the menu goes, picked or not.
    void showHistory(const QStringList& entries, std::function<void(int index)> chosen,
                     std::function<void()> closed);

    std::function<void()> onEscape;
    std::function<void()> onSubmit;
    std::function<void()> onHistory;
    // The user changed the input's text (never for text set by the program).
    std::function<void()> onTextEdited;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    bool handleKey(QObject* watched, const QKeyEvent& key);
    void place(QWidget& view, const QRectF& frame);
    void replaceLoader();

    OverlayEnvironment environment_;
    InstructionSurface* surface_ = nullptr;
    TazelLoader* loader_ = nullptr;
    QLineEdit* input_ = nullptr;
    QTextEdit* output_ = nullptr;
    InstructionChip* actionChip_ = nullptr;
    InstructionChip* submitChip_ = nullptr;
    OverlayMask* mask_ = nullptr; // a child of the panel
    QPointer<QMenu> historyMenu_;
    bool busy_ = false;
    bool composing_ = false;
    InstructionPanelLayout::Frames frames_;
    std::optional<QRectF> frame_;
};

} // namespace tazel
