#pragma once

#include <QList>
#include <QString>
#include <QUrl>

// An AI answer as the chat shows it: fenced code blocks apart from the prose around them, and the
// prose with inline Markdown (emphasis, strong emphasis, strike-through, code spans, links).
//
// The answer is outside input. Its text is always escaped, so it can never add markup of its own;
// only http, https and mailto links become live, every other link shows its text alone, and
// images show their alternative text (nothing is ever loaded).
class MarkdownText {
public:
    struct Block {
        QString text;
        bool isCode = false; // the lines stood between two fence lines

        bool operator==(const Block&) const = default;
    };

    // The blocks of an answer, in order. A fence left open (a streaming answer) makes the rest one
    // code block; empty blocks are dropped. With `inFence` the text is read as coming after an
    // opening fence line.
    static QList<Block> blocks(QStringView text, bool inFence = false);
    // Whether a line (without its line break) opens or closes a fenced code block.
    static bool isFenceLine(QStringView line);

    // One prose block as rich text for a text view: escaped, with the inline styles as tags and
    // line breaks and runs of spaces kept. `linkColor` is a colour name ("#6f86ff") for live links.
    static QString inlineHtml(const QString& prose, const QString& linkColor = QString());

    // Whether a link may be opened: http or https with a host, or mailto with an address.
    static bool isLiveLink(const QUrl& url);
};
