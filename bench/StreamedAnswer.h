#pragma once

#include <QString>
#include <QStringList>

// An answer as a model streams it: paragraphs of prose with a code block now and then, at least
// `size` characters, cut into `count` pieces of nearly equal length.
inline QStringList streamedAnswerChunks(qsizetype size, int count)
{
    QString answer;
    for (int paragraph = 0; answer.size() < size; ++paragraph) {
        answer += QStringLiteral("Paragraph %1 explains *one* thing with `code`, **strong** words and a "
                                 "[link](https://example.com/%1); it goes on for a while to read like prose.\n\n")
                      .arg(paragraph);
        if (paragraph % 10 == 9)
            answer += QStringLiteral("```cpp\nint value = %1;\nreturn value * 2;\n```\n\n").arg(paragraph);
    }
    QStringList chunks;
    for (int index = 0; index < count; ++index)
        chunks.append(answer.mid(answer.size() * index / count,
                                 answer.size() * (index + 1) / count - answer.size() * index / count));
    return chunks;
}
