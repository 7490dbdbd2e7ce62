#pragma once

#include <QLocale>
#include <QString>

// The identifier of the user's locale as a fix request carries it (in its context, its prompt and
// every cache key built over it): language, script and region joined by underscores, "en_US",
// "de_CH", "sr_Latn_RS". The script is named when it is not the one that the language and region
// imply, so a Latin-script Serbian locale keeps its script and an English one does not gain one.
namespace tazel::LocaleIdentifier {

QString of(const QLocale& locale);

// The identifier of the locale the program runs in (the system's, unless the program set another
// default).
QString current();

} // namespace tazel::LocaleIdentifier
