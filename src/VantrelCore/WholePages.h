#pragma once

#include <cstddef>
#include <cstdint>

#include <sys/mman.h>

// Gives the system `advice` for the pages of `pageSize` bytes that lie wholly inside a buffer; the
// pages at its edges may hold other data and are left alone.
inline void adviseWholePages(void* data, std::size_t bytes, std::uintptr_t pageSize, int advice)
{
    const auto start = reinterpret_cast<std::uintptr_t>(data);
    const std::uintptr_t begin = (start + pageSize - 1) & ~(pageSize - 1);
    const std::uintptr_t end = (start + bytes) & ~(pageSize - 1);
    if (end > begin)
        (void)::madvise(reinterpret_cast<void*>(begin), end - begin, advice);
}
