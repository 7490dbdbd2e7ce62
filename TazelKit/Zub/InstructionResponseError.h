#pragma once

#include "TazelKit/Support/Error.h"

namespace tazel {

// An instruction reply that broke one of its rules. It never reaches the user: the instruction
// provider reports it as the managed service being unavailable.
class InstructionResponseError : public Error {
public:
    enum class Case { invalid };

    InstructionResponseError() = default;

    Case errorCase() const { return Case::invalid; }
    QString errorDescription() const override {
        return QStringLiteral("The instruction reply was not valid.");
    }
    bool operator==(const InstructionResponseError&) const { return true; }
};

} // namespace tazel
