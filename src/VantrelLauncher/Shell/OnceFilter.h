#pragma once

#include <QHash>
#include <QString>

#include <chrono>
#include <functional>

// A named action fires at most once per interval, so one key press that reaches the program by
// two paths (or a key bounce) acts once. A firing exactly one interval after the last accepted
// one is accepted; dropped firings do not move the window.
class OnceFilter {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    static constexpr std::chrono::milliseconds interval { 300 };

    explicit OnceFilter(Clock clock = [] { return std::chrono::steady_clock::now(); })
        : m_clock(std::move(clock))
    {
    }

    // Whether a firing of `name` now is accepted; an accepted one is remembered.
    bool accept(const QString& name)
    {
        const auto now = m_clock();
        if (const auto it = m_lastFired.constFind(name); it != m_lastFired.cend() && now - *it < interval)
            return false;
        m_lastFired.insert(name, now);
        return true;
    }

private:
    Clock m_clock;
    QHash<QString, std::chrono::steady_clock::time_point> m_lastFired;
};
