#pragma once

#include <QColor>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

class QJSEngine;
class QQmlEngine;

// What the launcher's QML views ask of C++ that is not a model: symbol glyphs, colours, key
// labels, icon sources, the Markdown of answers and number formats. Stateless.
class ViewSupport : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString symbolFont READ symbolFont CONSTANT)
    Q_PROPERTY(QString monospaceFont READ monospaceFont CONSTANT)
    // The interface's own greys for labels, beside the palette: primary, secondary, tertiary.
    Q_PROPERTY(QColor primaryLabel READ primaryLabel CONSTANT)
    Q_PROPERTY(QColor secondaryLabel READ secondaryLabel CONSTANT)
    Q_PROPERTY(QColor tertiaryLabel READ tertiaryLabel CONSTANT)

public:
    using QObject::QObject;

    // Makes an engine ready for the launcher's views: the image provider, the glyph font and,
    // where the desktop names no icon theme, a theme that has the icons the views ask for.
    static void install(QQmlEngine& engine);
    static ViewSupport* create(QQmlEngine* engine, QJSEngine*);

    QString symbolFont() const;
    QString monospaceFont() const;
    QColor primaryLabel() const { return QColor::fromRgbF(1, 1, 1, 0.85f); }
    QColor secondaryLabel() const { return QColor::fromRgbF(1, 1, 1, 0.55f); }
    QColor tertiaryLabel() const { return QColor::fromRgbF(1, 1, 1, 0.28f); }

    // The glyph of a symbol, empty when a theme icon (symbolSource) stands in for it.
    Q_INVOKABLE QString symbolGlyph(const QString& name) const;
    // The image of a symbol drawn from the icon theme in `color`, empty when it has a glyph.
    Q_INVOKABLE QString symbolSource(const QString& name, const QColor& color) const;
    // A row's tint name ("blue", "accent", "#ff8800") as a colour.
    Q_INVOKABLE QColor tint(const QString& name, const QColor& accent) const;
    // A hexadecimal colour text as a colour, or `fallback` when it is not one.
    Q_INVOKABLE QColor hexColor(const QString& text, const QColor& fallback) const;

    // Image sources of the icon provider.
    Q_INVOKABLE QString appIconSource(const QString& icon) const;
    Q_INVOKABLE QString fileIconSource(const QUrl& file) const;

    // A panel key as the user reads it: Qt.ControlModifier | Qt.Key_Y is "Ctrl+Y".
    Q_INVOKABLE QString panelKeys(int keys) const;

    // Answers: the blocks ({ text, isCode }) and a prose block as escaped rich text.
    Q_INVOKABLE QVariantList markdownBlocks(const QString& text) const;
    Q_INVOKABLE QString markdownHtml(const QString& prose, const QColor& linkColor) const;
    // Opens a link of an answer when it is a live one; false (and nothing opened) otherwise.
    Q_INVOKABLE bool openLink(const QString& link) const;

    // A text detail that looks like code ("{" or ";") is shown in the monospaced font.
    Q_INVOKABLE bool looksLikeCode(const QString& text) const;
    // A section title of the selection mode ("Selected: " + text) as its quoted text; empty
    // for any other title.
    Q_INVOKABLE QString quotedSelectionTitle(const QString& title) const;

    // The monitor's figures.
    Q_INVOKABLE QString fileBytes(qint64 bytes) const;
    Q_INVOKABLE QString memoryBytes(qint64 bytes) const;
    Q_INVOKABLE QString capitalizedWords(const QString& text) const;
};
