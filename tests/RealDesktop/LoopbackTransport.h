#pragma once

#include "TazelKit/Support/QtHttpTransport.h"

#include <utility>

namespace tazel::test {

// The program's HTTP client for the road tests: a request addressed elsewhere (the Anthropic API,
// the managed service) goes to the loopback server's port; one already addressed on the loopback
// (the decision service of a road) goes as it is.
class LoopbackTransport final : public HttpTransport {
public:
    LoopbackTransport(int port, Clock& clock) : port_(port), inner_(clock) {}

    Task<HttpResponse> send(HttpRequest request) override {
        if (request.url.host() != QStringLiteral("127.0.0.1")) {
            request.url.setScheme(QStringLiteral("http"));
            request.url.setHost(QStringLiteral("127.0.0.1"));
            request.url.setPort(port_);
        }
        return inner_.send(std::move(request));
    }

private:
    int port_;
    QtHttpTransport inner_;
};

} // namespace tazel::test
