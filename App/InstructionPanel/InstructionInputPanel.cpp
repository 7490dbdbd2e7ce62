/*
 * Runs a frameless, always-on-top window holding a one-line input, an optional read-only message
 * and two chips over a painted card. The owner sets the state (busy, message) and then calls
 * layout, which computes the frames, moves the window and places the children; a changed message
 * gets its room only there. Keys of both text widgets pass through one event filter, which turns
 * them into callbacks to the owner or leaves them to the widget. The panel never hides itself on
 * submit, Escape or a close request: it reports them and waits for the owner.
 */
#include "App/InstructionPanel/InstructionInputPanel.h"

#include "App/InstructionPanel/InstructionChip.h"
#include "App/InstructionPanel/InstructionInk.h"
#include "App/InstructionPanel/InstructionSurface.h"
#include "TazelKit/Overlay/OverlayFont.h"
#include "TazelKit/Overlay/OverlayMask.h"
#include "TazelKit/Overlay/ScreenLookup.h"
#include "TazelKit/Overlay/TazelLoader.h"
#include "TazelKit/Support/Characters.h"

#include <QAbstractTextDocumentLayout>
#include <QCloseEvent>
#include <QFontMetricsF>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QTextEdit>

#include <cmath>

namespace tazel {

namespace {

// All three colour groups are set alike, so the text keeps its colours when the window loses
// activation or a widget is disabled. The transparent base and window roles let the card show
// through the text widgets.
QPalette inkPalette(QPalette palette) {
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        palette.setColor(group, QPalette::Text, InstructionInk::ink());
        palette.setColor(group, QPalette::WindowText, InstructionInk::ink());
        palette.setColor(group, QPalette::PlaceholderText, InstructionInk::secondary());
        palette.setColor(group, QPalette::Base, Qt::transparent);
        palette.setColor(group, QPalette::Window, Qt::transparent);
        palette.setColor(group, QPalette::Highlight, InstructionInk::highlight());
        palette.setColor(group, QPalette::HighlightedText, InstructionInk::ink());
    }
    return palette;
}

} // namespace

InstructionInputPanel::InstructionInputPanel(OverlayEnvironment environment)
    : QWidget(nullptr)
    , environment_(std::move(environment)) {
    setWindowTitle(QStringLiteral("Tazel"));
    // A tool window the window manager keeps above the others; it may take the keyboard.
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                   Qt::NoDropShadowWindowHint);
    // Has to be set before the window is first shown; without it the area around the card would be
    // opaque.
    setAttribute(Qt::WA_TranslucentBackground);
    // The panel outlives being closed and does not count as a last window whose closing ends the
    // application.
    setAttribute(Qt::WA_DeleteOnClose, false);
    setAttribute(Qt::WA_QuitOnClose, false);
    setPalette(inkPalette(palette()));
    mask_ = new OverlayMask(*this, environment_.compositing);

    // Back to front: the card, the loader, the input, the message line, the action chip, the
    // submit chip.
    surface_ = new InstructionSurface(this);
    replaceLoader();

    input_ = new QLineEdit(this);
    input_->setFrame(false);
    input_->setFont(overlayFont(inputFontSize));
    input_->setPalette(inkPalette(input_->palette()));
    input_->setAttribute(Qt::WA_MacShowFocusRect, false);
    input_->setPlaceholderText(QStringLiteral("Tell Tazel what to do…"));
    input_->setAccessibleName(QStringLiteral("Instruction"));
    input_->setTextMargins(0, 0, 0, 0);
    input_->installEventFilter(this);
    // textEdited fires for the user's typing but not for setText, so text put in by the program
    // does not call the owner back.
    connect(input_, &QLineEdit::textEdited, this, [this] {
        if (onTextEdited) {
            onTextEdited();
        }
    });

    output_ = new QTextEdit(this);
    output_->setReadOnly(true);
    output_->setAcceptRichText(false);
    output_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    output_->setFont(overlayFont(outputFontSize));
    output_->setPalette(inkPalette(output_->palette()));
    output_->setFrameShape(QFrame::NoFrame);
    output_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    output_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    output_->setLineWrapMode(QTextEdit::WidgetWidth);
    output_->viewport()->setAutoFillBackground(false);
    // With no document margin, the height measured in layout is the text's own height and its left
    // edge starts at the frame's edge.
    output_->document()->setDocumentMargin(0);
    output_->setFocusPolicy(Qt::ClickFocus);
    output_->installEventFilter(this);
    output_->hide();

    actionChip_ = new InstructionChip(QString(), this);
    actionChip_->hide();

    submitChip_ = new InstructionChip(QStringLiteral("Ctrl ↩"), this);
    submitChip_->setToolTip(QStringLiteral("Apply (Return or right Ctrl)"));
    submitChip_->setAccessibleName(QStringLiteral("Apply"));
    connect(submitChip_, &QAbstractButton::clicked, this, [this] {
        if (onSubmit) {
            onSubmit();
        }
    });

    resize(320, 60);
}

// The menu is deleted here, while the panel's own members still exist, rather than left to the
// base destructor that deletes the other children.
InstructionInputPanel::~InstructionInputPanel() {
    if (historyMenu_) {
        delete historyMenu_.data();
    }
}

// The busy state is given to the loader when it is built, so a change of state needs a new one.
// The old loader is hidden at once but deleted later, from the event loop. The new one takes the
// frame of the last layout; before the first layout there is none to take.
void InstructionInputPanel::replaceLoader() {
    if (loader_) {
        loader_->hide();
        loader_->deleteLater();
    }
    loader_ = new TazelLoader(busy_, environment_.preferences, TazelPixelArtwork::bundled(), this);
    if (!frames_.loader.isEmpty()) {
        place(*loader_, frames_.loader);
    }
    loader_->stackUnder(input_ ? static_cast<QWidget*>(input_) : surface_);
    // A new child starts on top of its siblings. Once the input exists, the loader goes beneath it
    // and the card beneath the loader.
    if (input_) {
        surface_->stackUnder(loader_);
    }
    loader_->show();
}

void InstructionInputPanel::setBusy(bool busy) {
    // Repeating the same state keeps the present loader instead of building another.
    if (busy == busy_) {
        return;
    }
    busy_ = busy;
    replaceLoader();
}

void InstructionInputPanel::setMessage(const QString& text) {
    output_->setPlainText(text);
}

QString InstructionInputPanel::message() const {
    return output_->toPlainText();
}

// Computes the frames from the current contents, then applies them. frames_ must be assigned
// before the first call of place, which reads the panel height from it. Call this again after
// changing the message or a chip, since nothing here follows such changes by itself.
void InstructionInputPanel::layout(const QRectF& anchor, bool showingAnswer) {
    const QFont inputFont = input_->font();
    const QFontMetricsF metrics(inputFont);
    InstructionPanelLayout::Content content;
    content.inputLineHeight = metrics.lineSpacing();
    if (showingAnswer) {
        content.answerWidth = metrics.horizontalAdvance(input_->text());
    }
    content.chipWidth = InstructionPanelLayout::chipWidth(submitChip_->naturalWidth());
    // isHidden tells whether the chip itself was hidden; isVisible would also be false whenever
    // the whole panel is off screen.
    content.showsActionChip = !actionChip_->isHidden();
    // With an empty message no measuring function is handed over.
    if (!output_->toPlainText().isEmpty()) {
        content.outputTextHeight = [this](double width) -> std::optional<double> {
            // Measured on a copy: the view lays its own document out at its current width.
            const std::unique_ptr<QTextDocument> document(output_->document()->clone());
            document->setDefaultFont(output_->font());
            document->setTextWidth(width);
            if (!document->documentLayout()) {
                return std::nullopt;
            }
            return document->size().height();
        };
    }
    frames_ = InstructionPanelLayout::frames(content);

    const QSizeF size = frames_.panelSize;
    const QRectF onScreen = InstructionPanelLayout::panelFrame(frames_, anchor, *environment_.screens);
    frame_ = onScreen;
    setGeometry(ScreenLookup::toWindowSystem(onScreen));
    // The final size comes from the computed panel size, rounded to whole units: 59.6 becomes 60.
    resize(static_cast<int>(std::lround(size.width())), static_cast<int>(std::lround(size.height())));

    place(*surface_, frames_.surface);
    place(*loader_, frames_.loader);
    place(*input_, frames_.input);
    place(*submitChip_, frames_.submitChip);
    if (frames_.actionChip) {
        place(*actionChip_, *frames_.actionChip);
    }
    output_->setVisible(frames_.output.has_value());
    if (frames_.output) {
        place(*output_, *frames_.output);
    }
    mask_->update();
    update();
}

bool InstructionInputPanel::isShaped() const {
    return mask_->isShaping();
}

// Turns a bottom-up frame into Qt's top-down coordinates. In a panel 60 high, a frame at y 10 with
// height 20 gets top 60 - 10 - 20 = 30. Fractional edges are widened outwards to whole units, so
// the content is not cut.
void InstructionInputPanel::place(QWidget& view, const QRectF& frame) {
    // Frames count from the panel's bottom edge, upwards.
    const double top = frames_.panelSize.height() - frame.y() - frame.height();
    view.setGeometry(QRectF(frame.x(), top, frame.width(), frame.height()).toAlignedRect());
}

// Showing comes first, because a window must be visible to be activated; the input then receives
// the keyboard.
void InstructionInputPanel::orderFront() {
    // A window that stays on top comes up above the others when shown.
    show();
    activateWindow();
    input_->setFocus(Qt::OtherFocusReason);
}

void InstructionInputPanel::orderOut() {
    if (historyMenu_) {
        historyMenu_->close();
    }
    hide();
}

// Opens the menu below the input and returns at once; the outcome arrives through the callbacks. A
// menu still open is closed first, which runs its own closed callback before the new menu appears.
void InstructionInputPanel::showHistory(const QStringList& entries, std::function<void(int index)> chosen,
                                        std::function<void()> closed) {
    if (historyMenu_) {
        historyMenu_->close();
        historyMenu_->deleteLater();
    }
    auto* menu = new QMenu(this);
    historyMenu_ = menu;
    for (qsizetype index = 0; index < entries.size(); ++index) {
        QAction* item = menu->addAction(Characters::prefix(entries.at(index), historyTitleLength));
        // The owner gets the position in entries, not the title, so two long entries shortened to
        // the same title remain distinct.
        item->setData(static_cast<int>(index));
        connect(item, &QAction::triggered, menu, [chosen, index] {
            if (chosen) {
                chosen(static_cast<int>(index));
            }
        });
    }
    // Runs whenever the menu hides, whether an entry was chosen or not. Deletion is deferred
    // because the menu is still emitting this signal.
    connect(menu, &QMenu::aboutToHide, menu, [menu, closed] {
        if (closed) {
            closed();
        }
        menu->deleteLater();
    });
    menu->popup(input_->mapToGlobal(input_->rect().bottomLeft()));
}

bool InstructionInputPanel::eventFilter(QObject* watched, QEvent* event) {
    if (watched == input_ && event->type() == QEvent::InputMethod) {
        // A non-empty preedit string means composition is under way; an event with an empty one,
        // as on commit or cancel, ends it. Returning false still lets the field process the event.
        composing_ = !static_cast<QInputMethodEvent*>(event)->preeditString().isEmpty();
        return false;
    }
    if ((watched == input_ || watched == output_) &&
        (event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride)) {
        const auto& key = *static_cast<QKeyEvent*>(event);
        if (event->type() == QEvent::ShortcutOverride) {
            // Keys the panel answers itself never reach the application's shortcuts.
            if (key.key() == Qt::Key_Escape || key.key() == Qt::Key_Tab || key.key() == Qt::Key_Backtab) {
                // Accepting the override makes Qt deliver the key as an ordinary key press, which
                // then reaches handleKey.
                event->accept();
            }
            return false;
        }
        return handleKey(watched, key);
    }
    return QWidget::eventFilter(watched, event);
}

// Returns true when the key is used up and false when the widget should handle it. Escape and
// Return work from both the input and the message; the remaining cases apply to the input alone,
// so selecting and copying in the message keep their usual keys.
bool InstructionInputPanel::handleKey(QObject* watched, const QKeyEvent& key) {
    // While an input method composes, every key is the input method's.
    if (watched == input_ && composing_) {
        return false;
    }
    // The key counts as handled even with no callback set, so it does not fall through to the
    // widget.
    const auto call = [](const std::function<void()>& callback) {
        if (callback) {
            callback();
        }
        return true;
    };
    switch (key.key()) {
    case Qt::Key_Escape:
        return call(onEscape);
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return call(onSubmit);
    default:
        break;
    }
    if (watched != input_) {
        return false;
    }
    switch (key.key()) {
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        // Swallowed, so Tab does not move the focus out of the input.
        return true;
    case Qt::Key_Up:
        if (input_->text().isEmpty()) {
            return call(onHistory);
        }
        // As in a one-line field elsewhere: up goes to the start of the line.
        input_->home(key.modifiers().testFlag(Qt::ShiftModifier));
        return true;
    default:
        return false;
    }
}

// The window paints beneath its children, so the shadow lies behind the card and follows the
// geometry that layout gave it.
void InstructionInputPanel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    mask_->paintGround(painter);
    InstructionSurface::paintShadow(painter, QRectF(surface_->geometry()));
}

void InstructionInputPanel::closeEvent(QCloseEvent* event) {
    // Closed by the window manager: the same as Escape; the owner decides when it goes.
    event->ignore();
    if (onEscape) {
        onEscape();
    }
}

} // namespace tazel
