#pragma once

#include <QByteArrayView>
#include <QStringView>

#include <functional>

// The UTF-8 bytes of a huge text, in memory mapped for them alone, whose pages are given back
// before the mapping goes. Freeing a buffer of tens of megabytes the usual way unmaps its filled
// pages at once, and on the virtual machines measured that stalled every other thread of the
// process for up to ten milliseconds (a search meanwhile took three times as long); giving the
// pages back first and then unmapping did not.
class ClipboardTextBytes {
public:
    ClipboardTextBytes() = default;
    // Room for `size` bytes, all of them counted in size(); null when the memory cannot be had.
    explicit ClipboardTextBytes(qsizetype size);
    ~ClipboardTextBytes();
    ClipboardTextBytes(ClipboardTextBytes&& other) noexcept;
    ClipboardTextBytes& operator=(ClipboardTextBytes&& other) noexcept;
    ClipboardTextBytes(const ClipboardTextBytes&) = delete;
    ClipboardTextBytes& operator=(const ClipboardTextBytes&) = delete;

    // `text` in UTF-8, byte for byte what QString::toUtf8() gives, converted a slice at a time.
    static ClipboardTextBytes fromText(QStringView text);
    // The same bytes handed to `take` a slice at a time, none of them larger than the heap keeps.
    static void convert(QStringView text, const std::function<void(QByteArrayView)>& take);

    bool isNull() const { return m_data == nullptr; }
    char* data() { return m_data; }
    qsizetype size() const { return m_size; }
    QByteArrayView bytes() const { return m_data ? QByteArrayView(m_data, m_size) : QByteArrayView(); }

private:
    void release();

    char* m_data = nullptr;
    qsizetype m_size = 0;
    qsizetype m_mapped = 0;
};
