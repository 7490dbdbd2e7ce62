#include "Platform/Linux/LinuxAccessibility.h"

#include "Platform/Linux/LinuxAXElement.h"
#include "Platform/Linux/LinuxAXObserver.h"

#include <QDBusMessage>
#include <QDBusVariant>
#include <QProcess>
#include <QStandardPaths>

#include <unistd.h>

namespace tazel {

namespace {

const QString a11yService = QStringLiteral("org.a11y.Bus");
const QString a11yPath = QStringLiteral("/org/a11y/bus");
const QString statusInterface = QStringLiteral("org.a11y.Status");
const QString propertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");

// The accessibility panel of the desktops that have one: the program, and its arguments.
struct SettingsPanel {
    const char* desktop; // as named in XDG_CURRENT_DESKTOP
    const char* program;
    QStringList arguments;
};

const std::vector<SettingsPanel>& settingsPanels() {
    static const std::vector<SettingsPanel> panels{
        {"GNOME", "gnome-control-center", {QStringLiteral("universal-access")}},
        {"Unity", "gnome-control-center", {QStringLiteral("universal-access")}},
        {"KDE", "systemsettings", {QStringLiteral("kcm_access")}},
        {"XFCE", "xfce4-accessibility-settings", {}},
        {"MATE", "mate-at-properties", {}},
        {"Cinnamon", "cinnamon-settings", {QStringLiteral("accessibility")}},
    };
    return panels;
}

} // namespace

LinuxAccessibility::LinuxAccessibility(Options options)
    : options_(std::move(options))
    , session_(AtspiSession::start(options_.timeout, {static_cast<qint32>(::getpid())})) {
}

LinuxAccessibility::~LinuxAccessibility() = default;

AXElement LinuxAccessibility::applicationElement(qint32 pid) {
    return LinuxAXElement::application(session_, pid);
}

AXElement LinuxAccessibility::systemWideElement() {
    return LinuxAXElement::systemWide(session_, options_.frontmostProcess);
}

std::optional<bool> LinuxAccessibility::accessibilityEnabled() const {
    QDBusMessage get =
        QDBusMessage::createMethodCall(a11yService, a11yPath, propertiesInterface, QStringLiteral("Get"));
    get << statusInterface << QStringLiteral("IsEnabled");
    const QDBusMessage reply =
        options_.sessionBus.call(get, QDBus::Block, static_cast<int>(options_.timeout.count()));
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        return std::nullopt;
    }
    return reply.arguments().constFirst().value<QDBusVariant>().variant().toBool();
}

bool LinuxAccessibility::setAccessibilityEnabled(bool enabled) {
    QDBusMessage set =
        QDBusMessage::createMethodCall(a11yService, a11yPath, propertiesInterface, QStringLiteral("Set"));
    set << statusInterface << QStringLiteral("IsEnabled") << QVariant::fromValue(QDBusVariant(enabled));
    const QDBusMessage reply =
        options_.sessionBus.call(set, QDBus::Block, static_cast<int>(options_.timeout.count()));
    return reply.type() == QDBusMessage::ReplyMessage;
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

void LinuxAccessibility::openPermissionSettings() {
    const QStringList desktops =
        qEnvironmentVariable("XDG_CURRENT_DESKTOP").split(QLatin1Char(':'), Qt::SkipEmptyParts);
    for (const SettingsPanel& panel : settingsPanels()) {
        if (!desktops.contains(QLatin1String(panel.desktop), Qt::CaseInsensitive)) {
            continue;
        }
        const QString program = QStandardPaths::findExecutable(QString::fromLatin1(panel.program));
        if (!program.isEmpty() && QProcess::startDetached(program, panel.arguments)) {
            return;
        }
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
