// Feeds arbitrary field text to the inline-command parser and runs every local action it finds
// (calculations, dates, transforms). Every input must give an action or none, and every local
// action an answer or an InlineActionError; the outer white space is put back around answers.
#include "TazelKit/Engine/LocalTools/DateCalculation.h"
#include "TazelKit/Engine/LocalTools/InlineAction.h"
#include "TazelKit/Engine/LocalTools/InlineActionError.h"
#include "TazelKit/Engine/LocalTools/InlineCalculator.h"
#include "TazelKit/Engine/LocalTools/TextTransforms.h"

#include <QDateTime>
#include <QString>
#include <QTimeZone>

#include <unicode/calendar.h>
#include <unicode/locid.h>
#include <unicode/timezone.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

namespace {

// Runs the evaluator that fits the kind and lets its InlineActionError pass up to the caller,
// which accepts it as a valid outcome. The time and calendar come in as arguments, so date results
// do not hang on when the fuzzer runs.
QString answer(const tazel::InlineAction& action, const QDateTime& now, const icu::Calendar& calendar) {
    using Kind = tazel::InlineAction::Kind;
    switch (action.kind()) {
    case Kind::calculate:
        return tazel::InlineCalculator::evaluate(action.text(), now, calendar);
    case Kind::date:
        return tazel::DateCalculation::evaluate(action.text(), now, calendar, icu::Locale("en_US"));
    case Kind::transform:
        // The dereference relies on parse having set a transform for an action of this kind.
        return tazel::TextTransforms::apply(*action.textTransform(), action.text());
    case Kind::ask:
    case Kind::rewrite:
        break;
    }
    // Ask and rewrite have no local answer. The null string passes the caller's contains check, as
    // an empty string is found in any text.
    return {};
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Built on the first input and reused for later ones; the calendar takes ownership of the
    // zone.
    static const std::unique_ptr<icu::Calendar> calendar = [] {
        UErrorCode status = U_ZERO_ERROR;
        return std::unique_ptr<icu::Calendar>(icu::Calendar::createInstance(
            icu::TimeZone::createTimeZone("America/New_York"), icu::Locale("en_US"), status));
    }();
    // A fixed instant makes a failing input fail again on replay: 19:30 UTC is 14:30 on the same
    // day in the calendar's New York zone.
    static const QDateTime now(QDate(2026, 12, 14), QTime(19, 30), QTimeZone::utc());

    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const std::optional<tazel::InlineAction> action = tazel::InlineAction::parse(text);
    if (!action) {
        return 0;
    }
    // A kind added later counts as local here, so isLocal must agree.
    if (action->isLocal() != (action->kind() != tazel::InlineAction::Kind::ask &&
                              action->kind() != tazel::InlineAction::Kind::rewrite)) {
        __builtin_trap();
    }
    try {
        const QString result = answer(*action, now, *calendar);
        const QString written = tazel::InlineAction::preservingWhitespace(result, text);
        if (!written.contains(result)) {
            __builtin_trap();
        }
    } catch (const tazel::InlineActionError&) {
    }
    return 0;
}
