#pragma once

#include "TazelKit/TextAccess/AppPolicyStore.h"
#include "TazelKit/Zub/AXInstructionTarget.h"
#include "tests/Common/AsyncTesting.h"
#include "tests/Common/SimulatedTextDesk.h"

#include <exception>
#include <memory>

namespace tazel::test {

// This program, TextEdit in front with a focused field, the policy store and a capture helper.
struct InstructionTargetDesk : SimulatedTextDesk {
    explicit InstructionTargetDesk(const QString& text = QStringLiteral("Hello world, how are you today?"))
        : SimulatedTextDesk(text) {}

    AppPolicyStore policies{defaults.defaults()};

    AXInstructionTarget::Environment environment() {
        return {desktop.platform(), policies, defaults.defaults(), engine, clock};
    }
    std::unique_ptr<AXInstructionTarget>
    capture(FieldEligibility::Intent intent = FieldEligibility::Intent::instruction,
            EditLevel ceiling = EditLevel::rewrite) {
        return AXInstructionTarget::capture(environment(), intent, ceiling);
    }
    // The short log word of what the capture threw, or "captured".
    QString captureOutcome(FieldEligibility::Intent intent, EditLevel ceiling = EditLevel::rewrite) {
        try {
            capture(intent, ceiling);
            return QStringLiteral("captured");
        } catch (...) {
            return FieldEligibility::Rejection::logReason(std::current_exception());
        }
    }
    void tick(Duration step) {
        clock.advance(step);
        pumpMainLoop();
    }
};

} // namespace tazel::test
