#include "Platform/Linux/LinuxAccessibility.h"

#include "Platform/Linux/LinuxAXElement.h"
#include "Platform/Linux/LinuxAXObserver.h"

#include <QProcess>
#include <QStandardPaths>

#include <unistd.h>

namespace tazel {

namespace {

// The desktops whose accessibility settings show the switch for assistive technologies (the
// one that AT-SPI follows), as named in XDG_CURRENT_DESKTOP. GNOME's, KDE's and Cinnamon's
// panels have no such switch: there nothing opens.
struct KnownPanel {
    const char* desktop;
    LinuxAccessibility::SettingsPanel panel;
};

const std::vector<KnownPanel>& knownPanels() {
    static const std::vector<KnownPanel> panels{
        {"XFCE", {QStringLiteral("xfce4-accessibility-settings"), {}}},
        {"MATE", {QStringLiteral("mate-at-properties"), {}}},
    };
    return panels;
}

} // namespace

LinuxAccessibility::LinuxAccessibility(Options options)
    : options_(std::move(options))
    , status_(options_.sessionBus, options_.timeout)
    , session_(AtspiSession::start(options_.timeout, {static_cast<qint32>(::getpid())}))
    , busWatcher_(
          options_.sessionBus, [this] { status_.forget(); },
          [session = session_.get()] { session->reconnect(); }) {
}

LinuxAccessibility::~LinuxAccessibility() = default;

AXElement LinuxAccessibility::applicationElement(qint32 pid) {
    return LinuxAXElement::application(session_, pid);
}

AXElement LinuxAccessibility::systemWideElement() {
    return LinuxAXElement::systemWide(session_, options_.frontmostProcess);
}

std::optional<bool> LinuxAccessibility::accessibilityEnabled() {
    return status_.isEnabled();
}

bool LinuxAccessibility::setAccessibilityEnabled(bool enabled) {
    return status_.setEnabled(enabled);
}

bool LinuxAccessibility::isProcessTrusted(bool prompt) {
    const bool trusted = session_->connected() && accessibilityEnabled().value_or(false);
    if (trusted || !prompt || !options_.permissionPrompt || !session_->connected()) {
        return trusted;
    }
    if (!options_.permissionPrompt()) {
        return false;
    }
    setAccessibilityEnabled(true);
    return accessibilityEnabled().value_or(false);
}

std::optional<LinuxAccessibility::SettingsPanel>
LinuxAccessibility::settingsPanel(const QString& currentDesktop) {
    const QStringList desktops = currentDesktop.split(QLatin1Char(':'), Qt::SkipEmptyParts);
    for (const KnownPanel& known : knownPanels()) {
        if (desktops.contains(QLatin1String(known.desktop), Qt::CaseInsensitive)) {
            return known.panel;
        }
    }
    return std::nullopt;
}

void LinuxAccessibility::openPermissionSettings() {
    const std::optional<SettingsPanel> panel = settingsPanel(qEnvironmentVariable("XDG_CURRENT_DESKTOP"));
    if (!panel) {
        return;
    }
    const QString program = QStandardPaths::findExecutable(panel->program);
    if (!program.isEmpty()) {
        QProcess::startDetached(program, panel->arguments);
    }
}

AXResult<std::unique_ptr<AXObserver>> LinuxAccessibility::createObserver(qint32 pid,
                                                                         AXObserver::Callback callback) {
    using Result = AXResult<std::unique_ptr<AXObserver>>;
    if (!session_->connected()) {
        return Result{AXError::apiDisabled, nullptr};
    }
    const AXResult<bool> published =
        session_->dispatcher().call<bool>("pid:" + std::to_string(pid), [session = session_.get(), pid] {
            return AXResult<bool>{AXError::success, session->applicationRoot(pid) != nullptr};
        });
    if (!published.ok() || !published.value) {
        return Result{AXError::cannotComplete, nullptr};
    }
    return Result{AXError::success, std::make_unique<LinuxAXObserver>(session_, pid, std::move(callback))};
}

} // namespace tazel
