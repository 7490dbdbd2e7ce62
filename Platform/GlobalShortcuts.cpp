#include "Platform/GlobalShortcuts.h"

#include "Platform/QtKeyCodes.h"

#include <QKeySequence>

namespace tazel {

namespace {

QString keyName(quint16 keyCode) {
    // Virtual key codes of the letters A to Z and the digits 0 to 9.
    static constexpr quint16 letters[26] = {0,  11, 8,  2,  14, 3, 5,  4,  34, 38, 40, 37, 46,
                                            45, 31, 35, 12, 15, 1, 17, 32, 9,  13, 7,  16, 6};
    static constexpr quint16 digits[10] = {29, 18, 19, 20, 21, 23, 22, 26, 28, 25};
    switch (keyCode) {
    case 49:
        return QStringLiteral("Space");
    case 36:
        return QStringLiteral("Return");
    case 48:
        return QStringLiteral("Tab");
    case 53:
        return QStringLiteral("Esc");
    case 51:
        return QStringLiteral("Backspace");
    default:
        break;
    }
    for (int i = 0; i < 26; ++i) {
        if (letters[i] == keyCode) {
            return QString(QChar(u'A' + i));
        }
    }
    for (int i = 0; i < 10; ++i) {
        if (digits[i] == keyCode) {
            return QString(QChar(u'0' + i));
        }
    }
    return QStringLiteral("Key %1").arg(keyCode);
}

} // namespace

// The desktop's names in Qt's portable order: the Command flag is Ctrl here, Control is Super and
// Option is Alt.
QString KeyboardShortcut::description() const {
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
    return text + keyName(keyCode);
}

QString KeyboardShortcut::displayText() const {
    QString text;
    if (modifiers & EventFlag::command) {
        text += QStringLiteral("Ctrl+");
    }
    if (modifiers & EventFlag::option) {
        text += QStringLiteral("Alt+");
    }
    if (modifiers & EventFlag::shift) {
        text += QStringLiteral("Shift+");
    }
    if (modifiers & EventFlag::control) {
        text += QStringLiteral("Super+");
    }
    const auto key = QtKeyCodes::qtKey(keyCode);
    return text + (key ? QKeySequence(*key).toString(QKeySequence::PortableText)
                       : QStringLiteral("Key %1").arg(keyCode));
}

} // namespace tazel
