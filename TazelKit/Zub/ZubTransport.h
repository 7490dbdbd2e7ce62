#pragma once

#include "TazelKit/Support/Async/Task.h"
#include "TazelKit/Zub/ContextKind.h"
#include "TazelKit/Zub/ContextSignals.h"
#include "TazelKit/Zub/EditLevel.h"

#include <QByteArray>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>

namespace tazel {

class BetaAccessStore;
class ZubRequestScheduler;

// The client side of every decision-service call: builds the JSON body (version 1, a new upper-case
// request identifier, the text, the field's signals and the optional instruction, context and
// level), caps it at 20480 bytes before anything else, gets the managed service's credential and
// hands the exchange to the request scheduler. The exchange is a POST on the access store's base
// URL that accepts only status 200 and at most 65536 reply bytes; when the caller gives up, a
// cancel call with the request identifier follows on its own. Failures are `BetaError`s (a lost
// network is `unavailable`, never `offline`) or `CancellationError`. The credential travels only
// over HTTPS or to loopback: another base URL gives `unavailable` with nothing sent.
class ZubTransport {
public:
    static constexpr qsizetype maximumRequestBytes = 20480;
    static constexpr qint64 maximumReplyBytes = 65536;
    static constexpr std::chrono::seconds requestTimeout{25};
    static constexpr std::chrono::seconds cancelTimeout{5};

    ZubTransport(std::shared_ptr<BetaAccessStore> access, std::shared_ptr<ZubRequestScheduler> scheduler);

    // The raw reply body of one successful call.
    Task<QByteArray> send(QString path, QString text, ContextSignals fieldSignals,
                          std::optional<QString> instruction, std::optional<ContextKind> context,
                          std::optional<EditLevel> level) const;

private:
    static Task<QByteArray> perform(std::shared_ptr<BetaAccessStore> access, QString path, QByteArray body,
                                    QString token, QString requestID);

    std::shared_ptr<BetaAccessStore> access_;
    std::shared_ptr<ZubRequestScheduler> scheduler_;
};

} // namespace tazel
