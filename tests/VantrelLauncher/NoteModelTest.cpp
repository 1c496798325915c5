/*
 * Runs NoteModel against real files in a temporary home and checks three things: how words are
 * counted, when an edit reaches the disk, and what happens to text that cannot be saved or read.
 * Tests typically build a model on a path, change it with setText and compare the bytes on disk
 * with what the model reports. The delayed save and the retry need a running Qt event loop, so
 * those tests wait through QTest or a signal spy instead of sleeping.
 */
#include "VantrelLauncher/Note/NoteModel.h"

#include "support/TempHome.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// A file that cannot be opened gives a marker instead of an empty array, so a missing note is not
// mistaken for an empty one.
QByteArray contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// The assertion returns from this helper only, and the calling test goes on. The file closes at
// the end of the scope, so the bytes are on disk before a model opens the path.
void write(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

TEST(NoteModelTest, WordCountCountsRunsOfNonWhitespace)
{
    // A no-break space separates words like any other space, so that text counts as "non",
    // "breaking" and "space". The emoji with its skin tone is several code units but one run,
    // hence 3.
    const struct {
        QString text;
        int words;
    } cases[] = {
        { QStringLiteral("two words"), 2 },
        { QString(), 0 },
        { QStringLiteral("  \n\t \n"), 0 },
        { QStringLiteral("a   b\n\nc\td"), 4 },
        { QStringLiteral(" leading and trailing "), 3 },
        { QStringLiteral("non\u00A0breaking space"), 3 },
        { QStringLiteral("emoji 👋🏽 count"), 3 },
    };
    for (const auto& c : cases)
        EXPECT_EQ(NoteModel::wordCount(c.text), c.words) << c.text.toStdString();
}

TEST(NoteModelTest, ABurstOfEditsIsWrittenOnceAfterThePause)
{
    TempHome home;
    const QString path = home.path() + QStringLiteral("/note.md");
    NoteModel model(path);
    QSignalSpy saved(&model, &NoteModel::saved);
    for (const char* text : { "h", "he", "hel", "hello" }) {
        model.setText(QString::fromLatin1(text));
        // The wait turns the event loop, so a save timer that each edit did not restart would get
        // its chance to fire during the burst.
        QTest::qWait(100);
    }
    EXPECT_FALSE(QFile::exists(path));
    ASSERT_TRUE(saved.wait(int(NoteModel::saveDelay.count()) * 3));
    EXPECT_EQ(saved.count(), 1);
    EXPECT_EQ(contents(path), QByteArray("hello"));

    NoteModel reloaded(path);
    EXPECT_EQ(reloaded.text(), QStringLiteral("hello"));
    EXPECT_FALSE(reloaded.hasPendingSave());
}

TEST(NoteModelTest, FlushWritesAPendingEditAtOnce)
{
    TempHome home;
    const QString path = home.path() + QStringLiteral("/note.md");
    NoteModel model(path);
    model.setText(QStringLiteral("written before quitting ✓"));
    ASSERT_TRUE(model.hasPendingSave());
    EXPECT_TRUE(model.flush());
    EXPECT_FALSE(model.hasPendingSave());
    EXPECT_EQ(contents(path), QStringLiteral("written before quitting ✓").toUtf8());
    // Nothing pending: flushing again writes nothing and succeeds.
    QFile::remove(path);
    // The file was removed first, so a needless second write would show by bringing it back.
    EXPECT_TRUE(model.flush());
    EXPECT_FALSE(QFile::exists(path));
}

TEST(NoteModelTest, UndecodableNoteIsSetAsideBeforeTheFirstSave)
{
    TempHome home;
    const QString path = home.path() + QStringLiteral("/note.md");
    // Not valid UTF-8: 0xE9 would have to be followed by continuation bytes but a space comes
    // next, and 0xFF never occurs in UTF-8.
    const QByteArray original("caf\xe9 latin-1 bytes\xff");
    write(path, original);
    NoteModel model(path);
    EXPECT_TRUE(model.text().isEmpty());
    model.setText(QStringLiteral("new text"));
    ASSERT_TRUE(model.flush());
    EXPECT_EQ(contents(path), QByteArray("new text"));
    const QStringList aside = QDir(home.path()).entryList({ QStringLiteral("note.md.unreadable-*") });
    ASSERT_EQ(aside.size(), 1);
    EXPECT_EQ(contents(home.path() + QLatin1Char('/') + aside.first()), original);
}

TEST(NoteModelTest, NoteThatCannotBeReadOrCopiedIsNeverOverwritten)
{
    TempHome home;
    // A folder where the note should be: it exists, but neither reads nor copies as a file.
    const QString path = home.path() + QStringLiteral("/note.md");
    // The inner folder keeps note.md from being empty, so a plain remove or rename cannot replace
    // it, and it shows afterwards that nothing was deleted.
    ASSERT_TRUE(QDir().mkpath(path + QStringLiteral("/inside")));
    NoteModel model(path);
    QSignalSpy problem(&model, &NoteModel::saveProblemChanged);
    model.setText(QStringLiteral("edit"));
    EXPECT_FALSE(model.flush());
    EXPECT_EQ(problem.count(), 1);
    EXPECT_FALSE(model.saveProblem().isEmpty());
    EXPECT_TRUE(QDir(path + QStringLiteral("/inside")).exists());
    EXPECT_EQ(model.text(), QStringLiteral("edit"));
}

TEST(NoteModelTest, AFailedSaveIsShownAndTriedAgainUntilItWorks)
{
    TempHome home;
    // A file where the note's folder should be: nothing can be written there.
    const QString folder = home.path() + QStringLiteral("/data");
    write(folder, "not a folder");
    const QString path = folder + QStringLiteral("/note.md");
    NoteModel model(path);
    model.setText(QStringLiteral("precious words"));
    EXPECT_FALSE(model.flush());
    EXPECT_TRUE(model.saveProblem().startsWith(QStringLiteral("Couldn't save the note: "))) << model.saveProblem().toStdString();
    EXPECT_TRUE(model.hasPendingSave()) << "the text is still waiting to be written";
    EXPECT_EQ(model.text(), QStringLiteral("precious words"));
    // Quitting now would keep the text in a file of its own.
    const std::optional<QString> aside = model.keepAside();
    ASSERT_TRUE(aside);
    EXPECT_EQ(contents(*aside), QByteArray("precious words"));
    QFile::remove(*aside);

    // Once the folder can be written, the retry saves without another edit.
    ASSERT_TRUE(QFile::remove(folder));
    ASSERT_TRUE(QDir().mkpath(folder));
    // No setText comes after the failed flush, so only the model's own retry can create the file.
    // The limit is one retry delay plus three seconds of slack.
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(path); }, int(NoteModel::retryDelay.count()) + 3000));
    EXPECT_EQ(contents(path), QByteArray("precious words"));
    EXPECT_TRUE(model.saveProblem().isEmpty());
    EXPECT_FALSE(model.hasPendingSave());
}

} // namespace
