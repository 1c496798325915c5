#pragma once

#include "LauncherCore/Results/ResultSection.h"

#include <QAbstractListModel>
#include <QHash>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

// The launcher's sections as one flat list for a QML ListView: a header row before every
// section that has a title (also when the section has no rows, so an empty "Commands" still
// shows its header), then one row per result. Rebuilt wholesale by each rebuild of the model;
// a change of selection only touches the `isSelected` role of the two rows concerned.
//
// Roles (names as QML sees them):
//   isHeader      bool    true for a section header row; the item roles are then empty
//   sectionId     string  the section's id ("results", "files", "fallback", "ai", ...)
//   sectionTitle  string  the section's title; "" when it has none
//   itemId        string  the row's stable id ("app.org.gnome.Calculator", "calc", ...)
//   itemIndex     int     position among the result rows only (headers not counted); -1 for headers
//   title, subtitle, kind, accessory   string ("" when absent)
//   accessoryCaps list of strings  the key caps of a row that stands for a global shortcut
//                         ("Super", "Shift", "V"); empty for other rows
//   accessoryUnavailable bool  that shortcut is held by another program
//   iconKind      string  "app", "file", "symbol", "emoji", "image" or "color"
//   iconName      string  symbol name, emoji text or "#RRGGBB" colour text
//   iconTint      string  palette colour name ("blue", "orange", "gray", "accent" = the user's
//                         accent colour, ...) or "#RRGGBB"; symbols only
//   iconUrl       url     app: the .desktop file; file and image: the file
//   appIcon       string  app rows: the desktop entry's Icon (theme name or absolute path)
//   isSelected    bool
//   isDestructiveAction bool  whether any action of the row is destructive
class ResultListModel : public QAbstractListModel {
    Q_OBJECT
    Q_PROPERTY(int count READ rowCount NOTIFY countChanged)

public:
    enum Role {
        IsHeaderRole = Qt::UserRole + 1,
        SectionIdRole,
        SectionTitleRole,
        ItemIdRole,
        ItemIndexRole,
        TitleRole,
        SubtitleRole,
        KindRole,
        AccessoryRole,
        AccessoryCapsRole,
        AccessoryUnavailableRole,
        IconKindRole,
        IconNameRole,
        IconTintRole,
        IconUrlRole,
        AppIconRole,
        IsSelectedRole,
        IsDestructiveActionRole,
    };

    using AppIconLookup = std::function<QString(const QString& desktopFilePath)>;

    explicit ResultListModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    void setSections(const QList<ResultSection>& sections, const std::optional<QString>& selectedID);
    void setSelectedID(const std::optional<QString>& selectedID);
    void setAppIconLookup(AppIconLookup lookup) { m_appIcon = std::move(lookup); }

    // The list row that shows the result with this id; -1 when none does.
    Q_INVOKABLE int rowOfItem(const QString& itemID) const;

signals:
    void countChanged();

private:
    struct Row {
        qsizetype section = 0;
        qsizetype item = -1; // -1 for the header
        int itemIndex = -1;
    };

    const ResultItem* item(const Row& row) const;

    QList<ResultSection> m_sections;
    QList<Row> m_rows;
    QHash<QString, int> m_rowByID;
    std::optional<QString> m_selectedID;
    AppIconLookup m_appIcon;
};
