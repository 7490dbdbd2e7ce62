/*
 * Finds a header by name and decides from the URL alone whether a request may go out with its
 * credential.
 */
#include "TazelKit/Support/HttpRequest.h"

#include <QHostAddress>

namespace tazel {

std::optional<QByteArray> headerValue(const HttpHeaders& headers, const QByteArray& name) {
    for (const auto& [key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0) {
            return value;
        }
    }
    return std::nullopt;
}

bool isAllowedTransport(const HttpRequest& request) {
    if (!request.carriesCredential || request.url.scheme().compare(u"https", Qt::CaseInsensitive) == 0) {
        return true;
    }
    const QString host = request.url.host();
    // A host name that is not an IP literal gives a null address. Nothing is resolved, so besides
    // localhost only loopback literals pass.
    const QHostAddress address(host);
    return host.compare(u"localhost", Qt::CaseInsensitive) == 0 ||
           (!address.isNull() && address.isLoopback());
}

} // namespace tazel
