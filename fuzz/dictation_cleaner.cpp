// A personal dictionary as "dictionary.json" holds it, a zero character, then a dictated text.
// Cleaning never crashes, and no dictionary makes the text run away.
#include "LauncherCore/Dictation/DictationCleaner.h"
#include "LauncherCore/Storage/JSONCoding.h"

#include "FuzzInput.h"

#include <QJsonDocument>
#include <QUuid>

#include <cstdint>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto* split = size > 0 ? static_cast<const std::uint8_t*>(std::memchr(data, 0, size)) : nullptr;
    const std::size_t jsonSize = split ? std::size_t(split - data) : size;

    // A file that does not decode leaves the default entry, as in the preferences.
    QList<DictionaryEntry> dictionary { { QUuid(), QStringLiteral("van trel"), QStringLiteral("Vantrel") } };
    QJsonParseError error;
    const QJsonDocument document
        = QJsonDocument::fromJson(QByteArray(reinterpret_cast<const char*>(data), qsizetype(jsonSize)), &error);
    if (error.error == QJsonParseError::NoError && document.isArray()) {
        if (auto entries = JsonCoder<QList<DictionaryEntry>>::decode(document.array()))
            dictionary = std::move(*entries);
    }
    const QString text = split ? fuzzText(split + 1, size - jsonSize - 1) : QString();

    const QString cleaned = DictationCleaner::clean(text, dictionary);
    // Past the dictionary only single spaces after marks and upper-case forms (at most three
    // characters for one) can lengthen the text.
    if (cleaned.size() > 6 * DictationCleaner::dictionaryTextLimit(text.size() + 2))
        __builtin_trap();
    return 0;
}
