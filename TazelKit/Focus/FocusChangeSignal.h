#pragma once

#include <QtGlobal>

#include <optional>

namespace tazel {

// A small fingerprint of a text element: its character count, caret, selection length and a hash
// of its value, each absent when it could not be read. Counts are UTF-16 code units. The
// all-absent signal means that nothing could be read.
struct FocusChangeSignal {
    std::optional<qint64> characterCount;
    std::optional<qint64> caret;
    std::optional<qint64> selectionLength;
    std::optional<size_t> valueHash;

    // Whether the text itself differs (count or value hash), as opposed to the caret alone.
    bool textDiffers(const FocusChangeSignal& other) const {
        return characterCount != other.characterCount || valueHash != other.valueHash;
    }
    bool isStale() const { return !characterCount && !caret && !selectionLength; }

    friend bool operator==(const FocusChangeSignal&, const FocusChangeSignal&) = default;
};

} // namespace tazel
