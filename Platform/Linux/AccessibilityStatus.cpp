/*
 * Answers whether the session's accessibility switch is on, from a kept value where possible and
 * otherwise by a blocking D-Bus call. The kept value and the change counter share one mutex.
 * Signals, reads and explicit forgetting all meet there, and the counter decides whether a
 * finished read may still be stored.
 */
#include "Platform/Linux/AccessibilityStatus.h"

#include <QDBusMessage>
#include <QDBusVariant>

namespace tazel {

namespace {

const QString launcherService = QStringLiteral("org.a11y.Bus");
const QString launcherPath = QStringLiteral("/org/a11y/bus");
const QString statusInterface = QStringLiteral("org.a11y.Status");
const QString propertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");
const QString enabledProperty = QStringLiteral("IsEnabled");

} // namespace

AccessibilityStatus::AccessibilityStatus(QDBusConnection sessionBus, std::chrono::milliseconds timeout)
    : sessionBus_(std::move(sessionBus))
    , timeout_(timeout) {
    // The value may be kept only if this subscription succeeds, since nothing else would report a
    // change. SLOT matches by text, so the slot's name and parameter types must stay in step with
    // it.
    following_ = sessionBus_.isConnected() &&
                 sessionBus_.connect(launcherService, launcherPath, propertiesInterface,
                                     QStringLiteral("PropertiesChanged"), this,
                                     SLOT(propertiesChanged(QString, QVariantMap, QStringList)));
}

std::optional<bool> AccessibilityStatus::isEnabled() {
    std::uint64_t changes = 0;
    {
        // The lock covers only the look at the kept value and the counter, not the D-Bus call, so
        // a slow launcher does not hold up the signal handler.
        const std::lock_guard lock(mutex_);
        if (following_ && known_) {
            return known_;
        }
        changes = changes_;
    }
    const std::optional<bool> enabled = read();
    if (enabled && following_) {
        const std::lock_guard lock(mutex_);
        // If the counter was 4 before the read and a signal made it 5 meanwhile, the answer may be
        // outdated: it is returned to this caller but not stored over the newer state.
        if (changes_ == changes) {
            known_ = enabled;
        }
    }
    return enabled;
}

bool AccessibilityStatus::setEnabled(bool enabled) {
    QDBusMessage set = QDBusMessage::createMethodCall(launcherService, launcherPath, propertiesInterface,
                                                      QStringLiteral("Set"));
    // The Set method takes its value as a D-Bus variant, hence the QDBusVariant wrapper; a plain
    // bool would be sent with another signature.
    set << statusInterface << enabledProperty << QVariant::fromValue(QDBusVariant(enabled));
    const QDBusMessage reply = sessionBus_.call(set, QDBus::Block, static_cast<int>(timeout_.count()));
    // Whatever the launcher answered, the switch is read again when next asked for.
    forget();
    return reply.type() == QDBusMessage::ReplyMessage;
}

void AccessibilityStatus::propertiesChanged(const QString& interface, const QVariantMap& changed,
                                            const QStringList& invalidated) {
    // The subscription covers property changes of every interface on this object, so the others
    // are dropped here.
    if (interface != statusInterface) {
        return;
    }
    const std::lock_guard lock(mutex_);
    if (const auto value = changed.constFind(enabledProperty); value != changed.cend()) {
        ++changes_;
        known_ = value->toBool();
    } else if (invalidated.contains(enabledProperty)) {
        // The launcher may announce a change without the new value; the kept one is then dropped
        // and the next query reads it.
        ++changes_;
        known_.reset();
    }
}

std::optional<bool> AccessibilityStatus::read() const {
    QDBusMessage get = QDBusMessage::createMethodCall(launcherService, launcherPath, propertiesInterface,
                                                      QStringLiteral("Get"));
    get << statusInterface << enabledProperty;
    const QDBusMessage reply = sessionBus_.call(get, QDBus::Block, static_cast<int>(timeout_.count()));
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        return std::nullopt;
    }
    // Get also answers with a variant, which is unwrapped before the conversion to bool.
    return reply.arguments().constFirst().value<QDBusVariant>().variant().toBool();
}

void AccessibilityStatus::forget() {
    const std::lock_guard lock(mutex_);
    // Counting this as a change also keeps a read already under way from storing its answer
    // afterwards.
    ++changes_;
    known_.reset();
}

} // namespace tazel
