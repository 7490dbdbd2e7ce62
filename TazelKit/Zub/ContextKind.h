#pragma once

#include "TazelKit/Support/RawValueEnumeration.h"

#include "TazelKit/Zub/EditLevel.h"

#include <QString>

#include <array>
#include <cstddef>
#include <functional>
#include <optional>

namespace tazel {

// The kind of writing a field holds, as the decision service names it, each with the highest
// level an automatic edit may reach in it. Behaves like an enumeration with string raw values
// ("casual_chat", ...), which are also the options of the service's "context" answer.
class ContextKind : public RawValueEnumeration<ContextKind> {
public:
    enum Value { casualChat, workChat, formalEmail, casualEmail, codeOrCommit, search, formField, other };
    static constexpr std::array<const char*, 8> rawValues{"casual_chat",  "work_chat",      "formal_email",
                                                          "casual_email", "code_or_commit", "search",
                                                          "form_field",   "other"};

    constexpr ContextKind(Value value) : value_(value) {}
    constexpr operator Value() const { return value_; }

    // casual chat typo, work chat polish, formal e-mail rewrite, casual e-mail polish, code or
    // commit skip, search skip, form field typo, other typo.
    EditLevel ceiling() const;

private:
    Value value_;
};

} // namespace tazel
