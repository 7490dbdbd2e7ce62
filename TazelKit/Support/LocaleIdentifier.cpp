/*
 * Builds a locale identifier from language, script and territory codes, leaving out the parts that
 * add nothing.
 */
#include "TazelKit/Support/LocaleIdentifier.h"

namespace tazel::LocaleIdentifier {

QString of(const QLocale& locale) {
    const QLocale::Language language = locale.language();
    // These two stand for no real language, so Qt's own name is used.
    if (language == QLocale::C || language == QLocale::AnyLanguage) {
        return locale.name();
    }
    QString identifier = QLocale::languageToCode(language);
    const QLocale::Territory territory = locale.territory();
    const QLocale::Script script = locale.script();
    // Serbian in Serbia implies Cyrillic, so Latin script gives "sr_Latn_RS", while Cyrillic gives
    // "sr_RS".
    if (script != QLocale::AnyScript && script != QLocale(language, territory).script()) {
        identifier += u'_' + QLocale::scriptToCode(script);
    }
    if (territory != QLocale::AnyTerritory) {
        identifier += u'_' + QLocale::territoryToCode(territory);
    }
    return identifier;
}

QString current() {
    return of(QLocale());
}

} // namespace tazel::LocaleIdentifier
