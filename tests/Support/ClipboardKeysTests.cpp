/*
 * Checks which clipboard key combination is chosen for an application, looked up by its
 * identifier. A table covers terminals that need Shift, terminals that get no keys and an ordinary
 * editor, and a default-made app reference is tried last.
 */
#include "TazelKit/Support/ClipboardKeys.h"

#include <gtest/gtest.h>

namespace tazel {
namespace {

TEST(ClipboardKeys, TerminalsTakeThemWithShiftExceptThoseWithoutACopyKey) {
    // Rows mix reverse-domain identifiers with bare program names, as both forms must be
    // recognised.
    const std::pair<const char*, ClipboardKeys> rows[] = {
        {"org.gnome.Terminal", ClipboardKeys::controlShift},
        {"org.kde.konsole", ClipboardKeys::controlShift},
        {"xfce4-terminal", ClipboardKeys::controlShift},
        {"mate-terminal", ClipboardKeys::controlShift},
        {"com.gexperts.Tilix", ClipboardKeys::controlShift},
        {"terminator", ClipboardKeys::controlShift},
        {"kitty", ClipboardKeys::controlShift},
        {"Alacritty", ClipboardKeys::controlShift},
        {"org.wezfurlong.wezterm", ClipboardKeys::controlShift},
        {"com.mitchellh.ghostty", ClipboardKeys::controlShift},
        {"xterm", ClipboardKeys::none},
        {"uxterm", ClipboardKeys::none},
        {"debian-xterm", ClipboardKeys::none},
        {"rxvt-unicode", ClipboardKeys::none},
        {"org.gnome.TextEditor", ClipboardKeys::control},
        {"", ClipboardKeys::control},
    };
    for (const auto& [identifier, keys] : rows) {
        // The identifier is printed on failure because the rows share this one expectation.
        EXPECT_EQ(clipboardKeys(QString::fromLatin1(identifier)), keys) << identifier;
    }
    EXPECT_EQ(clipboardKeys(AppRef()), ClipboardKeys::control);
}

} // namespace
} // namespace tazel
