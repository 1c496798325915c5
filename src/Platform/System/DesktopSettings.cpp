/*
 * Reads and changes desktop preferences by running the command-line tools of whichever desktop is
 * in use. Each public call first sorts the session into a family, and a switch on it picks the
 * tool, the key and the meaning of the printed text. Reads give an empty optional when the tool is
 * missing or fails, while writes turn the same cases into an error to show. The object keeps
 * nothing but the environment description, so each call sees the desktop's current values, and a
 * toggle is a read followed by a write of the opposite value.
 */
#include "Platform/System/DesktopSettings.h"

#include "Platform/System/Shell.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

const QString gsettings = QStringLiteral("gsettings");
const QString xfconf = QStringLiteral("xfconf-query");
const QString gnomeInterface = QStringLiteral("org.gnome.desktop.interface");
const QString colorScheme = QStringLiteral("color-scheme");
const QString darkSuffix = QStringLiteral("-dark");

struct HiddenFilesKey {
    QString schema;
    QString key;
};

// Spaces, line ends and case do not matter: "TRUE\n" and "1" are true, while any other text, empty
// text included, is false.
bool readsTrue(const QString& text)
{
    const QString value = text.trimmed();
    return value == QStringLiteral("1") || value.compare(QStringLiteral("true"), Qt::CaseInsensitive) == 0;
}

// gsettings prints strings quoted: 'prefer-dark'.
QString unquoted(QString text)
{
    text = text.trimmed();
    // The size test keeps a lone quote from serving as both the opening and the closing one. For
    // 'prefer-dark', 13 characters with its quotes, mid(1, 11) leaves prefer-dark.
    if (text.size() >= 2 && text.startsWith(u'\'') && text.endsWith(u'\''))
        text = text.mid(1, text.size() - 2);
    return text;
}

bool themeExists(const QString& name)
{
    // GTK carries Adwaita and its dark variant inside the library, not as theme folders.
    if (name == QStringLiteral("Adwaita") || name == QStringLiteral("Adwaita-dark"))
        return true;
    // A folder of that name is enough to count as installed; its contents are not looked at. The
    // user's own folder comes first, then the themes folder below each standard data location.
    QStringList folders { QDir::homePath() + QStringLiteral("/.themes") };
    for (const QString& data : QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation))
        folders.append(data + QStringLiteral("/themes"));
    for (const QString& folder : folders)
        if (QFileInfo(folder + u'/' + name).isDir())
            return true;
    return false;
}

} // namespace

DesktopSettings::DesktopSettings(SystemEnvironment environment)
    : m_environment(std::move(environment))
{
}

// The first match wins. The GNOME test is broader than a single name, so it comes last and a
// desktop named above keeps its own family even if that test would accept it too.
DesktopSettings::Family DesktopSettings::family() const
{
    if (m_environment.isDesktop(QStringLiteral("KDE")))
        return Family::kde;
    if (m_environment.isDesktop(QStringLiteral("XFCE")))
        return Family::xfce;
    if (m_environment.isDesktop(QStringLiteral("X-CINNAMON")) || m_environment.isDesktop(QStringLiteral("CINNAMON")))
        return Family::cinnamon;
    if (m_environment.isDesktop(QStringLiteral("MATE")))
        return Family::mate;
    if (m_environment.isGnomeLike())
        return Family::gnome;
    return Family::other;
}

// Empty when the tool is missing or when gsettings fails, as it does for a schema or key that is
// not installed; toggleHiddenFiles relies on this to find out which keys exist. A string value
// still has its quotes, so compare it through unquoted().
std::optional<QString> DesktopSettings::gsettingsGet(const QString& schema, const QString& key) const
{
    const QString tool = m_environment.tool(gsettings);
    if (tool.isEmpty())
        return std::nullopt;
    const Shell::Execution run = Shell::execute(tool, { QStringLiteral("get"), schema, key });
    if (!run.succeeded())
        return std::nullopt;
    return QString::fromUtf8(run.standardOutput).trimmed();
}

// The value is passed as one argument without a shell's quoting. gsettings accepts a bare word for
// a string key, so prefer-dark can be written without the quotes that reading it back shows.
std::expected<void, SystemActionError> DesktopSettings::gsettingsSet(
    const QString& schema, const QString& key, const QString& value) const
{
    const QString tool = m_environment.tool(gsettings);
    if (tool.isEmpty())
        return std::unexpected(SystemActionError::notAvailable(QStringLiteral("gsettings")));
    if (!Shell::execute(tool, { QStringLiteral("set"), schema, key, value }).succeeded())
        return std::unexpected(SystemActionError::failed(
            QStringLiteral("The desktop refused to change %1 %2.").arg(schema, key)));
    return {};
}

// A property that was never set makes xfconf-query fail, so it comes back empty just as a missing
// tool does. Callers that must tell the two apart look for the tool first.
std::optional<QString> DesktopSettings::xfconfGet(const QString& channel, const QString& property) const
{
    const QString tool = m_environment.tool(xfconf);
    if (tool.isEmpty())
        return std::nullopt;
    const Shell::Execution run = Shell::execute(tool, { QStringLiteral("-c"), channel, QStringLiteral("-p"), property });
    if (!run.succeeded())
        return std::nullopt;
    return QString::fromUtf8(run.standardOutput).trimmed();
}

// Looks only for the tools and runs none of them, so darkMode() can still come back empty after a
// true here. KDE needs two: one program reads the scheme and another applies it.
bool DesktopSettings::hasDarkMode() const
{
    switch (family()) {
    case Family::gnome:
        return !m_environment.tool(gsettings).isEmpty();
    case Family::kde:
        return !m_environment.firstTool({ QStringLiteral("kreadconfig6"), QStringLiteral("kreadconfig5") }).isEmpty()
            && !m_environment.tool(QStringLiteral("plasma-apply-colorscheme")).isEmpty();
    case Family::xfce:
        return !m_environment.tool(xfconf).isEmpty();
    case Family::cinnamon:
    case Family::mate:
    case Family::other:
        return false;
    }
    return false;
}

// Three answers: dark, light, or empty when the desktop cannot say. An empty result must not be
// taken for light.
std::optional<bool> DesktopSettings::darkMode() const
{
    switch (family()) {
    case Family::gnome:
        if (const auto scheme = gsettingsGet(gnomeInterface, colorScheme))
            return unquoted(*scheme) == QStringLiteral("prefer-dark");
        // Only prefer-dark counts as dark; default and any other value read as light.
        return std::nullopt;
    case Family::kde: {
        const QString tool = m_environment.firstTool({ QStringLiteral("kreadconfig6"), QStringLiteral("kreadconfig5") });
        if (tool.isEmpty())
            return std::nullopt;
        const Shell::Execution run = Shell::execute(tool, { QStringLiteral("--file"), QStringLiteral("kdeglobals"),
            QStringLiteral("--group"), QStringLiteral("General"), QStringLiteral("--key"), QStringLiteral("ColorScheme") });
        if (!run.succeeded())
            return std::nullopt;
        // Judged by the name of the scheme alone: BreezeDark is dark and BreezeLight is not. Empty
        // output, from a scheme never chosen, also reads as light.
        return QString::fromUtf8(run.standardOutput).contains(QStringLiteral("dark"), Qt::CaseInsensitive);
    }
    case Family::xfce:
        if (const auto theme = xfconfGet(QStringLiteral("xsettings"), QStringLiteral("/Net/ThemeName")))
            return theme->contains(QStringLiteral("dark"), Qt::CaseInsensitive);
        return std::nullopt;
    case Family::cinnamon:
    case Family::mate:
    case Family::other:
        return std::nullopt;
    }
    return std::nullopt;
}

// Inside the switch, a break means that the desktop or its tool cannot do this and leads to the
// shared "not available" error at the end; a tool that ran and failed returns its own error at
// once.
std::expected<void, SystemActionError> DesktopSettings::setDarkMode(bool dark) const
{
    switch (family()) {
    case Family::gnome:
        return gsettingsSet(gnomeInterface, colorScheme, dark ? QStringLiteral("prefer-dark") : QStringLiteral("default"));
    case Family::kde: {
        const QString tool = m_environment.tool(QStringLiteral("plasma-apply-colorscheme"));
        if (tool.isEmpty())
            break;
        // Plasma is given a fixed pair of schemes, so switching to dark and back ends at
        // BreezeLight, whatever scheme was in use before.
        if (!Shell::execute(tool, { dark ? QStringLiteral("BreezeDark") : QStringLiteral("BreezeLight") }).succeeded())
            return std::unexpected(SystemActionError::failed(QStringLiteral("Plasma refused to change the colour scheme.")));
        return {};
    }
    case Family::xfce: {
        const auto theme = xfconfGet(QStringLiteral("xsettings"), QStringLiteral("/Net/ThemeName"));
        if (!theme)
            break;
        // Only a theme ending in "-dark" can be turned back by cutting the ending: Greybird-dark
        // loses 5 characters and becomes Greybird. Returning early when nothing changes also keeps
        // a second request for dark from building Greybird-dark-dark.
        const bool isDark = theme->endsWith(darkSuffix, Qt::CaseInsensitive);
        if (isDark == dark)
            return {};
        // Xfce has no colour-scheme switch: move between a theme and its "-dark" variant.
        const QString wanted = dark ? *theme + darkSuffix : theme->chopped(darkSuffix.size());
        // xfconf stores any text as the theme name, so its success would not show that the dark
        // theme exists; that has to be checked before writing.
        if (dark && !themeExists(wanted))
            return std::unexpected(SystemActionError::failed(
                QStringLiteral("The theme “%1” has no %2 variant installed.").arg(*theme, dark ? QStringLiteral("dark") : QStringLiteral("light"))));
        if (!Shell::execute(m_environment.tool(xfconf), { QStringLiteral("-c"), QStringLiteral("xsettings"),
                QStringLiteral("-p"), QStringLiteral("/Net/ThemeName"), QStringLiteral("-s"), wanted })
                 .succeeded())
            return std::unexpected(SystemActionError::failed(QStringLiteral("Xfce refused to change the theme.")));
        return {};
    }
    case Family::cinnamon:
    case Family::mate:
    case Family::other:
        break;
    }
    return std::unexpected(SystemActionError::notAvailable(QStringLiteral("Dark mode")));
}

// Tells only whether the tool is there. toggleHiddenFiles() can still answer "not available" when
// none of the file manager's keys can be read.
bool DesktopSettings::hasHiddenFilesSetting() const
{
    switch (family()) {
    case Family::gnome:
    case Family::cinnamon:
    case Family::mate:
        return !m_environment.tool(gsettings).isEmpty();
    case Family::xfce:
        return !m_environment.tool(xfconf).isEmpty();
    case Family::kde:
    case Family::other:
        return false;
    }
    return false;
}

// Xfce is handled completely inside the switch. The other desktops only fill the list of candidate
// keys there and share the gsettings code below it; a list left empty ends in the "not available"
// error.
std::expected<bool, SystemActionError> DesktopSettings::toggleHiddenFiles() const
{
    QList<HiddenFilesKey> keys;
    switch (family()) {
    case Family::gnome:
        // Files follows the file chooser's setting: GTK 4's for current versions, GTK 3's before.
        keys = { { QStringLiteral("org.gtk.gtk4.Settings.FileChooser"), QStringLiteral("show-hidden") },
            { QStringLiteral("org.gtk.Settings.FileChooser"), QStringLiteral("show-hidden") } };
        break;
    case Family::cinnamon:
        keys = { { QStringLiteral("org.nemo.preferences"), QStringLiteral("show-hidden-files") } };
        break;
    case Family::mate:
        keys = { { QStringLiteral("org.mate.caja.preferences"), QStringLiteral("show-hidden-files") } };
        break;
    case Family::xfce: {
        const QString tool = m_environment.tool(xfconf);
        if (tool.isEmpty())
            break;
        const auto current = xfconfGet(QStringLiteral("thunar"), QStringLiteral("/last-show-hidden"));
        // A property that was never set counts as hidden, so the first toggle shows the files.
        const bool show = !(current && readsTrue(*current));
        QStringList arguments { QStringLiteral("-c"), QStringLiteral("thunar"), QStringLiteral("-p"),
            QStringLiteral("/last-show-hidden") };
        // xfconf-query will not create a property without -n and a type, so both are added when
        // there was nothing to read.
        if (!current)
            arguments << QStringLiteral("-n") << QStringLiteral("-t") << QStringLiteral("bool");
        arguments << QStringLiteral("-s") << (show ? QStringLiteral("true") : QStringLiteral("false"));
        if (!Shell::execute(tool, arguments).succeeded())
            return std::unexpected(SystemActionError::failed(QStringLiteral("Thunar's setting could not be changed.")));
        return show;
    }
    case Family::kde:
    case Family::other:
        break;
    }

    // The first key that can be read decides the current state, and each key found then gets the
    // same new value. If the GTK 4 key says false and the GTK 3 key says true, both become true,
    // so the two cannot drift apart.
    std::optional<bool> current;
    QList<HiddenFilesKey> present;
    for (const HiddenFilesKey& key : std::as_const(keys)) {
        if (const auto value = gsettingsGet(key.schema, key.key)) {
            present.append(key);
            if (!current)
                current = readsTrue(*value);
        }
    }
    // Past this point at least one key was read, so current holds a value.
    if (present.isEmpty())
        return std::unexpected(SystemActionError::notAvailable(QStringLiteral("The file manager's hidden-files setting")));
    const bool show = !current.value_or(false);
    for (const HiddenFilesKey& key : std::as_const(present))
        if (auto written = gsettingsSet(key.schema, key.key, show ? QStringLiteral("true") : QStringLiteral("false")); !written)
            return std::unexpected(written.error());
    return show;
}

QString DesktopSettings::settingsProgram() const
{
    switch (family()) {
    case Family::gnome:
        return m_environment.tool(QStringLiteral("gnome-control-center"));
    case Family::kde:
        return m_environment.firstTool({ QStringLiteral("systemsettings"), QStringLiteral("systemsettings5") });
    case Family::xfce:
        return m_environment.tool(QStringLiteral("xfce4-settings-manager"));
    case Family::cinnamon:
        return m_environment.tool(QStringLiteral("cinnamon-settings"));
    case Family::mate:
        return m_environment.tool(QStringLiteral("mate-control-center"));
    case Family::other:
        return {};
    }
    return {};
}

// Plasma's own picker is preferred on KDE, with the GNOME program as the fallback; the other
// families look only for the latter. The result is empty when none is installed.
QString DesktopSettings::emojiPicker() const
{
    if (family() == Family::kde)
        return m_environment.firstTool({ QStringLiteral("plasma-emojier"), QStringLiteral("gnome-characters") });
    return m_environment.tool(QStringLiteral("gnome-characters"));
}
