/*
 * Matches parsed queries against real files on disk, because type, size and date come from a
 * QFileInfo and not from a name alone. The fixture builds a small tree with set sizes and ages
 * before each test, and matching() parses a text, walks that tree and returns the relative paths
 * that match. The last test checks name folding on plain strings without looking at the tree.
 */
#include "LauncherCore/FileQuery/FileQueryMatcher.h"

#include "support/TempHome.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

// Queries count days back from this moment, while SetUp dates the files from the current local
// day, so both have to fall on the same day for rows such as "yesterday".
const QDateTime now = QDateTime::currentDateTimeUtc();

class FileQueryMatcherTest : public ::testing::Test {
protected:
    TempHome home;
    // Initialised from home, so it must stay declared after it.
    QString root = home.path() + QStringLiteral("/files");

    // A failed assertion in here ends the setup and GoogleTest skips the test body, so no query
    // runs on half a tree.
    void SetUp() override
    {
        // name, size in bytes, days since the last change
        const struct {
            const char* name;
            int size;
            int daysAgo;
        } files[] = {
            { "Résumé 2024.pdf", 3000, 2 },
            { "notes.txt", 10, 0 },
            { "memo.txt", 10, 1 },
            { "cat.png", 5000, 40 },
            { "Screenshot from 2025-03-01.png", 100, 0 },
            { "Screenshots/cat.jpg", 100, 0 },
            { "Screenshot notes.txt", 100, 0 },
            { "clip.mp4", 100, 0 },
            { "song.mp3", 100, 0 },
            { "letter.docx", 100, 0 },
            { "sheet.ods", 100, 0 },
            { "readme.md", 100, 0 },
            { "main.cpp", 100, 0 },
            { "tool.py", 100, 0 },
            { "build.sh", 100, 0 },
            { "data.json", 100, 0 },
            { "backup.zip", 100, 0 },
            { "logs.tar.gz", 100, 0 },
            { "disk.iso", 100, 0 },
            { "editor.desktop", 100, 0 },
            { "Projects/app/CMakeLists.txt", 100, 0 },
        };
        for (const auto& file : files) {
            const QString path = root + u'/' + QString::fromUtf8(file.name);
            // Names such as "Projects/app/CMakeLists.txt" need their parent folders first, since
            // opening a file for writing does not create them.
            QDir().mkpath(QFileInfo(path).absolutePath());
            QFile handle(path);
            ASSERT_TRUE(handle.open(QIODevice::WriteOnly));
            // The bytes are really written because the size phrases read the size on disk: 3000
            // bytes pass "over 2 kb", which means 2000.
            handle.write(QByteArray(file.size, 'x'));
            handle.flush(); // a later flush would set the time again
            // Noon of the local day, so the test reads the same at any time of day.
            const QDateTime noon = QDate::currentDate().addDays(-file.daysAgo).startOfDay().addSecs(12 * 3600);
            // Works only while the file is open, so it has to come before handle goes out of
            // scope.
            handle.setFileTime(noon, QFileDevice::FileModificationTime);
        }
    }

    // The paths under root that the query matches, sorted.
    QStringList matching(const QString& text)
    {
        const FileQueryMatcher matcher(FileQuery::parse(text, now));
        QStringList found;
        // Folders still to be read; taking from the front and appending at the back walks the tree
        // level by level without recursion.
        QList<QString> folders { root };
        while (!folders.isEmpty()) {
            const QDir dir(folders.takeFirst());
            for (const QFileInfo& info : dir.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot)) {
                // A folder is queued and also tested itself, which is how "folders" can return
                // both "Projects" and "Projects/app".
                if (info.isDir())
                    folders.append(info.filePath());
                if (matcher.matches(info))
                    found.append(info.filePath().mid(root.size() + 1));
            }
        }
        // The sort goes by character code, so capitals come before small letters; expected lists
        // must be written in that order, "Screenshots/cat.jpg" before "cat.png".
        found.sort();
        return found;
    }
};

} // namespace

TEST_F(FileQueryMatcherTest, MatchesTypedQueriesAgainstRealFiles)
{
    struct Case {
        QString text;
        QStringList paths;
    };
    // Some rows depend on what is left out. "over 1 kb under 4 kb" takes the 3000-byte file but
    // not the 5000-byte one, "images from last week" drops cat.png at 40 days, and "screenshots"
    // passes over "Screenshot notes.txt" despite its name. A query made of filler words alone
    // matches nothing instead of everything.
    const Case cases[] = {
        { "resume", { "Résumé 2024.pdf" } },
        { "RÉSUMÉ 2024", { "Résumé 2024.pdf" } },
        { "*sum* *2024", { "Résumé 2024.pdf" } },
        { "resume 2023", {} },
        { "pdfs", { "Résumé 2024.pdf" } },
        { "images", { "Screenshot from 2025-03-01.png", "Screenshots/cat.jpg", "cat.png" } },
        { "screenshots", { "Screenshot from 2025-03-01.png", "Screenshots/cat.jpg" } },
        { "videos", { "clip.mp4" } },
        { "music", { "song.mp3" } },
        { "documents named notes", { "Screenshot notes.txt", "notes.txt" } },
        { "docs", { "Projects/app/CMakeLists.txt", "Résumé 2024.pdf", "Screenshot notes.txt", "build.sh", "data.json",
                    "editor.desktop", "letter.docx", "main.cpp", "memo.txt", "notes.txt", "readme.md", "sheet.ods", "tool.py" } },
        { "code", { "Projects/app/CMakeLists.txt", "build.sh", "main.cpp", "tool.py" } },
        { "archives", { "backup.zip", "disk.iso", "logs.tar.gz" } },
        { "apps", { "editor.desktop" } },
        { "folders", { "Projects", "Projects/app", "Screenshots" } },
        { "folders named app", { "Projects/app" } },
        { "over 2 kb", { "Résumé 2024.pdf", "cat.png" } },
        { "under 50 b", { "memo.txt", "notes.txt" } },
        { "over 1 kb under 4 kb", { "Résumé 2024.pdf" } },
        { "large folders", {} },
        { "today named note", { "Screenshot notes.txt", "notes.txt" } },
        { "images from last week", { "Screenshot from 2025-03-01.png", "Screenshots/cat.jpg" } },
        { "last 3 days pdf", { "Résumé 2024.pdf" } },
        { "yesterday", { "memo.txt" } },
        { "show me all my files", {} },
    };
    // Joined into one string, a mismatch shows both path lists whole in the failure message.
    for (const Case& c : cases)
        EXPECT_EQ(matching(c.text).join(u'|').toStdString(), c.paths.join(u'|').toStdString()) << c.text.toStdString();
}

TEST_F(FileQueryMatcherTest, NamesFoldCaseAndDiacritics)
{
    EXPECT_EQ(FileQueryMatcher::folded(QStringLiteral("Résumé ÅNGSTRÖM")), QStringLiteral("resume angstrom"));
    const FileQueryMatcher matcher(FileQuery::parse(QStringLiteral("cafe"), now));
    EXPECT_TRUE(matcher.matchesName(QStringLiteral("Café Menu.txt")));
    EXPECT_TRUE(matcher.matchesName(QStringLiteral("CAFE\u0301.txt"))); // decomposed accent
    EXPECT_FALSE(matcher.matchesName(QStringLiteral("caff.txt")));
    // With no name term left after parsing, the matcher refuses every name; an empty query must
    // not turn into a wildcard.
    const FileQueryMatcher nothing(FileQuery::parse(QStringLiteral("all my files"), now));
    EXPECT_FALSE(nothing.matchesName(QStringLiteral("anything")));
}
