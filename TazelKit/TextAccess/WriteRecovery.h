#pragma once

#include "Platform/TextRange.h"

#include <QString>

#include <optional>

namespace tazel {

// What a write into another application's field did to its selection, and where the selection
// belongs when a way of writing fails or the write is cut short: a caret after the new text when
// it has landed, the user's own selection back when the old text is still there, and nothing
// when the selection is not one the write could have produced.
struct WriteRecovery {
    enum class Action { none, restorePrevious, moveToDestination };

    TextRange range;                            // being replaced; its length is the old text's
    qsizetype writtenLength = 0;                // UTF-16 length of the new text
    std::optional<TextRange> previousSelection; // the selection just before the write
    qsizetype destination = 0;                  // where the caret is to stand afterwards

    // Whether a selection is one that this write, or the user just before it, produced.
    bool owns(TextRange selection) const;
    // The recovery decision for the current selection and the two readings of the field.
    Action action(std::optional<TextRange> selected, bool rangeReadsExpected, bool writtenReadsNew) const;
    // The decision once a key of the user's has stopped the write: a selection of the write's own is
    // not left behind, but a caret stays where the user's typing put it.
    Action actionAfterInput(std::optional<TextRange> selected, bool rangeReadsExpected,
                            bool writtenReadsNew) const;

    friend bool operator==(const WriteRecovery&, const WriteRecovery&) = default;
};

// The case name of an action, as the log shows it.
QString toString(WriteRecovery::Action action);

} // namespace tazel
