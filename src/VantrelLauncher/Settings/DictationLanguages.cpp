/*
 * Builds the list of dictation languages and the names shown for them. all() works on a copy of
 * the fixed list, so the shared static one stays unchanged, and label() parses an identifier back
 * into a locale.
 */
#include "VantrelLauncher/Settings/DictationLanguages.h"

const QStringList& DictationLanguages::fixed()
{
    static const QStringList identifiers {
        QStringLiteral("en_US"), QStringLiteral("en_GB"), QStringLiteral("en_IN"), QStringLiteral("en_AU"),
        QStringLiteral("es_ES"), QStringLiteral("es_MX"), QStringLiteral("fr_FR"), QStringLiteral("de_DE"),
        QStringLiteral("it_IT"), QStringLiteral("pt_BR"), QStringLiteral("ja_JP"), QStringLiteral("ko_KR"),
        QStringLiteral("zh_CN"), QStringLiteral("hi_IN"),
    };
    return identifiers;
}

QStringList DictationLanguages::all(const QLocale& current)
{
    QStringList languages = fixed();
    // The C locale of a bare session names no language to dictate in.
    if (current.language() == QLocale::C || current.language() == QLocale::AnyLanguage)
        return languages;
    const QString identifier = current.name();
    // With nl_NL as the current locale the result has fifteen entries, nl_NL first; with de_DE it
    // stays at fourteen in the fixed order.
    if (!languages.contains(identifier))
        languages.prepend(identifier);
    return languages;
}

QString DictationLanguages::label(const QString& identifier)
{
    const QLocale locale(identifier);
    if (locale.language() == QLocale::C || locale.language() == QLocale::AnyLanguage)
        return identifier;
    // Qt names languages and territories in English only.
    const QString language = QLocale::languageToString(locale.language());
    // QLocale fills in a likely territory for a bare language, so the underscore test keeps "de"
    // as "German" instead of "German (Germany)".
    if (!identifier.contains(u'_') || locale.territory() == QLocale::AnyTerritory)
        return language;
    return QStringLiteral("%1 (%2)").arg(language, QLocale::territoryToString(locale.territory()));
}
