#pragma once

#include "TazelKit/Engine/Fix/FixEngine.h"
#include "TazelKit/Support/Async/Task.h"

#include <QString>

#include <memory>
#include <optional>

namespace tazel {

class HUDController;
class SettingsStore;

// The fix behind the Services entry: the fix engine on the received text with the Services'
// request identifier, with the HUD telling the outcome near the pointer (while "showHUD" is on).
// Counts the fixes that run, so that an idle update never restarts the program under one.
//
// A fix cut off by the Services deadline is cancelled; the HUD then says that Tazel timed out and
// left the text unchanged, not that an operation was cancelled.
class ServicesFix {
public:
    static inline const QString requestBundleIdentifier = QStringLiteral("com.hethan.vossel.services");

    // The HUD and the settings outlive this object.
    ServicesFix(FixEngine engine, HUDController& hud, const SettingsStore& settings);
    ~ServicesFix();
    ServicesFix(const ServicesFix&) = delete;
    ServicesFix& operator=(const ServicesFix&) = delete;

    // The fixed text, or none when nothing changes or the connection refused; rethrows the
    // engine's errors after showing them.
    Task<std::optional<QString>> fix(QString text);

    int fixesInFlight() const { return *inFlight_; }

private:
    void showMessage(const QString& text, const QString& symbol, double seconds);

    FixEngine engine_;
    HUDController& hud_;
    const SettingsStore& settings_;
    // Shared with running fixes, which may end after this object.
    std::shared_ptr<int> inFlight_ = std::make_shared<int>(0);
};

} // namespace tazel
