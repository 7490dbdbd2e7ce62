/*
 * Opens the onboarding in a top-level window around a fresh view and model, and winds the model
 * down when that window closes. show wires them together: the model's callbacks close the window,
 * and the window's onClose leads through windowWillClose to stopModel. The model and the closed
 * window stay until the next show replaces them.
 */
#include "App/Onboarding/OnboardingWindowController.h"

#include "App/Onboarding/OnboardingView.h"
#include "TazelKit/Overlay/TazelPalette.h"
#include "TazelKit/TextAccess/AccessibilityPermission.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>

namespace tazel {

OnboardingWindow::OnboardingWindow(OnboardingView* content)
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
    , content_(content) {
    setWindowTitle(QStringLiteral("Tazel"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(content_);
    setPalette(content_->palette());
    setAutoFillBackground(true);
    setFixedSize(OnboardingView::contentSize);
}

void OnboardingWindow::closeEvent(QCloseEvent* event) {
    if (onClose) {
        onClose();
    }
    QWidget::closeEvent(event);
}

OnboardingWindowController::OnboardingWindowController(Services services, OnboardingModel::FixText fixText)
    : services_(std::move(services))
    , fixText_(std::move(fixText)) {
}

OnboardingWindowController::~OnboardingWindowController() {
    // Members are destroyed after this body, so the window must no longer call back into the
    // controller.
    if (window_) {
        window_->onClose = nullptr;
    }
    stopModel();
}

void OnboardingWindowController::stopModel() {
    if (model_) {
        model_->cancelTryIt();
        model_->stopPolling();
    }
}

void OnboardingWindowController::show(bool replay) {
    if (window_ && window_->isVisible() && !replay) {
        window_->raise();
        window_->activateWindow();
        return;
    }
    // The old model is stopped and its window closed before either is replaced; closing runs
    // stopModel again through onClose, while model_ is still the old one.
    stopModel();
    if (window_) {
        window_->close();
    }

    Accessibility& accessibility = services_.accessibility;
    // The trust check captures the service, not the controller. fixText_ is passed without a move,
    // as a later show needs it again.
    auto model = std::make_shared<OnboardingModel>(
        services_.settings, services_.rollout, services_.shortcuts, services_.clock, fixText_, replay,
        [&accessibility] { return AccessibilityPermission::isTrusted(accessibility); });
    auto* content = new OnboardingView(model, OnboardingLook::standard(services_.preferences), accessibility,
                                       services_.clock);
    auto window = std::make_unique<OnboardingWindow>(content);
    window->onClose = [this] { windowWillClose(); };

    // The callbacks may run after the controller or the window is gone: `alive` expires with the
    // controller, and the QPointer turns null with the window.
    const std::weak_ptr<bool> alive = alive_;
    QPointer<OnboardingWindow> weakWindow = window.get();
    model->onFinished = [alive, weakWindow] {
        if (alive.lock() && weakWindow) {
            weakWindow->close();
        }
    };
    model->onOpenConnection = [this, alive, weakWindow] {
        if (!alive.lock()) {
            return;
        }
        if (weakWindow) {
            weakWindow->close();
        }
        if (onOpenConnection) {
            onOpenConnection();
        }
    };

    model_ = std::move(model);
    window_ = std::move(window);
    // Centres on the available area: with 1920 x 1080 at the origin the centre is (959, 539), and
    // taking off half of 520 x 500 gives (699, 289). Without a screen the placement is left to the
    // platform.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        window_->move(area.center() - QPoint(window_->width() / 2, window_->height() / 2));
    }
    window_->show();
    window_->raise();
    window_->activateWindow();
}

bool OnboardingWindowController::wantsHotkey() const {
    // A closed window is kept, so its existence alone does not mean that onboarding is open.
    return window_ && window_->isVisible() && window_->isActiveWindow() && model_ &&
           model_->step() == OnboardingModel::Step::tryIt;
}

void OnboardingWindowController::windowWillClose() {
    stopModel();
}

} // namespace tazel
