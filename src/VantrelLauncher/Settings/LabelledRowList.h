#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QString>
#include <QtQml/qqmlregistration.h>

// The rows of a settings list: a title, an optional detail line, the key that identifies the
// row (a record's id, an application id, a file path) and, for lists drawn with a symbol (the AI
// tab's commands and agents), the symbol and whether the row carries its badge. Updates change only the rows that
// differ, so a view keeps its scroll position and current row while a field is typed.
class LabelledRowList : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Rows come from a settings tab.")
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Role { KeyRole = Qt::UserRole + 1, TitleRole, DetailRole, HasDetailRole, SymbolRole, MarkedRole };

    struct Row {
        QString key;
        QString title;
        QString detail {};
        bool hasDetail = true;
        QString symbol {};
        bool marked = false;
        bool operator==(const Row&) const = default;
    };

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    int count() const { return int(m_rows.size()); }
    const QList<Row>& rows() const { return m_rows; }
    void setRows(const QList<Row>& rows);

signals:
    void countChanged();

private:
    QList<Row> m_rows;
};
