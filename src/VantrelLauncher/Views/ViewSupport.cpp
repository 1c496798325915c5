#include "VantrelLauncher/Views/ViewSupport.h"

#include "LauncherCore/FileQuery/ByteCountFormatter.h"
#include "LauncherCore/Launcher/LocalizedText.h"
#include "LauncherCore/Preferences/KeyLabel.h"
#include "VantrelLauncher/Views/HexColor.h"
#include "VantrelLauncher/Views/IconImageProvider.h"
#include "VantrelLauncher/Views/MarkdownText.h"
#include "VantrelLauncher/Views/SymbolTable.h"
#include "VantrelLauncher/Views/TintColor.h"

#include <QDesktopServices>
#include <QDir>
#include <QFontDatabase>
#include <QIcon>
#include <QQmlEngine>
#include <QStandardPaths>
#include <QUrl>

namespace {

const QString providerName = QStringLiteral("vantrel");

} // namespace

void ViewSupport::install(QQmlEngine& engine)
{
    if (!engine.imageProvider(providerName))
        engine.addImageProvider(providerName, new IconImageProvider);
    SymbolTable::fontFamily();
    // Without a desktop session (or under a bare window manager) Qt knows no icon theme and
    // finds only the few icons of hicolor.
    const QString theme = QIcon::themeName();
    if ((theme.isEmpty() || theme == QLatin1String("hicolor")) && QDir(QStringLiteral("/usr/share/icons/Adwaita")).exists())
        QIcon::setThemeName(QStringLiteral("Adwaita"));
    if (QIcon::fallbackThemeName().isEmpty())
        QIcon::setFallbackThemeName(QStringLiteral("hicolor"));
    // Without a platform theme Qt looks for icon themes in its resources only.
    QStringList paths = QIcon::themeSearchPaths();
    QStringList folders { QDir::homePath() + QStringLiteral("/.icons") };
    folders << QStandardPaths::locateAll(QStandardPaths::GenericDataLocation, QStringLiteral("icons"),
                                         QStandardPaths::LocateDirectory);
    bool added = false;
    for (const QString& folder : std::as_const(folders)) {
        if (!paths.contains(folder) && QDir(folder).exists()) {
            paths << folder;
            added = true;
        }
    }
    if (added)
        QIcon::setThemeSearchPaths(paths);
}

ViewSupport* ViewSupport::create(QQmlEngine* engine, QJSEngine*)
{
    if (engine)
        install(*engine);
    return new ViewSupport;
}

QString ViewSupport::symbolFont() const
{
    return SymbolTable::fontFamily();
}

QString ViewSupport::monospaceFont() const
{
    return QFontDatabase::systemFont(QFontDatabase::FixedFont).family();
}

QString ViewSupport::symbolGlyph(const QString& name) const
{
    return SymbolTable::resolve(name).glyph;
}

QString ViewSupport::symbolSource(const QString& name, const QColor& color) const
{
    const SymbolTable::Resolved resolved = SymbolTable::resolve(name);
    if (resolved.themeIcon.isEmpty())
        return {};
    return IconImageProvider::source(QStringLiteral("symbol"), color.name(QColor::HexRgb) + u'/' + resolved.themeIcon);
}

QColor ViewSupport::tint(const QString& name, const QColor& accent) const
{
    return TintColor::resolve(name, accent);
}

QColor ViewSupport::hexColor(const QString& text, const QColor& fallback) const
{
    return HexColor::parse(text).value_or(fallback);
}

QString ViewSupport::appIconSource(const QString& icon) const
{
    return IconImageProvider::source(QStringLiteral("app"), icon);
}

QString ViewSupport::fileIconSource(const QUrl& file) const
{
    return IconImageProvider::source(QStringLiteral("file"), file.isLocalFile() ? file.toLocalFile() : file.toString());
}

QString ViewSupport::panelKeys(int keys) const
{
    return KeyLabel::text(QKeyCombination::fromCombined(keys), KeyLabel::Place::panel);
}

QVariantList ViewSupport::markdownBlocks(const QString& text) const
{
    QVariantList blocks;
    for (const MarkdownText::Block& block : MarkdownText::blocks(text))
        blocks.append(QVariantMap { { QStringLiteral("text"), block.text }, { QStringLiteral("isCode"), block.isCode } });
    return blocks;
}

QString ViewSupport::markdownHtml(const QString& prose, const QColor& linkColor) const
{
    return MarkdownText::inlineHtml(prose, linkColor.isValid() ? linkColor.name(QColor::HexRgb) : QString());
}

bool ViewSupport::openLink(const QString& link) const
{
    const QUrl url(link, QUrl::StrictMode);
    if (!MarkdownText::isLiveLink(url))
        return false;
    return QDesktopServices::openUrl(url);
}

bool ViewSupport::looksLikeCode(const QString& text) const
{
    return text.contains(u'{') || text.contains(u';');
}

QString ViewSupport::quotedSelectionTitle(const QString& title) const
{
    static const QString prefix = QStringLiteral("Selected: ");
    if (!title.startsWith(prefix))
        return {};
    return QStringLiteral("“") + title.mid(prefix.size()) + QStringLiteral("”");
}

QString ViewSupport::fileBytes(qint64 bytes) const
{
    return ByteCountFormatter::fileStyle(bytes);
}

QString ViewSupport::memoryBytes(qint64 bytes) const
{
    return LocalizedText::memory(bytes);
}

QString ViewSupport::capitalizedWords(const QString& text) const
{
    QString result = text;
    bool wordStart = true;
    for (QChar& c : result) {
        if (c.isSpace()) {
            wordStart = true;
        } else {
            if (wordStart)
                c = c.toUpper();
            else
                c = c.toLower();
            wordStart = false;
        }
    }
    return result;
}
