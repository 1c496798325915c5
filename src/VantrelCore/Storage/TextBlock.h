#pragma once

#include <QString>

#include <algorithm>
#include <cstring>

// Many short texts written into one allocation, for the millions of paths and names a scan or a
// loaded snapshot holds. Each text handed out is an ordinary QString that shares the block and
// keeps it alive (the block goes with its last text); changing one copies it first, as for any
// shared QString. Every text ends with a terminator, as QString's own do.
class TextBlock {
public:
    static constexpr qsizetype blockUnits = 16384;

    // Makes sure `units` can be written at next().
    char16_t* reserve(qsizetype units)
    {
        if (m_end - m_next < units + 1) {
            m_block = QString(std::max(units + 1, blockUnits), Qt::Uninitialized);
            // Taken before any text shares the block, which would make data() copy it.
            m_next = reinterpret_cast<char16_t*>(m_block.data());
            m_end = m_next + m_block.size();
        }
        return m_next;
    }

    // The `size` units written at next() become a text.
    QString take(qsizetype size)
    {
        m_next[size] = u'\0';
        QString text = share(m_next, size);
        m_next += size + 1;
        return text;
    }

    // A text made of units already taken from the current block, such as the end of a path.
    QString share(const char16_t* begin, qsizetype size) const
    {
        QString::DataPointer data = m_block.data_ptr();
        data.ptr = const_cast<char16_t*>(begin);
        data.size = size;
        return QString(std::move(data));
    }

    char16_t* next() const { return m_next; }

private:
    QString m_block;
    char16_t* m_next = nullptr;
    char16_t* m_end = nullptr;
};
