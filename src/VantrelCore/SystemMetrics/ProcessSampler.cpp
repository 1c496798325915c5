/*
 * Turns the numeric entries of the proc folder into process samples, with CPU use measured against
 * the pass before. A pass takes a listing, reads each process's stat and exe link, and compares
 * its cumulative CPU time with the entry kept for the same id. It builds a new map of readings as
 * it goes and swaps it in at the end, so processes that are gone drop out. One mutex covers the
 * whole pass, because the map is read and replaced as one step. A stream runs the same pass on its
 * own thread and queues the list to the receiver.
 */
#include "VantrelCore/SystemMetrics/ProcessSampler.h"

#include "VantrelCore/SystemMetrics/ProcFs.h"

#include <QMetaObject>

#include <algorithm>
#include <cmath>

#include <dirent.h>

using namespace std::chrono_literals;

namespace {

// Lower bound for the divisor of the CPU share, so that two samples with no time between them, or
// a clock that stepped back, never divide by zero or a negative span.
constexpr std::chrono::duration<double> shortestCpuSpan = 1ms;
constexpr std::uint64_t nanosecondsPerSecond = 1'000'000'000;
// The kernel cuts process names to this many bytes.
constexpr std::size_t commLength = 15;
constexpr std::string_view deletedSuffix = " (deleted)";

// Whole seconds and the remainder are converted apart, since ticks times a billion would overflow
// 64 bits beyond about 18 billion ticks. At 100 ticks per second, 250 ticks give 2 s plus 50 * 1e9
// / 100 ns, which is 2.5e9. The tick rate must not be 0.
std::uint64_t ticksToNanoseconds(std::uint64_t ticks, long ticksPerSecond)
{
    const auto perSecond = static_cast<std::uint64_t>(ticksPerSecond);
    return ticks / perSecond * nanosecondsPerSecond + ticks % perSecond * nanosecondsPerSecond / perSecond;
}

// The kernel's name stops at 15 bytes; the executable's file name gives the rest when it
// begins with that name ("gnome-terminal-" is "gnome-terminal-server").
QString displayName(std::string_view comm, const std::optional<std::string>& executable)
{
    // A name shorter than 15 bytes was not cut and is kept, even when the executable is called
    // something else, as with a script run by an interpreter.
    if (comm.size() == commLength && executable) {
        std::string_view file(*executable);
        if (file.ends_with(deletedSuffix))
            file.remove_suffix(deletedSuffix.size());
        // Without a slash, rfind gives npos, and npos + 1 wraps to 0, so the whole text is kept.
        file = file.substr(file.rfind('/') + 1);
        if (file.size() > comm.size() && file.starts_with(comm))
            return QString::fromUtf8(file.data(), static_cast<qsizetype>(file.size()));
    }
    return QString::fromUtf8(comm.data(), static_cast<qsizetype>(comm.size()));
}

} // namespace

ProcessSampler::ProcessSampler(MetricsEnvironment environment)
    : m_environment(std::move(environment))
{
}

std::vector<std::int32_t> ProcessSampler::listProcesses() const
{
    std::vector<std::int32_t> ids;
    DIR* folder = ::opendir(m_environment.path("proc").c_str());
    if (!folder)
        return ids;
    ids.reserve(512);
    while (const dirent* entry = ::readdir(folder)) {
        const std::optional<std::int64_t> id = ProcFs::parseSigned(entry->d_name);
        if (id && *id >= 1 && *id <= INT32_MAX)
            ids.push_back(static_cast<std::int32_t>(*id));
    }
    ::closedir(folder);
    // readdir promises no order, and sample() hands its list out in the order found here.
    std::sort(ids.begin(), ids.end());
    return ids;
}

QList<ProcessSample> ProcessSampler::sample()
{
    const std::lock_guard lock(m_mutex);
    const auto now = m_environment.now();
    const std::vector<std::int32_t> ids = listProcesses();
    if (ids.empty())
        return {};

    // The share counts one core as 100, so four processors allow up to 400. The lower bound of 1
    // keeps the limit from falling to 0.
    const double limit = 100.0 * std::max(1, m_environment.activeProcessorCount());
    std::unordered_map<std::int32_t, Previous> next;
    next.reserve(ids.size());
    QList<ProcessSample> result;
    result.reserve(static_cast<qsizetype>(ids.size()));

    const std::string procFolder = m_environment.path("proc/");
    std::string path, text;
    for (const std::int32_t id : ids) {
        const std::string base = procFolder + std::to_string(id);
        path = base + "/stat";
        if (!ProcFs::read(path, text))
            continue; // gone since the listing, or not ours to read
        const std::optional<ProcFs::Stat> stat = ProcFs::parseStat(text);
        if (!stat)
            continue;
        path = base + "/exe";
        const std::optional<std::string> executable = ProcFs::readLink(path);

        const std::uint64_t time = ticksToNanoseconds(stat->userTicks + stat->systemTicks, m_environment.clockTicksPerSecond);
        // Stored for the next pass whether or not this one can compare. A process skipped above
        // gets no entry, so its next reading starts again at 0 %.
        next.emplace(id, Previous { time, now, stat->startTime });

        double cpu = 0;
        const auto previous = m_previousCPU.find(id);
        // A reused id shows itself by another start time, whatever CPU time it has gathered.
        if (previous != m_previousCPU.end() && previous->second.startTime == stat->startTime
            && time >= previous->second.nanoseconds) {
            const double seconds = std::max(std::chrono::duration<double>(now - previous->second.sampledAt), shortestCpuSpan).count();
            // For example, 0.5 s of CPU time gathered over 2 s is 25, and 4 s gathered by several
            // threads over the same 2 s is 200.
            cpu = static_cast<double>(time - previous->second.nanoseconds) / nanosecondsPerSecond / seconds * 100.0;
        }
        // Written as a negation so that NaN becomes 0 as well.
        if (!(cpu > 0))
            cpu = 0;
        // CPU time moves in whole ticks, so a very short span can overshoot: one 10 ms tick over
        // the 1 ms floor would read as 1000.
        cpu = std::min(cpu, limit);

        ProcessSample& process = result.emplace_back();
        process.id = id;
        process.name = stat->comm.empty() ? QStringLiteral("Process %1").arg(id) : displayName(stat->comm, executable);
        if (executable)
            process.executablePath = QString::fromUtf8(executable->data(), static_cast<qsizetype>(executable->size()));
        process.cpuPercent = cpu;
        process.residentBytes = stat->residentPages * m_environment.pageSize;
        process.virtualBytes = static_cast<std::int64_t>(std::min<std::uint64_t>(stat->virtualBytes, INT64_MAX));
        process.threadCount = stat->threadCount;
        // The kernel tells the state of the main thread only; reading every thread's state
        // would multiply the cost of a sample for a figure nothing shows.
        process.runningThreadCount = stat->state == 'R' ? 1 : 0;
        process.priority = stat->priority;
        process.startTime = stat->startTime;
    }
    m_previousCPU = std::move(next);
    return result;
}

std::unique_ptr<SamplingStream> ProcessSampler::stream(std::chrono::milliseconds interval, QObject* receiver,
                                                       std::function<void(const QList<ProcessSample>&)> onSample)
{
    // sample() runs on the stream's thread while the queued call is being built, so the receiver's
    // thread only runs the callback. The callback is copied into each queued call, which therefore
    // does not depend on the stream's own copy.
    return std::make_unique<SamplingStream>(interval, [this, receiver, onSample = std::move(onSample)] {
        QMetaObject::invokeMethod(receiver, [onSample, list = sample()] { onSample(list); }, Qt::QueuedConnection);
    });
}
