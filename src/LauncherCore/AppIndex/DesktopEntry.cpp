/*
 * Parses a desktop file into a map from key to value and answers typed lookups on it. parse stores
 * the main group's values raw, escapes intact and with the locale suffix as part of the key.
 * Unescaping and list splitting wait until lookup, because "\;" means something only in a list.
 * Localised lookups go through raw, which tries the candidates of localizedKeys from most to least
 * specific. Broken group headers, a repeated main group or bad UTF-8 void the whole file, while a
 * malformed key line is merely skipped.
 */
#include "LauncherCore/AppIndex/DesktopEntry.h"

#include <QStringDecoder>

namespace {

const QString mainGroup = QStringLiteral("Desktop Entry");

// Works in one pass, so an escaped backslash cannot start a second escape: "\\n" becomes a
// backslash and an "n", not a line break. A lone backslash at the end and unknown escapes stay as
// written.
QString unescape(QStringView value)
{
    QString result;
    result.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value[i];
        if (c != u'\\' || i + 1 == value.size()) {
            result.append(c);
            continue;
        }
        const QChar next = value[++i];
        switch (next.unicode()) {
        case u's': result.append(u' '); break;
        case u'n': result.append(u'\n'); break;
        case u't': result.append(u'\t'); break;
        case u'r': result.append(u'\r'); break;
        case u'\\': result.append(u'\\'); break;
        default:
            result.append(u'\\');
            result.append(next);
        }
    }
    return result;
}

// Splits at ";" that is not escaped as "\;"; a trailing ";" ends the list without an empty element.
QStringList splitList(QStringView value)
{
    QStringList items;
    QString current;
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value[i];
        // Takes a backslash and its follower as a pair, so that in "\\;" the semicolon still
        // separates. "a\;b;c\\;d" gives "a;b", "c\" and "d". Other escapes are copied untouched
        // for unescape to resolve once per item.
        if (c == u'\\' && i + 1 < value.size()) {
            if (value[i + 1] == u';') {
                current.append(u';');
            } else {
                current.append(c);
                current.append(value[i + 1]);
            }
            ++i;
        } else if (c == u';') {
            // Appended even when empty, so "a;;b" has three elements, the middle one empty.
            items.append(unescape(current));
            current.clear();
        } else {
            current.append(c);
        }
    }
    if (!current.isEmpty())
        items.append(unescape(current));
    return items;
}

bool isKeyCharacter(QChar c)
{
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'-';
}

// "Key" or "Key[locale]".
bool isValidKey(QStringView key)
{
    // The size test demands something between the brackets: "Name[de]" leaves 4 characters from
    // the bracket on and passes, "Name[]" leaves 2 and fails.
    const qsizetype bracket = key.indexOf(u'[');
    const QStringView name = bracket < 0 ? key : key.first(bracket);
    if (name.isEmpty())
        return false;
    for (QChar c : name) {
        if (!isKeyCharacter(c))
            return false;
    }
    return bracket < 0 || (key.endsWith(u']') && key.size() - bracket > 2);
}

} // namespace

std::optional<DesktopEntry> DesktopEntry::parse(const QByteArray& contents)
{
    QStringDecoder decoder(QStringDecoder::Utf8);
    // decode() does its work on conversion to QString, so hasError() tells something only after
    // this line.
    const QString text = decoder.decode(contents);
    if (decoder.hasError())
        return std::nullopt;

    DesktopEntry entry;
    bool seenMainGroup = false;
    bool inMainGroup = false;
    for (QStringView line : QStringView(text).split(u'\n')) {
        if (line.endsWith(u'\r'))
            line.chop(1);
        const QStringView trimmed = line.trimmed();
        if (trimmed.isEmpty() || trimmed.startsWith(u'#'))
            continue;
        if (trimmed.startsWith(u'[')) {
            if (!trimmed.endsWith(u']'))
                return std::nullopt;
            const QStringView group = trimmed.sliced(1, trimmed.size() - 2);
            // Other groups switch this off and their lines are ignored, so a Name in a later group
            // cannot mix with the main one.
            inMainGroup = group == mainGroup;
            if (inMainGroup) {
                if (seenMainGroup)
                    return std::nullopt; // the same group twice
                seenMainGroup = true;
            }
            continue;
        }
        if (!inMainGroup)
            continue;
        // Only the first "=" divides: "Exec=env A=1 app" has the value "env A=1 app".
        const qsizetype equals = line.indexOf(u'=');
        if (equals < 0)
            continue;
        const QStringView key = line.first(equals).trimmed();
        if (!isValidKey(key))
            continue;
        QStringView value = line.sliced(equals + 1);
        while (value.startsWith(u' ') || value.startsWith(u'\t'))
            value = value.sliced(1);
        while (value.endsWith(u' ') || value.endsWith(u'\t'))
            value.chop(1); // a wanted trailing space is written "\s"
        const QString keyText = key.toString();
        if (!entry.m_values.contains(keyText)) // the first of duplicated keys counts
            entry.m_values.insert(keyText, value.toString());
    }
    if (!seenMainGroup)
        return std::nullopt;
    return entry;
}

// Lists the keys to try, most specific first, the plain key last. For Name and "sr_RS.UTF-8@latin"
// these are Name[sr_RS@latin], Name[sr_RS], Name[sr@latin], Name[sr] and Name.
QStringList DesktopEntry::localizedKeys(const QString& key, const QString& locale)
{
    // lang_COUNTRY.ENCODING@MODIFIER: the encoding never takes part in matching.
    QString name = locale;
    QString modifier;
    // The modifier is cut off before the encoding because it stands behind it; truncating at the
    // dot first would lose it.
    const qsizetype at = name.indexOf(u'@');
    if (at >= 0) {
        modifier = name.mid(at + 1);
        name.truncate(at);
    }
    const qsizetype dot = name.indexOf(u'.');
    if (dot >= 0)
        name.truncate(dot);
    const qsizetype underscore = name.indexOf(u'_');
    const QString language = underscore >= 0 ? name.left(underscore) : name;
    const QString country = underscore >= 0 ? name.mid(underscore + 1) : QString();

    QStringList keys;
    const auto add = [&](const QString& suffix) {
        const QString candidate = key + u'[' + suffix + u']';
        if (!keys.contains(candidate))
            keys.append(candidate);
    };
    // An empty, "C" or "POSIX" locale asks for no translation, which leaves just the plain key.
    if (!language.isEmpty() && language != u"C" && language != u"POSIX") {
        if (!country.isEmpty() && !modifier.isEmpty())
            add(language + u'_' + country + u'@' + modifier);
        if (!country.isEmpty())
            add(language + u'_' + country);
        if (!modifier.isEmpty())
            add(language + u'@' + modifier);
        add(language);
    }
    keys.append(key);
    return keys;
}

std::optional<QString> DesktopEntry::raw(const QString& key, const QString& locale) const
{
    for (const QString& candidate : localizedKeys(key, locale)) {
        const auto it = m_values.constFind(candidate);
        // Presence decides, not content: an empty translation is returned and hides the less
        // specific ones.
        if (it != m_values.cend())
            return *it;
    }
    return std::nullopt;
}

std::optional<QString> DesktopEntry::string(const QString& key) const
{
    const auto it = m_values.constFind(key);
    if (it == m_values.cend())
        return std::nullopt;
    return unescape(*it);
}

std::optional<QString> DesktopEntry::localeString(const QString& key, const QString& locale) const
{
    const std::optional<QString> value = raw(key, locale);
    if (!value)
        return std::nullopt;
    return unescape(*value);
}

QStringList DesktopEntry::stringList(const QString& key) const
{
    const auto it = m_values.constFind(key);
    // A missing key and an empty value both give an empty list, so callers cannot tell them apart.
    return it == m_values.cend() ? QStringList() : splitList(*it);
}

QStringList DesktopEntry::localeStringList(const QString& key, const QString& locale) const
{
    const std::optional<QString> value = raw(key, locale);
    return value ? splitList(*value) : QStringList();
}

bool DesktopEntry::boolean(const QString& key) const
{
    // Exactly "true" counts; "True", "1" and a missing key are all false.
    return m_values.value(key).trimmed() == u"true";
}
