/*
 * Reads a script's title, argument hint, mode and icon from tag lines near its top. It walks the
 * text line by line through string views, up to the line limit, without copying the lines. Unknown
 * keys are ignored, and when a key repeats the last one wins.
 */
#include "LauncherCore/Scripts/ScriptHeader.h"

#include "LauncherCore/Text/BlankTrimming.h"

namespace {

const QString tagMarker = QStringLiteral("@vantrel.");

QString trimSpacesAndTabs(QStringView text)
{
    return BlankTrimming::trimmedSpacesAndTabs(text).toString();
}

} // namespace

std::optional<ScriptHeader> ScriptHeader::parse(const QString& contents)
{
    std::optional<QString> title;
    ScriptHeader header;

    QStringView rest(contents);
    for (int lineNumber = 0; lineNumber < scriptHeaderLineLimit; ++lineNumber) {
        const qsizetype newline = rest.indexOf(u'\n');
        QStringView line = newline < 0 ? rest : rest.first(newline);
        if (line.endsWith(u'\r'))
            line.chop(1); // a script saved with CRLF line ends
        // The marker may stand anywhere in the line, so the comment sign before it does not
        // matter: "# @vantrel.title Say Hello" yields key "title" and value "Say Hello".
        const qsizetype marker = line.indexOf(tagMarker);
        if (marker >= 0) {
            QStringView tag = line.sliced(marker + tagMarker.size());
            // Split at the first space into at most two parts, dropping empty parts.
            while (tag.startsWith(u' '))
                tag = tag.sliced(1);
            if (!tag.isEmpty()) {
                const qsizetype space = tag.indexOf(u' ');
                const QStringView key = space < 0 ? tag : tag.first(space);
                const QString value = space < 0 ? QString() : trimSpacesAndTabs(tag.sliced(space + 1));
                if (key == u"title")
                    title = value;
                else if (key == u"argument")
                    header.argumentPlaceholder = value.isEmpty() ? QStringLiteral("argument") : value;
                else if (key == u"mode")
                    header.mode = value == u"silent" ? ScriptMode::silent : ScriptMode::inline_;
                else if (key == u"icon")
                    header.icon = value;
            }
        }
        // Tested after the line is handled, so a last line without a newline still counts.
        if (newline < 0)
            break;
        rest = rest.sliced(newline + 1);
    }

    // A title tag without a value counts as no title and rejects the script, whatever other tags
    // it has.
    if (!title || title->isEmpty())
        return std::nullopt;
    header.title = *title;
    return header;
}
