#pragma once

#include "App/SettingsWindow/SettingsPane.h"
#include "TazelKit/Support/Async/TaskHandle.h"
#include "TazelKit/Support/Subscription.h"

#include <QUuid>

#include <optional>

class QComboBox;
class QLineEdit;

namespace tazel {

class PrivacyDetails;
class DisclosureGroup;
class SettingsNavigation;
class SettingsNote;
class SettingsToggle;
class SymbolLabel;

// The Advanced tab: the AI connection, the Anthropic API key (stored only after the validator
// accepted it and only while that result is still the current one) and the model with its options.
class ProviderSettingsView final : public SettingsPane {
    Q_OBJECT
public:
    // What is shown under the key field.
    struct Status {
        enum Kind { idle, validating, saved, failed };
        Kind kind = idle;
        QString message; // for `failed`

        friend bool operator==(const Status&, const Status&) = default;
    };

    ProviderSettingsView(const SettingsServices& services, SettingsNavigation& navigation,
                         QWidget* parent = nullptr);
    ~ProviderSettingsView() override;

    void refresh() override;

    // Checks the trimmed key text; nothing happens for an empty text or while a check runs.
    void validateAndSave();
    void removeKey();

    const QString& keyDraft() const { return keyDraft_; }
    const Status& status() const { return status_; }

    QComboBox* connectionPicker() const { return connection_; }
    SettingsNote* localNote() const { return localNote_; }
    PrivacyDetails* privacyDetails() const { return privacy_; }
    SettingsToggle* webSearchToggle() const { return webSearch_; }
    SettingsNote* webSearchNote() const { return webSearchNote_; }
    SettingsSection* connectionSection() const { return connectionSection_; }
    SettingsSection* keySection() const { return keySection_; }
    SettingsSection* modelSection() const { return modelSection_; }
    QLineEdit* keyField() const { return keyField_; }
    QAbstractButton* validateButton() const { return validate_; }
    QAbstractButton* removeButton() const { return remove_; }
    QWidget* statusRow() const;
    QComboBox* modelPicker() const { return model_; }
    DisclosureGroup* modelOptions() const { return options_; }
    SettingsToggle* preferOnDeviceToggle() const { return preferOnDevice_; }
    SettingsToggle* thinkingToggle() const { return thinking_; }
    SettingsToggle* fastModeToggle() const { return fastMode_; }
    SettingsToggle* fallbacksToggle() const { return fallbacks_; }

protected:
    void hideEvent(QHideEvent* event) override;

private:
    void buildConnection();
    void buildKey();
    void buildModel();
    void cancelValidation();
    bool isCurrent(const QUuid& id) const;
    void setStatus(Status status);

    SettingsNavigation& navigation_;
    QString keyDraft_;
    Status status_;
    ScopedTask validation_;
    ScopedTask removal_;
    QUuid validationID_ = QUuid::createUuid();
    std::optional<bool> lastPresented_;
    std::optional<QString> lastChoice_;
    Subscription presentedObserver_;
    Subscription choiceObserver_;

    SettingsSection* connectionSection_ = nullptr;
    QComboBox* connection_ = nullptr;
    SettingsNote* localNote_ = nullptr;
    PrivacyDetails* privacy_ = nullptr;
    SettingsToggle* webSearch_ = nullptr;
    SettingsNote* webSearchNote_ = nullptr;
    SettingsSection* keySection_ = nullptr;
    QLineEdit* keyField_ = nullptr;
    QAbstractButton* validate_ = nullptr;
    QAbstractButton* remove_ = nullptr;
    SettingsNote* checking_ = nullptr;
    SymbolLabel* saved_ = nullptr;
    SymbolLabel* failed_ = nullptr;
    SettingsSection* modelSection_ = nullptr;
    QComboBox* model_ = nullptr;
    DisclosureGroup* options_ = nullptr;
    SettingsToggle* preferOnDevice_ = nullptr;
    SettingsToggle* thinking_ = nullptr;
    SettingsToggle* fastMode_ = nullptr;
    SettingsToggle* fallbacks_ = nullptr;
};

} // namespace tazel
