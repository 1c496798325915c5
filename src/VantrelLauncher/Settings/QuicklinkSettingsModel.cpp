/*
 * Edits the stored quicklinks directly: each read takes the list from the preferences and each
 * change writes a whole list back. The preferences' change signal then leads to listChanged, so
 * this class keeps no copy of its own.
 */
#include "VantrelLauncher/Settings/QuicklinkSettingsModel.h"

QuicklinkSettingsModel::QuicklinkSettingsModel(Preferences& preferences, QObject* parent)
    : RecordListEditor(preferences, parent)
{
    connect(&preferences, &Preferences::quicklinksChanged, this, &QuicklinkSettingsModel::listChanged);
    // Called once by hand, since the signal reports only later changes.
    listChanged();
}

QList<LabelledRowList::Row> QuicklinkSettingsModel::currentRows() const
{
    QList<LabelledRowList::Row> rows;
    // The alias line is always there, empty or not.
    for (const Quicklink& quicklink : m_preferences.quicklinks())
        rows.append({ quicklink.id.toString(QUuid::WithoutBraces), quicklink.name, quicklink.alias, true });
    return rows;
}

Quicklink QuicklinkSettingsModel::selected() const
{
    // The row number indexes the stored list directly, which holds because currentRows keeps its
    // order. Without a valid row the getters read a default Quicklink.
    const int row = selectedRow();
    const QList<Quicklink> quicklinks = m_preferences.quicklinks();
    return row >= 0 && row < quicklinks.size() ? quicklinks[row] : Quicklink();
}

void QuicklinkSettingsModel::setName(const QString& value)
{
    // Names the field to change and the setter that stores the list; the other two setters differ
    // only in the field.
    editSelected(m_preferences.quicklinks(), &Quicklink::name, value, &Preferences::setQuicklinks);
}

void QuicklinkSettingsModel::setAlias(const QString& value)
{
    editSelected(m_preferences.quicklinks(), &Quicklink::alias, value, &Preferences::setQuicklinks);
}

void QuicklinkSettingsModel::setTemplateText(const QString& value)
{
    editSelected(m_preferences.quicklinks(), &Quicklink::templateText, value, &Preferences::setQuicklinks);
}

QUuid QuicklinkSettingsModel::append()
{
    const Quicklink quicklink { QUuid::createUuid(), QStringLiteral("New Quicklink"), QString(), QStringLiteral("https://") };
    report(m_preferences.setQuicklinks(m_preferences.quicklinks() << quicklink));
    return quicklink.id;
}

void QuicklinkSettingsModel::removeAll(const QUuid& id)
{
    QList<Quicklink> quicklinks = m_preferences.quicklinks();
    // Removes each entry with this id; an unknown id leaves the list as it was.
    quicklinks.removeIf([&](const Quicklink& quicklink) { return quicklink.id == id; });
    report(m_preferences.setQuicklinks(quicklinks));
}
