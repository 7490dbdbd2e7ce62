#pragma once

#include "TazelKit/Support/Error.h"

namespace tazel {

// Why an inline action could not run. No case changes the field; four messages end in
// "Text left unchanged.", the others tell the user what to type.
// Throw as `throw InlineActionError(InlineActionError::invalidTime);`.
class InlineActionError : public Error {
public:
    enum Kind {
        invalidExpression,
        emptyQuestion,
        emptyRewrite,
        emptyTransform,
        invalidTranslation,
        incompatibleUnits,
        invalidTime,
        invalidDate,
        unknownTimeZone,
    };

    explicit InlineActionError(Kind kind) : kind_(kind) {}

    Kind kind() const { return kind_; }
    QString errorDescription() const override;

    friend bool operator==(const InlineActionError& a, const InlineActionError& b) {
        return a.kind_ == b.kind_;
    }

private:
    Kind kind_;
};

} // namespace tazel
