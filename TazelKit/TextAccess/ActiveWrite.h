#pragma once

#include "Platform/AXAttributeValue.h"
#include "TazelKit/TextAccess/WriteRecovery.h"

namespace tazel {

// One write in progress, as the write engine publishes it for interruption by the user's typing.
class ActiveWrite {
public:
    ActiveWrite(AXElement element, QString expected, QString newText, WriteRecovery recovery)
        : element(std::move(element))
        , expected(std::move(expected))
        , newText(std::move(newText))
        , recovery(recovery) {}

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
