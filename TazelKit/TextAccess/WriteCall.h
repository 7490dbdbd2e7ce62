#pragma once

#include "Platform/RunningApplication.h"
#include "TazelKit/Support/Async/Task.h"
#include "TazelKit/TextAccess/ActiveWrite.h"
#include "TazelKit/TextAccess/WriteEngine.h"
#include "TazelKit/TextAccess/WriteOptions.h"

#include <memory>
#include <optional>

namespace tazel {

class AXTextProvider;

// One call of the write engine: its request, the values fixed once its start checks have passed,
// and the tests built over them. Lives as long as the call; main thread only.
struct WriteCall : WriteRequest {
    AXTextProvider& provider;
    WriteEngine& engine;
    WriteOptions options{};

    AppRef app{};
    qsizetype newLength = 0;
    std::shared_ptr<ActiveWrite> registration{};
    QString tail{};
    std::optional<qsizetype> expectedTotalLength{};
    // Names the application in the log ("?" without an identifier).
    QString bundle{};
    // Names the application in the learnt lists; none without an identifier, so that applications
    // without one are never demoted together under one shared name.
    std::optional<QString> learntName{};
    bool selectedTextWriteFailed = false;

    // Whether the write may go on.
    bool canContinue() const;
    bool ownsSelection(TextRange selection) const;
    // Puts the caret at `caret` when the current selection is the write's own.
    void restoreLandedCaret() const;
    // Whether the field shows the new text followed by the tail in place (the paste's test).
    bool landed() const;
    bool rangeReadsExpecting() const;
    bool writtenReadsNew() const;
    void recover() const;
    // After a way of writing has failed: recovers the caret while the write may go on, and answers
    // whether it still may and the range still reads the old text (the application ignored that way).
    bool recoverAfterFailedWay() const;
    void learnSelectedTextWriteIgnored() const;
    // Reads the written stretch back for up to `timeout` seconds.
    Task<bool> verify(double timeout);
};

} // namespace tazel
