#pragma once

#include "TazelKit/Support/HttpTransport.h"

#include <QNetworkAccessManager>

namespace tazel {

// HTTP over Qt's network access manager. Build it on the main thread; `send` may be awaited from
// any task (the transfer itself runs on the main loop). Idle time-outs run on the task layer's
// current clock, so tests drive them with a virtual clock.
class QtHttpTransport : public HttpTransport {
public:
    QtHttpTransport();
    ~QtHttpTransport() override;

    Task<HttpResponse> send(HttpRequest request) override;

private:
    QNetworkAccessManager manager_;
};

} // namespace tazel
