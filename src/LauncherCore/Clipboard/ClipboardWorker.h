#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

// The clipboard history's own thread: copies handed over, the word index of long texts and the
// journal's checkpoints run on it one task at a time, in the order they were handed over.
class ClipboardWorker {
public:
    ClipboardWorker();
    ~ClipboardWorker();
    // Runs what is still queued, then ends the thread. Tasks still running may queue more.
    void stop();
    ClipboardWorker(const ClipboardWorker&) = delete;
    ClipboardWorker& operator=(const ClipboardWorker&) = delete;

    void post(std::function<void()> task);
    // Tasks of which one waiting in the queue is enough; the flag is cleared as the task starts,
    // so the task may queue its kind again.
    enum class Coalesced { indexing, checkpoint };
    // Queues `task` unless one of its kind is waiting. Indexing is no longer queued once the
    // worker is stopping (an unfinished index goes on at the next start); checkpoints still are.
    void postOnce(Coalesced kind, std::function<void()> task);

    // A copy handed over, and the same copy written (or refused).
    void beginWrite();
    void endWrite();
    // Returns once every copy handed over is written.
    void waitForWrites();
    // Returns once the queue is empty and no task runs.
    void waitUntilIdle();

private:
    void run();

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<std::function<void()>> m_tasks;
    int m_pendingWrites = 0;
    bool m_indexingQueued = false;
    bool m_checkpointQueued = false;
    bool m_busy = false;
    bool m_stopping = false;
    std::thread m_thread;
};
