#pragma once

#include <QString>
#include <QUrl>

// What a result row shows at its leading edge. A symbol's tint is a palette colour name
// ("blue", "orange", ...) or a hexadecimal colour ("#RRGGBB"); the views turn it into a colour.
class ItemIcon {
public:
    enum class Kind { app, file, symbol, emoji, image, color };

    static ItemIcon app(const QUrl& bundle);
    static ItemIcon file(const QUrl& file);
    static ItemIcon symbol(const QString& name, const QString& tint);
    static ItemIcon emoji(const QString& text);
    static ItemIcon image(const QUrl& image);
    static ItemIcon color(const QString& hex);

    Kind kind() const { return m_kind; }
    // app, file, image
    const QUrl& url() const { return m_url; }
    // symbol: the symbol name; emoji: the emoji; color: the hexadecimal colour text
    const QString& text() const { return m_text; }
    // symbol only
    const QString& tint() const { return m_tint; }

    friend bool operator==(const ItemIcon& a, const ItemIcon& b);

private:
    ItemIcon(Kind kind, QUrl url, QString text, QString tint);

    Kind m_kind;
    QUrl m_url;
    QString m_text;
    QString m_tint;
};

// True when two tints name the same colour: hex texts by their value, names ignoring case.
bool sameTint(const QString& a, const QString& b);
