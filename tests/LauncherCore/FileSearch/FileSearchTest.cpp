/*
 * Searches a made-up home folder and checks which files come back, in what order and how often.
 * The tests on matching run twice, once with a walk of the folder and once from a ready index, and
 * both ways have to agree; the tests on superseding and on the entry budget use the walk alone.
 * File ages and the dates in queries are measured from one moment taken at setup, so they cannot
 * drift apart. Results of a real search arrive through a callback on the event loop, so a test has
 * to keep that loop running while it waits.
 */
#include "LauncherCore/FileSearch/FileSearch.h"
#include "LauncherCore/FileSearch/LocalFileUrl.h"

#include "support/TempHome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

#include <fcntl.h>
#include <unistd.h>
#include <sys/stat.h>

// Readable names in failure messages.
void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace {

using namespace std::chrono_literals;

struct Report {
    FileQuery query;
    QStringList names; // paths relative to the searched folder
};

class FileSearchTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        root = home.path() + QStringLiteral("/home");
        QDir().mkpath(root);
        now = QDateTime::currentDateTimeUtc();
    }

    // A file (or, with a trailing '/', a folder) changed `age` ago, of `size` bytes (sparse).
    void make(const QString& relative, std::chrono::hours age = 0h, qint64 size = 10)
    {
        const QString path = root + u'/' + relative;
        const QDateTime changed = now.addSecs(-std::chrono::duration_cast<std::chrono::seconds>(age).count());
        if (relative.endsWith(u'/')) {
            ASSERT_TRUE(QDir().mkpath(path));
        } else {
            QDir().mkpath(QFileInfo(path).path());
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            ASSERT_TRUE(file.resize(size));
        }
        const qint64 ms = changed.toMSecsSinceEpoch();
        // Splits milliseconds into seconds and nanoseconds: 1,700,000,000,123 becomes
        // 1,700,000,000 s and 123,000,000 ns. The first pair is the access time, the second the
        // modification time.
        const struct timespec times[2] = { { ms / 1000, (ms % 1000) * 1'000'000 }, { ms / 1000, (ms % 1000) * 1'000'000 } };
        // Comes last, after the file is resized and closed, since those steps change its time. A
        // folder keeps its age only as long as nothing is made in it afterwards.
        ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(QDir::cleanPath(path)).constData(), times, 0), 0);
    }

    // Searches once and returns the report, or nothing after a timeout. Fit only for queries with
    // something to look for: an empty one reports inside search() and would fail the checks made
    // before the event loop runs.
    std::optional<Report> run(FileSearch& search, const QString& text)
    {
        std::optional<Report> report;
        int reports = 0;
        search.onResults = [&](const FileQuery& query, const QList<QUrl>& files) {
            ++reports;
            Report r { query, {} };
            for (const QUrl& file : files)
                r.names.append(QDir(root).relativeFilePath(file.toLocalFile()));
            report = r;
        };
        const FileQuery query = FileQuery::parse(text, now);
        search.search(query);
        EXPECT_TRUE(search.isSearching()) << "a search reports on a later turn of the event loop";
        EXPECT_FALSE(report.has_value());
        EXPECT_TRUE(QTest::qWaitFor([&] { return report.has_value(); }, 20000)) << text.toStdString();
        QTest::qWait(50);
        EXPECT_EQ(reports, 1);
        EXPECT_FALSE(search.isSearching());
        if (report) {
            EXPECT_EQ(report->query, query);
        }
        return report;
    }

    FileSearch::Options options(bool useIndex = false) const
    {
        FileSearch::Options options;
        options.root = root;
        options.useIndex = useIndex;
        options.indexFile = home.path() + QStringLiteral("/file-index");
        return options;
    }

    // Runs `check` with a search that walks and with one that answers from a ready index: both
    // must find the same files.
    void eachWay(const std::function<void(FileSearch&, const char* way)>& check)
    {
        {
            FileSearch walking(options(false));
            check(walking, "walk");
        }
        // Removes any index kept from before, so the indexed search has to build its own from the
        // tree as it is now.
        QFile::remove(home.path() + QStringLiteral("/file-index"));
        FileSearch indexed(options(true));
        ASSERT_TRUE(indexed.index());
        ASSERT_TRUE(QTest::qWaitFor([&] { return indexed.index()->isReady(); }, 20000));
        check(indexed, "index");
    }

    TempHome home;
    QString root;
    QDateTime now;
};

} // namespace

TEST_F(FileSearchTest, FindsByNameKindSizeAndDateInTheQueryOrder)
{
    make(QStringLiteral("Documents/Invoice 2024.pdf"), 1h, 3'000'000);
    make(QStringLiteral("Documents/old-invoice.txt"), 24h * 40);
    make(QStringLiteral("Documents/Invoices/"), 5h);
    make(QStringLiteral("Documents/Résumé.odt"), 2h);
    make(QStringLiteral("Documents/report.pdf"), 24h * 3, 500'000);
    make(QStringLiteral("Pictures/beach.jpg"), 30h, 4'000'000);
    make(QStringLiteral("Pictures/Screenshots/Screenshot from 2024.png"), 3h);
    make(QStringLiteral("Videos/holiday.mov"), 24h * 100, 50'000'000);
    make(QStringLiteral("Music/song.mp3"), 10h);

    struct Case {
        const char* text;
        QStringList expected;
    };
    // The expected lists run newest first: invoice gives ages of 1 hour, 5 hours and 40 days. A
    // lower size limit puts the biggest first instead: over 2 mb gives 50, 4 and 3 million bytes,
    // which by date would be oldest first.
    const Case cases[] = {
        { "invoice", { "Documents/Invoice 2024.pdf", "Documents/Invoices", "Documents/old-invoice.txt" } },
        { "resume", { "Documents/Résumé.odt" } },
        { "pdfs", { "Documents/Invoice 2024.pdf", "Documents/report.pdf" } },
        { "images", { "Pictures/Screenshots/Screenshot from 2024.png", "Pictures/beach.jpg" } },
        { "screenshots", { "Pictures/Screenshots/Screenshot from 2024.png" } },
        { "invoice folders", { "Documents/Invoices" } },
        { "over 2 mb", { "Videos/holiday.mov", "Pictures/beach.jpg", "Documents/Invoice 2024.pdf" } },
        { "under 1 kb song", { "Music/song.mp3" } },
        { "pdfs from last week", { "Documents/Invoice 2024.pdf", "Documents/report.pdf" } },
        { "invoice last 2 days", { "Documents/Invoice 2024.pdf", "Documents/Invoices" } },
        { "nothing-like-this", {} },
    };
    eachWay([&](FileSearch& search, const char* way) {
        for (const Case& c : cases) {
            const auto report = run(search, QString::fromUtf8(c.text));
            ASSERT_TRUE(report) << c.text << " " << way;
            EXPECT_EQ(report->names, c.expected) << c.text << " " << way;
        }
    });
}

TEST_F(FileSearchTest, NamesThatAreNotTextComeBackWithTheirOwnBytes)
{
    // Latin-1 "caf\xE9.txt" decodes to "caf\uFFFD.txt", which is also a real file here.
    const QByteArray latin1 = QFile::encodeName(root) + "/caf\xE9.txt";
    const QByteArray lookalike = QFile::encodeName(root) + "/caf\xEF\xBF\xBD.txt";
    // Raw open() takes the bytes as they are. A QString could not name the first file, because its
    // byte E9 is not valid UTF-8 here and would be lost in decoding.
    for (const QByteArray& name : { latin1, lookalike }) {
        const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        ::close(fd);
    }
    eachWay([&](FileSearch& search, const char* way) {
        std::optional<QList<QUrl>> found;
        search.onResults = [&](const FileQuery&, const QList<QUrl>& files) { found = files; };
        search.search(FileQuery::parse(QStringLiteral("caf"), now));
        ASSERT_TRUE(QTest::qWaitFor([&] { return found.has_value(); }, 20000));
        QList<QByteArray> paths;
        for (const QUrl& file : *found)
            paths << LocalFileUrl::path(file);
        std::sort(paths.begin(), paths.end());
        EXPECT_EQ(paths, (QList<QByteArray> { latin1, lookalike })) << way;
    });
    // A name that is text keeps the usual URL.
    EXPECT_EQ(LocalFileUrl::fromPath(lookalike), QUrl::fromLocalFile(QFile::decodeName(lookalike)));
    EXPECT_TRUE(LocalFileUrl::isText(QUrl::fromLocalFile(QFile::decodeName(lookalike))));
    // The URL for such a name has to keep the raw byte, so it does not count as text. The
    // lookalike does, because its replacement character is valid UTF-8.
    EXPECT_FALSE(LocalFileUrl::isText(LocalFileUrl::fromPath(latin1)));
}

TEST_F(FileSearchTest, NeverEntersHiddenCacheBuildLinkedOrAppDataFolders)
{
    make(QStringLiteral("Documents/budget.ods"));
    make(QStringLiteral(".secret/budget.ods"));
    make(QStringLiteral(".budget.ods"));
    make(QStringLiteral("Documents/.git/budget.ods"));
    make(QStringLiteral("code/app/node_modules/budget/index.js"));
    make(QStringLiteral("code/app/__pycache__/budget.pyc"));
    make(QStringLiteral("code/app/build/CMakeFiles/budget.o"));
    make(QStringLiteral("code/rust/target/CACHEDIR.TAG"));
    make(QStringLiteral("code/rust/target/budget.rlib"));
    make(QStringLiteral("snap/office/budget.ods"));
    // Only a snap folder directly in the home is left out; this one, deeper down, is searched like
    // any other.
    make(QStringLiteral("Documents/snap/budget-copy.ods"));
    // Lies outside the searched folder, so the budget.ods in it could turn up only through the
    // link.
    const QString outside = home.path() + QStringLiteral("/elsewhere");
    QDir().mkpath(outside);
    QFile(outside + QStringLiteral("/budget.ods")).open(QIODevice::WriteOnly);
    ASSERT_TRUE(QFile::link(outside, root + QStringLiteral("/linked")));
    ASSERT_TRUE(QFile::link(root + QStringLiteral("/Documents/budget.ods"), root + QStringLiteral("/budget-link.ods")));

    eachWay([&](FileSearch& search, const char* way) {
        const auto report = run(search, QStringLiteral("budget"));
        ASSERT_TRUE(report);
        QStringList names = report->names;
        // The files were made with the same age, so the order among them is not checked.
        names.sort();
        // A link to a file is a match of its own; a linked folder is never walked into.
        EXPECT_EQ(names, (QStringList { "Documents/budget.ods", "Documents/snap/budget-copy.ods", "budget-link.ods" })) << way;
    });
}

TEST_F(FileSearchTest, KeepsTheSixtyBestOfManyMatches)
{
    // Ages grow with the number: note-00 is the newest and note-74 is 74 hours old, so 60 to 74
    // have to be cut. The remainder by 7 spreads neighbours over folders: i = 9 gives
    // n/2/note-09.txt, so going folder by folder does not yield the right order.
    for (int i = 0; i < 75; ++i)
        make(QStringLiteral("n/%1/note-%2.txt").arg(i % 7).arg(i, 2, 10, QLatin1Char('0')), std::chrono::hours(i));
    eachWay([&](FileSearch& search, const char* way) {
        const auto report = run(search, QStringLiteral("note"));
        ASSERT_TRUE(report);
        // Has to end the check on a wrong size, since the loop below reads names up to number 59.
        ASSERT_EQ(report->names.size(), 60) << way;
        for (int i = 0; i < 60; ++i)
            EXPECT_TRUE(report->names[i].endsWith(QStringLiteral("note-%1.txt").arg(i, 2, 10, QLatin1Char('0'))))
                << report->names[i].toStdString() << " " << way;
    });
}

TEST_F(FileSearchTest, ANewerSearchSupersedesTheRunningOneAndTheSameOneIsNotRestarted)
{
    for (int i = 0; i < 400; ++i)
        make(QStringLiteral("tree/%1/%2/item-%3.txt").arg(i % 20).arg(i % 13).arg(i));
    make(QStringLiteral("tree/report.pdf"));
    FileSearch search(options());
    QList<FileQuery> reported;
    search.onResults = [&](const FileQuery& query, const QList<QUrl>&) { reported.append(query); };
    int changes = 0;
    search.onSearchingChanged = [&] { ++changes; };

    const FileQuery first = FileQuery::parse(QStringLiteral("item"), now);
    const FileQuery second = FileQuery::parse(QStringLiteral("report"), now);
    // All three calls are made in one turn of the event loop, so the first search has no chance to
    // report before it is replaced.
    search.search(first);
    search.search(second);
    search.search(second); // still gathering: not restarted
    ASSERT_TRUE(QTest::qWaitFor([&] { return !search.isSearching(); }, 20000));
    QTest::qWait(100);
    EXPECT_EQ(reported, QList<FileQuery> { second });
    // One change when searching starts and one when it ends: replacing the running search, or
    // asking for it again, is no change.
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(search.current(), second);

    // A query with nothing to look for reports no files at once.
    const FileQuery empty = FileQuery::parse(QStringLiteral("show me all my files"), now);
    search.search(empty);
    // No event loop runs between the call and these checks, so the report has to come from inside
    // search().
    EXPECT_FALSE(search.isSearching());
    EXPECT_EQ(reported.size(), 2);
    EXPECT_EQ(reported.last(), empty);
}

TEST_F(FileSearchTest, AWalkOutOfBudgetStillReportsWhatItFound)
{
    for (int i = 0; i < 3000; ++i)
        make(QStringLiteral("big/%1/item-%2.dat").arg(i % 30).arg(i));
    FileSearch::Options limited = options();
    // Far below the 3000 files, so the walk ends early. Which files it reached by then is not
    // fixed, so only the count is checked: at least one, and no more than the 60 a report holds.
    limited.entryBudget = 1000;
    FileSearch search(limited);
    const auto report = run(search, QStringLiteral("item"));
    ASSERT_TRUE(report);
    EXPECT_FALSE(report->names.isEmpty());
    EXPECT_LE(report->names.size(), 60);
}
