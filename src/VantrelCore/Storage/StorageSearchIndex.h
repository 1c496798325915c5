#pragma once

#include "VantrelCore/Storage/FileRecord.h"

#include <QHash>
#include <QList>
#include <QString>

#include <cstring>
#include <memory>
#include <mutex>
#include <type_traits>
#include <vector>

class StorageSearchPlan;

// What a search needs of a snapshot's records, made once per snapshot: the folded names in one
// text, each record's folder as an index into the distinct folded folders, and per name a
// sketch of the characters, character pairs and word starts it holds. A search asks the
// sketches which records could hold its words and how well they could score, and scores only
// those that could still be kept, with the same scoring a record by record pass would use.
//
// The index is made in parts, each over a run of consecutive records, so that the parts are
// made on several threads (a loaded snapshot's are made while its records are read).
class StorageSearchIndex {
public:
    static constexpr qsizetype recordsPerPart = 32768;

    class Part;

    // Memory for the parts of an index, handed out from large blocks on large pages: here a
    // fresh small page costs more than the work of filling it. Parts on several threads share one.
    class Arena {
    public:
        // `expectedBytes` sizes the first block; untouched memory costs nothing.
        explicit Arena(size_t expectedBytes);
        ~Arena();
        Arena(const Arena&) = delete;
        Arena& operator=(const Arena&) = delete;

        // Any thread; aligned to 16 bytes, kept until the arena goes.
        void* take(size_t bytes);

        // What an index of this many records with names of this many characters in all needs.
        static size_t expectedBytes(qsizetype records, qsizetype nameCharacters);

    private:
        std::mutex m_mutex;
        std::vector<std::pair<void*, size_t>> m_blocks;
        char* m_next = nullptr;
        size_t m_left = 0;
    };

    // A growing array in an arena, of plain values.
    template <typename T>
    class Buffer {
        static_assert(std::is_trivially_copyable_v<T>);

    public:
        void reserve(Arena& arena, size_t wanted)
        {
            if (wanted <= m_capacity)
                return;
            wanted = std::max(wanted, m_capacity * 2);
            T* grown = static_cast<T*>(arena.take(wanted * sizeof(T)));
            if (m_size)
                std::memcpy(static_cast<void*>(grown), m_data, m_size * sizeof(T));
            m_data = grown;
            m_capacity = wanted;
        }
        T& push(Arena& arena, const T& value)
        {
            reserve(arena, m_size + 1);
            return m_data[m_size++] = value;
        }
        void append(Arena& arena, const T* values, size_t count)
        {
            reserve(arena, m_size + count);
            if (count)
                std::memcpy(static_cast<void*>(m_data + m_size), values, count * sizeof(T));
            m_size += count;
        }
        // Room for `count` more at the end, to be written there and then added with grow().
        T* end(Arena& arena, size_t count)
        {
            reserve(arena, m_size + count);
            return m_data + m_size;
        }
        void grow(size_t count) { m_size += count; }

        size_t size() const { return m_size; }
        const T* data() const { return m_data; }
        const T& operator[](size_t i) const { return m_data[i]; }
        T& operator[](size_t i) { return m_data[i]; }

    private:
        T* m_data = nullptr;
        size_t m_size = 0;
        size_t m_capacity = 0;
    };

    // Made in parts of `partSize` records on several threads.
    explicit StorageSearchIndex(const QList<FileRecord>& records, qsizetype partSize = recordsPerPart);
    // From parts made over consecutive runs of the records, in order.
    explicit StorageSearchIndex(std::vector<Part> parts);
    StorageSearchIndex(StorageSearchIndex&&) noexcept;
    ~StorageSearchIndex();

    // How many records the parts cover.
    qsizetype size() const;

    // The best `limit` records for the plan, best first (limit above 0).
    QList<FileRecord> search(const QList<FileRecord>& records, const StorageSearchPlan& plan, qsizetype limit) const;

    struct Sketch {
        quint64 characters = 0;
        quint64 pairs = 0;
    };
    static Sketch sketch(QStringView text);

    // The filtered fields of each record, packed, so filters that fail read no record.
    struct Row {
        qint64 displayBytes = 0;
        qint64 modifiedMsecs = 0;
        quint16 extension = 0; // into the part's extensions; noExtensionId when there were too many
        quint8 kind = 0;
        quint8 flags = 0;
        // The first two folded characters of the name (0 past its end), so the most a word
        // could score is known without reading the name itself.
        char16_t firstCharacters[2] = {};
    };
    static constexpr quint8 hiddenFlag = 1;
    static constexpr quint8 undatedFlag = 2;   // no modification date
    static constexpr quint8 oddDateFlag = 4;   // a date these rows cannot compare; filters ask the record
    static constexpr quint8 developerFlag = 8; // the folded path lies in developer storage
    static constexpr quint16 noExtensionId = 0xFFFF;

    class Part {
    public:
        // Indexes `count` records from `records` in memory from the arena; any thread.
        Part(const std::shared_ptr<Arena>& arena, const FileRecord* records, qsizetype count);
        Part(Part&&) noexcept = default;
        Part& operator=(Part&&) noexcept = default;

        qsizetype size() const { return qsizetype(rows.size()); }

    private:
        friend class StorageSearchIndex;

        QStringView name(qsizetype i) const
        {
            return QStringView(names.data() + nameStarts[size_t(i)], nameStarts[size_t(i) + 1] - nameStarts[size_t(i)]);
        }
        QStringView prefix(qint32 folder) const
        {
            return QStringView(prefixes.data() + prefixStarts[size_t(folder)],
                prefixStarts[size_t(folder) + 1] - prefixStarts[size_t(folder)]);
        }
        size_t folderCount() const { return prefixSketches.size(); }

        std::shared_ptr<Arena> arena;
        Buffer<char16_t> names;      // folded names, one after another
        Buffer<quint32> nameStarts;  // per record, and the end
        Buffer<Sketch> sketches;     // per record, of its folded name
        // Per record: the first characters and first pairs of the folded name's words.
        Buffer<Sketch> wordStarts;
        // Folded folder paths followed by "/" ("/" alone for the top), one after another; a
        // record's folded path is its folder's prefix followed by its folded name.
        Buffer<char16_t> prefixes;
        Buffer<quint32> prefixStarts;
        Buffer<Sketch> prefixSketches;
        Buffer<qint32> folderOf;       // per record; -1: its folded path is kept whole below
        QHash<qsizetype, QString> wholePaths; // by record, for those without a folder
        Buffer<Row> rows;
        QList<QString> extensions;
    };

private:
    std::vector<Part> m_parts;
};
