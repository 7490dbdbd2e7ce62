/*
 * Connects an optional update framework to the user's update command and to an installer that
 * waits for idle time. The framework reports back through the delegate methods: a downloaded
 * update is handed to the installer, while an abort or a finished cycle resets it. The installer
 * in turn asks this object how long the computer has been idle and whether a restart is allowed.
 * Wake and session events share one timestamp that caps the idle time.
 */
#include "App/Shell/UpdaterController.h"

#include "Platform/KeyboardEvents.h"
#include "Platform/Workspace.h"
#include "TazelKit/Support/Async/Clock.h"
#include "TazelKit/Support/Log.h"

#include <QMessageBox>
#include <QPushButton>
#include <QUrl>

#include <algorithm>
#include <cmath>

namespace tazel {

// Leaves `framework_` empty on each early return, which is what keeps updates off. `lastWake_`
// starts at construction, so idle time cannot reach back before this object existed.
UpdaterController::UpdaterController(const UpdateFramework::Configuration& configuration, Services services)
    : services_(std::move(services))
    , lastWake_(services_.clock.uptimeSeconds())
    , self_(std::make_shared<UpdaterController*>(this)) {
    if (!configuration.isComplete()) {
        return;
    }
    if (QUrl(configuration.feedURL).scheme() != QStringLiteral("https")) {
        qCWarning(Log::app) << "The update feed is not an HTTPS address; updates are off";
        return;
    }
    if (!services_.makeFramework) {
        qCWarning(Log::app) << "An update feed is configured, but this build has no update framework; "
                               "updates are off";
        return;
    }
    // `framework_` is still null until the factory returns, so an update offered during that call
    // is declined.
    framework_ = services_.makeFramework(configuration, *this);
    if (!framework_) {
        return;
    }
    Workspace& workspace = services_.workspace;
    wakeObservers_.push_back(workspace.observeWake([this] { noteWake(); }));
    wakeObservers_.push_back(workspace.observeScreensWake([this] { noteWake(); }));
    wakeObservers_.push_back(workspace.observeSessionActive([this] { noteWake(); }));
}

UpdaterController::~UpdaterController() {
    *self_ = nullptr;
    // The installer's checks end before the observers and the framework they read.
    idleInstaller_.reset();
    wakeObservers_.clear();
}

void UpdaterController::noteWake() {
    lastWake_ = services_.clock.uptimeSeconds();
}

IdleUpdateInstaller& UpdaterController::idleInstaller() {
    if (!idleInstaller_) {
        idleInstaller_ = std::make_unique<IdleUpdateInstaller>(
            [this] { return idleSeconds(); }, [this] { return canRestart(); }, true, services_.clock);
    }
    return *idleInstaller_;
}

// Takes the shorter of two spans: with the last input 600 s ago and a wake 40 s ago, the result is
// 40. Otherwise time asleep could count as idle and a restart could follow right after waking. A
// non-finite or negative reading gives 0, meaning not idle.
double UpdaterController::idleSeconds() const {
    const double sinceInput = services_.keyboard.secondsSinceLastInput();
    if (!std::isfinite(sinceInput) || sinceInput < 0) {
        return 0;
    }
    return std::min(sinceInput, services_.clock.uptimeSeconds() - lastWake_);
}

bool UpdaterController::canRestart() const {
    if (!framework_) {
        return false;
    }
    if (!framework_->automaticallyChecksForUpdates() || !framework_->automaticallyDownloadsUpdates()) {
        return false;
    }
    return canRestartWhenIdle && canRestartWhenIdle();
}

void UpdaterController::checkForUpdates() {
    IdleUpdateInstaller& installer = idleInstaller();
    if (installer.installationRequested()) {
        return;
    }
    // An update already waiting ends the call here even without an alert, so the framework starts
    // no second check.
    if (installer.isWaiting()) {
        if (services_.alert) {
            // The alert may outlive this object.
            const std::weak_ptr<UpdaterController*> weak = self_;
            services_.alert([weak] {
                // Fails once the controller is gone: the weak pointer has expired, or the
                // destructor has already nulled what it points to.
                if (const auto updater = weak.lock(); updater && *updater) {
                    (*updater)->idleInstaller().installNow();
                }
            });
        }
        return;
    }
    if (framework_) {
        framework_->checkForUpdates();
    }
}

bool UpdaterController::willInstallUpdateOnQuit(const UpdateFramework::Item& item,
                                                std::function<void()> installNow) {
    // Critical and information-only updates stay with the framework, as does each update while
    // automatic checks or downloads are off.
    if (item.critical || item.informationOnly || !framework_ ||
        !framework_->automaticallyChecksForUpdates() || !framework_->automaticallyDownloadsUpdates()) {
        return false;
    }
    idleInstaller().schedule(std::move(installNow));
    return true;
}

void UpdaterController::didAbort(const QString& error) {
    qCWarning(Log::app) << "Update aborted:" << error;
    idleInstaller().reset();
}

void UpdaterController::didFinishUpdateCycle(UpdateFramework::CheckKind,
                                             const std::optional<QString>& error) {
    if (error) {
        qCWarning(Log::app) << "Update check ended with an error:" << *error;
    }
    idleInstaller().reset();
}

UpdaterController::ReadyAlert UpdaterController::messageBoxAlert() {
    return [](std::function<void()> restartNow) {
        // On the heap because `open()` returns at once; closing the box deletes it.
        auto* box = new QMessageBox(QMessageBox::Information, QStringLiteral("Tazel"), alertMessage);
        box->setInformativeText(alertInformativeText);
        QPushButton* restart = box->addButton(restartButtonTitle, QMessageBox::AcceptRole);
        box->addButton(laterButtonTitle, QMessageBox::RejectRole);
        box->setDefaultButton(restart);
        box->setAttribute(Qt::WA_DeleteOnClose);
        QObject::connect(box, &QMessageBox::buttonClicked, box,
                         [restart, restartNow = std::move(restartNow)](QAbstractButton* button) {
                             if (button == restart) {
                                 restartNow();
                             }
                         });
        box->open();
    };
}

} // namespace tazel
