#include "VantrelLauncher/Settings/SnippetSettingsModel.h"

SnippetSettingsModel::SnippetSettingsModel(Preferences& preferences, QObject* parent)
    : RecordListEditor(preferences, parent)
{
    connect(&preferences, &Preferences::snippetsChanged, this, &SnippetSettingsModel::listChanged);
    connect(&preferences, &Preferences::snippetExpansionEnabledChanged, this, &SnippetSettingsModel::expansionEnabledChanged);
    listChanged();
}

QList<LabelledRowList::Row> SnippetSettingsModel::currentRows() const
{
    QList<LabelledRowList::Row> rows;
    for (const Snippet& snippet : m_preferences.snippets()) {
        rows.append({ snippet.id.toString(QUuid::WithoutBraces),
                      snippet.name.isEmpty() ? QStringLiteral("Untitled") : snippet.name, snippet.keyword,
                      !snippet.keyword.isEmpty() });
    }
    return rows;
}

Snippet SnippetSettingsModel::selected() const
{
    const int row = selectedRow();
    const QList<Snippet> snippets = m_preferences.snippets();
    return row >= 0 && row < snippets.size() ? snippets[row] : Snippet();
}

void SnippetSettingsModel::setName(const QString& value)
{
    editSelected(m_preferences.snippets(), &Snippet::name, value, &Preferences::setSnippets);
}

void SnippetSettingsModel::setKeyword(const QString& value)
{
    editSelected(m_preferences.snippets(), &Snippet::keyword, value, &Preferences::setSnippets);
}

void SnippetSettingsModel::setText(const QString& value)
{
    editSelected(m_preferences.snippets(), &Snippet::text, value, &Preferences::setSnippets);
}

bool SnippetSettingsModel::expansionEnabled() const
{
    return m_preferences.snippetExpansionEnabled();
}

void SnippetSettingsModel::setExpansionEnabled(bool enabled)
{
    m_preferences.setSnippetExpansionEnabled(enabled);
}

QUuid SnippetSettingsModel::append()
{
    const Snippet snippet { QUuid::createUuid(), QStringLiteral("New Snippet"), QString(), QString() };
    report(m_preferences.setSnippets(m_preferences.snippets() << snippet));
    return snippet.id;
}

void SnippetSettingsModel::removeAll(const QUuid& id)
{
    QList<Snippet> snippets = m_preferences.snippets();
    snippets.removeIf([&](const Snippet& snippet) { return snippet.id == id; });
    report(m_preferences.setSnippets(snippets));
}
