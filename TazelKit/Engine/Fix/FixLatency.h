#pragma once

#include "TazelKit/Support/RawValueEnumeration.h"

#include <QString>

#include <array>
#include <functional>
#include <map>
#include <mutex>
#include <optional>

namespace tazel {

// Times one manual fix stage by stage, from acknowledgement to the written result, and logs one
// line with the times when the fix ends. Marks may come from any thread (the streaming callbacks
// of a reply mark from the connection's task); the first mark of a stage wins.
class FixLatency {
public:
    class Stage : public RawValueEnumeration<Stage> {
    public:
        enum Value { acknowledged, captured, firstByte, firstText, validated, written };
        static constexpr std::array<const char*, 6> rawValues{"acknowledged", "captured",  "firstByte",
                                                              "firstText",    "validated", "written"};

        constexpr Stage(Value value) : value_(value) {}
        constexpr operator Value() const { return value_; }

    private:
        Value value_;
    };

    // Seconds of system uptime; tests pass their own clock.
    using UptimeClock = std::function<double()>;

    FixLatency();
    explicit FixLatency(UptimeClock uptime);
    FixLatency(const FixLatency&) = delete;
    FixLatency& operator=(const FixLatency&) = delete;

    const QString& id() const { return id_; }
    double started() const { return started_; }

    // Records the stage's time in milliseconds since `started` unless it already has one.
    void mark(Stage stage);
    // The recorded time of a stage, in milliseconds.
    std::optional<double> elapsed(Stage stage) const;
    // Logs "Fix latency id=<id> <stage>=<ms>ms ... total=<ms>ms" under the app category and
    // returns the logged text. May be called any number of times.
    QString finish() const;

    // The process's uptime clock in seconds (monotonic, not counting suspend).
    static double systemUptime();

private:
    UptimeClock uptime_;
    double started_;
    QString id_;
    mutable std::mutex lock_;
    std::map<Stage::Value, double> stages_;
};

} // namespace tazel
