/*
 * Edits the stored snippets by way of the preferences. The setters pass a member pointer and
 * Preferences::setSnippets to the base class's editSelected, and the preferences' change signal
 * leads back to listChanged, which the constructor also calls for the first rows. Beside the
 * stored list, two pieces of state are tied to a snippet's id: the keyword held back and the
 * keyword at the time of choosing. setKeyword decides between storing and holding back, and
 * keyword() prefers the held text while its id is still selected.
 */
#include "VantrelLauncher/Settings/SnippetSettingsModel.h"

SnippetSettingsModel::SnippetSettingsModel(Preferences& preferences, QObject* parent)
    : RecordListEditor(preferences, parent)
    , m_settings(preferences)
{
    // A keyword held back belongs to the snippet it was typed for; choosing another drops it.
    connect(this, &RecordListEditor::selectionChanged, this, [this] {
        // setUnsavedKeyword emits selectionChanged for the same snippet too, so the id is compared
        // first. Without that, a half-typed keyword already saved would replace the one to go back
        // to.
        if (m_chosen != selection()) {
            m_chosen = selection();
            m_chosenKeyword = selected().keyword;
        }
        if (m_unsaved && m_unsaved->id != selection()) {
            m_unsaved.reset();
            emit keywordProblemChanged();
        }
    });
    connect(&preferences, &Preferences::snippetsChanged, this, &SnippetSettingsModel::listChanged);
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
    // The row is checked against the list just read; a negative row or one past the end gives a
    // default Snippet.
    return row >= 0 && row < snippets.size() ? snippets[row] : Snippet();
}

void SnippetSettingsModel::setName(const QString& value)
{
    editSelected(m_preferences.snippets(), &Snippet::name, value, &Preferences::setSnippets);
}

QString SnippetSettingsModel::keyword() const
{
    if (m_unsaved && m_unsaved->id == selection())
        return m_unsaved->keyword;
    return selected().keyword;
}

QString SnippetSettingsModel::keywordProblem() const
{
    return m_unsaved && m_unsaved->id == selection() ? m_unsaved->problem : QString();
}

std::optional<Snippet> SnippetSettingsModel::keywordOwner(const QString& keyword) const
{
    // Expansion compares keywords as canonically composed text, case and spaces included.
    const QString typed = keyword.normalized(QString::NormalizationForm_C);
    // Snippets without a keyword do not clash, so clearing the field is stored like any other
    // edit.
    if (typed.isEmpty())
        return std::nullopt;
    for (const Snippet& snippet : m_preferences.snippets()) {
        // The selected snippet is skipped, or retyping its own keyword would count as taken. With
        // both sides composed, an e followed by a combining acute equals a stored é.
        if (snippet.id != selection() && snippet.keyword.normalized(QString::NormalizationForm_C) == typed)
            return snippet;
    }
    return std::nullopt;
}

void SnippetSettingsModel::setUnsavedKeyword(std::optional<QString> keyword, const QString& problem)
{
    // Read before the change, because going from held to nothing must be signalled as well.
    const bool had = m_unsaved.has_value();
    if (keyword)
        m_unsaved = Unsaved { selection(), *keyword, problem };
    else
        m_unsaved.reset();
    if (had || keyword) {
        emit keywordProblemChanged();
        emit selectionChanged();
    }
}

void SnippetSettingsModel::setKeyword(const QString& value)
{
    if (!hasSelection())
        return;
    if (const std::optional<Snippet> owner = keywordOwner(value)) {
        const QString name = owner->name.isEmpty() ? QStringLiteral("Untitled") : owner->name;
        setUnsavedKeyword(value, QStringLiteral("“%1” already has the keyword “%2”. Choose another one to save it.").arg(name, value));
        // Say the other snippet has “;ab” and this one had “;x” when chosen: typing “;a” is saved,
        // then “;ab” is held back and “;x” is written again here.
        editSelected(m_preferences.snippets(), &Snippet::keyword, m_chosenKeyword, &Preferences::setSnippets);
        return;
    }
    setUnsavedKeyword(std::nullopt, {});
    editSelected(m_preferences.snippets(), &Snippet::keyword, value, &Preferences::setSnippets);
}

void SnippetSettingsModel::setText(const QString& value)
{
    editSelected(m_preferences.snippets(), &Snippet::text, value, &Preferences::setSnippets);
}

QUuid SnippetSettingsModel::append()
{
    const Snippet snippet { QUuid::createUuid(), QStringLiteral("New Snippet"), QString(), QString() };
    report(m_preferences.setSnippets(m_preferences.snippets() << snippet));
    return snippet.id;
}

void SnippetSettingsModel::removeAll(const QUuid& id)
{
    // This is a copy; nothing is stored until setSnippets, and an unknown id stores the same list
    // again.
    QList<Snippet> snippets = m_preferences.snippets();
    snippets.removeIf([&](const Snippet& snippet) { return snippet.id == id; });
    report(m_preferences.setSnippets(snippets));
}
