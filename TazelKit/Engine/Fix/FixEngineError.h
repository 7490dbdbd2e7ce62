#pragma once

#include "TazelKit/Support/Error.h"

namespace tazel {

// Why an answer of a connection may not replace the user's text. Each message tells the user that
// the text was left as it was.
class FixEngineError : public Error {
public:
    enum class Kind { implausibleResult, emptyResult, notACorrection, layoutChanged };

    // Lengths in user-perceived characters, kept for the log.
    static FixEngineError implausibleResult(qsizetype originalLength, qsizetype resultLength) {
        FixEngineError error(Kind::implausibleResult);
        error.originalLength_ = originalLength;
        error.resultLength_ = resultLength;
        return error;
    }
    static FixEngineError emptyResult() { return FixEngineError(Kind::emptyResult); }
    static FixEngineError notACorrection() { return FixEngineError(Kind::notACorrection); }
    static FixEngineError layoutChanged() { return FixEngineError(Kind::layoutChanged); }

    Kind kind() const { return kind_; }
    qsizetype originalLength() const { return originalLength_; }
    qsizetype resultLength() const { return resultLength_; }

    QString errorDescription() const override;
    // The case and its payload, for the log ("implausibleResult(25, 3)").
    QString debugDescription() const;

    friend bool operator==(const FixEngineError& a, const FixEngineError& b) {
        return a.kind_ == b.kind_ && a.originalLength_ == b.originalLength_ &&
               a.resultLength_ == b.resultLength_;
    }

private:
    explicit FixEngineError(Kind kind) : kind_(kind) {}

    Kind kind_;
    qsizetype originalLength_ = 0;
    qsizetype resultLength_ = 0;
};

} // namespace tazel
