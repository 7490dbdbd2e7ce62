/*
 * Owns the settings and help windows, builds each on first use and shows the same one again
 * afterwards. One navigation model ties the parts together: toolbar buttons, callers and panes set
 * its tab, and its announcement updates both the toolbar and the pane. Closing only hides a
 * window, and for the settings window it also marks the model as not presented. The toolbar and
 * view are built from the model's current tab, so a tab can be chosen before the window exists.
 */
#include "App/SettingsWindow/SettingsWindowController.h"

#include "App/SettingsWindow/SettingsPalette.h"
#include "App/SettingsWindow/SettingsToolbarButton.h"
#include "App/SettingsWindow/SettingsView.h"
#include "App/SettingsWindow/TazelHelpView.h"
#include "TazelKit/Overlay/TazelPalette.h"
#include "TazelKit/Providers/ClaudeConfig.h"
#include "TazelKit/Providers/ClaudeProvider.h"
#include "TazelKit/Settings/SettingsStore.h"
#include "TazelKit/Support/HttpTransport.h"

#include <QCloseEvent>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QScreen>
#include <QVBoxLayout>
#include <QWidget>

namespace tazel {

namespace {

// A top-level window that reports its closing.
class ClosingWindow final : public QWidget {
public:
    explicit ClosingWindow(std::function<void()> onClose = {}) : onClose_(std::move(onClose)) {}

protected:
    void closeEvent(QCloseEvent* event) override {
        // The base class accepts the event before the callback runs. The callback must not delete
        // the window, whose closing is still in progress.
        QWidget::closeEvent(event);
        if (onClose_) {
            onClose_();
        }
    }

private:
    std::function<void()> onClose_;
};

// Needs the window's final size, so it is called after the size is fixed. In an available area of
// 1920 by 1040 at the origin, a 600 by 500 window moves to (959 - 299, 519 - 249) = (660, 270).
// Without a screen the position is left to the system.
void centre(QWidget& window) {
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        window.move(screen->availableGeometry().center() - window.rect().center());
    }
}

void bringToFront(QWidget& window) {
    window.show();
    window.raise();
    window.activateWindow();
}

} // namespace

SettingsWindowController::SettingsWindowController(SettingsServices services, QObject* parent)
    : QObject(parent)
    , services_(std::move(services)) {
    // Works with the announced `tab`, since the model does not hold the new value yet. Until the
    // window is built the toolbar is empty and only `shownSelection_` changes.
    selectionObserver_ = navigation_.selectedTab.subscribe([this](const SettingsTab& tab) {
        if (shownSelection_ == tab) {
            return; // repeated values change nothing
        }
        shownSelection_ = tab;
        for (SettingsToolbarButton* button : toolbar_) {
            button->setSelected(button->tab() == tab);
        }
    });
}

SettingsWindowController::~SettingsWindowController() = default;

SettingsServices::KeyValidator
SettingsWindowController::anthropicKeyValidator(std::shared_ptr<HttpTransport> session, Clock& clock,
                                                QUrl baseURL) {
    // The lambda is a coroutine whose captures stay in the closure, not in the coroutine frame, so
    // the validator has to live until its task has finished. `clock` is held by reference and has
    // to outlive it too; `key` is taken by value and lives in the frame.
    return [session = std::move(session), &clock, baseURL = std::move(baseURL)](QString key) -> Task<void> {
        ClaudeConfig config;
        config.model = ClaudeConfig::defaultModel();
        config.maxTokens = 4096;
        config.requestTimeout = 10;
        config.baseURL = baseURL;
        // The connection never reads a stored key: it checks the one it is given.
        ClaudeProvider provider([] { return std::optional<QString>(); }, config, session, clock);
        // A rejected key or a failed request leaves as an exception through the returned task.
        co_await provider.validate(key);
    };
}

void SettingsWindowController::show(std::optional<SettingsTab> tab) {
    // Set before the window is built, so a first showing opens directly on this tab; without a tab
    // the last one stays selected.
    if (tab) {
        navigation_.selectedTab.set(*tab);
    }
    navigation_.isPresented.set(true);
    if (!window_) {
        buildWindow();
    }
    bringToFront(*window_);
}

void SettingsWindowController::selectTab(const QString& identifier) {
    // An identifier that matches no tab is ignored and the selection stays.
    if (const auto tab = SettingsTab::fromRawValue(identifier)) {
        navigation_.selectedTab.set(*tab);
    }
}

// Reads the buttons, not the model, so it tells what the toolbar displays; it is empty until the
// window has been built.
std::optional<SettingsTab> SettingsWindowController::toolbarSelection() const {
    for (const SettingsToolbarButton* button : toolbar_) {
        if (button->isSelected()) {
            return button->tab();
        }
    }
    return std::nullopt;
}

void SettingsWindowController::buildWindow() {
    // The callback is the link from the title bar's close button back to the model; `show` sets
    // the opposite value.
    window_ = std::make_unique<ClosingWindow>([this] { navigation_.isPresented.set(false); });
    window_->setWindowTitle(QStringLiteral("Tazel Settings"));
    window_->setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                            Qt::WindowMinimizeButtonHint);
    SettingsPalette::apply(*window_);
    auto* layout = new QVBoxLayout(window_.get());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* toolbar = new QWidget;
    toolbar->setObjectName(QStringLiteral("TazelSettings"));
    auto* items = new QHBoxLayout(toolbar);
    items->setContentsMargins(8, 6, 8, 6);
    items->setSpacing(2);
    // Together with the stretch after the loop, this keeps the buttons centred in the toolbar.
    items->addStretch(1);
    toolbar_.clear();
    for (const SettingsTab tab : SettingsTab::allCases()) {
        auto* button = new SettingsToolbarButton(tab, navigation_, services_.display);
        button->setObjectName(tab.rawValue());
        button->setSelected(tab == navigation_.selectedTab.value());
        toolbar_.push_back(button);
        items->addWidget(button);
    }
    // Matches the buttons just set, so the observer's check for repeated values starts from what
    // is displayed.
    shownSelection_ = navigation_.selectedTab.value();
    items->addStretch(1);
    layout->addWidget(toolbar);
    auto* rule = new QFrame;
    rule->setFixedHeight(1);
    rule->setAutoFillBackground(true);
    QPalette rulePalette = rule->palette();
    rulePalette.setColor(QPalette::Window, TazelPalette::rule());
    rule->setPalette(rulePalette);
    layout->addWidget(rule);

    // Passing the model matters: given none, the view would create its own and the toolbar would
    // no longer switch its panes.
    view_ = new SettingsView(services_, &navigation_);
    view_->setFixedSize(contentSize);
    layout->addWidget(view_);
    // Takes the larger width of hint and content; the 0 leaves the height to the hint, which
    // covers toolbar, rule and view. The view's fixed size has to be set before this.
    window_->setFixedSize(window_->sizeHint().expandedTo(QSize(contentSize.width(), 0)));
    centre(*window_);
}

void SettingsWindowController::showHelp() {
    if (!helpWindow_) {
        buildHelpWindow();
    }
    bringToFront(*helpWindow_);
}

void SettingsWindowController::buildHelpWindow() {
    helpWindow_ = std::make_unique<ClosingWindow>();
    helpWindow_->setWindowTitle(QStringLiteral("Tazel Help"));
    helpWindow_->setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    SettingsPalette::apply(*helpWindow_);
    auto* layout = new QVBoxLayout(helpWindow_.get());
    layout->setContentsMargins(0, 0, 0, 0);
    // The callback may outlive the controller; the guarded pointer then reads null and the call
    // does nothing.
    QPointer<SettingsWindowController> self(this);
    helpView_ = new TazelHelpView(services_, [self] {
        if (self) {
            self->closeAndReplay();
        }
    });
    layout->addWidget(helpView_);
    helpWindow_->setFixedSize(helpSize);
    centre(*helpWindow_);
}

// Both windows are closed before onboarding starts, so neither is left open beside it. They are
// kept and can be shown again later.
void SettingsWindowController::closeAndReplay() {
    if (helpWindow_) {
        helpWindow_->close();
    }
    if (window_) {
        window_->close(); // reports the window closed
    }
    // An unset callback is skipped, because calling an empty std::function throws.
    if (replayOnboarding) {
        replayOnboarding();
    }
}

} // namespace tazel
