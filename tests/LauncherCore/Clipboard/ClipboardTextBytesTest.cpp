/*
 * Checks the two ways of turning a QString into UTF-8, the object made by fromText and the parts
 * handed to convert's callback, against QString::toUtf8 for the same text. Most texts are built
 * around a boundary of 16384 UTF-16 units, where a surrogate pair can be cut in two. A last step
 * checks that moving a value leaves its source null.
 */
#include "LauncherCore/Clipboard/ClipboardTextBytes.h"

#include <QString>

#include <gtest/gtest.h>

namespace {

// A huge text is converted a slice at a time; its bytes must be those of the whole text's UTF-8,
// which is what the history stored and hashed before, wherever a slice ends.
TEST(ClipboardTextBytesTest, BytesAreTheWholeTextsUtf8WhereverASliceEnds)
{
    const QString astral = QString::fromUcs4(U"\U0001F600");
    const QChar high(0xD83D);
    const QChar low(0xDE00);
    constexpr qsizetype slice = 16384;
    const auto filled = [](qsizetype count) { return QString(count, QLatin1Char('a')); };
    struct Case {
        const char* name;
        QString text;
    };
    // In the third case the high surrogate is unit 16383 and the low one is unit 16384, so
    // converting each side alone would give two replacement characters instead of one emoji.
    const Case cases[] = {
        { "empty", QString() },
        { "short", QStringLiteral("café 中 ") + astral },
        { "a pair across a slice's end", filled(slice - 1) + astral + filled(slice) },
        { "a pair right after a slice's end", filled(slice) + astral + filled(10) },
        { "a lone high surrogate at a slice's end", filled(slice - 1) + high + filled(5) },
        { "a lone low surrogate after a slice's end", filled(slice) + low + filled(5) },
        { "a lone high surrogate last", filled(2 * slice - 1) + high },
        { "pairs throughout", astral.repeated(3 * slice) + QStringLiteral("é") },
    };
    for (const Case& value : cases) {
        const ClipboardTextBytes bytes = ClipboardTextBytes::fromText(value.text);
        // Empty text must still give a non-null value, since null marks a moved-from object.
        ASSERT_FALSE(bytes.isNull()) << value.name;
        EXPECT_EQ(bytes.bytes(), value.text.toUtf8()) << value.name;

        QByteArray sliced;
        ClipboardTextBytes::convert(value.text, [&sliced](QByteArrayView part) {
            // One UTF-16 unit needs at most 3 bytes, and a pair needs 4 for its two units.
            EXPECT_LE(part.size(), 3 * slice);
            sliced.append(part);
        });
        EXPECT_EQ(sliced, value.text.toUtf8()) << value.name;
    }

    ClipboardTextBytes moved = ClipboardTextBytes::fromText(QStringLiteral("moved"));
    ClipboardTextBytes target(std::move(moved));
    EXPECT_TRUE(moved.isNull());
    EXPECT_EQ(target.bytes(), QByteArrayView("moved"));
}

} // namespace
