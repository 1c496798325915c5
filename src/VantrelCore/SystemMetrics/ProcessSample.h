#pragma once

#include <QString>

#include <cstdint>
#include <optional>

// One reading of one process.
struct ProcessSample {
    std::int32_t id = 0;
    QString name;                         // "Process <id>" when the name cannot be read
    std::optional<QString> executablePath;
    double cpuPercent = 0;                // of one core: 100 = one full core
    std::int64_t residentBytes = 0;
    std::int64_t virtualBytes = 0;
    long threadCount = 0;
    long runningThreadCount = 0;
    long priority = 0;
    // When the process started, in clock ticks after boot. Together with the id it names one
    // process: a reused id comes with another start time.
    std::optional<std::uint64_t> startTime;

    std::int32_t pid() const { return id; }

    friend bool operator==(const ProcessSample&, const ProcessSample&) = default;
};
