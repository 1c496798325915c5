#pragma once

#include "LauncherCore/Dictation/DictionaryEntry.h"

#include <QList>
#include <QString>
#include <QStringList>

// Rule-based clean-up of a dictated text: spoken line and paragraph commands, filler words,
// spoken deletions, personal-dictionary replacements, spacing and punctuation repairs and
// sentence capitals. Pure and stateless; safe on any thread.
namespace DictationCleaner {

// Lower case; matched case-insensitively as whole words.
const QStringList& fillers();

// The system instruction sent with a cleaned text when the user asks the AI to polish it.
extern const QString polishPrompt;

// May return the empty text (blank input, only fillers or commands, or everything deleted).
QString clean(const QString& text, const QList<DictionaryEntry>& dictionary);

// The most characters the dictionary step may make of a text of `textSize` characters. Rules that
// feed themselves would otherwise multiply the text with every rule; the first rule that would
// cross this is not applied, nor is any rule after it.
qsizetype dictionaryTextLimit(qsizetype textSize);

// Upper-cases the first letter of the text and the first letter after ".", "!", "?" or a line
// feed when only white space stands between. Never lowers a letter.
QString capitalizeSentences(const QString& text);

} // namespace DictationCleaner
