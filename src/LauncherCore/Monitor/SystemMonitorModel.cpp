#include "LauncherCore/Monitor/SystemMonitorModel.h"

#include <QStorageInfo>

#include <algorithm>
#include <memory>

struct SystemMonitorModel::Samplers {
    explicit Samplers(const MetricsEnvironment& environment)
        : metrics(environment)
        , processes(environment)
    {
    }
    SystemMetricsSampler metrics;
    ProcessSampler processes;
};

struct SystemMonitorModel::Pass {
    SystemSample system;
    QList<ProcessSample> processes;
};

SystemMonitorModel::SystemMonitorModel(QObject* parent)
    : SystemMonitorModel(Options {}, parent)
{
}

SystemMonitorModel::SystemMonitorModel(Options options, QObject* parent)
    : QObject(parent)
    , m_options(std::move(options))
    , m_samplers(std::make_shared<Samplers>(m_options.environment))
    , m_processModel(new ProcessListModel(this))
{
    m_pause.setSingleShot(true);
    m_pause.setTimerType(Qt::PreciseTimer);
    connect(&m_pause, &QTimer::timeout, this, &SystemMonitorModel::runPass);
    // One pass at a time: the two samplers are never asked at once.
    m_pool.setMaxThreadCount(1);
}

SystemMonitorModel::~SystemMonitorModel()
{
    m_pause.stop();
    m_pool.waitForDone();
}

void SystemMonitorModel::start()
{
    if (m_running)
        return;
    m_running = true;
    ++m_generation;
    emit runningChanged();
    readDisk();
    runPass();
}

void SystemMonitorModel::stop()
{
    if (!m_running)
        return;
    m_running = false;
    ++m_generation;
    m_pause.stop();
    emit runningChanged();
}

void SystemMonitorModel::readDisk()
{
    const QStorageInfo volume(m_options.volumePath);
    const bool readable = volume.isValid() && volume.isReady();
    m_diskFree = readable ? std::max<qint64>(volume.bytesAvailable(), 0) : 0;
    m_diskTotal = readable ? std::max<qint64>(volume.bytesTotal(), 0) : 0;
    emit diskChanged();
}

void SystemMonitorModel::runPass()
{
    const quint64 generation = m_generation;
    // The pass comes back as a call posted to this object. (A continuation attached to the pass's
    // future was now and then never called when the pass had finished before it was attached.)
    // The destructor waits for the pool, and the calls posted to an object go with it.
    m_pool.start([this, samplers = m_samplers, generation] {
        auto pass = std::make_shared<Pass>();
        pass->system = samplers->metrics.sample();
        pass->processes = samplers->processes.sample();
        QMetaObject::invokeMethod(
            this,
            [this, generation, pass] {
                publish(std::move(*pass));
                if (m_running && generation == m_generation)
                    m_pause.start(m_options.interval);
            },
            Qt::QueuedConnection);
    });
}

void SystemMonitorModel::publish(Pass pass)
{
    std::stable_sort(pass.processes.begin(), pass.processes.end(),
        [](const ProcessSample& a, const ProcessSample& b) { return a.cpuPercent > b.cpuPercent; });
    const double fraction = pass.system.cpuUsedFraction;

    m_sample = std::move(pass.system);
    emit sampleChanged();
    m_processModel->setProcesses(std::move(pass.processes));
    emit processesChanged();
    m_cpuHistory.append(fraction);
    if (m_cpuHistory.size() > historyLength)
        m_cpuHistory.remove(0, m_cpuHistory.size() - historyLength);
    emit cpuHistoryChanged();

    if (m_onUpdate)
        m_onUpdate();
    emit updated();
}
