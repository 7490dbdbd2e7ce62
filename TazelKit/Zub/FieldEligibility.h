#pragma once

#include "TazelKit/Support/DesktopApplicationIds.h"
#include "TazelKit/Support/Error.h"
#include "TazelKit/Support/RawValueEnumeration.h"
#include "TazelKit/Zub/FieldMetadata.h"
#include "TazelKit/Zub/ZubPolicyConfig.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <array>
#include <exception>
#include <functional>
#include <optional>
#include <variant>

namespace tazel {

// The fixed rules that decide whether the program may use a focused field of another application:
// for an automatic edit or for an instruction. A plain value; `FieldEligibility()` holds the
// built-in rules and nothing changes them at run time. Lengths are UTF-16 code units.
struct FieldEligibility {
    enum class Intent { automatic, instruction };

    // Why a field was refused; thrown as an error by the capture of a field. Behaves like an
    // enumeration with string raw values, the case names ("tooShort").
    class Rejection : public Error, public RawValueEnumeration<Rejection> {
    public:
        enum Value {
            secure,
            excludedApp,
            disabled,
            search,
            readOnly,
            composing,
            selected,
            unsupportedWrite,
            ceiling,
            unavailable,
            tooShort,
            tooLong,
            literal,
            code,
            invalidConfig,
        };
        static constexpr std::array<const char*, 15> rawValues{
            "secure",    "excludedApp", "disabled",         "search",  "readOnly",
            "composing", "selected",    "unsupportedWrite", "ceiling", "unavailable",
            "tooShort",  "tooLong",     "literal",          "code",    "invalidConfig"};

        Rejection(Value value) : value_(value) {}
        constexpr operator Value() const { return value_; }

        QString errorDescription() const override;

        // The short word that log lines give for any error: a rejection's raw value, "BetaError."
        // and a managed-service error's code, a text-access error's case name, and for any other
        // error the name of its type without namespace ("TimeoutError").
        static QString logReason(const std::exception_ptr& error);

    private:
        Value value_;
    };

    // The field's text, or the rule that refused it.
    using ReadResult = std::variant<QString, Rejection>;

    QSet<QString> excludedApps = builtInExcludedApps();
    QStringList excludedPrefixes{QStringLiteral("com.jetbrains."), DesktopApplicationIds::jetBrainsPrefix};
    ZubPolicyConfig config;
    qint64 maximumInstructionUTF16 = 24000;

    // Development tools, terminals, password managers and this program.
    static QSet<QString> builtInExcludedApps();

    // The first rule that refuses the field, without reading its text; none when it may be used.
    std::optional<Rejection> rejection(const FieldMetadata& metadata, Intent intent) const;
    // The rules, then the text from `value` (none when it cannot be read) with its length, and for
    // automatic edits its words, literal share and code.
    ReadResult read(const FieldMetadata& metadata, Intent intent,
                    const std::function<std::optional<QString>()>& value) const;
};

} // namespace tazel
