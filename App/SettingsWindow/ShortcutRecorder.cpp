/*
 * Turns a push button into a key recorder by filtering the button's events. A click starts
 * recording, which turns the recorder focus on and moves the keyboard focus to the button; the
 * filter then reads each key press and stores, clears or gives up. Stopping turns the recorder
 * focus off again and redraws. The shortcut itself is not kept here: showShortcut reads it from
 * GlobalShortcuts whenever it draws.
 */
#include "App/SettingsWindow/ShortcutRecorder.h"

#include "Platform/GlobalShortcuts.h"
#include "Platform/QtKeyCodes.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

namespace tazel {

namespace {

bool isFunctionKey(int key) {
    // Qt numbers these keys consecutively, so a range test is enough. F21 and above don't count as
    // function keys here.
    return key >= Qt::Key_F1 && key <= Qt::Key_F20;
}

} // namespace

ShortcutRecorder::ShortcutRecorder(GlobalShortcuts& shortcuts, QString name, QWidget* parent)
    : QWidget(parent)
    , shortcuts_(shortcuts)
    , name_(std::move(name))
    , field_(new QPushButton(this))
    , clear_(new QToolButton(this))
    , problem_(new QLabel(this)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    auto* layout = new QHBoxLayout;
    column->addLayout(layout);
    column->addWidget(problem_);
    problem_->setWordWrap(true);
    problem_->setForegroundRole(QPalette::PlaceholderText);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    field_->setMinimumWidth(160);
    field_->setAccessibleName(QStringLiteral("Shortcut"));
    field_->installEventFilter(this);
    clear_->setText(QStringLiteral("\u00d7"));
    clear_->setAccessibleName(QStringLiteral("Clear shortcut"));
    clear_->setToolTip(QStringLiteral("Clear shortcut"));
    clear_->setAutoRaise(true);
    layout->addWidget(field_);
    layout->addWidget(clear_);
    layout->addStretch(1);
    // A second click while recording gives up and leaves the stored shortcut as it was.
    connect(field_, &QPushButton::clicked, this, [this] { recording_ ? stopRecording() : startRecording(); });
    connect(clear_, &QToolButton::clicked, this, [this] {
        shortcuts_.setShortcut(name_, std::nullopt);
        showShortcut();
    });
    showShortcut();
}

ShortcutRecorder::~ShortcutRecorder() {
    // Destroyed in the middle of a recording, the widget would otherwise leave the recorder focus
    // on, with gestures and shortcuts still ignored.
    if (recording_) {
        shortcuts_.setRecorderFocused(false);
    }
}

QString ShortcutRecorder::fieldText() const {
    return field_->text();
}

QString ShortcutRecorder::problemText() const {
    return problem_->isVisibleTo(this) ? problem_->text() : QString();
}

void ShortcutRecorder::startRecording() {
    recording_ = true;
    shortcuts_.setRecorderFocused(true);
    // The filter sees key presses only while the button has the focus, and this method can also be
    // called without a click.
    field_->setFocus(Qt::OtherFocusReason);
    showShortcut();
}

void ShortcutRecorder::stopRecording() {
    // The focus also leaves the button when nothing is being recorded; the recorder focus must not
    // be switched off a second time then.
    if (!recording_) {
        return;
    }
    recording_ = false;
    shortcuts_.setRecorderFocused(false);
    showShortcut();
}

void ShortcutRecorder::showShortcut() {
    const auto shortcut = shortcuts_.shortcut(name_);
    if (recording_) {
        field_->setText(QStringLiteral("Type shortcut\u2026"));
    } else {
        field_->setText(shortcut ? shortcut->displayText() : QStringLiteral("Record Shortcut"));
    }
    // The clear button needs something to clear, and it is hidden during a recording, as is the
    // problem text below.
    clear_->setVisible(shortcut.has_value() && !recording_);
    const auto problem = recording_ ? std::nullopt : shortcuts_.unavailableReason(name_);
    problem_->setText(problem.value_or(QString()));
    problem_->setVisible(problem.has_value());
}

void ShortcutRecorder::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    showShortcut();
}

bool ShortcutRecorder::eventFilter(QObject* watched, QEvent* event) {
    if (watched != field_) {
        return QWidget::eventFilter(watched, event);
    }
    if (event->type() == QEvent::FocusOut) {
        // The event is not consumed: it goes on to the end of the method, so the button still
        // handles its own loss of focus.
        stopRecording();
    } else if (event->type() == QEvent::KeyPress && recording_) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // Number pad keys carry an extra modifier flag. Left in, it would make Delete on the pad
        // fail the test for no modifiers below.
        const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
        // Escape, Backspace and Delete have their special meaning only when pressed alone.
        // Ctrl+Escape, for example, goes on to the last branch and can be recorded if it has a key
        // code.
        if (key->key() == Qt::Key_Escape && modifiers == Qt::NoModifier) {
            stopRecording();
        } else if ((key->key() == Qt::Key_Backspace || key->key() == Qt::Key_Delete) &&
                   modifiers == Qt::NoModifier) {
            // The change is stored before recording stops, because stopRecording redraws the field
            // from the stored shortcut.
            shortcuts_.setShortcut(name_, std::nullopt);
            stopRecording();
        } else if (const auto code = QtKeyCodes::keyCode(key->key())) {
            // A shortcut needs a modifier other than Shift, unless it is a function key.
            const bool usable = (modifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) ||
                                isFunctionKey(key->key());
            // An unusable combination is swallowed and the recording goes on. Shift+A is refused,
            // while Ctrl+A, Shift+F5 and F5 alone are taken.
            if (usable) {
                shortcuts_.setShortcut(name_, KeyboardShortcut{*code, QtKeyCodes::modifierFlags(modifiers)});
                stopRecording();
            }
        }
        return true; // every key goes to the recorder while it records
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace tazel
