/*
 * Sends an instruction and its text to "v2/instruction" and decodes the reply, testing the limits
 * before any network work. A reply that cannot be decoded becomes `unavailable`, while a failure
 * of the send itself passes through unchanged.
 */
#include "TazelKit/Providers/BetaError.h"
#include "TazelKit/Support/Unicode.h"
#include "TazelKit/Zub/InstructionProvider.h"

namespace tazel {

Task<InstructionResult> ManagedInstructionProvider::respond(QString instruction, QString text,
                                                            ContextSignals fieldSignals) {
    // Trimming serves only the blank test; the instruction is measured and sent untrimmed.
    if (Unicode::trimmingWhitespaceAndNewlines(instruction).isEmpty() ||
        instruction.size() > maximumInstructionLength || text.size() > maximumTextLength) {
        throw BetaError(BetaError::invalidInput);
    }
    const QByteArray body = co_await transport_.send(QStringLiteral("v2/instruction"), text, fieldSignals,
                                                     instruction, std::nullopt, std::nullopt);
    try {
        co_return InstructionResult::decode(body);
    } catch (...) {
    }
    throw BetaError(BetaError::unavailable);
}

} // namespace tazel
