#pragma once

#include "TazelKit/Support/Async/Task.h"
#include "TazelKit/Zub/ContextSignals.h"
#include "TazelKit/Zub/InstructionResult.h"
#include "TazelKit/Zub/ZubTransport.h"

#include <QString>

namespace tazel {

// Answers an instruction typed into the instruction panel for a field's text.
class InstructionProvider {
public:
    virtual ~InstructionProvider() = default;
    virtual Task<InstructionResult> respond(QString instruction, QString text,
                                            ContextSignals fieldSignals) = 0;
};

// Instructions through the decision service's "v2/instruction" call. A blank instruction, one
// over 2000 units or a text over 24000 units fails with `BetaError::invalidInput` before anything
// is sent; a reply that breaks any rule fails with `BetaError::unavailable`.
class ManagedInstructionProvider final : public InstructionProvider {
public:
    static constexpr qsizetype maximumInstructionLength = 2000;
    static constexpr qsizetype maximumTextLength = 24000;

    explicit ManagedInstructionProvider(ZubTransport transport) : transport_(std::move(transport)) {}

    Task<InstructionResult> respond(QString instruction, QString text, ContextSignals fieldSignals) override;

private:
    ZubTransport transport_;
};

} // namespace tazel
