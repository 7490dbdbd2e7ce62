/*
 * Finds a kind's highest edit level by using its enumerator as an index into a constant table.
 */
#include "TazelKit/Zub/ContextKind.h"

namespace tazel {

namespace {

struct KindInfo {
    const char* rawValue;
    EditLevel::Value ceiling;
};

// Rows must stay in the order of `ContextKind::Value`: `workChat` is 1, so it reads row 1, polish.
constexpr std::array<KindInfo, 8> kinds{{
    {"casual_chat", EditLevel::typo},
    {"work_chat", EditLevel::polish},
    {"formal_email", EditLevel::rewrite},
    {"casual_email", EditLevel::polish},
    {"code_or_commit", EditLevel::skip},
    {"search", EditLevel::skip},
    {"form_field", EditLevel::typo},
    {"other", EditLevel::typo},
}};

const KindInfo& info(ContextKind kind) {
    return kinds[static_cast<std::size_t>(static_cast<ContextKind::Value>(kind))];
}

} // namespace

EditLevel ContextKind::ceiling() const {
    return info(*this).ceiling;
}

} // namespace tazel
