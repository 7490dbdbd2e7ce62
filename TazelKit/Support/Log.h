#pragma once

#include "TazelKit/Support/Bundle.h"

#include <QLoggingCategory>

// One logger per area of the program, all under the program's own subsystem. Each is created on
// first use (thread-safe) and shared by every caller after that.
//
// Levels: debug for tracing (qCDebug); info for routine events and for notable ones that need no
// attention (qCInfo); warning for an operation that failed (qCWarning); critical for a fault of the
// program itself (misuse of an interface, a broken invariant) or a failure that switches part of it
// off for the rest of the run, such as settings that can no longer be saved (qCCritical).
namespace tazel {
class UserDefaults;
} // namespace tazel

namespace tazel::Log {

inline constexpr const char* subsystem = Bundle::identifier;

Q_DECLARE_LOGGING_CATEGORY(app)
Q_DECLARE_LOGGING_CATEGORY(hotkey)
Q_DECLARE_LOGGING_CATEGORY(textAccess)
Q_DECLARE_LOGGING_CATEGORY(engine)
Q_DECLARE_LOGGING_CATEGORY(provider)
Q_DECLARE_LOGGING_CATEGORY(overlay)
Q_DECLARE_LOGGING_CATEGORY(focus)
Q_DECLARE_LOGGING_CATEGORY(settings)

// Whether the text of the user's field may enter the log: the user default "verboseLogging" of
// the program's `defaults`. Ask at each message, so that a change takes effect at the next one.
bool verbose(const UserDefaults& defaults);

} // namespace tazel::Log
