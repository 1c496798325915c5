/*
 * Runs queued closures in order on one thread, with the queue and its flags guarded by m_mutex and
 * every wait sharing m_changed. Tasks run with the mutex free, so they may post more. Pending
 * writes are a count of their own, moved only by beginWrite and endWrite.
 */
#include "LauncherCore/Clipboard/ClipboardWorker.h"

// m_thread is declared last, so the mutex, queue and flags exist before run() uses them.
ClipboardWorker::ClipboardWorker() : m_thread([this] { run(); }) {}

ClipboardWorker::~ClipboardWorker()
{
    stop();
}

void ClipboardWorker::stop()
{
    {
        const std::scoped_lock lock(m_mutex);
        m_stopping = true;
    }
    m_changed.notify_all();
    // False once joined, which lets the destructor call stop() again.
    if (m_thread.joinable())
        m_thread.join();
}

void ClipboardWorker::post(std::function<void()> task)
{
    {
        const std::scoped_lock lock(m_mutex);
        m_tasks.push_back(std::move(task));
    }
    m_changed.notify_all();
}

void ClipboardWorker::postOnce(Coalesced kind, std::function<void()> task)
{
    {
        const std::scoped_lock lock(m_mutex);
        bool& queued = kind == Coalesced::indexing ? m_indexingQueued : m_checkpointQueued;
        if (queued || (kind == Coalesced::indexing && m_stopping))
            return;
        queued = true;
        // `queued` refers to a member, so the reference outlives this call.
        m_tasks.push_back([this, &queued, task = std::move(task)] {
            {
                const std::scoped_lock lock(m_mutex);
                queued = false;
            }
            task();
        });
    }
    m_changed.notify_all();
}

void ClipboardWorker::run()
{
    for (;;) {
        std::function<void()> task;
        {
            std::unique_lock lock(m_mutex);
            m_changed.wait(lock, [this] { return m_stopping || !m_tasks.empty(); });
            // Stopping alone does not end the loop; the queue has to be empty too.
            if (m_tasks.empty())
                return;
            task = std::move(m_tasks.front());
            m_tasks.pop_front();
            // Set under the lock that popped the task, or waitUntilIdle could see an empty queue
            // before the task ran.
            m_busy = true;
        }
        task();
        {
            const std::scoped_lock lock(m_mutex);
            m_busy = false;
        }
        m_changed.notify_all();
    }
}

void ClipboardWorker::beginWrite()
{
    const std::scoped_lock lock(m_mutex);
    ++m_pendingWrites;
}

void ClipboardWorker::endWrite()
{
    {
        const std::scoped_lock lock(m_mutex);
        --m_pendingWrites;
    }
    m_changed.notify_all();
}

void ClipboardWorker::waitForWrites()
{
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [this] { return m_pendingWrites == 0; });
}

void ClipboardWorker::waitUntilIdle()
{
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [this] { return m_tasks.empty() && !m_busy; });
}
