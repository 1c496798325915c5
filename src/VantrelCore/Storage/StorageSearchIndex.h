#pragma once

#include "VantrelCore/Storage/FileRecord.h"

#include <QHash>
#include <QList>
#include <QString>

#include <vector>

class StorageSearchPlan;

// What a search needs of a snapshot's records, made once per snapshot: the folded names in one
// text, each record's folder as an index into the distinct folded folders, and per name a
// 128-bit sketch of the characters and character pairs it holds. A search asks the sketches
// which records could hold its words and scores only those, with the same scoring a record by
// record pass would use.
class StorageSearchIndex {
public:
    explicit StorageSearchIndex(const QList<FileRecord>& records);

    // The best `limit` records for the plan, best first (limit above 0).
    QList<FileRecord> search(const QList<FileRecord>& records, const StorageSearchPlan& plan, qsizetype limit) const;

    struct Sketch {
        quint64 characters = 0;
        quint64 pairs = 0;
    };
    static Sketch sketch(QStringView text);

private:
    QStringView name(qsizetype i) const
    {
        return QStringView(m_names).sliced(m_nameStarts[size_t(i)], m_nameStarts[size_t(i) + 1] - m_nameStarts[size_t(i)]);
    }
    QStringView prefix(qint32 folder) const
    {
        return QStringView(m_prefixes).sliced(m_prefixStarts[size_t(folder)],
            m_prefixStarts[size_t(folder) + 1] - m_prefixStarts[size_t(folder)]);
    }

    QString m_names;                      // folded names, one after another
    std::vector<quint32> m_nameStarts;    // per record, and the end
    std::vector<Sketch> m_sketches;       // per record, of its folded name
    // Folded folder paths followed by "/" ("/" alone for the top), one after another; a
    // record's folded path is its folder's prefix followed by its folded name.
    QString m_prefixes;
    std::vector<quint32> m_prefixStarts;
    std::vector<Sketch> m_prefixSketches;
    std::vector<qint32> m_folderOf;       // per record; -1: its folded path is kept whole below
    QHash<qsizetype, QString> m_wholePaths; // by record, for those without a folder
    std::vector<bool> m_developerPaths;   // per record

    // The filtered fields of each record, packed, so filters that fail read no record.
    struct Row {
        qint64 displayBytes = 0;
        qint64 modifiedMsecs = 0;
        quint16 extension = 0; // into m_extensions; noExtensionId when there were too many
        quint8 kind = 0;
        quint8 flags = 0;
        // The first folded character of the name (0 for none), so the most a word could score
        // is known without reading the name itself.
        char16_t firstCharacter = 0;
    };
    static constexpr quint8 hiddenFlag = 1;
    static constexpr quint8 undatedFlag = 2;   // no modification date
    static constexpr quint8 oddDateFlag = 4;   // a date these rows cannot compare; filters ask the record
    static constexpr quint16 noExtensionId = 0xFFFF;
    std::vector<Row> m_rows;
    QList<QString> m_extensions;
};
