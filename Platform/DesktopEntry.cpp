/*
 * Turns the bytes of a desktop entry into a map from key to unescaped value, then answers lookups
 * from that map alone. Reading is strict: one malformed line rejects the whole file instead of
 * being skipped. Locale suffixes stay part of the stored keys, so choosing a language happens at
 * lookup, by trying composed keys from the most specific to the plain one.
 */
#include "Platform/DesktopEntry.h"

#include <QFile>
#include <QStringDecoder>
#include <QStringList>

namespace tazel {

namespace {

// Works in one pass from left to right, taking a backslash and its follower together. Two
// backslashes and an n therefore become one backslash and an n, not a line break.
QString unescaped(QStringView raw) {
    QString text;
    text.reserve(raw.size());
    for (qsizetype i = 0; i < raw.size(); ++i) {
        const QChar c = raw[i];
        // A lone backslash at the very end has nothing to escape and is kept; this test also keeps
        // the ++i below within the text.
        if (c != u'\\' || i + 1 == raw.size()) {
            text += c;
            continue;
        }
        switch (raw[++i].unicode()) {
        case u's':
            text += u' ';
            break;
        case u'n':
            text += u'\n';
            break;
        case u't':
            text += u'\t';
            break;
        case u'r':
            text += u'\r';
            break;
        case u'\\':
            text += u'\\';
            break;
        default: // an unknown escape stays as written
            text += u'\\';
            text += raw[i];
            break;
        }
    }
    return text;
}

// A key is made of A-Za-z0-9- with an optional "[locale]" suffix.
bool isValidKey(QStringView key) {
    const qsizetype bracket = key.indexOf(u'[');
    const QStringView name = bracket < 0 ? key : key.left(bracket);
    if (name.isEmpty()) {
        return false;
    }
    for (const QChar c : name) {
        if (!(c.isLetterOrNumber() && c.unicode() < 128) && c != u'-') {
            return false;
        }
    }
    // The length test demands at least one character between the brackets: "Name[]" gives 6 - 4 =
    // 2 and fails, "Name[d]" gives 3 and passes.
    return bracket < 0 || (key.endsWith(u']') && key.size() - bracket > 2);
}

} // namespace

// The size and NUL checks come first, so oversized or binary input is turned away before any
// decoding.
std::optional<DesktopEntry> DesktopEntry::parse(const QByteArray& contents) {
    if (contents.size() > maximumSize || contents.contains('\0')) {
        return std::nullopt;
    }
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder.decode(contents);
    if (decoder.hasError()) {
        return std::nullopt;
    }
    DesktopEntry entry;
    bool inMainGroup = false;
    bool seenGroup = false;
    for (QStringView line : QStringView(text).split(u'\n')) {
        if (line.endsWith(u'\r')) {
            line.chop(1);
        }
        const QStringView trimmed = line.trimmed();
        if (trimmed.isEmpty() || trimmed.startsWith(u'#')) {
            continue;
        }
        if (trimmed.startsWith(u'[')) {
            if (!trimmed.endsWith(u']')) {
                return std::nullopt;
            }
            const QStringView group = trimmed.mid(1, trimmed.size() - 2);
            if (!seenGroup && group != u"Desktop Entry") {
                return std::nullopt; // the main group comes first
            }
            // Only the main group is checked for repetition; other groups may recur, since their
            // contents are not kept.
            if (seenGroup && group == u"Desktop Entry") {
                return std::nullopt; // a group appears once
            }
            seenGroup = true;
            inMainGroup = group == u"Desktop Entry";
            continue;
        }
        const qsizetype equals = trimmed.indexOf(u'=');
        // A key line before the first group, or a line without "=", rejects the file. This runs
        // before the group test below, so it holds in the other groups too, whereas key names are
        // checked in the main group only.
        if (!seenGroup || equals < 0) {
            return std::nullopt;
        }
        if (!inMainGroup) {
            continue;
        }
        const QString key = trimmed.left(equals).trimmed().toString();
        if (!isValidKey(key)) {
            return std::nullopt;
        }
        // The first of two equal keys wins, as a desktop would read it.
        entry.values_.try_emplace(key, unescaped(trimmed.mid(equals + 1).trimmed()));
    }
    if (!seenGroup) {
        return std::nullopt;
    }
    return entry;
}

std::optional<DesktopEntry> DesktopEntry::read(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    // One byte over the cap tells a file at the cap from a longer one.
    return parse(file.read(maximumSize + 1));
}

// The key must match exactly as written in the file, suffix included; nothing distinguishes a
// missing key from an empty value except the absent optional.
std::optional<QString> DesktopEntry::value(const QString& key) const {
    const auto found = values_.find(key);
    if (found == values_.end()) {
        return std::nullopt;
    }
    return found->second;
}

std::optional<QString> DesktopEntry::localizedValue(const QString& key, const QString& locale) const {
    // lang_COUNTRY.ENCODING@MODIFIER: every part but the language is optional.
    QString rest = locale;
    // The modifier is cut off before the encoding, because truncating at the dot first would lose
    // it: "de_DE.UTF-8@euro" leaves "euro" here, then "de_DE", which splits into "de" and "DE".
    QString modifier;
    if (const qsizetype at = rest.indexOf(u'@'); at >= 0) {
        modifier = rest.mid(at + 1);
        rest.truncate(at);
    }
    if (const qsizetype dot = rest.indexOf(u'.'); dot >= 0) {
        rest.truncate(dot);
    }
    QString language = rest;
    QString country;
    if (const qsizetype underscore = rest.indexOf(u'_'); underscore >= 0) {
        language = rest.left(underscore);
        country = rest.mid(underscore + 1);
    }
    // For that example the order is de_DE@euro, de_DE, de@euro, de. An empty locale adds no
    // candidates and goes straight to the plain key.
    QStringList candidates;
    if (!language.isEmpty()) {
        if (!country.isEmpty() && !modifier.isEmpty()) {
            candidates << language + u'_' + country + u'@' + modifier;
        }
        if (!country.isEmpty()) {
            candidates << language + u'_' + country;
        }
        if (!modifier.isEmpty()) {
            candidates << language + u'@' + modifier;
        }
        candidates << language;
    }
    for (const QString& candidate : candidates) {
        if (auto found = value(key + u'[' + candidate + u']')) {
            return found;
        }
    }
    return value(key);
}

// A missing key compares unequal to the text and so reads as false, which lets an entry without
// "Hidden" count as visible.
bool DesktopEntry::boolean(const QString& key) const {
    return value(key) == QStringLiteral("true");
}

bool DesktopEntry::isVisibleApplication() const {
    return value(QStringLiteral("Type")) == QStringLiteral("Application") &&
           !boolean(QStringLiteral("Hidden"));
}

} // namespace tazel
