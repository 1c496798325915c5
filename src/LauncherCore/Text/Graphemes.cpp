#include "LauncherCore/Text/Graphemes.h"

#include <QTextBoundaryFinder>

namespace {

// Plain ASCII has one character per code unit but for CR LF, which is one: such texts need no
// segmentation, and most texts counted are such.
bool isPlainAscii(QStringView text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i].unicode() >= 0x80 || (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n'))
            return false;
    }
    return true;
}

// Counts characters, stopping once there are more than `stopAfter`.
qsizetype countUpTo(QStringView text, qsizetype stopAfter)
{
    if (isPlainAscii(text))
        return text.size();
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    while (count <= stopAfter && finder.toNextBoundary() != -1)
        ++count;
    return count;
}

} // namespace

namespace Graphemes {

qsizetype count(QStringView text)
{
    return countUpTo(text, text.size());
}

bool longerThan(QStringView text, qsizetype limit)
{
    // Never more characters than code units.
    if (text.size() <= limit)
        return false;
    return countUpTo(text, limit) > limit;
}

QString left(const QString& text, qsizetype count)
{
    if (isPlainAscii(text))
        return text.left(count);
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    for (qsizetype taken = 0; taken < count; ++taken) {
        if (finder.toNextBoundary() == -1)
            return text;
    }
    return text.left(finder.position());
}

QStringList split(QStringView text)
{
    QStringList characters;
    if (isPlainAscii(text)) {
        characters.reserve(text.size());
        for (const QChar c : text)
            characters.append(QString(c));
        return characters;
    }
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype start = 0;
    for (qsizetype end = finder.toNextBoundary(); end != -1; end = finder.toNextBoundary()) {
        characters.append(text.sliced(start, end - start).toString());
        start = end;
    }
    return characters;
}

} // namespace Graphemes
