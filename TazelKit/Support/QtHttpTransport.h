#pragma once

#include "TazelKit/Support/HttpTransport.h"

#include <QNetworkAccessManager>

namespace tazel {

class Clock;

// HTTP over Qt's network access manager. Build it on the main thread; `send` may be awaited from
// any task (the transfer itself runs on the main loop). Idle time-outs run on the clock it is
// given, which outlives it, so tests drive them with a virtual clock.
class QtHttpTransport : public HttpTransport {
public:
    explicit QtHttpTransport(Clock& clock);
    ~QtHttpTransport() override;

    Task<HttpResponse> send(HttpRequest request) override;

private:
    Clock& clock_;
    QNetworkAccessManager manager_;
};

} // namespace tazel
