/*
 * Gives the provider tests a readable dump of a beta status and a short way to build a request
 * context with a fixed app and locale.
 */
#pragma once

#include "TazelKit/Engine/Fix/FixContext.h"
#include "TazelKit/Providers/BetaStatus.h"

#include <QLocale>
#include <QString>

#include <optional>
#include <ostream>

namespace tazel {

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// BetaStatus.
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

// Callers set just the fields that matter to them; with no argument the context has no rewrite and
// both callbacks are empty.
inline FixContext makeContext(const ContextSpec& spec = {}) {
    return FixContext{
        .appBundleID = QStringLiteral("com.example.chat"),
        .localeIdentifier = QStringLiteral("en_US"),
        .isQuestion = spec.question,
        .rewrite = spec.rewrite,
        .onFirstByte = spec.onFirstByte,
        .onDelta = spec.onDelta,
    };
}

} // namespace tazel::test
