#pragma once

#include "App/SettingsWindow/SettingsPane.h"

class QComboBox;
class QLabel;
class QPlainTextEdit;
class QSlider;

namespace tazel {

class SettingsNote;
class SettingsToggle;
class SymbolLabel;

// The Writing tab: standing writing preferences (at most 600 characters) and what the program does
// after a typing pause, or, with the decision-service experience on, only a note on the gestures.
class WritingSettingsView final : public SettingsPane {
    Q_OBJECT
public:
    explicit WritingSettingsView(const SettingsServices& services, QWidget* parent = nullptr);

    void refresh() override;

    // How many characters the last edit of the preferences lost to the limit.
    qsizetype omittedCharacters() const { return omittedCharacters_; }

    // The slider's value text: two significant digits ("0.5 s", "1.2 s" for 1.25).
    static QString delayText(double seconds);

    QPlainTextEdit* preferencesEditor() const { return editor_; }
    QLabel* counter() const { return counter_; }
    SymbolLabel* omittedLabel() const { return omitted_; }
    QComboBox* behaviorPicker() const { return behavior_; }
    SettingsNote* behaviorNote() const { return behaviorNote_; }
    SettingsNote* prepareNote() const { return prepareNote_; }
    QWidget* pauseRows() const { return pauseRows_; }
    QSlider* delaySlider() const { return slider_; }
    QLabel* delayLabel() const { return delayLabel_; }
    SettingsToggle* earlyStatusToggle() const { return earlyStatus_; }
    SettingsSection* behaviorSection() const { return behaviorSection_; }

private:
    void buildPreferences();
    void buildBehavior();
    void preferencesEdited();

    qsizetype omittedCharacters_ = 0;
    QPlainTextEdit* editor_ = nullptr;
    QLabel* counter_ = nullptr;
    SymbolLabel* omitted_ = nullptr;
    SettingsSection* behaviorSection_ = nullptr;
    QComboBox* behavior_ = nullptr;
    SettingsNote* behaviorNote_ = nullptr;
    SettingsNote* prepareNote_ = nullptr;
    QWidget* pauseRows_ = nullptr;
    QSlider* slider_ = nullptr;
    QLabel* delayLabel_ = nullptr;
    SettingsToggle* earlyStatus_ = nullptr;
};

} // namespace tazel
