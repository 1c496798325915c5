#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QString>
#include <QtQml/qqmlregistration.h>

// Rows of a settings list drawn with a symbol: the AI tab's commands and agents. `marked`
// carries a row's badge (the default agent).
class SymbolRowList : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Rows come from a settings tab.")
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Role { KeyRole = Qt::UserRole + 1, SymbolRole, TitleRole, DetailRole, MarkedRole };

    struct Row {
        QString key;
        QString symbol;
        QString title;
        QString detail;
        bool marked = false;
        bool operator==(const Row&) const = default;
    };

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    int count() const { return int(m_rows.size()); }
    const QList<Row>& rows() const { return m_rows; }
    // Same length: only the rows that differ are signalled; otherwise the list starts over.
    void setRows(const QList<Row>& rows);

signals:
    void countChanged();

private:
    QList<Row> m_rows;
};
