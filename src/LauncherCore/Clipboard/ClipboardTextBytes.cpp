/*
 * Keeps a text's UTF-8 bytes in an anonymous mapping that one object owns at a time. A move hands
 * the pages over and leaves the source null, so a mapping is given back once. To fill one,
 * fromText maps room for the worst case, has convert feed it slices, and sets the true size last.
 */
#include "LauncherCore/Clipboard/ClipboardTextBytes.h"

#include <QByteArray>

#include <algorithm>
#include <cstring>
#include <utility>

#include <sys/mman.h>

namespace {

// Null stands for failure, because mmap itself reports it with MAP_FAILED.
char* mapPages(qsizetype bytes)
{
    void* pages = mmap(nullptr, static_cast<size_t>(bytes), PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    return pages == MAP_FAILED ? nullptr : static_cast<char*>(pages);
}

} // namespace

ClipboardTextBytes::ClipboardTextBytes(qsizetype size)
{
    // At least one page, so an empty text still has a place.
    const qsizetype mapped = std::max<qsizetype>(size, 1);
    m_data = mapPages(mapped);
    if (m_data) {
        m_size = size;
        m_mapped = mapped;
    }
}

ClipboardTextBytes::~ClipboardTextBytes()
{
    release();
}

ClipboardTextBytes::ClipboardTextBytes(ClipboardTextBytes&& other) noexcept
    : m_data(std::exchange(other.m_data, nullptr))
    , m_size(std::exchange(other.m_size, 0))
    , m_mapped(std::exchange(other.m_mapped, 0))
{
}

ClipboardTextBytes& ClipboardTextBytes::operator=(ClipboardTextBytes&& other) noexcept
{
    // Moved onto itself, the object would otherwise release the very pages it is about to take.
    if (this != &other) {
        release();
        m_data = std::exchange(other.m_data, nullptr);
        m_size = std::exchange(other.m_size, 0);
        m_mapped = std::exchange(other.m_mapped, 0);
    }
    return *this;
}

void ClipboardTextBytes::release()
{
    if (!m_data)
        return;
    (void)madvise(m_data, static_cast<size_t>(m_mapped), MADV_DONTNEED);
    // The length must be m_mapped: fromText lowers m_size below what was mapped.
    munmap(m_data, static_cast<size_t>(m_mapped));
    m_data = nullptr;
    m_size = 0;
    m_mapped = 0;
}

void ClipboardTextBytes::convert(QStringView text, const std::function<void(QByteArrayView)>& take)
{
    // Slices end between characters, never inside a surrogate pair, so each converts as it would
    // within the whole text.
    constexpr qsizetype slice = 16384;
    for (qsizetype start = 0; start < text.size();) {
        qsizetype length = std::min(slice, text.size() - start);
        if (start + length < text.size() && text[start + length - 1].isHighSurrogate()
            && text[start + length].isLowSurrogate())
            --length;
        // The converted slice is a temporary that dies when `take` returns, so `take` has to copy
        // what it keeps.
        take(text.mid(start, length).toUtf8());
        start += length;
    }
}

ClipboardTextBytes ClipboardTextBytes::fromText(QStringView text)
{
    // UTF-8 takes at most three bytes per UTF-16 unit; pages never written are never filled.
    ClipboardTextBytes buffer(text.size() * 3);
    if (buffer.isNull())
        return buffer;
    qsizetype written = 0;
    convert(text, [&](QByteArrayView bytes) {
        std::memcpy(buffer.m_data + written, bytes.data(), static_cast<size_t>(bytes.size()));
        written += bytes.size();
    });
    // "abc" maps 9 bytes and ends with a size of 3, while m_mapped stays 9 for release().
    buffer.m_size = written;
    return buffer;
}
