#include "TazelKit/Support/Log.h"

#include "Platform/UserDefaults.h"

namespace tazel::Log {

// Category names are the subsystem followed by the area; "textaccess" is all lower case.
Q_LOGGING_CATEGORY(app, "com.hethan.vossel.app")
Q_LOGGING_CATEGORY(hotkey, "com.hethan.vossel.hotkey")
Q_LOGGING_CATEGORY(textAccess, "com.hethan.vossel.textaccess")
Q_LOGGING_CATEGORY(engine, "com.hethan.vossel.engine")
Q_LOGGING_CATEGORY(provider, "com.hethan.vossel.provider")
Q_LOGGING_CATEGORY(overlay, "com.hethan.vossel.overlay")
Q_LOGGING_CATEGORY(focus, "com.hethan.vossel.focus")
Q_LOGGING_CATEGORY(settings, "com.hethan.vossel.settings")

bool verbose(const UserDefaults& defaults) {
    return defaults.boolForKey(QStringLiteral("verboseLogging"));
}

} // namespace tazel::Log
