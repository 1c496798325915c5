/*
 * Previews one file at a time in a single QML window. show() first runs load(), which sorts the
 * file into a kind and fills the fields the view reads, and then ensureWindow(), which makes the
 * window when there is none and otherwise reuses it. Every path through load() ends in one changed
 * signal, sent once the fields are complete. Closing only hides the window.
 */
#include "VantrelLauncher/QuickLook/QuickLook.h"

#include "LauncherCore/FileSearch/LocalFileUrl.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QLocale>
#include <QLoggingCategory>
#include <QMimeDatabase>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QStringDecoder>

namespace {
Q_LOGGING_CATEGORY(lcQuickLook, "com.vantrel.launcher.launcher")

const QUrl panelUrl(QStringLiteral("qrc:/Vantrel/qml/QuickLookPanel.qml"));
} // namespace

QuickLook& QuickLook::shared()
{
    // Made on first use and never deleted, so no QObject is torn down during static destruction.
    static QuickLook* instance = new QuickLook;
    return *instance;
}

QuickLook::QuickLook(QObject* parent)
    : QObject(parent)
{
}

// Matters only until the window is made: ensureWindow returns early once there is one.
void QuickLook::setEngine(QQmlEngine* engine)
{
    m_engine = engine;
}

void QuickLook::load(const QUrl& file)
{
    m_url = file;
    // Only some kinds below fill these, so without the reset a folder would keep the text of the
    // file shown before it.
    m_text.clear();
    m_truncated = false;
    m_imageDecodeSize = {};
    const QFileInfo info(file.toLocalFile());
    // A path ending in a slash has no file name; the whole URL is shown then.
    m_fileName = info.fileName().isEmpty() ? file.toString() : info.fileName();
    // A name that is not text reads as another name, maybe another file's: never show that one.
    if (file.isLocalFile() && !LocalFileUrl::isText(file)) {
        m_kind = QStringLiteral("other");
        m_details = QStringLiteral("This file's name is not valid text, so it can't be previewed. Open it instead.");
        emit changed();
        return;
    }
    if (!file.isLocalFile() || !info.exists()) {
        m_kind = QStringLiteral("missing");
        m_details = QStringLiteral("The file is no longer there.");
        emit changed();
        return;
    }

    const QLocale locale;
    const QString modified = QStringLiteral("Modified ") + locale.toString(info.lastModified(), QLocale::ShortFormat);
    if (info.isDir()) {
        m_kind = QStringLiteral("folder");
        // Hidden entries are not asked for, so they are not counted.
        const qsizetype count = QDir(info.filePath()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size();
        m_details = QStringLiteral("Folder · %1 · %2")
                        .arg(count == 1 ? QStringLiteral("1 item") : QStringLiteral("%1 items").arg(count), modified);
        emit changed();
        return;
    }

    const QMimeType mime = QMimeDatabase().mimeTypeForFile(info);
    m_details = QStringLiteral("%1 · %2 · %3")
                    .arg(mime.comment(), locale.formattedDataSize(info.size(), 1, QLocale::DataSizeSIFormat), modified);
    // Tested before text because a type can be both: SVG descends from plain text and would show
    // its source.
    if (QImageReader::supportedMimeTypes().contains(mime.name().toLatin1())) {
        m_kind = QStringLiteral("image");
        const QSize natural = QImageReader(info.filePath()).size();
        // An image of 4096 by 1024 gets 2048 by 512; one within the limit on both sides keeps its
        // own size.
        m_imageDecodeSize = natural.width() > maxImageSide || natural.height() > maxImageSide
            ? natural.scaled(maxImageSide, maxImageSide, Qt::KeepAspectRatio)
            : natural;
    } else if (mime.inherits(QStringLiteral("text/plain"))) {
        m_kind = QStringLiteral("text");
        QFile source(info.filePath());
        if (source.open(QIODevice::ReadOnly)) {
            const QByteArray bytes = source.read(maxTextBytes);
            // A 300 KiB file gives its first 256 KiB and counts as truncated; one of exactly 256
            // KiB does not.
            m_truncated = source.size() > bytes.size();
            // A stateful decoder holds back a sequence cut at the end instead of mangling it.
            QStringDecoder decoder(QStringDecoder::Utf8);
            m_text = decoder(bytes);
        } else {
            m_kind = QStringLiteral("other");
        }
    } else {
        m_kind = QStringLiteral("other");
    }
    emit changed();
}

bool QuickLook::ensureWindow()
{
    if (m_window)
        return true;
    // The pointer also reads null when an engine given earlier has been destroyed; a new one,
    // owned here, takes over.
    if (!m_engine) {
        m_engine = new QQmlEngine(this);
        m_engine->addImportPath(QStringLiteral("qrc:/"));
    }
    QQmlComponent component(m_engine, panelUrl);
    // Qt 6.4 crashes giving initial properties to a component that did not load.
    if (!component.isReady()) {
        qCWarning(lcQuickLook, "Vantrel: the preview window could not be made: %s", qUtf8Printable(component.errorString()));
        return false;
    }
    QObject* created = component.createWithInitialProperties({ { QStringLiteral("quickLook"), QVariant::fromValue(this) } });
    m_window = qobject_cast<QQuickWindow*>(created);
    // Covers a failed creation, where deleting null does nothing, and a root object that is not a
    // window.
    if (!m_window) {
        qCWarning(lcQuickLook, "Vantrel: the preview window could not be made: %s", qUtf8Printable(component.errorString()));
        delete created;
        return false;
    }
    // The cast reaches QObject::setParent for ownership; QWindow's own setParent takes a window
    // and would embed this one.
    static_cast<QObject*>(m_window)->setParent(this);
    return true;
}

void QuickLook::show(const QUrl& file)
{
    load(file);
    if (!ensureWindow())
        return;
    m_window->show();
    m_window->raise();
    m_window->requestActivate();
}

void QuickLook::close()
{
    if (m_window)
        m_window->hide();
}
