/*
 * Maps the kind of a failed HTTP exchange to a fixed English sentence; only `other` can answer
 * with the text its constructor was given.
 */
#include "TazelKit/Support/HttpError.h"

namespace tazel {

QString HttpError::errorDescription() const {
    switch (kind_) {
    case Kind::notConnected:
        return QStringLiteral("The Internet connection appears to be offline.");
    case Kind::timedOut:
        return QStringLiteral("The request timed out.");
    case Kind::hostNotFound:
        return QStringLiteral("A server with the specified hostname could not be found.");
    case Kind::cannotConnect:
        return QStringLiteral("Could not connect to the server.");
    case Kind::connectionLost:
        return QStringLiteral("The network connection was lost.");
    case Kind::cancelled:
        return QStringLiteral("cancelled");
    case Kind::redirectRefused:
        return QStringLiteral("The server redirected the request to another host.");
    case Kind::tooLarge:
        return QStringLiteral("The response was larger than allowed.");
    case Kind::insecure:
        return QStringLiteral("The request needs a secure connection.");
    case Kind::other:
        // The constructor lets the detail default to empty, so a general sentence takes its place
        // and this kind does not yield an empty text.
        return detail_.isEmpty() ? QStringLiteral("An unknown network error occurred.") : detail_;
    }
    // Reached only by a value outside the enumeration; the result is then a null string.
    return {};
}

} // namespace tazel
