#pragma once

#include "VantrelCore/SystemMetrics/MetricsEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

// A throw-away copy of the parts of /proc and /sys the samplers read, with a clock the test
// moves by hand.
class MetricsFixtureTree {
public:
    QString root() const { return m_dir.path(); }

    void write(const QString& relative, const QByteArray& content)
    {
        const QString path = m_dir.filePath(relative);
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
    }

    void link(const QString& relative, const QString& target)
    {
        const QString path = m_dir.filePath(relative);
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
        QFile::remove(path);
        ASSERT_TRUE(QFile::link(target, path));
    }

    void remove(const QString& relative)
    {
        const QString path = m_dir.filePath(relative);
        if (QFileInfo(path).isDir())
            QDir(path).removeRecursively();
        else
            QFile::remove(path);
    }

    // The environment reads this tree, asks `now` for the time and counts four processors.
    MetricsEnvironment environment()
    {
        MetricsEnvironment environment = MetricsEnvironment::atRoot(root());
        environment.now = [clock = m_clock] { return *clock; };
        environment.activeProcessorCount = [] { return 4; };
        environment.clockTicksPerSecond = 100;
        environment.pageSize = 4096;
        return environment;
    }

    void advance(std::chrono::milliseconds by) { *m_clock += by; }

private:
    QTemporaryDir m_dir;
    std::shared_ptr<MetricsEnvironment::Clock::time_point> m_clock =
        std::make_shared<MetricsEnvironment::Clock::time_point>(std::chrono::sys_days(std::chrono::year(2024) / 5 / 1));
};
