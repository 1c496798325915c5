/*
 * Turns launching at login on and off through one desktop entry in the user's autostart folder.
 * The file itself is the only state: enabling writes it, disabling removes it, and the query reads
 * it afresh. The written text is also the yardstick for whether an existing entry needs replacing.
 */
#include "LauncherCore/Preferences/AutostartEntry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

namespace AutostartEntry {
namespace {

// Escapes in two layers, first for the quoted argument and then for the desktop-entry string. The
// argument a$b becomes "a\$b" and finally "a\\$b", while 50% needs no quotes and becomes 50%%.
QString quoted(const QString& argument)
{
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    // An empty argument is written as a pair of quotes, otherwise it would vanish from the command
    // line.
    bool needsQuotes = argument.isEmpty();
    for (const QChar c : argument)
        needsQuotes = needsQuotes || reserved.contains(c);
    QString text;
    if (!needsQuotes) {
        text = argument;
    } else {
        text = QStringLiteral("\"");
        for (const QChar c : argument) {
            if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
                text += QLatin1Char('\\');
            text += c;
        }
        text += QLatin1Char('"');
    }
    // The value is a desktop-entry string as well: its own escapes come on top of the quoting,
    // and "%" would start a field code.
    text.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    // Backslashes were doubled first; doing it after the replacements below would double the ones
    // they add.
    text.replace(QLatin1Char('%'), QStringLiteral("%%"));
    text.replace(QLatin1Char('\n'), QStringLiteral("\\n"));
    text.replace(QLatin1Char('\t'), QStringLiteral("\\t"));
    text.replace(QLatin1Char('\r'), QStringLiteral("\\r"));
    return text;
}

QString readAll(const QString& file)
{
    QFile entry(file);
    return entry.open(QIODevice::ReadOnly) ? QString::fromUtf8(entry.readAll()) : QString();
}

} // namespace

QString path()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
        + QStringLiteral("/autostart/com.vantrel.launcher.desktop");
}

bool isEnabled()
{
    if (!QFileInfo(path()).isFile())
        return false;
    const QStringList lines = readAll(path()).split(QLatin1Char('\n'));
    for (const QString& raw : lines) {
        const QString line = raw.trimmed();
        // Only the main group counts, so a Hidden=true under a later group header has no effect.
        if (line.startsWith(QLatin1Char('[')) && line != QStringLiteral("[Desktop Entry]"))
            break;
        if (line == QStringLiteral("Hidden=true") || line == QStringLiteral("X-GNOME-Autostart-enabled=false"))
            return false;
    }
    return true;
}

QString execLine(const QStringList& arguments)
{
    QStringList parts;
    // Quoting each argument before joining leaves the bare spaces as separators only.
    for (const QString& argument : arguments)
        parts << quoted(argument);
    return parts.join(QLatin1Char(' '));
}

QString contents(const QString& executable)
{
    return QStringLiteral("[Desktop Entry]\n"
                          "Type=Application\n"
                          "Name=Vantrel\n"
                          "Comment=Keyboard launcher\n"
                          "Exec=%1\n"
                          "Terminal=false\n"
                          "X-GNOME-Autostart-enabled=true\n")
        .arg(execLine({ executable, QString::fromLatin1(loginItemFlag) }));
}

std::expected<void, QString> setEnabled(bool enabled, const QString& executable)
{
    const QString file = path();
    if (!enabled) {
        // An entry that is already absent counts as success.
        if (QFileInfo::exists(file) && !QFile::remove(file))
            return std::unexpected(QStringLiteral("Couldn't remove %1.").arg(file));
        return {};
    }
    const QByteArray text = contents(executable).toUtf8();
    // A missing file reads as empty and so differs from the text. An entry switched off by
    // Hidden=true differs too and is replaced.
    if (readAll(file).toUtf8() == text)
        return {};
    if (!QDir().mkpath(QFileInfo(file).path()))
        return std::unexpected(QStringLiteral("Couldn't create the folder %1.").arg(QFileInfo(file).path()));
    QSaveFile entry(file);
    // The text goes to a temporary file that replaces the entry only on commit, so a failed or
    // short write leaves the old entry in place.
    if (!entry.open(QIODevice::WriteOnly) || entry.write(text) != text.size() || !entry.commit())
        return std::unexpected(QStringLiteral("Couldn't write %1: %2").arg(file, entry.errorString()));
    return {};
}

} // namespace AutostartEntry
