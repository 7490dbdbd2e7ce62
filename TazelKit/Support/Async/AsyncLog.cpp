/*
 * Defines the one logging category shared by the task layer's sources.
 */
#include "TazelKit/Support/Async/AsyncLog.h"

namespace tazel::Log {

Q_LOGGING_CATEGORY(concurrency, "com.hethan.vossel.concurrency")

} // namespace tazel::Log
