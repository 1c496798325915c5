#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QMetaType>
#include <QString>
#include <QUuid>

#include <optional>

// One personal-dictionary pair: what the recogniser tends to write (`heard`, may be empty) and
// what the user wants instead (`written`, the vocabulary word).
struct DictionaryEntry {
    QUuid id;
    QString heard;
    QString written;

    // `heard` trimmed of spaces and tabs (line breaks stay).
    QString trimmedHeard() const;
    // A replacement rule of the cleaner: the trimmed heard form is not empty.
    bool isReplacementRule() const { return !trimmedHeard().isEmpty(); }
    // Part of the recognition vocabulary: the written form is not empty (no trimming).
    bool isVocabulary() const { return !written.isEmpty(); }

    QJsonObject toJson() const;
    // All three members are required; "id" must be a UUID.
    static std::optional<DictionaryEntry> fromJson(const QJsonValue& json);

    bool operator==(const DictionaryEntry&) const = default;
};

Q_DECLARE_METATYPE(DictionaryEntry)
