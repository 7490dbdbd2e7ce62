/*
 * Lets the user edit an example message, run a fix on it and see the result, with the model
 * holding all the state. The constructor builds every variant of the action area at once, and
 * refresh shows the ones that fit the model's current state. Control runs in a loop: edits and
 * clicks go to the model, and a later refresh copies its text, status and flags back into the
 * widgets. A flag around that copy stops the editor from reporting it as a user's edit. Nothing
 * here listens to the model's change signal, so a caller has to call refresh after a change.
 */
#include "App/Onboarding/OnboardingTryItPage.h"

#include "App/Onboarding/OnboardingCommandKey.h"
#include "App/Onboarding/OnboardingModel.h"
#include "TazelKit/Overlay/OverlayFont.h"
#include "TazelKit/Overlay/TazelButton.h"
#include "TazelKit/Overlay/TazelLoader.h"
#include "TazelKit/Overlay/TazelPalette.h"
#include "TazelKit/Settings/SettingsStore.h"
#include "TazelKit/Zub/ZubExperience.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace tazel {

namespace {

using Status = OnboardingModel::TryItStatus;

// The rounded field behind the example editor.
class EditorFrame final : public QWidget {
public:
    // The border colour comes as a function and is asked at each paint, so a contrast change needs
    // only an update, which the page's refresh gives.
    EditorFrame(std::function<QColor()> border, QWidget* parent)
        : QWidget(parent)
        , border_(std::move(border)) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), 12, 12);
        painter.fillPath(shape, TazelPalette::raised());
        QPainterPath edge;
        // A pen one unit wide lies half on each side of its path. The inset of 0.5 keeps the whole
        // line inside the widget, and the radius shrinks by the same amount, 12 to 11.5, to stay
        // parallel with the fill.
        edge.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 11.5, 11.5);
        painter.setPen(QPen(border_(), 1));
        painter.drawPath(edge);
    }

private:
    std::function<QColor()> border_;
};

// The note has to say where the text really goes, so the experience switch is asked before the
// provider choice, which it overrides. A provider added later needs its own case here, or it falls
// through to the empty text at the end.
QString dataUseText(const OnboardingModel& model) {
    if (ZubExperience::isEnabled(model.rollout())) {
        return QStringLiteral(
            "Tazel sends eligible text and context to Marrowby for decisions, and to Anthropic for "
            "writing and questions. Recent instructions stay on this computer. Passwords and "
            "excluded apps are skipped.");
    }
    switch (model.settings().providerChoice.value()) {
    case ProviderChoice::managed:
        return QStringLiteral(
            "This example goes to Tazel and Anthropic.\nUp to 2,000 free AI calls a month. No "
            "account needed.");
    case ProviderChoice::auto_:
        return QStringLiteral("When you try it, this text goes to Anthropic using your saved API key; the "
                              "local tools fix spelling when it cannot answer.");
    case ProviderChoice::claude:
        return QStringLiteral("When you try it, this text goes to Anthropic using your saved API key.");
    case ProviderChoice::local:
        return QStringLiteral("This text stays on this computer: Tazel\u2019s local tools fix its spelling.");
    }
    return {};
}

// A running fix comes first, then a failed one; idle and success share the plain title.
QString tryTitle(const Status& status) {
    if (status.kind == Status::Kind::fixing) {
        return QStringLiteral("Writing…");
    }
    return status.isFailure() ? QStringLiteral("Try again") : QStringLiteral("Try it");
}

QLabel* caption(QWidget* parent) {
    return OnboardingLook::text(11, parent);
}

} // namespace

OnboardingTryItPage::OnboardingTryItPage(std::shared_ptr<OnboardingModel> model, OnboardingLook look,
                                         QWidget* parent)
    : QWidget(parent)
    , model_(std::move(model))
    , look_(std::move(look)) {
    QVBoxLayout* column = OnboardingLook::column(this);

    heading_ = OnboardingLook::heading(this);
    heading_->setText(QStringLiteral("An inline agent.\nRight where you type."));
    column->addWidget(heading_);
    column->addSpacing(22);

    // The example editor over its rounded field.
    editorFrame_ = new EditorFrame([this] { return editorBorder(); }, this);
    // The frame's margins of 12 above and below leave the editor 64 of these 88 units.
    editorFrame_->setFixedHeight(88);
    auto* frameLayout = new QVBoxLayout(editorFrame_);
    frameLayout->setContentsMargins(12, 12, 12, 12);
    editor_ = new QPlainTextEdit(editorFrame_);
    editor_->setFrameShape(QFrame::NoFrame);
    editor_->setFont(overlayFont(20));
    editor_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    editor_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Neither the viewport nor the editor fills its background, and refresh makes the base colour
    // transparent, so the frame's rounded field shows through. An opaque editor would cover it
    // with a square block.
    editor_->viewport()->setAutoFillBackground(false);
    editor_->setAutoFillBackground(false);
    // With no document margin, the frame layout's 12 units are the only inset around the text.
    editor_->document()->setDocumentMargin(0);
    // Tab moves the focus on instead of typing a tab, so the keyboard can reach the buttons below.
    editor_->setTabChangesFocus(true);
    editor_->setAccessibleName(QStringLiteral("Try a message"));
    editor_->setAccessibleDescription(QStringLiteral("Edit this example, then try Tazel."));
    frameLayout->addWidget(editor_);
    column->addWidget(editorFrame_);
    connect(editor_, &QPlainTextEdit::textChanged, this, &OnboardingTryItPage::editorChanged);

    // The status row.
    column->addSpacing(6);
    auto* statusRow = new QWidget(this);
    statusRow->setMinimumHeight(34);
    auto* row = new QHBoxLayout(statusRow);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(5);
    row->setAlignment(Qt::AlignTop);
    auto* figure = new QWidget(statusRow);
    figure->setFixedSize(23, 28);
    loader_ = new TazelLoader(true, look_.preferences, TazelPixelArtwork::bundled(), figure);
    // Centres a loader 16 units wide and high in the 23 x 28 figure. The division is in whole
    // numbers, so 7 / 2 gives 3 and the position is 3, 6. The companion shares this figure, and
    // refresh shows one of the two.
    loader_->move((23 - 16) / 2, (28 - 16) / 2);
    companion_ = new QLabel(figure);
    companion_->setPixmap(OnboardingLook::companion(0.42, 2));
    companion_->setGeometry(0, 0, 23, 28);
    companion_->setAlignment(Qt::AlignCenter);
    row->addWidget(figure, 0, Qt::AlignVCenter);
    status_ = new QLabel(statusRow);
    status_->setFont(overlayFont(11));
    status_->setWordWrap(true);
    // The status text takes all the spare width, which keeps Undo at the trailing edge however
    // short the message is.
    row->addWidget(status_, 1, Qt::AlignVCenter);
    row->addSpacing(8);
    auto* undo = new QPushButton(QStringLiteral("Undo"), statusRow);
    undo->setFlat(true);
    undo->setCursor(Qt::PointingHandCursor);
    undo->setFont(overlayFont(11));
    // The accent colour is written into the style sheet once, here; refresh doesn't touch it,
    // unlike the label colours.
    undo->setStyleSheet(QStringLiteral("QPushButton { border: none; padding: 0; color: %1; }"
                                       "QPushButton:hover { text-decoration: underline; }")
                            .arg(look_.accent.name()));
    connect(undo, &QPushButton::clicked, this, [this] { model_->undoTryIt(); });
    undo_ = undo;
    row->addWidget(undo_, 0, Qt::AlignVCenter);
    column->addWidget(statusRow);

    column->addSpacing(12);
    column->addStretch(1);

    // The action area: one of "Continue", the drawn key, or the text button, with captions.
    continue_ =
        new TazelButton(QStringLiteral("Continue"), TazelButton::Emphasis::primary, look_.preferences, this);
    connect(continue_, &QAbstractButton::clicked, this, [this] { model_->advance(); });
    column->addWidget(continue_, 0, Qt::AlignHCenter);

    // The key holds its own copy of the look, which shares the preferences, so it can ask for the
    // current contrast without going through the page.
    key_ = new OnboardingKeyButton([look = look_] { return look.increasedContrast(); }, look_.accent);
    key_->setAccessibleDescription(QStringLiteral("Run Tazel on the example message."));
    // The key and the text button both lead to runTryIt, which ignores a click that arrives while
    // a fix is running.
    connect(key_, &QAbstractButton::clicked, this, [this] { model_->runTryIt(); });
    keyRow_ = new OnboardingKeyRow(key_, this);
    column->addWidget(keyRow_, 0, Qt::AlignHCenter);
    keyCaption_ = caption(this);
    keyCaption_->setText(QStringLiteral("Double-tap right Ctrl, or click the key."));
    keyCaption_->setContentsMargins(0, 12, 0, 0);
    column->addWidget(keyCaption_);

    tryButton_ =
        new TazelButton(QStringLiteral("Try it"), TazelButton::Emphasis::primary, look_.preferences, this);
    connect(tryButton_, &QAbstractButton::clicked, this, [this] { model_->runTryIt(); });
    column->addWidget(tryButton_, 0, Qt::AlignHCenter);
    tryCaption_ = caption(this);
    tryCaption_->setContentsMargins(0, 10, 0, 0);
    column->addWidget(tryCaption_);

    // The recovery menu after a failed try.
    recovery_ = new QToolButton(this);
    recovery_->setText(QStringLiteral("Other options"));
    // The button has no action of its own, so a click opens the menu at once.
    recovery_->setPopupMode(QToolButton::InstantPopup);
    recovery_->setToolButtonStyle(Qt::ToolButtonTextOnly);
    recovery_->setFont(overlayFont(13));
    recovery_->setCursor(Qt::PointingHandCursor);
    // The right padding of 22 pixels leaves room for the menu arrow, which sits 7 pixels from that
    // edge.
    recovery_->setStyleSheet(
        QStringLiteral(
            "QToolButton { border: 1px solid %1; border-radius: 6px; background: %2; color: %3;"
            " padding: 3px 22px 3px 10px; }"
            "QToolButton::menu-indicator { subcontrol-origin: padding; subcontrol-position: right center;"
            " right: 7px; }")
            .arg(TazelPalette::neutralEdge().name(), TazelPalette::raised().name(), look_.ink.name()));
    // The menu starts empty and is filled by refresh. Setting a menu on a tool button doesn't hand
    // over ownership, so the button is also made its parent.
    recoveryMenu_ = new QMenu(recovery_);
    recovery_->setMenu(recoveryMenu_);
    column->addSpacing(10);
    column->addWidget(recovery_, 0, Qt::AlignHCenter);

    column->addSpacing(16);
    column->addStretch(1);
    note_ = caption(this);
    column->addWidget(note_);

    // Until this call every variant of the action area counts as visible, so it has to come last,
    // once all widgets exist.
    refresh();
}

QColor OnboardingTryItPage::editorBorder() const {
    return look_.increasedContrast() ? TazelPalette::withOpacity(look_.ink, 0.6) : TazelPalette::rule();
}

// The editor reports changes made by the program as well as by typing. Without the flag, refresh
// writing a fixed text would pass for a hand edit, and the model would drop the original, the undo
// and the success message.
void OnboardingTryItPage::editorChanged() {
    if (!syncingEditor_) {
        model_->userEditedExample(editor_->toPlainText());
    }
}

// Null until a try has counted, because Continue is hidden before that and advance would refuse to
// move on.
QAbstractButton* OnboardingTryItPage::defaultButton() const {
    return model_->hasTried() ? continue_ : nullptr;
}

// Sets each state-dependent widget from the model and keeps nothing from the previous call, so it
// can run at any time and more than once for the same state.
void OnboardingTryItPage::refresh() {
    const OnboardingModel& model = *model_;
    const Status& status = model.tryItStatus();
    const bool fixing = status.kind == Status::Kind::fixing;
    const QColor captionColour = look_.captionColour();

    // The editor takes the model's text only when it differs, so the caret stays where it is.
    if (editor_->toPlainText() != model.tryItText()) {
        // The flag covers just the calls that change the text, so the next keystroke is reported
        // again.
        syncingEditor_ = true;
        editor_->setPlainText(model.tryItText());
        // Replacing the text puts the caret at its start; moving it to the end lets the user go on
        // typing.
        editor_->moveCursor(QTextCursor::End);
        syncingEditor_ = false;
    }
    OnboardingLook::paint(heading_, look_.ink);
    QPalette editorPalette = editor_->palette();
    editorPalette.setColor(QPalette::Text, look_.ink);
    editorPalette.setColor(QPalette::Base, Qt::transparent);
    editor_->setPalette(editorPalette);
    // Repaints the frame so that it asks for its border colour again.
    editorFrame_->update();

    loader_->setVisible(fixing);
    companion_->setVisible(!fixing);
    switch (status.kind) {
    case Status::Kind::idle:
        status_->setText(QStringLiteral("Ready when you are"));
        OnboardingLook::paint(status_, captionColour);
        break;
    case Status::Kind::fixing:
        status_->setText(QStringLiteral("Writing…"));
        OnboardingLook::paint(status_, captionColour);
        break;
    case Status::Kind::message:
        status_->setText(status.text);
        OnboardingLook::paint(status_, status.success ? look_.accent : TazelPalette::error());
        break;
    }
    undo_->setVisible(model.canUndo());

    const bool tried = model.hasTried();
    const bool doubleTap = model.settings().doubleTapRightCommand.value();
    // One of three variants shows: after a try that counted, Continue; before it, the drawn key if
    // the double-tap is on, else the text button. With tried false and double-tap true, only the
    // key row and its caption are visible.
    continue_->setVisible(tried);
    keyRow_->setVisible(!tried && doubleTap);
    keyCaption_->setVisible(!tried && doubleTap);
    tryButton_->setVisible(!tried && !doubleTap);
    tryCaption_->setVisible(!tried && !doubleTap);
    // A fix in progress disables the key, which also keeps it from being drawn pressed down.
    key_->setEnabled(!fixing);
    // The key is a drawing without a title, so a screen reader depends on this name to learn that
    // the last try failed.
    key_->setAccessibleName(status.isFailure() ? QStringLiteral("Try again") : QStringLiteral("Try it"));
    OnboardingLook::paint(keyRow_->timesTwo(), captionColour);
    OnboardingLook::paint(keyCaption_, captionColour);
    tryButton_->setText(tryTitle(status));
    tryButton_->setAccessibleName(tryTitle(status));
    tryButton_->setEnabled(!fixing);
    // The titles differ in width, "Writing…" against "Try again" for instance, so the layout is
    // told to ask for the button's size again.
    tryButton_->updateGeometry();
    tryCaption_->setText(model.shortcutDescription());
    OnboardingLook::paint(tryCaption_, captionColour);
    key_->update();

    // Offered only while no try has counted; after that Continue is on screen and a later failure
    // doesn't bring the menu back.
    recovery_->setVisible(!tried && status.isFailure());
    // The entries are rebuilt on each refresh, so they follow whether a connection handler is set.
    // Without the clear they would pile up.
    recoveryMenu_->clear();
    recoveryMenu_->addAction(QStringLiteral("Set up local tools"), this,
                             [this] { model_->continueWithLocalTools(); });
    if (model.onOpenConnection) {
        recoveryMenu_->addAction(QStringLiteral("Use your own key"), this, [this] {
            // Checked again at the click, since the handler may have been removed after the menu
            // was filled, and calling an empty function would throw.
            if (model_->onOpenConnection) {
                model_->onOpenConnection();
            }
        });
    }

    // Set anew each time because the provider choice can change while the page is open.
    note_->setText(dataUseText(model));
    OnboardingLook::paint(note_, captionColour);
}

} // namespace tazel
