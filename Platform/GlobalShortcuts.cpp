#include "Platform/GlobalShortcuts.h"

#include "Platform/QtKeyCodes.h"

#include <QKeySequence>

namespace tazel {

// The desktop's names in Qt's portable order, Super (Meta) first: the Command flag is Ctrl here,
// Control is Super and Option is Alt.
QString KeyboardShortcut::displayText() const {
    QString text;
    if (modifiers & EventFlag::control) {
        text += QStringLiteral("Super+");
    }
    if (modifiers & EventFlag::command) {
        text += QStringLiteral("Ctrl+");
    }
    if (modifiers & EventFlag::option) {
        text += QStringLiteral("Alt+");
    }
    if (modifiers & EventFlag::shift) {
        text += QStringLiteral("Shift+");
    }
    const auto key = QtKeyCodes::qtKey(keyCode);
    return text + (key ? QKeySequence(*key).toString(QKeySequence::PortableText)
                       : QStringLiteral("Key %1").arg(keyCode));
}

} // namespace tazel
