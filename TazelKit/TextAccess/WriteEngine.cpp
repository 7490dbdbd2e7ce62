#include "TazelKit/TextAccess/WriteEngine.h"

#include "Platform/UserDefaults.h"
#include "TazelKit/Support/Log.h"

namespace tazel {

WriteEngine::WriteEngine(UserDefaults& defaults) : defaults_(defaults) {
}

void WriteEngine::interruptActiveWrite() {
    // A copy: the recovery may not release the record under its own feet.
    if (const std::shared_ptr<ActiveWrite> current = active_) {
        current->interrupt();
    }
}

void WriteEngine::publish(std::shared_ptr<ActiveWrite> write) {
    active_ = std::move(write);
}

void WriteEngine::withdraw(const std::shared_ptr<ActiveWrite>& write) {
    if (active_ == write) {
        active_.reset();
    }
}

bool WriteEngine::appIgnoresSelectedTextWrite(const QString& bundleIdentifier) const {
    return defaults_.stringArrayForKey(selectedTextWriteIgnoredAppsKey)
        .value_or(QStringList())
        .contains(bundleIdentifier);
}

void WriteEngine::rememberAppIgnoresSelectedTextWrite(const QString& bundleIdentifier) {
    QStringList apps = defaults_.stringArrayForKey(selectedTextWriteIgnoredAppsKey).value_or(QStringList());
    if (apps.contains(bundleIdentifier)) {
        return;
    }
    apps.append(bundleIdentifier);
    defaults_.set(selectedTextWriteIgnoredAppsKey, PlistValue(apps));
    qCInfo(Log::textAccess,
           "Remembering that %s ignores selected-text writes; using atomic writes there from now on",
           qUtf8Printable(bundleIdentifier));
}

bool WriteEngine::appIgnoresDirectReplace(const QString& bundleIdentifier) const {
    return directReplaceIgnoredApps_.contains(bundleIdentifier);
}

void WriteEngine::rememberAppIgnoresDirectReplace(const QString& bundleIdentifier) {
    directReplaceIgnoredApps_.insert(bundleIdentifier);
}

} // namespace tazel
