#pragma once

#include "App/Onboarding/OnboardingLook.h"

#include <QWidget>

#include <memory>

class QAbstractButton;
class QLabel;
class QMenu;
class QPlainTextEdit;
class QToolButton;

namespace tazel {

class OnboardingKeyButton;
class OnboardingKeyRow;
class OnboardingModel;
class TazelButton;
class TazelLoader;

// The first page: the example message in an editor, the status of the last try with "Undo", the
// try control (the drawn key when the double-tap is on, else a text button) or "Continue" after
// a success, the recovery menu after a failure, and the note on where the text goes.
class OnboardingTryItPage final : public QWidget {
    Q_OBJECT
public:
    OnboardingTryItPage(std::shared_ptr<OnboardingModel> model, OnboardingLook look,
                        QWidget* parent = nullptr);

    // Brings every part up to date with the model and the display preferences.
    void refresh();
    // The button Return runs: "Continue" once a try succeeded, else none.
    QAbstractButton* defaultButton() const;

    QLabel* heading() const { return heading_; }
    QPlainTextEdit* editor() const { return editor_; }
    QWidget* editorFrame() const { return editorFrame_; }
    QLabel* status() const { return status_; }
    TazelLoader* loader() const { return loader_; }
    QLabel* companion() const { return companion_; }
    QAbstractButton* undo() const { return undo_; }
    TazelButton* continueButton() const { return continue_; }
    OnboardingKeyButton* keyButton() const { return key_; }
    OnboardingKeyRow* keyRow() const { return keyRow_; }
    QLabel* keyCaption() const { return keyCaption_; }
    TazelButton* tryButton() const { return tryButton_; }
    QLabel* tryCaption() const { return tryCaption_; }
    QToolButton* recovery() const { return recovery_; }
    QLabel* dataUseNote() const { return note_; }
    // The editor's border: `rule`, or `ink` at 60 % under increased contrast.
    QColor editorBorder() const;

private:
    void editorChanged();

    std::shared_ptr<OnboardingModel> model_;
    OnboardingLook look_;
    bool syncingEditor_ = false;

    QLabel* heading_;
    QWidget* editorFrame_;
    QPlainTextEdit* editor_;
    QLabel* status_;
    TazelLoader* loader_;
    QLabel* companion_;
    QAbstractButton* undo_;
    TazelButton* continue_;
    OnboardingKeyButton* key_;
    OnboardingKeyRow* keyRow_;
    QLabel* keyCaption_;
    TazelButton* tryButton_;
    QLabel* tryCaption_;
    QToolButton* recovery_;
    QMenu* recoveryMenu_;
    QLabel* note_;
};

} // namespace tazel
