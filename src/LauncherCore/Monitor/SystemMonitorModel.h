#pragma once

#include "LauncherCore/Monitor/ProcessListModel.h"
#include "VantrelCore/SystemMetrics/MetricsEnvironment.h"
#include "VantrelCore/SystemMetrics/ProcessSampler.h"
#include "VantrelCore/SystemMetrics/SystemMetricsSampler.h"

#include <QList>
#include <QObject>
#include <QThreadPool>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

// The live system monitor: while started, samples the machine and its processes off the GUI
// thread, publishes the results here, pauses and samples again. Nothing is cleared on stop, and
// the samplers keep their readings, so the first sample after a pause measures over the pause.
class SystemMonitorModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool running READ isRunning NOTIFY runningChanged)
    Q_PROPERTY(bool hasSample READ hasSample NOTIFY sampleChanged)
    Q_PROPERTY(double cpuUsedFraction READ cpuUsedFraction NOTIFY sampleChanged)
    Q_PROPERTY(qint64 memoryUsedBytes READ memoryUsedBytes NOTIFY sampleChanged)
    Q_PROPERTY(qint64 memoryTotalBytes READ memoryTotalBytes NOTIFY sampleChanged)
    Q_PROPERTY(QString memoryPressure READ memoryPressure NOTIFY sampleChanged)
    Q_PROPERTY(ProcessListModel* processes READ processModel CONSTANT)
    Q_PROPERTY(qint64 diskFree READ diskFree NOTIFY diskChanged)
    Q_PROPERTY(qint64 diskTotal READ diskTotal NOTIFY diskChanged)
    Q_PROPERTY(QList<double> cpuHistory READ cpuHistory NOTIFY cpuHistoryChanged)

public:
    static constexpr std::chrono::milliseconds samplingInterval { 2000 };
    static constexpr qsizetype historyLength = 40;

    struct Options {
        MetricsEnvironment environment;
        QString volumePath = QStringLiteral("/"); // the disk figures are this volume's
        std::chrono::milliseconds interval = samplingInterval;
    };

    explicit SystemMonitorModel(QObject* parent = nullptr);
    explicit SystemMonitorModel(Options options, QObject* parent = nullptr);
    ~SystemMonitorModel() override;

    // Reads the disk and begins sampling, unless already sampling.
    Q_INVOKABLE void start();
    // Ends the sampling; a pass already under way still publishes its results.
    Q_INVOKABLE void stop();

    bool isRunning() const { return m_running; }
    const std::optional<SystemSample>& sample() const { return m_sample; }
    bool hasSample() const { return m_sample.has_value(); }
    double cpuUsedFraction() const { return m_sample ? m_sample->cpuUsedFraction : 0; }
    qint64 memoryUsedBytes() const { return m_sample ? m_sample->memoryUsedBytes : 0; }
    qint64 memoryTotalBytes() const { return m_sample ? m_sample->memoryTotalBytes : 0; }
    QString memoryPressure() const { return m_sample ? m_sample->memoryPressure : QString(); }
    // Busiest first; equal shares keep the sampler's order.
    const QList<ProcessSample>& processes() const { return m_processModel->processes(); }
    ProcessListModel* processModel() const { return m_processModel; }
    qint64 diskFree() const { return m_diskFree; }
    qint64 diskTotal() const { return m_diskTotal; }
    // Oldest first, at most historyLength entries.
    QList<double> cpuHistory() const { return m_cpuHistory; }

    // Called after each sample has been published.
    void setOnUpdate(std::function<void()> onUpdate) { m_onUpdate = std::move(onUpdate); }

signals:
    void runningChanged();
    void sampleChanged();
    void processesChanged();
    void diskChanged();
    void cpuHistoryChanged();
    void updated();

private:
    struct Samplers;
    struct Pass;

    void readDisk();
    void runPass();
    void publish(Pass pass);

    Options m_options;
    std::shared_ptr<Samplers> m_samplers;
    ProcessListModel* m_processModel;
    std::optional<SystemSample> m_sample;
    qint64 m_diskFree = 0;
    qint64 m_diskTotal = 0;
    QList<double> m_cpuHistory;
    std::function<void()> m_onUpdate;
    bool m_running = false;
    quint64 m_generation = 0; // bumped by start and stop, so a finishing pass of an old loop ends it
    QTimer m_pause;
    QThreadPool m_pool;
};
