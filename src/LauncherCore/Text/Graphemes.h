#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

// Texts measured in user-perceived characters (extended grapheme clusters), the unit a person
// counts: an emoji sequence joined with ZWJ, a flag, a letter with its combining marks and a
// CR LF pair are each one character.
namespace Graphemes {

qsizetype count(QStringView text);

// Whether the text has more than `limit` characters; it reads no further than the character
// after the limit, so a very long text costs no more than a short one.
bool longerThan(QStringView text, qsizetype limit);

// The first `count` characters, or the whole text when it has no more.
QString left(const QString& text, qsizetype count);

// Each character of the text, in order.
QStringList split(QStringView text);

} // namespace Graphemes
