/*
 * Finds a keyword at the end of what has been typed by keeping a short tail of the input and
 * looking up its suffixes in a hash. Loading the snippets fixes the tail's length limit, each
 * typed character extends and trims the tail, and erasing shortens it. Cuts fall on grapheme
 * boundaries, so a character made of several code units is never split.
 */
#include "LauncherCore/Snippets/SnippetKeywordMatcher.h"

#include "LauncherCore/Text/Graphemes.h"

#include <QTextBoundaryFinder>

#include <algorithm>

namespace {

// Start offsets of each user-perceived character, followed by the text's length.
QList<qsizetype> graphemeBoundaries(const QString& text)
{
    // Empty text gives just {0}, so the character count is the list's size minus one.
    QList<qsizetype> boundaries { 0 };
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype position = 0;
    while ((position = finder.toNextBoundary()) > 0)
        boundaries.append(position);
    if (boundaries.last() != text.size())
        boundaries.append(text.size());
    return boundaries;
}

QString canonical(const QString& text)
{
    return text.normalized(QString::NormalizationForm_C);
}

} // namespace

QStringList SnippetKeywordMatcher::characters(const QString& text)
{
    return Graphemes::split(text);
}

SnippetKeywordMatcher::SnippetKeywordMatcher(const QList<Snippet>& snippets)
{
    update(snippets);
}

void SnippetKeywordMatcher::update(const QList<Snippet>& snippets)
{
    m_keywords.clear();
    m_longest = 0;
    for (const Snippet& snippet : snippets) {
        if (snippet.keyword.isEmpty())
            continue;
        const QString key = canonical(snippet.keyword);
        if (m_keywords.contains(key))
            continue;
        m_keywords.insert(key, snippet);
        m_longest = std::max(m_longest, static_cast<int>(Graphemes::count(snippet.keyword)));
    }
    m_buffer.clear();
}

std::optional<Snippet> SnippetKeywordMatcher::type(const QString& character)
{
    if (m_longest < 1)
        return std::nullopt;
    m_buffer.append(character);
    // The new text may join the character before it, as a combining accent does, so the whole
    // buffer is split again.
    QList<qsizetype> boundaries = graphemeBoundaries(m_buffer);
    const qsizetype count = boundaries.size() - 1;
    if (count > m_longest) {
        // With a longest keyword of 3 and 4 characters held, this is boundaries[1]: the first
        // character goes and three stay.
        const qsizetype cut = boundaries[count - m_longest];
        m_buffer.remove(0, cut);
        boundaries = graphemeBoundaries(m_buffer);
    }
    const qsizetype kept = boundaries.size() - 1;
    for (qsizetype length = std::min<qsizetype>(m_longest, kept); length >= 1; --length) {
        const qsizetype start = boundaries[kept - length];
        const auto found = m_keywords.constFind(canonical(m_buffer.mid(start)));
        if (found != m_keywords.cend()) {
            m_buffer.clear();
            return found.value();
        }
    }
    return std::nullopt;
}

void SnippetKeywordMatcher::backspace()
{
    if (m_buffer.isEmpty())
        return;
    const QList<qsizetype> boundaries = graphemeBoundaries(m_buffer);
    // The second-to-last entry is where the last character starts; a non-empty buffer has at least
    // two entries.
    m_buffer.truncate(boundaries[boundaries.size() - 2]);
}

void SnippetKeywordMatcher::reset()
{
    m_buffer.clear();
}
