#include "App/SettingsWindow/ProviderSettingsView.h"

#include "App/SettingsWindow/DisclosureGroup.h"
#include "App/SettingsWindow/PrivacyDetails.h"
#include "App/SettingsWindow/SettingsNavigation.h"
#include "App/SettingsWindow/SettingsNote.h"
#include "App/SettingsWindow/SettingsPalette.h"
#include "App/SettingsWindow/SettingsServices.h"
#include "App/SettingsWindow/SettingsToggle.h"
#include "App/SettingsWindow/SymbolLabel.h"
#include "TazelKit/Overlay/TazelButton.h"
#include "TazelKit/Overlay/TazelPalette.h"
#include "TazelKit/Providers/ClaudeConfig.h"
#include "TazelKit/Providers/LocalProvider.h"
#include "TazelKit/Settings/SettingsStore.h"
#include "TazelKit/Support/Async/Cancellation.h"
#include "TazelKit/Support/Error.h"
#include "TazelKit/Support/ErrorMessage.h"
#include "TazelKit/Support/KeychainError.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QLineEdit>
#include <QPointer>
#include <QStandardItemModel>
#include <QVBoxLayout>

namespace tazel {

namespace {

// The picker's three rows.
enum class Connection { beta, custom, local };

Connection connectionFor(ProviderChoice choice) {
    switch (choice) {
    case ProviderChoice::managed:
        return Connection::beta;
    case ProviderChoice::auto_:
    case ProviderChoice::claude:
        return Connection::custom;
    case ProviderChoice::local:
        return Connection::local;
    }
    return Connection::beta;
}

const QString unknownFailureMessage = QStringLiteral("Unknown error.");

} // namespace

ProviderSettingsView::ProviderSettingsView(const SettingsServices& services, SettingsNavigation& navigation,
                                           QWidget* parent)
    : SettingsPane(services, parent)
    , navigation_(navigation) {
    buildConnection();
    buildKey();
    buildModel();
    refreshOn(services.settings.objectWillChange());
    // Change handlers: they act on a change only, not on the value the pane starts with.
    presentedObserver_ = navigation.isPresented.subscribe([this](const bool& presented) {
        const bool changed = lastPresented_ && *lastPresented_ != presented;
        lastPresented_ = presented;
        if (changed && !presented) {
            cancelValidation();
            keyDraft_.clear();
            keyField_->clear();
            setStatus({});
        }
    });
    choiceObserver_ = services.settings.providerChoice.subscribe([this](const ProviderChoice& choice) {
        const bool changed = lastChoice_ && *lastChoice_ != choice.rawValue();
        lastChoice_ = choice.rawValue();
        if (changed) {
            cancelValidation();
        }
    });
    refresh();
}

ProviderSettingsView::~ProviderSettingsView() {
    cancelValidation();
}

void ProviderSettingsView::hideEvent(QHideEvent* event) {
    SettingsPane::hideEvent(event);
    if (!event->spontaneous()) { // leaving the screen, not a minimised window
        cancelValidation();
    }
}

void ProviderSettingsView::buildConnection() {
    SettingsStore& settings = services_.settings;
    connectionSection_ = addSection(QStringLiteral("AI connection"));
    connection_ = new QComboBox;
    connection_->addItem(ProviderChoice(ProviderChoice::managed).title(), static_cast<int>(Connection::beta));
    connection_->addItem(QStringLiteral("Custom model"), static_cast<int>(Connection::custom));
    connection_->addItem(ProviderChoice(ProviderChoice::local).title(), static_cast<int>(Connection::local));
    if (!settings.offersManagedService()) {
        // The row stays, greyed, and says why it cannot be chosen.
        QStandardItem* beta = qobject_cast<QStandardItemModel*>(connection_->model())
                                  ->item(connection_->findData(static_cast<int>(Connection::beta)));
        beta->setEnabled(false);
        beta->setText(beta->text() + QStringLiteral(", not in this build"));
    }
    connect(connection_, &QComboBox::activated, this, [this, &settings](int index) {
        switch (static_cast<Connection>(connection_->itemData(index).toInt())) {
        case Connection::beta:
            settings.providerChoice.set(ProviderChoice::managed);
            break;
        case Connection::custom:
            if (settings.providerChoice.value() != ProviderChoice::auto_) {
                settings.providerChoice.set(ProviderChoice::claude);
            }
            break;
        case Connection::local:
            settings.providerChoice.set(ProviderChoice::local);
            break;
        }
    });
    connectionSection_->addLabeledRow(QStringLiteral("Connection"), connection_);
    localNote_ =
        new SettingsNote(LocalProvider::summary() +
                         QStringLiteral(" Improve, Translate, Ask and the other rewrites need an AI "
                                        "connection: choose Custom model and add your Anthropic key."));
    connectionSection_->addRow(localNote_);
    privacy_ = new PrivacyDetails(services_.defaults, services_.settings.offersManagedService());
    connectionSection_->addRow(privacy_);
    webSearch_ = new SettingsToggle(QStringLiteral("Let @ask look things up online"));
    connect(webSearch_, &SettingsToggle::toggled, this,
            [&settings](bool on) { settings.askWebSearch.set(on); });
    connectionSection_->addRow(webSearch_);
    webSearchNote_ = new SettingsNote;
    connectionSection_->addRow(webSearchNote_);
}

void ProviderSettingsView::buildKey() {
    keySection_ = addSection(QStringLiteral("Anthropic API key"));
    keyField_ = new QLineEdit;
    keyField_->setEchoMode(QLineEdit::Password);
    keyField_->setObjectName(QStringLiteral("settings.apiKey"));
    keyField_->setAccessibleName(QStringLiteral("API key"));
    connect(keyField_, &QLineEdit::textChanged, this, [this](const QString& text) {
        keyDraft_ = text;
        if (status_.kind == Status::validating) {
            cancelValidation();
        }
        refresh();
    });
    connect(keyField_, &QLineEdit::returnPressed, this, &ProviderSettingsView::validateAndSave);
    keySection_->addLabeledRow(QStringLiteral("API key"), keyField_);
    keyField_->setMinimumWidth(260);

    auto* buttons = new QWidget;
    auto* buttonRow = new QHBoxLayout(buttons);
    buttonRow->setContentsMargins(0, 0, 0, 0);
    validate_ = makeButton(QStringLiteral("Validate and Save"));
    connect(validate_, &QAbstractButton::clicked, this, &ProviderSettingsView::validateAndSave);
    remove_ = makeButton(QStringLiteral("Remove key"));
    connect(remove_, &QAbstractButton::clicked, this, &ProviderSettingsView::removeKey);
    buttonRow->addWidget(validate_, 0, Qt::AlignVCenter);
    buttonRow->addStretch(1);
    buttonRow->addWidget(remove_, 0, Qt::AlignVCenter);
    keySection_->addRow(buttons);

    checking_ = new SettingsNote(QStringLiteral("Checking key\u2026"));
    keySection_->addRow(checking_);
    saved_ =
        new SymbolLabel(QStringLiteral("checkmark.circle"), QStringLiteral("Key saved to the system keyring"),
                        TazelPalette::ink(), SettingsPalette::bodyFont());
    keySection_->addRow(saved_);
    failed_ = new SymbolLabel(QStringLiteral("exclamationmark.circle"), QString(), TazelPalette::error(),
                              SettingsPalette::bodyFont());
    keySection_->addRow(failed_);
    keySection_->setFooter(QStringLiteral("Your key is stored securely in the system keyring."));
}

void ProviderSettingsView::buildModel() {
    SettingsStore& settings = services_.settings;
    modelSection_ = addSection(QStringLiteral("Model"));
    model_ = new QComboBox;
    for (const ClaudeConfig::ModelOption& option : ClaudeConfig::models()) {
        model_->addItem(option.title, option.id);
    }
    connect(model_, &QComboBox::activated, this,
            [this, &settings](int index) { settings.claudeModel.set(model_->itemData(index).toString()); });
    modelSection_->addLabeledRow(QStringLiteral("Claude model"), model_);

    options_ = new DisclosureGroup(QStringLiteral("Model options"));
    preferOnDevice_ = new SettingsToggle(QStringLiteral("Prefer on-device when available"));
    connect(preferOnDevice_, &SettingsToggle::toggled, this, [&settings](bool on) {
        settings.providerChoice.set(on ? ProviderChoice::auto_ : ProviderChoice::claude);
    });
    options_->addRow(preferOnDevice_);
    options_->addRow(new SettingsNote(
        QStringLiteral("This build has no on-device model: your custom model answers, and the "
                       "local tools fix spelling when it cannot.")));
    thinking_ = new SettingsToggle(QStringLiteral("Think before answering"));
    connect(thinking_, &SettingsToggle::toggled, this,
            [&settings](bool on) { settings.thinkingEnabled.set(on); });
    options_->addRow(thinking_);
    options_->addRow(
        new SettingsNote(QStringLiteral("Allows more reasoning time. Responses may take longer.")));
    fastMode_ = new SettingsToggle(QStringLiteral("Fast mode"));
    connect(fastMode_, &SettingsToggle::toggled, this, [&settings](bool on) { settings.fastMode.set(on); });
    options_->addRow(fastMode_);
    options_->addRow(
        new SettingsNote(QStringLiteral("Uses more API credit. Availability depends on the model.")));
    fallbacks_ = new SettingsToggle(QStringLiteral("Retry declined requests"));
    connect(fallbacks_, &SettingsToggle::toggled, this,
            [&settings](bool on) { settings.useServerSideFallbacks.set(on); });
    options_->addRow(fallbacks_);
    options_->addRow(new SettingsNote(
        QStringLiteral("Uses another model when a supported Opus model declines a request.")));
    modelSection_->addRow(options_);
    modelSection_->setFooter(QStringLiteral("Writing requests and preferences are sent to Anthropic. Math, "
                                            "formatting, and other local tools stay on this computer."));
}

QWidget* ProviderSettingsView::statusRow() const {
    switch (status_.kind) {
    case Status::idle:
        return services_.settings.keyringMissing().value() ? failed_ : nullptr;
    case Status::validating:
        return checking_;
    case Status::saved:
        return saved_;
    case Status::failed:
        return failed_;
    }
    return nullptr;
}

bool ProviderSettingsView::isCurrent(const QUuid& id) const {
    return !isCancelled() && validationID_ == id && navigation_.isPresented.value() &&
           navigation_.selectedTab.value() == SettingsTab::provider;
}

void ProviderSettingsView::setStatus(Status status) {
    status_ = std::move(status);
    refresh();
}

void ProviderSettingsView::cancelValidation() {
    validationID_ = QUuid::createUuid();
    validation_ = ScopedTask(); // cancels a running check
    if (status_.kind == Status::validating) {
        setStatus({});
    }
}

void ProviderSettingsView::validateAndSave() {
    const QString key = keyDraft_.trimmed();
    if (key.isEmpty() || status_.kind == Status::validating) {
        return;
    }
    cancelValidation();
    const QUuid id = validationID_;
    setStatus({Status::validating, {}});
    QPointer<ProviderSettingsView> self(this);
    SettingsServices::KeyValidator validate = services_.validateKey;
    SettingsStore& settings = services_.settings;
    validation_ = spawn([self, validate, key, id, &settings]() -> Task<void> {
        std::exception_ptr failure;
        try {
            co_await validate(key);
        } catch (...) {
            failure = std::current_exception();
        }
        if (!self || !self->isCurrent(id)) {
            co_return; // superseded, cancelled, window closed or another tab shown: nothing changes
        }
        if (failure) {
            self->setStatus({Status::failed, errorMessage(failure, unknownFailureMessage)});
            co_return;
        }
        std::exception_ptr saveFailure;
        try {
            co_await settings.saveAPIKey(key); // the keyring is asked off the main thread
        } catch (...) {
            saveFailure = std::current_exception();
        }
        if (!self || !self->isCurrent(id)) {
            co_return;
        }
        if (saveFailure) {
            self->setStatus({Status::failed, errorMessage(saveFailure, unknownFailureMessage)});
            co_return;
        }
        self->status_ = {Status::saved, {}};
        self->keyField_->clear(); // the field's change handler sees the check done
        self->refresh();
    });
}

void ProviderSettingsView::removeKey() {
    cancelValidation();
    // Like a check's, the removal's result counts only until the next check or removal starts: a
    // removal that ends late must not clear the status of the check that followed it.
    const QUuid id = validationID_;
    QPointer<ProviderSettingsView> self(this);
    SettingsStore& settings = services_.settings;
    removal_ = spawn([self, id, &settings]() -> Task<void> {
        std::exception_ptr failure;
        try {
            co_await settings.deleteAPIKey(); // the keyring is asked off the main thread
        } catch (...) {
            failure = std::current_exception();
        }
        if (!self || self->validationID_ != id) {
            co_return;
        }
        // A refused removal leaves the key stored: say so rather than showing nothing.
        self->setStatus(failure ? Status{Status::failed, errorMessage(failure, unknownFailureMessage)}
                                : Status{});
    });
}

void ProviderSettingsView::refresh() {
    const SettingsStore& settings = services_.settings;
    const ProviderChoice choice = settings.providerChoice.value();
    connection_->setCurrentIndex(connection_->findData(static_cast<int>(connectionFor(choice))));
    const bool local = choice == ProviderChoice::local;
    const bool custom = choice == ProviderChoice::claude || choice == ProviderChoice::auto_;
    localNote_->setVisible(local);
    privacy_->setVisible(choice == ProviderChoice::managed);
    webSearch_->showValue(settings.askWebSearch.value());
    webSearch_->setEnabled(!local);
    webSearchNote_->setText(
        local ? QStringLiteral("The local tools never use the web.")
              : QStringLiteral("Questions that need current information can use web search. "
                               "Corrections and rewrites never browse."));
    connectionSection_->setFooter(
        choice == ProviderChoice::managed
            ? QStringLiteral("Text and writing preferences go through Tazel to Anthropic. "
                             "View your monthly allowance in General.")
            : QStringLiteral("Local tools always run on this computer."));

    keySection_->setVisible(custom);
    modelSection_->setVisible(custom);
    const bool hasKey = settings.hasAPIKey().value();
    keyField_->setPlaceholderText(hasKey ? QStringLiteral("Replace saved key")
                                         : QStringLiteral("sk-ant-\u2026"));
    const bool validating = status_.kind == Status::validating;
    validate_->setText(validating ? QStringLiteral("Checking\u2026") : QStringLiteral("Validate and Save"));
    validate_->setAccessibleName(validate_->text());
    validate_->updateGeometry();
    validate_->setEnabled(!keyDraft_.trimmed().isEmpty() && !validating);
    remove_->setVisible(hasKey);
    checking_->setVisible(status_.kind == Status::validating);
    saved_->setVisible(status_.kind == Status::saved);
    // With no keyring running the failure row says so, once, until a check runs or fails otherwise.
    const bool keyringMissing = settings.keyringMissing().value() && status_.kind == Status::idle;
    failed_->setVisible(status_.kind == Status::failed || keyringMissing);
    failed_->setText(keyringMissing
                         ? KeychainError::unexpectedStatus(KeychainStatus::notAvailable).errorDescription()
                         : status_.message);

    model_->setCurrentIndex(model_->findData(settings.claudeModel.value()));
    preferOnDevice_->showValue(choice == ProviderChoice::auto_);
    thinking_->showValue(settings.thinkingEnabled.value());
    ClaudeConfig config;
    config.model = settings.claudeModel.value();
    fastMode_->showValue(settings.fastMode.value());
    fastMode_->setEnabled(config.supportsFastMode());
    fallbacks_->showValue(settings.useServerSideFallbacks.value());
    fallbacks_->setEnabled(config.supportsFallbacks());
}

} // namespace tazel
