#include "TazelKit/Support/TimeoutError.h"

#include <cmath>

namespace tazel {

QString TimeoutError::errorDescription() const {
    // Adding 0.0 turns a negative zero (from -0.5, say) into 0.
    const double whole = std::trunc(seconds) + 0.0;
    return QStringLiteral("Timed out after ") + QString::number(whole, 'f', 0) + QStringLiteral(" seconds.");
}

} // namespace tazel
