#pragma once

#include <QByteArray>
#include <QString>

#include <map>
#include <optional>

namespace tazel {

// The main group ("[Desktop Entry]") of a desktop entry file, read by our own small reader: keys
// with their locale suffix ("Name[de]") as written, values unescaped (\s \n \t \r \\). Nothing in
// it is ever run. A file larger than `maximumSize`, one that is not UTF-8 text (NUL bytes, broken
// sequences), or one whose first group is not "[Desktop Entry]" gives none.
class DesktopEntry {
public:
    static constexpr qsizetype maximumSize = 64 * 1024;

    static std::optional<DesktopEntry> parse(const QByteArray& contents);
    // Reads at most `maximumSize` + 1 bytes of the file; none when it cannot be read or parsed.
    static std::optional<DesktopEntry> read(const QString& path);

    std::optional<QString> value(const QString& key) const;
    // The value for the locale by the desktop-entry rules: "key[lang_COUNTRY@MODIFIER]",
    // "key[lang_COUNTRY]", "key[lang@MODIFIER]", "key[lang]", then the plain key. `locale` is a
    // POSIX locale name such as "de_DE.UTF-8@euro" (the encoding is ignored).
    std::optional<QString> localizedValue(const QString& key, const QString& locale) const;
    // "true" only; any other text is false.
    bool boolean(const QString& key) const;

    // An application entry that the desktop shows at all: "Type=Application", not "Hidden=true".
    bool isVisibleApplication() const;

private:
    std::map<QString, QString> values_;
};

} // namespace tazel
