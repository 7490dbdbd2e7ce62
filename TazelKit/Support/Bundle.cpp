/*
 * Turns the version macros of the build into strings, with a fixed fallback for a value that is
 * empty or just white space.
 */
#include "TazelKit/Support/Bundle.h"

#include "BuildInfo.h"

namespace tazel::Bundle {

namespace {

QString orFallback(const char* value, const char* fallback) {
    const QString text = QString::fromUtf8(value).trimmed();
    return text.isEmpty() ? QString::fromUtf8(fallback) : text;
}

} // namespace

QString shortVersion() {
    return orFallback(TAZEL_SHORT_VERSION, "dev");
}

QString buildNumber() {
    return orFallback(TAZEL_BUILD_NUMBER, "0");
}

} // namespace tazel::Bundle
