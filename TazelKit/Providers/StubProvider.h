#pragma once

#include "TazelKit/Engine/Fix/FixProvider.h"

#include <QString>

namespace tazel {

class Clock;

// A connection that answers every request locally and deterministically after a short simulated
// delay, without network or model: plain fixes correct a fixed table of common typos and sentence
// capitals, rewrites and questions get recognisable canned answers. Chosen with the user default
// "useStubProvider". Immutable; `fix` may run on any thread, concurrently.
class StubProvider final : public FixProvider {
public:
    // `latency` seconds on `clock` pass before each answer (none when 0 or negative); the clock
    // outlives the provider.
    StubProvider(Clock& clock, double latency) : clock_(clock), latency_(latency) {}

    QString name() const override { return QStringLiteral("Stub"); }
    double latency() const { return latency_; }
    Task<QString> fix(QString text, FixContext context) override;

    // The text with the table's typos corrected, "i" made "I" and the first word of each sentence
    // capitalised (after ".", "!", "?", a line break, and at the start).
    static QString corrected(const QString& text);
    // The text without filler words ("very", "really", ...), split and joined at single spaces;
    // unchanged when nothing would remain.
    static QString shortened(const QString& text);

private:
    Clock& clock_;
    double latency_;
};

} // namespace tazel
