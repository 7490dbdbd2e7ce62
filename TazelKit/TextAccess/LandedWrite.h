#pragma once

#include "Platform/Accessibility.h"
#include "TazelKit/TextAccess/AXTextProvider.h"

#include <QString>

#include <optional>
#include <vector>

// What a write into another application's field left there when it ended with an error (the user
// pressed a key, the focus moved, its verification ran out): a write that reached the field keeps
// its undo entry through this, whatever ended it.
namespace tazel::LandedWrite {

// The texts a write of `result` over `original` can leave when it stops early: the whole result
// (a single-range write, or every safe hunk of a diff), and the first step of a diff application,
// which writes the safe word hunks one at a time from the last. Never `original` itself.
std::vector<QString> candidates(const QString& original, const QString& result);

// The candidate that the element reads from `at` (offsets counted as `offsets` says), or none when
// it reads none of them (the old text, or whatever the user made of it).
std::optional<QString> find(const AXElement& element, qsizetype at, AXTextProvider::Offsets offsets,
                            const QString& original, const QString& result);

// The first of `texts` that the element reads from `at` (offsets counted as `offsets` says), or none.
std::optional<QString> held(const AXElement& element, qsizetype at, AXTextProvider::Offsets offsets,
                            const std::vector<QString>& texts);

} // namespace tazel::LandedWrite
