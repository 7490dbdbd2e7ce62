#pragma once

#include "TazelKit/TextAccess/AXTextProvider.h"

namespace tazel {

// What a write into another application's field did to its selection, and where the selection
// belongs when a way of writing fails or the write is cut short: a caret after the new text when
// it has landed, the user's own selection back when the old text is still there, and nothing
// when the selection is not one the write could have produced.
struct AXTextProvider::WriteRecovery {
    enum class Action { none, restorePrevious, moveToDestination };

    TextRange range;                            // being replaced; its length is the old text's
    qsizetype writtenLength = 0;                // UTF-16 length of the new text
    std::optional<TextRange> previousSelection; // the selection just before the write
    qsizetype destination = 0;                  // where the caret is to stand afterwards

    // Whether a selection is one that this write, or the user just before it, produced.
    bool owns(TextRange selection) const;
    // The recovery decision for the current selection and the two readings of the field.
    Action action(std::optional<TextRange> selected, bool rangeReadsExpected, bool writtenReadsNew) const;

    friend bool operator==(const WriteRecovery&, const WriteRecovery&) = default;
};

// The case name of an action, as the log shows it.
QString toString(AXTextProvider::WriteRecovery::Action action);

// One write in progress, as the engine publishes it for interruption by the user's typing.
class AXTextProvider::ActiveWrite {
public:
    ActiveWrite(AXTextProvider* provider, AXElement element, QString expected, QString newText,
                WriteRecovery recovery)
        : provider(provider)
        , element(std::move(element))
        , expected(std::move(expected))
        , newText(std::move(newText))
        , recovery(recovery) {}

    AXTextProvider* const provider;
    const AXElement element;
    const QString expected; // the old text of `recovery.range`
    const QString newText;
    const WriteRecovery recovery;
    bool interrupted = false; // set once, by the interruption

    // Reads the field, decides, moves the selection, and answers what it did.
    WriteRecovery::Action recover() const;
    // Marks the write interrupted and recovers the caret, once.
    void interrupt();
};

} // namespace tazel
