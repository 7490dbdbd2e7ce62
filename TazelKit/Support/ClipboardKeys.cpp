/*
 * Maps an application to its copy and paste keys by looking its identifier up in the terminal
 * lists.
 */
#include "TazelKit/Support/ClipboardKeys.h"

#include "TazelKit/Support/DesktopApplicationIds.h"

namespace tazel {

ClipboardKeys clipboardKeys(const QString& identifier) {
    // Must come before the `terminals` test: that list repeats nearly all of these entries and
    // would answer `none` for them.
    if (DesktopApplicationIds::terminalsWithShiftedClipboardKeys().contains(identifier)) {
        return ClipboardKeys::controlShift;
    }
    if (DesktopApplicationIds::terminals().contains(identifier)) {
        return ClipboardKeys::none;
    }
    return ClipboardKeys::control;
}

ClipboardKeys clipboardKeys(const AppRef& app) {
    const std::optional<QString> identifier = app ? app->bundleIdentifier() : std::nullopt;
    return identifier ? clipboardKeys(*identifier) : ClipboardKeys::control;
}

} // namespace tazel
