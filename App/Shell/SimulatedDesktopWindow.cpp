/*
 * Shows two simulated applications as real editors and plays the hotkey's gestures into the
 * simulated keyboard. Data runs both ways between an editor and its simulated element: edits are
 * passed on by the editor's signals, and the program's writes are fetched by a timer, with a flag
 * that keeps one direction from setting off the other. Typed keys go through the simulated
 * keyboard first, and the editor gets only what that lets through. The same timer keeps the
 * simulated screens and pointer equal to the real ones, so that reported text bounds fit.
 */
#include "App/Shell/SimulatedDesktopWindow.h"

#include "Platform/Linux/X11KeySymbols.h"
#include "Platform/QtKeyCodes.h"
#include "TazelKit/Hotkey/HotkeyController.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBlock>
#include <QVBoxLayout>

namespace tazel {

// One simulated text field and the editor that shows it. The editor is a plain pointer because its
// group box owns it as a Qt child.
struct SimulatedDesktopWindow::Field {
    SimulatedAppPtr app;
    std::shared_ptr<SimulatedTextElement> element;
    QPlainTextEdit* editor = nullptr;
    // True while `syncFromFields` writes into the editor, whose change signals are then ignored.
    bool syncing = false;
};

namespace {

// A rectangle of the editor's viewport on the screen, in Accessibility coordinates (origin top
// left, y downwards) as an application reports its text's bounds; the program turns them into its
// own coordinates with the desktop's screens.
QRectF accessibilityRect(const QPlainTextEdit& editor, const QRect& local) {
    // Only the corner is mapped to the screen; the size is the same in both systems.
    return QRectF(QRect(editor.viewport()->mapToGlobal(local.topLeft()), local.size()));
}

QPushButton* gestureButton(const QString& title, QWidget* parent) {
    auto* button = new QPushButton(title, parent);
    // The simulated field keeps the keyboard while a gesture is played.
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

} // namespace

SimulatedDesktopWindow::SimulatedDesktopWindow(SimulatedDesktop& desktop,
                                               std::function<void(const QString&)> saveKey, bool usesStub,
                                               QWidget* parent)
    : QWidget(parent)
    , desktop_(desktop) {
    setWindowTitle(QStringLiteral("Tazel \u2014 simulated desktop"));
    auto* layout = new QVBoxLayout(this);
    auto* note =
        new QLabel(QStringLiteral("Type in a field, then play a gesture of the right Ctrl key."), this);
    layout->addWidget(note);

    auto* apps = new QHBoxLayout;
    layout->addLayout(apps, 1);
    addApplication(QStringLiteral("org.gnome.TextEditor"), QStringLiteral("Text Editor"),
                   QStringLiteral("I beleive teh meeting is tommorow."));
    addApplication(QStringLiteral("org.gnome.Notes"), QStringLiteral("Notes"),
                   QStringLiteral("Helo wrold, we can meet untill noon."));
    for (const auto& field : fields_) {
        auto* box = new QGroupBox(*field->app->localizedName(), this);
        auto* boxLayout = new QVBoxLayout(box);
        // The editors are created without a parent; from here on the box owns them and deletes
        // them with the window.
        field->editor->setParent(box);
        boxLayout->addWidget(field->editor);
        apps->addWidget(box);
    }

    auto* gestures = new QHBoxLayout;
    QPushButton* doubleTap = gestureButton(QStringLiteral("Double tap"), this);
    QPushButton* shiftDoubleTap = gestureButton(QStringLiteral("Shift double tap"), this);
    QPushButton* tripleTap = gestureButton(QStringLiteral("Triple tap"), this);
    QPushButton* hold = gestureButton(QStringLiteral("Hold"), this);
    connect(doubleTap, &QPushButton::clicked, this, [this] { playDoubleTap(false); });
    connect(shiftDoubleTap, &QPushButton::clicked, this, [this] { playDoubleTap(true); });
    connect(tripleTap, &QPushButton::clicked, this, [this] { playTripleTap(); });
    connect(hold, &QPushButton::clicked, this, [this] { playHold(); });
    for (QPushButton* button : {doubleTap, shiftDoubleTap, tripleTap, hold}) {
        gestures->addWidget(button);
    }
    layout->addLayout(gestures);

    auto* trust = new QCheckBox(QStringLiteral("Accessibility trusted"), this);
    trust->setFocusPolicy(Qt::NoFocus);
    // Set before the signal is connected, so that showing the present state does not write it back
    // to the desktop.
    trust->setChecked(desktop_.accessibility().isProcessTrusted());
    connect(trust, &QCheckBox::toggled, this, [this](bool on) { desktop_.accessibility().setTrusted(on); });
    layout->addWidget(trust);

    auto* connection = new QHBoxLayout;
    // The stub needs no key, so the key field exists only for a real connection.
    if (usesStub) {
        connection->addWidget(
            new QLabel(QStringLiteral("Connection: the stub (answers without a network)."), this));
    } else {
        auto* key = new QLineEdit(this);
        key->setEchoMode(QLineEdit::Password);
        key->setPlaceholderText(QStringLiteral("Anthropic API key"));
        auto* use = new QPushButton(QStringLiteral("Use this key"), this);
        connect(use, &QPushButton::clicked, this, [key, saveKey] {
            // A blank field is ignored. Otherwise the key is passed on without outer blanks, and
            // the field is emptied so that the key does not stay in the window.
            if (saveKey && !key->text().trimmed().isEmpty()) {
                saveKey(key->text().trimmed());
                key->clear();
            }
        });
        connection->addWidget(key, 1);
        connection->addWidget(use);
    }
    layout->addLayout(connection);

    // Once by hand, since the timer's first tick comes only 50 ms after the start and the bounds
    // must fit before that.
    syncScreens();
    connect(&sync_, &QTimer::timeout, this, [this] {
        syncScreens();
        syncFromFields();
    });
    // Bounds the delay: what the program writes shows in the editor after about 50 ms.
    sync_.start(50);
    resize(760, 360);
}

SimulatedDesktopWindow::~SimulatedDesktopWindow() = default;

// Makes one application with one field and links the field to a new editor. Both start with the
// same text, and the signals are connected after the editor has it, so nothing needs to be synced
// at first.
void SimulatedDesktopWindow::addApplication(const QString& bundleID, const QString& name,
                                            const QString& text) {
    auto field = std::make_unique<Field>();
    field->app = desktop_.addApp(bundleID, name);
    field->element = field->app->addFocusedTextField(text);
    field->editor = new QPlainTextEdit(text);
    field->editor->installEventFilter(this);
    QPlainTextEdit* editor = field->editor;
    // The lambdas keep this pointer. It survives the move into `fields_` and any growth of that
    // vector, because the Field itself stays where it is on the heap.
    Field* raw = field.get();

    // The field's layout is the editor's: caret and range rectangles on the real screen.
    field->element->setBoundsProvider([editor](TextRange range) -> std::optional<QRectF> {
        QTextCursor cursor(editor->document());
        // `characterCount` includes the closing paragraph mark, so the last valid position is one
        // less: "Hello" counts 6 and allows 0 to 5, an empty document counts 1 and allows only 0.
        // The clamp matters because the element may already hold a longer text than the editor
        // shows.
        cursor.setPosition(
            std::clamp<int>(static_cast<int>(range.location), 0, editor->document()->characterCount() - 1));
        QRect rect = editor->cursorRect(cursor);
        rect.setWidth(range.length == 0 ? 1 : rect.width());
        return accessibilityRect(*editor, rect);
    });

    // The user's edits reach the field.
    connect(editor, &QPlainTextEdit::textChanged, this, [raw] {
        // This change came from the element itself; passing it back would be an echo.
        if (raw->syncing) {
            return;
        }
        raw->element->setText(raw->editor->toPlainText());
    });
    connect(editor, &QPlainTextEdit::cursorPositionChanged, this, [raw] {
        if (raw->syncing) {
            return;
        }
        const QTextCursor cursor = raw->editor->textCursor();
        // Start and end are in order whichever way the user dragged: from 6 back to 2 gives
        // location 2 and length 4.
        raw->element->setSelection(
            {cursor.selectionStart(), cursor.selectionEnd() - cursor.selectionStart()});
    });
    fields_.push_back(std::move(field));
}

// Returning true keeps the event from the editor, so the answer of `passKey`, true for a key the
// editor may have, is negated.
bool SimulatedDesktopWindow::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) {
        // The simulated keyboard hears what is typed into a field first, as the real one would:
        // a key the action bar takes never reaches the editor.
        return !passKey(static_cast<const QKeyEvent&>(*event));
    }
    if (event->type() == QEvent::FocusIn) {
        for (const auto& field : fields_) {
            if (field->editor == watched) {
                // Focus in an editor stands for switching to its application. Without these steps
                // the program would go on seeing the other field as the focused one. The event
                // then goes on to the editor, which needs it to show its caret.
                desktop_.activate(field->app);
                field->app->focus(field->element);
                desktop_.deliverNotifications();
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Offers a key to the simulated keyboard and returns whether the editor may have it too. Modifier
// keys become a change of flags; other keys become a press or release with a platform key code.
bool SimulatedDesktopWindow::passKey(const QKeyEvent& key) {
    const bool down = key.type() == QEvent::KeyPress;
    // On X11 a key event carries its key symbol, which tells a modifier key's side.
    if (const auto modifier = X11KeySymbols::modifier(key.nativeVirtualKey())) {
        // A press adds the key's flags and a release removes them, so the event carries the state
        // after the change: with A held, pressing B gives A and B, and releasing A then leaves B.
        heldModifiers_ = down ? heldModifiers_ | modifier->flags : heldModifiers_ & ~modifier->flags;
        return desktop_.keyboard().dispatchTyped(InputEvent{
            InputEvent::Type::flagsChanged, modifier->keyCode, heldModifiers_, 0, desktop_.now(), {}});
    }
    const std::optional<quint16> code = QtKeyCodes::keyCode(key.key());
    if (!code) {
        // Modifier keys without a key symbol, and keys the platform has no code for, stay the
        // editor's.
        return true;
    }
    // Qt's modifiers do not tell left from right; the held flags, collected from the key symbols
    // above, add the side.
    return desktop_.keyboard().dispatchTyped(InputEvent{
        down ? InputEvent::Type::keyDown : InputEvent::Type::keyUp, *code,
        QtKeyCodes::modifierFlags(key.modifiers()) | heldModifiers_, 0, desktop_.now(), key.text()});
}

// Repeated at each tick, so a moved pointer or a changed monitor layout is picked up without a
// signal for it.
void SimulatedDesktopWindow::syncScreens() {
    // The fields report their bounds on the real screens: the desktop's screens are those.
    desktop_.screens().setScreens(screens_->screens());
    desktop_.screens().setMouseLocation(screens_->mouseLocation());
}

void SimulatedDesktopWindow::closeEvent(QCloseEvent* event) {
    QWidget::closeEvent(event);
    // The base class handles the event first, so the callback runs only for a close that was
    // accepted, and only if one is set.
    if (event->isAccepted() && onClosed) {
        onClosed();
    }
}

// Compares each element with its editor and writes only on a difference. That matters at 20 runs a
// second: `setPlainText` clears the editor's undo history and moves its caret, so it must not run
// while the texts agree.
void SimulatedDesktopWindow::syncFromFields() {
    // What the program wrote into a field (or its undo) shows in the editor.
    for (const auto& field : fields_) {
        const QString text = field->element->text();
        const TextRange selection = field->element->selection();
        QPlainTextEdit& editor = *field->editor;
        const QTextCursor current = editor.textCursor();
        const bool textDiffers = editor.toPlainText() != text;
        // Compared by start and length, so a selection dragged backwards does not count as a
        // difference and keeps its direction.
        const bool selectionDiffers = current.selectionStart() != selection.location ||
                                      current.selectionEnd() - current.selectionStart() != selection.length;
        if (!textDiffers && !selectionDiffers) {
            continue;
        }
        // The calls below emit the editor's change signals at once. Without the flag, the caret
        // that `setPlainText` puts at the start would be written into the element as its
        // selection.
        field->syncing = true;
        if (textDiffers) {
            editor.setPlainText(text);
        }
        // Cursor and end are taken after the text was replaced, so both belong to the new content.
        QTextCursor cursor(editor.document());
        const int end = editor.document()->characterCount() - 1;
        // The first call sets the anchor, the second moves the caret and leaves the anchor behind.
        // Location 2 with length 4 gives anchor 2 and caret 6; in a text of 5 characters the caret
        // stops at 5.
        cursor.setPosition(std::clamp<int>(static_cast<int>(selection.location), 0, end));
        cursor.setPosition(std::clamp<int>(static_cast<int>(selection.location + selection.length), 0, end),
                           QTextCursor::KeepAnchor);
        editor.setTextCursor(cursor);
        field->syncing = false;
    }
}

// Plays a double tap on the first field and calls `done` with true once its text has changed, or
// with false at the first poll after 15 s. `done` is called without a check, so it must not be
// empty.
void SimulatedDesktopWindow::smokeFix(std::function<void(bool)> done) {
    Field& first = *fields_.front();
    const QString before = first.element->text();
    desktop_.activate(first.app);
    first.app->focus(first.element);
    desktop_.deliverNotifications();
    // The taps start 300 ms later, so the event loop can first deal with the change of focus.
    QTimer::singleShot(300, this, [this] { playDoubleTap(false); });
    auto* poll = new QTimer(this);
    // Shared with the timer's callback, which goes on running after this method has returned.
    auto started = std::make_shared<QElapsedTimer>();
    started->start();
    connect(poll, &QTimer::timeout, this, [poll, started, before, element = first.element, done] {
        // Reads the element, not the editor, so the result does not wait for the next sync.
        const bool fixed = element->text() != before;
        if (fixed || started->elapsed() > 15000) {
            poll->stop();
            // Deletion has to wait for the event loop: this code runs inside the timer's own
            // signal.
            poll->deleteLater();
            done(fixed);
        }
    });
    poll->start(100);
}

// Schedules each step by its offset from now, not from the step before, and returns at once.
// `held` is part of every event, for presses and releases alike.
void SimulatedDesktopWindow::playPresses(const std::vector<std::pair<int, bool>>& steps, EventFlags held) {
    for (const auto& [atMilliseconds, down] : steps) {
        QTimer::singleShot(atMilliseconds, this, [this, down = down, held] {
            // A release carries only the held flags; the missing command flags are what mark the
            // key as up.
            const EventFlags flags = held | (down ? EventFlag::command | EventFlag::rightCommandDevice : 0);
            // The time is read when the step fires, so the event carries the moment it really
            // happened, even if the event loop ran late.
            desktop_.keyboard().dispatch(InputEvent{InputEvent::Type::flagsChanged,
                                                    HotkeyController::rightCommandKeyCode,
                                                    flags,
                                                    0,
                                                    desktop_.now(),
                                                    {}});
        });
    }
}

void SimulatedDesktopWindow::playDoubleTap(bool shift) {
    // Two presses of 60 ms, from 0 to 60 and from 160 to 220, with a gap of 100 ms. Shift appears
    // only as a flag on the four events; no event of its own is sent for it.
    playPresses({{0, true}, {60, false}, {160, true}, {220, false}}, shift ? EventFlag::shift : 0);
}

void SimulatedDesktopWindow::playTripleTap() {
    // The double tap's rhythm with a third press, from 320 to 380: a new press every 160 ms.
    playPresses({{0, true}, {60, false}, {160, true}, {220, false}, {320, true}, {380, false}}, 0);
}

void SimulatedDesktopWindow::playHold() {
    // A single press, released after 1.3 s, against 60 ms for a tap.
    playPresses({{0, true}, {1300, false}}, 0);
}

} // namespace tazel
