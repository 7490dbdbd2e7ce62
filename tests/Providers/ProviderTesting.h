#pragma once

#include "TazelKit/Engine/Fix/FixContext.h"
#include "TazelKit/Providers/BetaStatus.h"

#include <QLocale>
#include <QString>

#include <optional>
#include <ostream>

namespace tazel {

inline void PrintTo(const BetaStatus& status, std::ostream* out) {
    *out << "{limit " << status.limit << ", used " << status.used << ", remaining " << status.remaining
         << ", resetsAt ";
    if (status.resetsAt) {
        *out << *status.resetsAt;
    } else {
        *out << "none";
    }
    *out << "}";
}

} // namespace tazel

namespace tazel::test {

// A request context for the connections' tests: a plain fix unless told otherwise.
struct ContextSpec {
    bool question = false;
    std::optional<RewriteInstruction> rewrite;
    FixContext::FirstByteCallback onFirstByte;
    FixContext::DeltaCallback onDelta;
};

inline FixContext makeContext(const ContextSpec& spec = {}) {
    return FixContext(QStringLiteral("com.example.chat"), QStringLiteral("en_US"), false, false,
                      spec.question, spec.rewrite, std::nullopt, std::nullopt, spec.onFirstByte,
                      spec.onDelta);
}

} // namespace tazel::test
