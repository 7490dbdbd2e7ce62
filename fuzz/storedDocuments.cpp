// Feeds arbitrary bytes to the readers of documents the program stores in the user defaults (and
// of the configuration and context signals the decision service uses), and
// arbitrary text to the "@ask" command search: none may crash, and what decodes must encode back
// to a document that decodes to the same value.
#include "TazelKit/Engine/Fix/ActionChoice.h"
#include "TazelKit/Engine/Fix/WritingModeStore.h"
#include "TazelKit/Engine/LocalTools/InlineAction.h"
#include "TazelKit/TextAccess/AppPolicyStore.h"
#include "TazelKit/Zub/AppEditCeilings.h"
#include "TazelKit/Zub/ContextSignals.h"
#include "TazelKit/Zub/InstructionRecall.h"
#include "TazelKit/Zub/ZubPolicyConfig.h"

#include <cstdint>
#include <cstdlib>

using namespace tazel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));

    if (const auto choice = ActionChoice::decodedOrNone(bytes)) {
        // Both sides are optionals, so a second decode that fails gives an empty one, which
        // differs from the first value and aborts too.
        if (ActionChoice::decodedOrNone(choice->toJson()) != choice) {
            std::abort();
        }
        (void)choice->inlineAction(QString::fromUtf8(bytes));
    }
    if (const auto selection = WritingModeStore::decode(bytes)) {
        if (WritingModeStore::decode(WritingModeStore::encode(*selection)) != selection) {
            std::abort();
        }
    }
    if (const auto overrides = AppPolicyStore::decode(bytes)) {
        if (AppPolicyStore::decode(AppPolicyStore::encode(*overrides)) != overrides) {
            std::abort();
        }
    }
    {
        // This decode returns plain entries, not an optional, so unreadable bytes go through the
        // round trip as well. The encoder may return nothing, and that counts as a failure here.
        const AppEditCeilings::Entries ceilings = AppEditCeilings::decode(bytes);
        const std::optional<QByteArray> encoded = AppEditCeilings::encode(ceilings);
        if (!encoded || AppEditCeilings::decode(*encoded) != ceilings) {
            std::abort();
        }
    }
    if (const auto record = InstructionRecall::Record::decode(bytes)) {
        // The round trip is compared with the cleaned record, not the decoded one, so cleaning may
        // change what was read. Cleaning twice must equal cleaning once, otherwise a record could
        // change again at the next pass.
        const InstructionRecall::Record cleaned = record->cleaned();
        if (InstructionRecall::Record::decode(cleaned.encode()) != cleaned || cleaned.cleaned() != cleaned) {
            std::abort();
        }
    }
    if (const auto decodedSignals = ContextSignals::decode(bytes)) {
        if (ContextSignals::decode(decodedSignals->encode()) != decodedSignals) {
            std::abort();
        }
    }
    if (const auto config = ZubPolicyConfig::decode(bytes)) {
        const std::optional<QByteArray> encoded = config->encode();
        // An accepted configuration must be encodable: an empty result aborts before it is
        // dereferenced.
        if (!encoded || ZubPolicyConfig::decode(*encoded) != config) {
            std::abort();
        }
    }

    const QString text = QString::fromUtf8(bytes);
    if (const auto command = InlineAction::askCommand(text)) {
        const TextRange range = command->range;
        // Positions count UTF-16 units of the decoded text, not bytes of the input, so the end is
        // held against text.size().
        if (range.location < 0 || range.end() > text.size()) {
            std::abort();
        }
        // Putting 42 in place of the command and then comparing with the old text must give back
        // exactly 42, even when the text around the command holds the same digits.
        const QString answered = command->replacing(text, QStringLiteral("42"));
        if (command->replacement(answered, text) != QStringLiteral("42")) {
            std::abort();
        }
    }
    return 0;
}
