#pragma once

#include "TazelKit/Zub/EditLevel.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>

namespace tazel {

class Clock;
class UserDefaults;

// How far automatic edits may go in each application. Every application starts at rewrite; each
// automatic edit the user undoes there lowers its ceiling one level, down to skip. A lowered
// ceiling rules for seven days after its last lowering, then reads as rewrite again. Persisted as
// a JSON document (data) under "zubAppEditCeilingsV2". Main thread only.
class AppEditCeilings {
public:
    // One application's ceiling and when it was last lowered, in seconds since 2001-01-01 UTC.
    struct Entry {
        EditLevel level;
        double at;

        friend bool operator==(const Entry& a, const Entry& b) { return a.level == b.level && a.at == b.at; }
    };
    using Entries = std::map<QString, Entry>;

    static inline const QString key = QStringLiteral("zubAppEditCeilingsV2");
    static inline const QString formerKey = QStringLiteral("zubAppEditCeilingsV1");
    // How long an entry rules after its date, in seconds.
    static constexpr double lifetime = 604800;

    // Deletes the former key, then reads the stored ceilings. `clock` gives the wall time.
    AppEditCeilings(UserDefaults& defaults, const Clock& clock);
    AppEditCeilings(const AppEditCeilings&) = delete;
    AppEditCeilings& operator=(const AppEditCeilings&) = delete;

    // The application's entry while it is younger than `lifetime`, else rewrite.
    EditLevel ceiling(const QString& bundleID) const;
    // Lowers the application's ceiling one level and restarts its seven days, stores the whole
    // map, raises `revision` and calls `onLowered`. An empty identifier changes nothing.
    void lower(const QString& bundleID);

    // Raised by one on every lowering; 0 at creation, not persisted. Readers that wait for a
    // request compare it before and after.
    std::uint64_t revision() const { return revision_; }

    // Called once after each lowering, after the store.
    std::function<void()> onLowered;

    // The stored document: a JSON object from bundle identifier to {"level": ..., "at": ...}.
    // Decoding skips entries that are not of that form and keeps the others; a document that is
    // no JSON object gives an empty map.
    static Entries decode(const QByteArray& document);
    // None when a date is not finite (JSON has no form for it).
    static std::optional<QByteArray> encode(const Entries& entries);

private:
    double now() const;

    UserDefaults& defaults_;
    const Clock& clock_;
    Entries entries_;
    std::uint64_t revision_ = 0;
};

} // namespace tazel
