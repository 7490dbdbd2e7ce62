// Feeds arbitrary bytes to the readers of the decision service's replies and to the request key
// derivation: none may crash or throw anything but its documented errors, and what decodes must
// encode back to a reply that decodes to the same value.
#include "TazelKit/Providers/BetaError.h"
#include "TazelKit/Zub/InstructionResponseError.h"
#include "TazelKit/Zub/InstructionResult.h"
#include "TazelKit/Zub/ZubDecodingError.h"
#include "TazelKit/Zub/ZubReply.h"
#include "TazelKit/Zub/ZubRequestScheduler.h"

#include <cstdint>
#include <cstdlib>

using namespace tazel;

namespace {

template <typename Reply>
void roundTrip(const QByteArray& bytes) {
    try {
        const Reply reply = Reply::decode(bytes);
        if (Reply::decode(reply.encode()) != reply) {
            std::abort();
        }
    } catch (const ZubDecodingError&) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));

    roundTrip<ZubReply::Answers>(bytes);
    roundTrip<ZubReply::Result>(bytes);

    try {
        const InstructionResult result = InstructionResult::decode(bytes);
        if (result.text().isEmpty() || (result.kind() == InstructionResult::Kind::edit && result.action())) {
            std::abort();
        }
        if (result.kind() == InstructionResult::Kind::answer &&
            (result.text().count(QLatin1Char(' ')) >= InstructionResult::maximumAnswerWords ||
             (result.action() && result.action()->size() > InstructionResult::maximumActionLength))) {
            std::abort();
        }
    } catch (const InstructionResponseError&) {
    } catch (const ZubDecodingError&) {
    }

    try {
        const QString key = ZubRequestScheduler::key(
            QStringLiteral("https://zub.example/v2/decision:explicit"), QStringLiteral("token"), bytes);
        if (key.size() != 64) {
            std::abort();
        }
    } catch (const ZubDecodingError&) {
    } catch (const BetaError&) {
    }
    return 0;
}
