#pragma once

#include "TazelKit/Support/Error.h"

#include <QString>

#include <exception>

namespace tazel {

// What the user is told of a caught error: the program's own message for its errors, the
// library's text for any other exception, else `fallback`.
inline QString errorMessage(const std::exception_ptr& error,
                            const QString& fallback = QStringLiteral("Unknown error")) {
    try {
        std::rethrow_exception(error);
    } catch (const Error& known) {
        return known.errorDescription();
    } catch (const std::exception& other) {
        return QString::fromUtf8(other.what());
    } catch (...) {
        return fallback;
    }
}

} // namespace tazel
