#pragma once

#include <QLoggingCategory>

namespace tazel::Log {

// Faults of the task layer itself: misused continuations, work dropped because no event loop
// exists.
Q_DECLARE_LOGGING_CATEGORY(concurrency)

} // namespace tazel::Log
