#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>

// The "[Desktop Entry]" group of a freedesktop .desktop file, with its escapes and localized keys.
class DesktopEntry {
public:
    // Nothing when the text is not UTF-8 or has no "[Desktop Entry]" group.
    static std::optional<DesktopEntry> parse(const QByteArray& contents);

    bool contains(const QString& key) const { return m_values.contains(key); }
    std::optional<QString> string(const QString& key) const;
    // The best match of `locale` ("de_DE.UTF-8@euro" style) among "Key[...]", else the plain key.
    std::optional<QString> localeString(const QString& key, const QString& locale) const;
    QStringList stringList(const QString& key) const;
    QStringList localeStringList(const QString& key, const QString& locale) const;
    // Only "true" is true.
    bool boolean(const QString& key) const;

    // The keys tried for a localized value, best first, ending with the plain key.
    static QStringList localizedKeys(const QString& key, const QString& locale);

private:
    std::optional<QString> raw(const QString& key, const QString& locale) const;

    QHash<QString, QString> m_values;
};
