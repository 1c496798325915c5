#pragma once

#include <QObject>
#include <QTimer>

#include <functional>
#include <utility>

// Runs an update at once, and while requests keep coming, at most once more a frame: a streamed
// answer grows many times a frame, and its view needs the newest text only once a frame. No
// request is lost; the last one is always applied, at the latest a frame later.
class FrameThrottle {
public:
    static constexpr int frameMilliseconds = 16;

    explicit FrameThrottle(std::function<void()> apply) : m_apply(std::move(apply))
    {
        m_timer.setSingleShot(true);
        m_timer.setInterval(frameMilliseconds);
        m_timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            if (!m_pending)
                return;
            m_pending = false;
            m_timer.start();
            m_apply();
        });
    }

    void request()
    {
        if (m_timer.isActive()) {
            m_pending = true;
            return;
        }
        m_timer.start();
        m_apply();
    }

    // Applies a waiting request now.
    void flush()
    {
        if (!m_pending)
            return;
        m_pending = false;
        m_apply();
    }

    // Forgets a waiting request, for an update that was made another way.
    void drop() { m_pending = false; }

private:
    std::function<void()> m_apply;
    QTimer m_timer;
    bool m_pending = false;
};
