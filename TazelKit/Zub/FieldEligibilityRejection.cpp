/*
 * Puts failures into words: a sentence for a rejection, and a short log word for any exception.
 * The log word is found by rethrowing the stored exception and catching it by type, with the
 * type's shortened name as the last resort.
 */
#include "TazelKit/Providers/BetaError.h"
#include "TazelKit/TextAccess/TextAccessError.h"
#include "TazelKit/Zub/FieldEligibility.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <typeinfo>

namespace tazel {

namespace {

using Rejection = FieldEligibility::Rejection;

// A demangled type name without its namespaces and enclosing classes ("tazel::TimeoutError" gives
// "TimeoutError"); template arguments are kept as they are.
QString shortTypeName(const std::type_info& type) {
    int status = 0;
    // The demangler allocates its result with malloc, so it must be released with `free`.
    const std::unique_ptr<char, decltype(&std::free)> demangled(
        abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), &std::free);
    const QString name = QString::fromUtf8(status == 0 && demangled ? demangled.get() : type.name());
    // Separators inside brackets are skipped: "a::Box<b::C>" gives "Box<b::C>", not "C>".
    int depth = 0;
    qsizetype start = 0;
    for (qsizetype i = 0; i < name.size(); ++i) {
        const QChar c = name[i];
        if (c == QLatin1Char('<') || c == QLatin1Char('(')) {
            ++depth;
        } else if (c == QLatin1Char('>') || c == QLatin1Char(')')) {
            --depth;
        } else if (depth == 0 && c == QLatin1Char(':') && i + 1 < name.size() &&
                   name[i + 1] == QLatin1Char(':')) {
            // The name restarts after both colons: in "a::b::C" `start` becomes 3, then 6, leaving
            // "C".
            start = i + 2;
            ++i;
        }
    }
    return name.mid(start);
}

} // namespace

QString Rejection::errorDescription() const {
    return QStringLiteral("This text field can't be used (%1).").arg(rawValue());
}

QString Rejection::logReason(const std::exception_ptr& error) {
    // Rethrowing a null pointer is undefined, so it is answered first.
    if (!error) {
        return QStringLiteral("unknown");
    }
    try {
        std::rethrow_exception(error);
    } catch (const Rejection& rejection) {
        return rejection.rawValue();
    } catch (const BetaError& beta) {
        return QStringLiteral("BetaError.") + beta.rawValue();
    } catch (const TextAccessError& access) {
        return access.caseName();
    } catch (...) {
        // Gives the type only while an exception is being handled, so it must stay inside this
        // handler.
        const std::type_info* type = abi::__cxa_current_exception_type();
        return type ? shortTypeName(*type) : QStringLiteral("unknown");
    }
}

} // namespace tazel
