#pragma once

#include "VantrelCore/WholePages.h"

#include <QThread>
#include <QtGlobal>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

// Shares large passes of the storage library (making a scan's records, writing and reading a
// stored scan) among a few threads of their own; not the global pool, whose threads may be
// the ones waiting for the result.
namespace ParallelWork {

// Threads for `items` pieces of work when each thread should have at least `perThread`.
inline int threadsFor(qsizetype items, qsizetype perThread)
{
    const qsizetype most = std::clamp(QThread::idealThreadCount(), 1, 8);
    return int(std::clamp<qsizetype>(items / std::max<qsizetype>(perThread, 1), 1, most));
}

// Runs `work` on `threads` threads, the caller's among them, and returns when all are done.
template <typename Work>
void run(int threads, const Work& work)
{
    std::vector<std::jthread> helpers;
    for (int i = 1; i < threads; ++i)
        helpers.emplace_back([&work] { work(); });
    work();
}

// Calls `each(i, state)` for every `i` below `count`, spread over `threads` threads; each thread
// makes one `State` of its own.
template <typename State, typename Each>
void forEach(size_t count, int threads, const Each& each)
{
    std::atomic<size_t> next = 0;
    run(std::min<int>(threads, int(std::max<size_t>(count, 1))), [&] {
        State state;
        for (size_t i; (i = next.fetch_add(1, std::memory_order_relaxed)) < count;)
            each(i, state);
    });
}

// Asks for large pages under a big buffer that is about to be filled: the system then makes
// its memory ready in far fewer steps. Only whole large pages inside the buffer are affected.
inline void preferLargePages(void* data, size_t bytes)
{
    adviseWholePages(data, bytes, 2 * 1024 * 1024, MADV_HUGEPAGE);
}

// Makes a big buffer's memory ready on several threads before one thread fills it (making
// memory ready is what costs most in filling a fresh buffer): large pages where possible, and
// every page touched once.
inline void prepareMemory(void* data, size_t bytes)
{
    preferLargePages(data, bytes);
    constexpr size_t page = 4096;
    constexpr size_t piece = 2 * 1024 * 1024;
    const size_t pieces = (bytes + piece - 1) / piece;
    auto* const begin = static_cast<volatile char*>(data);
    forEach<int>(pieces, threadsFor(qsizetype(pieces), 4), [&](size_t i, int&) {
        const size_t end = std::min(bytes, (i + 1) * piece);
        for (size_t at = i * piece; at < end; at += page)
            begin[at] = 0;
    });
}

} // namespace ParallelWork
