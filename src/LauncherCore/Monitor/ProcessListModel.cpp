/*
 * Serves the latest list of process samples to views as a flat, read-only model. The list is
 * swapped whole between model resets, so rows have no identity from one sample to the next.
 */
#include "LauncherCore/Monitor/ProcessListModel.h"

int ProcessListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : count();
}

QVariant ProcessListModel::data(const QModelIndex& index, int role) const
{
    // Row 3 of a three-process list yields an empty value instead of reading past the end.
    if (!index.isValid() || index.parent().isValid() || index.row() >= count())
        return {};
    const ProcessSample& process = m_processes.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case NameRole: return process.name;
    case PidRole: return process.id;
    case ExecutablePathRole: return process.executablePath.value_or(QString());
    case CpuPercentRole: return process.cpuPercent;
    case ResidentBytesRole: return QVariant::fromValue<qint64>(process.residentBytes);
    default: return {};
    }
}

QHash<int, QByteArray> ProcessListModel::roleNames() const
{
    return {
        { PidRole, "pid" },
        { NameRole, "name" },
        { ExecutablePathRole, "executablePath" },
        { CpuPercentRole, "cpuPercent" },
        { ResidentBytesRole, "residentBytes" },
    };
}

void ProcessListModel::setProcesses(QList<ProcessSample> processes)
{
    // Compared before the move below replaces the old list; the signal waits until after the
    // reset, so its listeners read the new count.
    const bool countChanges = processes.size() != m_processes.size();
    beginResetModel();
    m_processes = std::move(processes);
    endResetModel();
    if (countChanges)
        emit countChanged();
}
