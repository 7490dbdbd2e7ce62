#pragma once

#include "TazelKit/Engine/Fix/FixProvider.h"

#include <QString>

namespace tazel {

// The local tools as the connection: spelling with the program's spell checker, and the inline
// calculations, dates, lists and letter case, all on this computer. They have no model, so every
// request that reaches this connection fails at once with `ProviderError::needsModel`, whose
// message names what the request needs; the fix engine answers a plain fix with the spelling
// pass itself, and the inline commands never get here.
class LocalProvider final : public FixProvider {
public:
    // What the local tools do, in a sentence or two for the settings and the introduction.
    static QString summary();
    // What a request of `context` needs and where to get it: "Improve needs an AI connection. …".
    static QString needsModelMessage(const FixContext& context);

    QString name() const override { return QStringLiteral("Local tools"); }
    Task<QString> fix(QString text, FixContext context) override;
};

} // namespace tazel
