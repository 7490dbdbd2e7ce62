#pragma once

#include "Platform/TextRange.h"
#include "TazelKit/Zub/FieldIdentity.h"

#include <QString>

#include <cstdint>
#include <optional>

namespace tazel {

// A captured field as the program saw it: which field, its whole text, the selection and two
// revision counters of its owner. A write is made only while the field still matches it. Ranges
// are UTF-16 code units.
class FieldSnapshot {
public:
    // None when the selection does not lie inside the text or splits a character of two units.
    static std::optional<FieldSnapshot> make(FieldIdentity identity, QString text, TextRange selection,
                                             std::uint64_t editRevision = 0,
                                             std::uint64_t policyRevision = 0);

    const FieldIdentity& identity() const { return identity_; }
    const QString& text() const { return text_; }
    TextRange selection() const { return selection_; }
    std::uint64_t editRevision() const { return editRevision_; }
    std::uint64_t policyRevision() const { return policyRevision_; }

    // The selection when it is not empty, else the whole text.
    TextRange targetRange() const;
    QString targetText() const;

    // Same identity, selection, revisions and text (unit by unit).
    bool matches(const FieldSnapshot& other) const;
    // The whole text with the target range replaced, while this snapshot still matches `current`.
    std::optional<QString> replacingTarget(const QString& replacement, const FieldSnapshot& current) const;

    friend bool operator==(const FieldSnapshot&, const FieldSnapshot&) = default;

private:
    FieldSnapshot(FieldIdentity identity, QString text, TextRange selection, std::uint64_t editRevision,
                  std::uint64_t policyRevision)
        : identity_(identity)
        , text_(std::move(text))
        , selection_(selection)
        , editRevision_(editRevision)
        , policyRevision_(policyRevision) {}

    FieldIdentity identity_;
    QString text_;
    TextRange selection_;
    std::uint64_t editRevision_;
    std::uint64_t policyRevision_;
};

} // namespace tazel
