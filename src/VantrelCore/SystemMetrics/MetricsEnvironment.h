#pragma once

#include <QString>

#include <chrono>
#include <functional>
#include <string>

// Where the samplers read from and the machine facts they scale by. The real machine by
// default; tests point `root` at a fixture tree holding proc/ and sys/ and fix the rest.
struct MetricsEnvironment {
    using Clock = std::chrono::system_clock;

    std::string root = "/";
    std::function<Clock::time_point()> now = [] { return Clock::now(); };
    std::function<int()> activeProcessorCount = onlineProcessorCount;
    long clockTicksPerSecond = systemClockTicksPerSecond();
    long pageSize = systemPageSize();

    // `relative` is below the root, without a leading slash ("proc/stat").
    std::string path(std::string_view relative) const;

    static MetricsEnvironment atRoot(const QString& root);
    static int onlineProcessorCount();
    static long systemClockTicksPerSecond();
    static long systemPageSize();
};
