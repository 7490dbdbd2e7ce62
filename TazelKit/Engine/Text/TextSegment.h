#pragma once

#include "Platform/TextRange.h"

#include <QString>

namespace tazel {

// The stretch of a field chosen for checking.
struct TextSegment {
    TextRange range;              // where it lies in the field's text (UTF-16)
    QString text;                 // the text in `range`
    bool mayBeUnfinished = false; // it does not end with a sentence terminator (and closing marks)
    bool truncated = false;       // the stretch was longer than the maximum length and was cut

    friend bool operator==(const TextSegment&, const TextSegment&) = default;
};

} // namespace tazel
