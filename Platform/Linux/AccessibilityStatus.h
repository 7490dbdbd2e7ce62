#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QStringList>
#include <QVariantMap>

#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>

namespace tazel {

// The accessibility switch of the session: org.a11y.Status IsEnabled of the accessibility bus's
// launcher (org.a11y.Bus). It is read from the launcher once and then kept, following the
// launcher's PropertiesChanged signal; its owner calls `forget` when the launcher's name changes
// owner (a restart). Every check of a field and of a write asks for it, many times per write:
// kept, the answer costs no round trip.
//
// `isEnabled`, `setEnabled` and `forget` may be called from any thread; the signal arrives on the
// thread the status was made on, through its event loop. Where the signal cannot be subscribed
// to, every call reads the launcher.
class AccessibilityStatus : public QObject {
    Q_OBJECT
public:
    AccessibilityStatus(QDBusConnection sessionBus, std::chrono::milliseconds timeout);

    // Whether IsEnabled is true; nothing when the launcher does not answer.
    std::optional<bool> isEnabled();
    // Switches IsEnabled; false when the launcher refused.
    bool setEnabled(bool enabled);
    // Forgets the kept answer: the next call reads the launcher.
    void forget();

private slots:
    void propertiesChanged(const QString& interface, const QVariantMap& changed,
                           const QStringList& invalidated);

private:
    std::optional<bool> read() const;

    QDBusConnection sessionBus_;
    std::chrono::milliseconds timeout_;
    bool following_ = false;

    std::mutex mutex_;
    std::optional<bool> known_;
    // Counts the changes announced: a read that a change overtook is not kept.
    std::uint64_t changes_ = 0;
};

} // namespace tazel
