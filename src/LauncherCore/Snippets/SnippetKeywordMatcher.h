#pragma once

#include "LauncherCore/Snippets/Snippet.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// Watches typed characters for a snippet keyword. The buffer holds at most as many characters
// (grapheme clusters) as the longest keyword, so each keystroke costs the same however long the
// user types; when several keywords end at the typed character the longest one wins.
class SnippetKeywordMatcher {
public:
    SnippetKeywordMatcher() = default;
    explicit SnippetKeywordMatcher(const QList<Snippet>& snippets);

    // Keywords of the given snippets, the first of equal keywords winning; empties the buffer.
    void update(const QList<Snippet>& snippets);
    // One typed character; the snippet whose keyword it completed, if any (the buffer then empties).
    std::optional<Snippet> type(const QString& character);
    void backspace();
    void reset();

    const QString& buffer() const { return m_buffer; }

    // The text's user-perceived characters (grapheme clusters), in order: the unit keywords
    // are typed and erased in.
    static QStringList characters(const QString& text);
    int longest() const { return m_longest; }

private:
    QString m_buffer;
    QHash<QString, Snippet> m_keywords; // keys in NFC, so canonically equal text matches
    int m_longest = 0;
};
