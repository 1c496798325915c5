#pragma once

#include "VantrelCore/SystemMetrics/ProcessSample.h"

#include <QAbstractListModel>
#include <QList>

// The monitor's process list, as the views read it.
class ProcessListModel : public QAbstractListModel {
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Role {
        PidRole = Qt::UserRole + 1,
        NameRole,
        ExecutablePathRole, // "" when unreadable
        CpuPercentRole,
        ResidentBytesRole,
    };

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

    int count() const { return static_cast<int>(m_processes.size()); }
    const QList<ProcessSample>& processes() const { return m_processes; }
    // Replaces the whole list: each sample is a new list, not an update of the last one.
    void setProcesses(QList<ProcessSample> processes);

signals:
    void countChanged();

private:
    QList<ProcessSample> m_processes;
};
