#pragma once

#include <QString>

#include <optional>

// What every place that takes an API key from the user does with the text before it goes
// anywhere: the blanks and line breaks copied around a key are dropped, and a key that still
// holds a line break or another control character is refused, since it could never travel in
// a request header.
namespace KeyEntry {

QString trimmed(const QString& typed);
// Why the trimmed key cannot be used, or nothing when it can.
std::optional<QString> problem(const QString& trimmedKey);

} // namespace KeyEntry
