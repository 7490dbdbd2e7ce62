#pragma once

#include "App/AlwaysOn/AlwaysOnRequestBudget.h"
#include "Platform/AXUIElement.h"
#include "TazelKit/Engine/Text/TextSegment.h"

#include <QString>

#include <optional>

namespace tazel {

// What always-on checking knows of the watched field: how far its text has been checked and
// found clean (`cleanUpTo`, UTF-16, with a hash of the text before it, valid for this run only),
// and its request budget.
struct AlwaysOnFieldState {
    explicit AlwaysOnFieldState(AXElement element);

    AXElement element;
    qsizetype cleanUpTo = 0;
    size_t prefixHash;
    AlwaysOnRequestBudget::Field budget;

    // Records that `segment` of `value` (the field's whole text) is clean; nothing for a segment
    // that may be unfinished or that does not reach past the mark.
    void markClean(const TextSegment& segment, const QString& value);
    // Records that `value` (the field's whole text) counts as checked up to `end`, wherever the mark
    // stood before.
    void markChecked(qsizetype end, const QString& value);
    // Starts again at the beginning of the text.
    void reset();
    // When the text before the mark is no longer what was checked, moves the mark back to the start
    // of the caret's paragraph and answers the new mark; nothing when the checked text stands.
    std::optional<qsizetype> restartIfEdited(const QString& text, qsizetype caret);

    static size_t hash(QStringView text);
};

} // namespace tazel
