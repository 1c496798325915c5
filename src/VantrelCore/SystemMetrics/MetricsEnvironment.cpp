/*
 * Joins relative names onto a configurable root and asks sysconf for the processor count, tick
 * rate and page size, with a positive fallback for each.
 */
#include "VantrelCore/SystemMetrics/MetricsEnvironment.h"

#include <unistd.h>

std::string MetricsEnvironment::path(std::string_view relative) const
{
    std::string result = root;
    // Root "/tmp/x" needs the slash to give "/tmp/x/proc/stat"; an empty root ends up as "/".
    if (result.empty() || result.back() != '/')
        result += '/';
    result += relative;
    return result;
}

MetricsEnvironment MetricsEnvironment::atRoot(const QString& root)
{
    MetricsEnvironment environment;
    environment.root = root.toStdString();
    return environment;
}

int MetricsEnvironment::onlineProcessorCount()
{
    const long count = sysconf(_SC_NPROCESSORS_ONLN);
    return count > 0 ? static_cast<int>(count) : 1;
}

long MetricsEnvironment::systemClockTicksPerSecond()
{
    const long ticks = sysconf(_SC_CLK_TCK);
    return ticks > 0 ? ticks : 100;
}

long MetricsEnvironment::systemPageSize()
{
    const long size = sysconf(_SC_PAGESIZE);
    return size > 0 ? size : 4096;
}
