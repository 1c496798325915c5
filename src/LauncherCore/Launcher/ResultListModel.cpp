/*
 * Presents sections of results to a view as one flat list in which header rows and item rows
 * alternate. Setting the sections stores them and builds a row table whose entries point back into
 * them by section and item position; data() resolves a row through that table for each role. A
 * second table leads from item id to row, so a change of selection updates two rows at most
 * instead of resetting the list.
 */
#include "LauncherCore/Launcher/ResultListModel.h"

#include "LauncherCore/Preferences/KeyLabel.h"

#include <algorithm>

namespace {

// The switch has no default, so a compiler that checks enum switches can point out a kind added
// later without a name here.
QString iconKindName(ItemIcon::Kind kind)
{
    switch (kind) {
    case ItemIcon::Kind::app:
        return QStringLiteral("app");
    case ItemIcon::Kind::file:
        return QStringLiteral("file");
    case ItemIcon::Kind::symbol:
        return QStringLiteral("symbol");
    case ItemIcon::Kind::emoji:
        return QStringLiteral("emoji");
    case ItemIcon::Kind::image:
        return QStringLiteral("image");
    case ItemIcon::Kind::color:
        return QStringLiteral("color");
    }
    return {};
}

} // namespace

ResultListModel::ResultListModel(QObject* parent) : QAbstractListModel(parent) {}

int ResultListModel::rowCount(const QModelIndex& parent) const
{
    // A flat list has rows only under the invalid root index; a valid parent is a row and has no
    // children.
    return parent.isValid() ? 0 : int(m_rows.size());
}

const ResultItem* ResultListModel::item(const Row& row) const
{
    // A negative item position marks a header row. For other rows the pointer leads into the
    // stored sections and is good only until they are next replaced.
    if (row.item < 0)
        return nullptr;
    return &m_sections[row.section].items[row.item];
}

QVariant ResultListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= m_rows.size())
        return {};
    const Row& row = m_rows[index.row()];
    const ResultSection& section = m_sections[row.section];
    // These roles make sense for headers and items alike, so they are answered before the two
    // kinds part.
    switch (role) {
    case IsHeaderRole:
        return row.item < 0;
    case SectionIdRole:
        return section.id;
    case SectionTitleRole:
        return section.title.value_or(QString());
    case ItemIndexRole:
        return row.itemIndex;
    default:
        break;
    }
    const ResultItem* result = item(row);
    // Headers answer flags with false and key caps with an empty list, so a delegate gets the same
    // type from every row. The range test below ends at IsDestructiveActionRole: a role numbered
    // above it would be unset on headers.
    if (!result)
        switch (role) {
        case IsSelectedRole:
        case IsDestructiveActionRole:
        case AccessoryUnavailableRole:
            return false;
        case AccessoryCapsRole:
            return QStringList();
        default:
            // Header rows answer the item roles empty, and only them: Qt's own roles stay unset.
            return role > Qt::UserRole && role <= IsDestructiveActionRole ? QVariant(QString()) : QVariant();
        }
    switch (role) {
    case ItemIdRole:
        return result->id;
    case TitleRole:
        return result->title;
    case SubtitleRole:
        return result->subtitle.value_or(QString());
    case KindRole:
        return result->kind;
    case AccessoryRole:
        return result->accessory.value_or(QString());
    case AccessoryCapsRole:
        // Caps and availability come from the same optional keys; an item without them has no caps
        // and doesn't count as unavailable.
        return result->accessoryKeys ? KeyLabel::caps(result->accessoryKeys->keys) : QStringList();
    case AccessoryUnavailableRole:
        return result->accessoryKeys && !result->accessoryKeys->isAvailable;
    case IconKindRole:
        return iconKindName(result->icon.kind());
    case IconNameRole:
        return result->icon.text();
    case IconTintRole:
        return result->icon.tint();
    case IconUrlRole:
        return result->icon.url();
    case AppIconRole:
        // The lookup function is optional and is asked only for app icons; in other cases the role
        // is an empty string.
        if (result->icon.kind() == ItemIcon::Kind::app && m_appIcon)
            return m_appIcon(result->icon.url().toLocalFile());
        return QString();
    case IsSelectedRole:
        return m_selectedID && *m_selectedID == result->id;
    case IsDestructiveActionRole:
        // One destructive action is enough to mark the row, wherever it stands in the list.
        return std::any_of(result->actions.cbegin(), result->actions.cend(),
                           [](const ItemAction& action) { return action.isDestructive; });
    default:
        return {};
    }
}

QHash<int, QByteArray> ResultListModel::roleNames() const
{
    return {
        { IsHeaderRole, "isHeader" },
        { SectionIdRole, "sectionId" },
        { SectionTitleRole, "sectionTitle" },
        { ItemIdRole, "itemId" },
        { ItemIndexRole, "itemIndex" },
        { TitleRole, "title" },
        { SubtitleRole, "subtitle" },
        { KindRole, "kind" },
        { AccessoryRole, "accessory" },
        { AccessoryCapsRole, "accessoryCaps" },
        { AccessoryUnavailableRole, "accessoryUnavailable" },
        { IconKindRole, "iconKind" },
        { IconNameRole, "iconName" },
        { IconTintRole, "iconTint" },
        { IconUrlRole, "iconUrl" },
        { AppIconRole, "appIcon" },
        { IsSelectedRole, "isSelected" },
        { IsDestructiveActionRole, "isDestructiveAction" },
    };
}

void ResultListModel::setSections(const QList<ResultSection>& sections, const std::optional<QString>& selectedID)
{
    // Taken before the rows are cleared, to tell afterwards whether the count has changed.
    const int oldCount = int(m_rows.size());
    beginResetModel();
    // Sections and both tables are replaced between begin and end of the reset, because rows hold
    // positions that mean nothing for other sections.
    m_sections = sections;
    m_selectedID = selectedID;
    m_rows.clear();
    m_rowByID.clear();
    int itemIndex = 0;
    for (qsizetype s = 0; s < m_sections.size(); ++s) {
        // Only a titled section gets a header. Two titled sections with two items and one item
        // give five rows: header, item 0, item 1, header, item 2. The item index runs on across
        // sections and is -1 for headers.
        if (m_sections[s].title)
            m_rows.append(Row { s, -1, -1 });
        const QList<ResultItem>& items = m_sections[s].items;
        for (qsizetype i = 0; i < items.size(); ++i) {
            // Ids are unique within a list; should one repeat, the first row answers for it.
            if (!m_rowByID.contains(items[i].id))
                m_rowByID.insert(items[i].id, int(m_rows.size()));
            m_rows.append(Row { s, i, itemIndex++ });
        }
    }
    endResetModel();
    if (oldCount != m_rows.size())
        emit countChanged();
}

void ResultListModel::setSelectedID(const std::optional<QString>& selectedID)
{
    if (m_selectedID == selectedID)
        return;
    // Both rows are looked up by id, and an id that isn't listed gives -1 and no signal. Naming
    // the one changed role spares views from reading the others again.
    const int oldRow = m_selectedID ? rowOfItem(*m_selectedID) : -1;
    m_selectedID = selectedID;
    const int newRow = m_selectedID ? rowOfItem(*m_selectedID) : -1;
    for (int row : { oldRow, newRow }) {
        if (row >= 0)
            emit dataChanged(index(row), index(row), { IsSelectedRole });
    }
}

int ResultListModel::rowOfItem(const QString& itemID) const
{
    // Header rows are not in the table, so the result is an item's row or -1.
    return m_rowByID.value(itemID, -1);
}
