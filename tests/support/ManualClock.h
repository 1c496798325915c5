/*
 * Lets a test decide when delayed actions run: schedule() only stores them, and advance() runs
 * those that fall due, in order of time, on the caller's stack. While an action runs, now() shows
 * its due time, not the end of the step.
 */
#pragma once

#include "LauncherCore/Launcher/LauncherClock.h"

#include <QDateTime>
#include <QPointer>

#include <algorithm>
#include <chrono>
#include <functional>
#include <vector>

// A clock the test moves by hand: scheduled actions run when `advance` passes their time.
class ManualClock final : public LauncherClock {
public:
    QDateTime now() const override { return m_now; }

    void schedule(std::chrono::milliseconds delay, QObject* context, std::function<void()> action) override
    {
        m_pending.push_back(Pending { m_now.addMSecs(delay.count()), m_sequence++, QPointer<QObject>(context), std::move(action) });
    }

    void advance(std::chrono::milliseconds by)
    {
        const QDateTime end = m_now.addMSecs(by.count());
        for (;;) {
            const auto next = std::min_element(m_pending.begin(), m_pending.end(), [](const Pending& a, const Pending& b) {
                // Actions due at the same moment run in the order they were scheduled.
                return a.due != b.due ? a.due < b.due : a.sequence < b.sequence;
            });
            if (next == m_pending.end() || next->due > end)
                break;
            // Taken out of the list before it runs, because the action may call schedule() and so
            // move the vector's elements. The search then starts over, so a new action due within
            // the same step runs too.
            Pending due = std::move(*next);
            m_pending.erase(next);
            m_now = due.due;
            // An action whose context has been destroyed is dropped.
            if (due.context)
                due.action();
        }
        m_now = end;
    }

    qsizetype pendingCount() const { return qsizetype(m_pending.size()); }

private:
    struct Pending {
        QDateTime due;
        quint64 sequence;
        QPointer<QObject> context;
        std::function<void()> action;
    };

    QDateTime m_now = QDateTime(QDate(2025, 3, 4), QTime(10, 0), Qt::UTC);
    quint64 m_sequence = 0;
    std::vector<Pending> m_pending;
};
