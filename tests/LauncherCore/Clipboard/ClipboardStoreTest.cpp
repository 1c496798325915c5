/*
 * Checks a SQLite-backed clipboard history: adding, listing, searching, pinning, pruning, image
 * files, schema upgrades, damaged files and recovery after a kill. Tests work through the store's
 * own calls and through a second raw connection to the same file, which plants rows, triggers and
 * older schemas and inspects what the store left behind. Search results are compared with a plain
 * scan over all rows, so any shortcut in the store must give the same rows in the same order. Long
 * texts are indexed in parts on the store's own thread, so a test that needs finished index work
 * calls waitUntilIdle first, and one that checks immediate effects leaves it out on purpose.
 */
#include "LauncherCore/Clipboard/ClipboardStore.h"
#include "LauncherCore/Storage/LauncherPaths.h"
#include "LauncherCore/Storage/SQLiteDatabase.h"
#include "support/TempHome.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QSet>

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <functional>
#include <cstdio>
#include <thread>

namespace {

using Kind = ClipboardItem::Kind;

const QDateTime base(QDate(2024, 5, 1), QTime(12, 0), Qt::UTC);

// Seconds relative to base; negative values make rows older than those at 0.
QDateTime at(int seconds)
{
    return base.addSecs(seconds);
}

// The home comes first so that the path and the store opened from it lie inside it, and so that
// the store closes before the home goes away.
class ClipboardStoreTest : public ::testing::Test {
protected:
    TempHome home;
    QString path = LauncherPaths::file(QStringLiteral("clipboard.sqlite"));
    std::unique_ptr<ClipboardStore> store = openStore();

    // A failed open is reported as a test failure with the store's message and gives a null
    // pointer, which a caller has to check before use. Tests also call this to reopen the file
    // after store.reset().
    std::unique_ptr<ClipboardStore> openStore()
    {
        auto opened = ClipboardStore::open(path);
        EXPECT_TRUE(opened) << (opened ? "" : opened.error().message.toStdString());
        return opened ? std::move(*opened) : nullptr;
    }

    // A second connection, as another tool (or a damaged file) would present the database.
    std::unique_ptr<SQLiteDatabase> rawDatabase()
    {
        // Each call opens a connection of its own. Used as a temporary, as in
        // rawDatabase()->execute(...), it closes at the end of the statement.
        auto database = SQLiteDatabase::open(path);
        EXPECT_TRUE(database);
        return database ? std::move(*database) : nullptr;
    }

    // Classifies the text first, as its kind is part of the row's identity. Success needs both
    // layers of the result: the add worked, and it named a row, which blank text does not.
    // Otherwise the test fails and -1 comes back, an id no row here has.
    std::int64_t addText(const QString& text, int seconds, std::optional<QString> app = std::nullopt)
    {
        auto id = store->add(ClipboardStore::kind(text), text, std::nullopt, app, std::nullopt, at(seconds));
        EXPECT_TRUE(id && *id) << text.toStdString();
        return id && *id ? **id : -1;
    }

    // All images added this way share one label, so only their bytes make them different content.
    std::int64_t addImage(const QByteArray& png, int seconds)
    {
        auto id = store->add(Kind::image, QStringLiteral("Image 2×2"), png, std::nullopt, std::nullopt, at(seconds));
        EXPECT_TRUE(id && *id);
        return id && *id ? **id : -1;
    }

    // Keeps the order of the listing: pinned rows first, then by time of copying, newest first.
    QStringList texts(const QString& query = QString(), int limit = 300) const
    {
        QStringList result;
        for (const ClipboardItem& item : store->items(query, limit))
            result.append(item.text);
        return result;
    }

    QStringList imageFiles() const
    {
        return QDir(LauncherPaths::clipboardImages()).entryList(QDir::Files, QDir::Name);
    }
};

TEST_F(ClipboardStoreTest, OpensWithSchemaVersionAndKeepsRowsAcrossReopen)
{
    ASSERT_TRUE(store);
    addText(QStringLiteral("kept"), 0);
    // Closes the first store before the second opens the file, so the row must come from disk and
    // not from memory.
    store.reset();
    store = openStore();
    ASSERT_TRUE(store);
    EXPECT_EQ(texts(), QStringList { QStringLiteral("kept") });
    auto version = rawDatabase()->query<std::int64_t>(QStringLiteral("PRAGMA user_version"), {},
                                                      [](const SQLiteRow& row) { return row.integer(0); });
    ASSERT_TRUE(version);
    EXPECT_EQ(version->value(0), ClipboardStore::schemaVersion);
}

QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST_F(ClipboardStoreTest, ANewerSchemaRunsWithoutHistoryAndIsNeverWritten)
{
    addText(QStringLiteral("from the future"), 0);
    store.reset();
    ASSERT_TRUE(rawDatabase()->execute(QStringLiteral("PRAGMA user_version = 99")));
    const QByteArray before = fileBytes(path);
    // fileBytes gives an empty array when the file cannot be read, and two failed reads would
    // compare equal below; this rules that out.
    ASSERT_FALSE(before.isEmpty());

    // The plain open fails and names the version it met, while openOrSetAside below succeeds with
    // a notice and no store. The caller can then run without history instead of stopping.
    auto refused = ClipboardStore::open(path);
    ASSERT_FALSE(refused);
    EXPECT_TRUE(refused.error().description().contains(QStringLiteral("99")));

    auto opening = ClipboardStore::openOrSetAside(path);
    ASSERT_TRUE(opening) << opening.error().message.toStdString();
    EXPECT_FALSE(opening->store);
    ASSERT_TRUE(opening->notice);
    EXPECT_TRUE(opening->notice->contains(QStringLiteral("newer version")));
    // The file is sound, only newer, so it must be neither changed nor renamed. The bytes are
    // compared before another raw connection is opened.
    EXPECT_EQ(fileBytes(path), before);
    EXPECT_FALSE(QFileInfo::exists(path + QStringLiteral(".broken")));
    auto count = rawDatabase()->query<std::int64_t>(QStringLiteral("SELECT count(*) FROM items"), {},
                                                    [](const SQLiteRow& row) { return row.integer(0); });
    EXPECT_EQ(count->value(0), 1);
}

TEST_F(ClipboardStoreTest, ADamagedFileIsMovedAsideAndTheHistoryStartsEmpty)
{
    // 400 rows of a text repeated 20 times push the file past 64 KiB, so that cutting it in half
    // loses whole pages and not just a tail.
    for (int index = 0; index < 400; ++index)
        addText(QStringLiteral("row %1 ").arg(index).repeated(20), index);
    store.reset();
    const QByteArray whole = fileBytes(path);
    ASSERT_GT(whole.size(), 64 * 1024);
    QByteArray zeroedHeader = whole;
    // A SQLite file starts with a 100-byte header; zeroing just that leaves all the rows' pages in
    // place behind an unreadable start.
    zeroedHeader.replace(0, 100, QByteArray(100, '\0'));
    const QList<std::pair<const char*, QByteArray>> cases {
        { "garbage", QByteArray("this is no database at all\n").repeated(200) },
        { "truncated", whole.left(whole.size() / 2) },
        { "zeroed header", zeroedHeader },
    };
    // Names already used for damaged files. The first is expected at .broken; with one name taken
    // the next is .broken.2, then .broken.3, so no earlier file is overwritten.
    QStringList asideNames;
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        {
            // The inner block closes the file, which writes its buffer out before the store opens
            // it.
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(bytes);
        }
        ASSERT_FALSE(ClipboardStore::open(path));

        auto opening = ClipboardStore::openOrSetAside(path);
        ASSERT_TRUE(opening) << opening.error().message.toStdString();
        ASSERT_TRUE(opening->store);
        store = std::move(opening->store);
        EXPECT_TRUE(texts().isEmpty());
        addText(QStringLiteral("a new copy"), 0);
        EXPECT_EQ(texts(), QStringList { QStringLiteral("a new copy") });
        // Closes the new database so that the next round can overwrite the file with its own
        // damaged bytes.
        store.reset();

        // The damaged file is kept whole under a name of its own, and named in the one message.
        const QString aside = asideNames.isEmpty() ? path + QStringLiteral(".broken")
                                                   : path + QStringLiteral(".broken.%1").arg(asideNames.size() + 1);
        EXPECT_EQ(fileBytes(aside), bytes);
        ASSERT_TRUE(opening->notice);
        EXPECT_TRUE(opening->notice->contains(QFileInfo(aside).fileName())) << opening->notice->toStdString();
        asideNames.append(aside);
    }
    for (const QString& aside : std::as_const(asideNames))
        EXPECT_TRUE(QFileInfo::exists(aside)) << aside.toStdString();
}

TEST_F(ClipboardStoreTest, ListingsCarryTheStartOfLongTextsAndTextReadsThemWhole)
{
    const int cut = ClipboardStore::listingTextCharacters;
    // Characters outside the BMP count once, as the engine counts them.
    const QString astral = QString::fromUcs4(U"\U0001F600").repeated(cut) + QStringLiteral(" tail");
    // The first two texts sit on both sides of the limit: exactly cut characters is listed whole,
    // cut + 1 is shortened. The last one is longer than what a row keeps for searching, so its
    // final word is found only through the separately kept whole text.
    const QList<QString> texts { QString(cut, QLatin1Char('a')), QString(cut + 1, QLatin1Char('b')),
                                 QStringLiteral("head ") + QString(200'000, QLatin1Char('c')) + QStringLiteral(" needle"),
                                 astral, QStringLiteral("short"),
                                 QStringLiteral("start ") + QString(ClipboardStore::searchedTextCharacters, QLatin1Char('d'))
                                     + QStringLiteral(" beyond") };
    QHash<std::int64_t, QString> byID;
    for (int index = 0; index < texts.size(); ++index)
        byID.insert(addText(texts[index], index), texts[index]);
    // Words past the start a huge row keeps are found once its whole text is indexed.
    store->waitUntilIdle();
    for (const QString& query : { QString(), QStringLiteral("needle"), QStringLiteral("tail") }) {
        for (const ClipboardItem& item : store->items(query, 300)) {
            const QString whole = byID.value(item.id);
            // Length is measured in code points. The emoji text has two UTF-16 units per emoji, so
            // counting QString units would put the limit at half the emojis.
            const bool long_ = whole.toUcs4().size() > cut;
            EXPECT_EQ(item.isTextCut, long_) << item.id;
            const QList<uint> head = whole.toUcs4().mid(0, cut);
            EXPECT_EQ(item.text, long_ ? QString::fromUcs4(reinterpret_cast<const char32_t*>(head.constData()), head.size())
                                       : whole)
                << item.id;
            EXPECT_EQ(store->text(item.id), whole);
        }
    }
    EXPECT_EQ(store->items(QStringLiteral("needle"), 300).size(), 1);
    // An id without a row gives no text rather than an empty one.
    EXPECT_FALSE(store->text(12345));
    // The whole text goes with its row.
    for (const char* query : { "start", "beyond", "BEYOND start", "ddd beyond" })
        EXPECT_EQ(store->items(QString::fromUtf8(query), 300).size(), 1) << query;
    // Each word has to match, so one unknown word empties the result even though the other is
    // found in the whole text.
    EXPECT_TRUE(store->items(QStringLiteral("beyond zzz"), 300).isEmpty());
    // Counts the whole texts kept beside the rows. A failed query yields -1, which cannot be
    // mistaken for an empty table.
    const auto wholeTexts = [this] {
        return rawDatabase()
            ->query<std::int64_t>(QStringLiteral("SELECT count(*) FROM item_texts"), {},
                                  [](const SQLiteRow& row) { return row.integer(0); })
            .value_or(QList<std::int64_t>())
            .value(0, -1);
    };
    const std::int64_t kept = wholeTexts();
    EXPECT_GE(kept, 1);
    // Removing by content must take the row and its whole text together: the count of whole texts
    // drops by exactly one and the listing by one row.
    store->removeText(texts.last());
    EXPECT_EQ(wholeTexts(), kept - 1);
    EXPECT_EQ(store->items(QString(), 300).size(), texts.size() - 1);
}

TEST_F(ClipboardStoreTest, UnopenableFileIsAnError)
{
    // A folder in the file's place cannot be opened as a database, so the store must report an
    // error.
    QDir().mkpath(home.path() + QStringLiteral("/folder.sqlite"));
    EXPECT_FALSE(ClipboardStore::open(home.path() + QStringLiteral("/folder.sqlite")));
}

TEST_F(ClipboardStoreTest, RepeatedContentMovesItsRowToTheTopKeepingThePin)
{
    // The source given here is cleared again by the repeat at 30, which brings none.
    const std::int64_t first = addText(QStringLiteral("alpha"), 0, QStringLiteral("Editor"));
    addText(QStringLiteral("beta"), 10);
    store->setPinned(true, first);
    addText(QStringLiteral("gamma"), 20);

    // The pinned row sits on top; a repeat of it keeps one row, its id, its pin and the new time.
    const auto repeated = store->add(Kind::text, QStringLiteral("alpha"), std::nullopt, std::nullopt, std::nullopt, at(30));
    ASSERT_TRUE(repeated);
    EXPECT_EQ(*repeated, std::optional<std::int64_t>(first));
    const QList<ClipboardItem> rows = store->items(QString(), 300);
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[0].id, first);
    EXPECT_TRUE(rows[0].isPinned);
    EXPECT_EQ(rows[0].copiedAt, at(30));
    // A repeat without a source clears the stored one.
    EXPECT_EQ(rows[0].sourceApp, std::nullopt);

    store->setPinned(false, first);
    // Unpinned, the rows go by time alone: beta was just repeated at 40, alpha at 30, gamma came
    // at 20. A pin still in force would have kept alpha first.
    addText(QStringLiteral("beta"), 40);
    EXPECT_EQ(texts(), (QStringList { "beta", "alpha", "gamma" }));
}

TEST_F(ClipboardStoreTest, KindIsPartOfTheContent)
{
    // The kind goes into the hash that identifies content, so the same characters as text and as a
    // colour are two rows.
    const auto asText = store->add(Kind::text, QStringLiteral("#fff"), std::nullopt, std::nullopt, std::nullopt, at(0));
    const auto asColour = store->add(Kind::color, QStringLiteral("#fff"), std::nullopt, std::nullopt, std::nullopt, at(1));
    ASSERT_TRUE(asText && asColour);
    EXPECT_NE(**asText, **asColour);
    EXPECT_EQ(store->items(QString(), 10).size(), 2);
}

TEST_F(ClipboardStoreTest, BlankTextIsIgnoredUnlessAnImageComesWithIt)
{
    // Includes an em space, so the blank check has to know Unicode spaces and not just ASCII ones.
    const QString blank = QStringLiteral(" \n\t \u2003");
    const auto blankAdd = store->add(Kind::text, blank, std::nullopt, std::nullopt, std::nullopt, at(0));
    ASSERT_TRUE(blankAdd);
    // Ignoring blank text is a success without a row id, not an error.
    EXPECT_EQ(*blankAdd, std::nullopt);
    EXPECT_TRUE(store->items(QString(), 10).isEmpty());

    // With image bytes present the blank text no longer matters, and the row keeps that text
    // unchanged.
    auto withImage = store->add(Kind::image, blank, QByteArray("png"), std::nullopt, std::nullopt, at(0));
    ASSERT_TRUE(withImage && *withImage);
    // Stored exactly as given: only the blank check trims.
    addText(QStringLiteral("  padded \n"), 1);
    EXPECT_EQ(texts(), (QStringList { QStringLiteral("  padded \n"), blank }));
}

TEST_F(ClipboardStoreTest, ImagesAreStoredOnceByHash)
{
    // The length is 1 byte for the escape plus 14 for the rest.
    const QByteArray png("\x89PNG fake bytes", 15);
    const std::int64_t first = addImage(png, 0);
    EXPECT_EQ(addImage(png, 5), first);

    // The file is named after the content hash, so the same image always leads to the same file.
    // Adding it twice leaves one row with its first id and one file.
    const QString expectedName = ClipboardStore::hash(Kind::image, QStringLiteral("Image 2×2"), png) + ".png";
    EXPECT_EQ(imageFiles(), QStringList { expectedName });
    const ClipboardItem item = store->items(QString(), 10).value(0);
    EXPECT_EQ(item.kind, Kind::image);
    EXPECT_EQ(item.imagePath, expectedName);
    ASSERT_TRUE(item.imageURL());
    QFile file(*item.imageURL());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), png);
}

TEST_F(ClipboardStoreTest, SearchesEveryWordInTextOrSource)
{
    addText(QStringLiteral("quarterly report draft"), 0, QStringLiteral("Writer"));
    addText(QStringLiteral("report for Mail"), 1, QStringLiteral("Mail"));
    addText(QStringLiteral("mail merge notes"), 2);
    addText(QStringLiteral("100% done_now"), 3);
    // Older than the others by time, yet expected first in each listing it appears in, because it
    // is pinned.
    const std::int64_t pinned = addText(QStringLiteral("old pinned report"), -100);
    store->setPinned(true, pinned);

    const struct {
        const char* query;
        QStringList expected;
    } cases[] = {
        { "", { "old pinned report", "100% done_now", "mail merge notes", "report for Mail", "quarterly report draft" } },
        { "   ", { "old pinned report", "100% done_now", "mail merge notes", "report for Mail", "quarterly report draft" } },
        { "REPORT", { "old pinned report", "report for Mail", "quarterly report draft" } },
        // Words may match different columns and come in any order.
        { "writer draft", { "quarterly report draft" } },
        { " draft  writer ", { "quarterly report draft" } },
        { "mail report", { "report for Mail" } },
        { "mail", { "mail merge notes", "report for Mail" } },
        { "report missing", {} },
        // LIKE's own wildcards stay wildcards.
        { "done_now", { "100% done_now" } },
        { "100%", { "100% done_now" } },
    };
    for (const auto& test : cases)
        EXPECT_EQ(texts(QString::fromUtf8(test.query)), test.expected) << test.query;

    // The limit counts pinned rows too: of the two places one goes to the pinned row and one to
    // the newest other row.
    EXPECT_EQ(texts(QString(), 2), (QStringList { "old pinned report", "100% done_now" }));
}

TEST_F(ClipboardStoreTest, ReadsUnknownKindsAndNullsSafely)
{
    auto raw = rawDatabase();
    // Written past the store, with a kind it does not know and without image or source. The row
    // must read as plain text with empty optionals instead of being dropped.
    ASSERT_TRUE(raw->run(QStringLiteral("INSERT INTO items (kind, text, hash, copied_at) VALUES ('sticker', 'odd', "
                                        "'h1', 0)")));
    const ClipboardItem item = store->items(QString(), 10).value(0);
    EXPECT_EQ(item.kind, Kind::text);
    EXPECT_EQ(item.imagePath, std::nullopt);
    EXPECT_EQ(item.imageURL(), std::nullopt);
    EXPECT_EQ(item.copiedAt, QDateTime::fromSecsSinceEpoch(0, Qt::UTC));
}

TEST_F(ClipboardStoreTest, ClearingAndPruningSparePinnedRowsAndTheirImages)
{
    const std::int64_t pinnedImage = addImage("pinned png", -1000);
    store->setPinned(true, pinnedImage);
    addImage("old png", -1000);
    addText(QStringLiteral("old text"), -1000);
    addText(QStringLiteral("at cut-off"), -500);
    addText(QStringLiteral("new text"), 0);
    addImage("new png", 0);
    ASSERT_EQ(imageFiles().size(), 3);

    // Only rows strictly older than the cut-off go, so the text at exactly -500 stays. The pinned
    // image is as old as the pruned one and still stays, with its file.
    store->prune(at(-500));
    EXPECT_EQ(texts(), (QStringList { "Image 2×2", "new text", "Image 2×2", "at cut-off" }));
    // Three files before, two now: the pruned image's file left together with its row, the pinned
    // and the new one remain.
    EXPECT_EQ(imageFiles().size(), 2);

    store->clearUnpinned();
    const QList<ClipboardItem> rows = store->items(QString(), 10);
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].id, pinnedImage);
    EXPECT_EQ(imageFiles(), QStringList { *rows[0].imagePath });
}

TEST_F(ClipboardStoreTest, DeletingARowRemovesOnlyItsOwnImage)
{
    const std::int64_t image = addImage("png", 0);
    const std::int64_t text = addText(QStringLiteral("text"), 1);
    // Shaped like a stored image, 64 hexadecimal digits and .png, but no row names it. Deleting a
    // row must remove that row's file and not sweep the folder.
    const QString stray = LauncherPaths::clipboardImages() + "/" + QString(64, QLatin1Char('a')) + ".png";
    QFile(stray).open(QIODevice::WriteOnly);

    store->remove(text);
    EXPECT_EQ(imageFiles().size(), 2);
    store->remove(image);
    EXPECT_EQ(imageFiles(), QStringList { QFileInfo(stray).fileName() });
    EXPECT_TRUE(store->items(QString(), 10).isEmpty());
    // Ids without a row are accepted and change nothing.
    store->remove(12345);
    store->setPinned(true, 12345);
}

TEST_F(ClipboardStoreTest, ForeignImagePathsNeverDeleteAnything)
{
    // A damaged or hand-edited database must not turn clearing into deleting arbitrary files.
    const QString victim = home.path() + QStringLiteral("/victim.png");
    const QString inside = LauncherPaths::clipboardImages() + QStringLiteral("/keep.png");
    const QString upper = LauncherPaths::clipboardImages() + "/" + QString(64, QLatin1Char('A')) + ".png";
    for (const QString& file : { victim, inside, upper })
        ASSERT_TRUE(QFile(file).open(QIODevice::WriteOnly));

    // Names a stored image cannot have: a path climbing out of the folder, an absolute path, a
    // plain name inside the folder, capital digits, and a correct name behind a "./". Four steps
    // up from the image folder lead to the home, where victim.png lies.
    const QStringList names { "../../../../victim.png", victim, "keep.png", QFileInfo(upper).fileName(),
                              "./" + QString(64, QLatin1Char('b')) + ".png" };
    auto raw = rawDatabase();
    for (int index = 0; index < names.size(); ++index)
        ASSERT_TRUE(raw->run(QStringLiteral("INSERT INTO items (kind, text, image_path, hash, copied_at) "
                                            "VALUES ('image', 'x', ?, ?, ?)"),
                             { SQLiteValue::text(names[index]), SQLiteValue::text(QString::number(index)),
                               SQLiteValue::real(index) }));
    // The newest row is the last one planted, with the "./" prefix. A name that is not exactly of
    // the stored form gives no path at all.
    EXPECT_EQ(store->items(QString(), 10).value(0).imageURL(), std::nullopt);

    store->remove(1);
    // The planted rows are stamped 0 to 4 seconds after 1970, long before this cut-off, so pruning
    // takes those that remove(1) left. Both ways of deleting thus meet foreign names.
    store->prune(at(0));
    store->clearUnpinned();
    EXPECT_TRUE(store->items(QString(), 10).isEmpty());
    for (const QString& file : { victim, inside, upper })
        EXPECT_TRUE(QFile::exists(file)) << file.toStdString();
}

TEST_F(ClipboardStoreTest, AFileStillNamedByAKeptRowSurvivesClearing)
{
    const std::int64_t pinned = addImage("shared", 0);
    store->setPinned(true, pinned);
    const QString name = *store->items(QString(), 1).value(0).imagePath;
    // An unpinned row that names the pinned row's file. Clearing deletes this row, but the file
    // has to be checked against the rows that remain before it is removed.
    ASSERT_TRUE(rawDatabase()->run(QStringLiteral("INSERT INTO items (kind, text, image_path, hash, copied_at) "
                                                  "VALUES ('image', 'copy', ?, 'other', 1)"),
                                   { SQLiteValue::text(name) }));
    store->clearUnpinned();
    EXPECT_EQ(imageFiles(), QStringList { name });
}

TEST_F(ClipboardStoreTest, FailedDeletesRemoveNoFiles)
{
    addImage("png", 0);
    // The trigger makes each delete fail inside SQLite. A file may go only after its row is really
    // gone; otherwise the surviving row would name an image that no longer exists.
    ASSERT_TRUE(rawDatabase()->execute(
        QStringLiteral("CREATE TRIGGER refuse BEFORE DELETE ON items BEGIN SELECT RAISE(ABORT, 'refused'); END")));
    store->clearUnpinned();
    store->prune(at(100));
    store->remove(store->items(QString(), 1).value(0).id);
    EXPECT_EQ(store->items(QString(), 10).size(), 1);
    EXPECT_EQ(imageFiles().size(), 1);
}

TEST_F(ClipboardStoreTest, AFailedInsertLeavesNoImageBehind)
{
    // The insert fails after the image bytes were handed over, so whatever was written for them
    // must be taken away again. The trigger's own message comes back as the error description.
    ASSERT_TRUE(rawDatabase()->execute(
        QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON items BEGIN SELECT RAISE(ABORT, 'disk says no'); END")));
    auto added = store->add(Kind::image, QStringLiteral("Image 1×1"), QByteArray("png"), std::nullopt, std::nullopt, at(0));
    ASSERT_FALSE(added);
    EXPECT_EQ(added.error().kind, ClipboardError::Kind::database);
    EXPECT_EQ(added.error().description(), QStringLiteral("disk says no"));
    EXPECT_TRUE(imageFiles().isEmpty());
}

TEST_F(ClipboardStoreTest, AnUnwritableImageFolderInsertsNoRow)
{
    const QString folder = LauncherPaths::clipboardImages();
    // With the folder gone and a plain file in its place, the image cannot be written. The error
    // kind differs from a database failure, and no row may exist that points to a missing image.
    ASSERT_TRUE(QDir(folder).removeRecursively());
    ASSERT_TRUE(QFile(folder).open(QIODevice::WriteOnly)); // a file where the folder should be
    auto added = store->add(Kind::image, QStringLiteral("Image 1×1"), QByteArray("png"), std::nullopt, std::nullopt, at(0));
    ASSERT_FALSE(added);
    EXPECT_EQ(added.error().kind, ClipboardError::Kind::imageWrite);
    EXPECT_TRUE(store->items(QString(), 10).isEmpty());
}

TEST_F(ClipboardStoreTest, ConcurrentCallersEachGetTheirOwnRowId)
{
    constexpr int threads = 8;
    constexpr int perThread = 50;
    std::vector<std::thread> workers;
    // One list per thread, and a thread appends only to its own, so the lists need no lock. They
    // are read after the threads have been joined.
    std::vector<QList<std::pair<std::int64_t, QString>>> added(threads);
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&, t] {
            for (int i = 0; i < perThread; ++i) {
                // Unique across threads, such as t3-17, so an id can be traced to the exact call
                // that received it.
                const QString text = QStringLiteral("t%1-%2").arg(t).arg(i);
                auto id = store->add(Kind::text, text, std::nullopt, std::nullopt, std::nullopt, at(i));
                if (id && *id)
                    added[t].append({ **id, text });
                // Searches run between the adds, so reading and writing overlap across the
                // threads.
                store->items(QStringLiteral("t%1").arg(t), 5);
            }
        });
    }
    for (std::thread& worker : workers)
        worker.join();

    QHash<std::int64_t, QString> byId;
    for (const ClipboardItem& item : store->items(QString(), 1000))
        byId.insert(item.id, item.text);
    // 8 threads times 50 texts make 400 rows, none lost or merged. Below, each returned id must
    // lead to the text of that same call; an id picked up from another thread's insert would show
    // here.
    ASSERT_EQ(byId.size(), threads * perThread);
    for (const auto& list : added) {
        ASSERT_EQ(list.size(), perThread);
        for (const auto& [id, text] : list)
            EXPECT_EQ(byId.value(id), text);
    }
}

// A history longer than the store's search window, with the rows a search must find far back.
class ClipboardStoreSearchTest : public ::testing::Test {
protected:
    TempHome home;
    QString path = LauncherPaths::file(QStringLiteral("clipboard.sqlite"));

    // Writes through a raw connection, so what gets indexed at this point depends on the triggers
    // already in the file. With a version 1 schema there are none, and the store has to index the
    // rows when it opens.
    static void fill(SQLiteDatabase& database)
    {
        // Uses the store's own hash, so that adding the same text through the store later finds
        // this row instead of making another.
        const auto insert = [&](const QString& text, const std::optional<QString>& app, double time, int pinned) {
            return database.run(QStringLiteral("INSERT INTO items (kind, text, source_app, hash, copied_at, pinned) "
                                               "VALUES ('text', ?, ?, ?, ?, ?)"),
                                { SQLiteValue::text(text), app ? SQLiteValue::text(*app) : SQLiteValue::null(),
                                  SQLiteValue::text(ClipboardStore::hash(Kind::text, text, std::nullopt)),
                                  SQLiteValue::real(time), SQLiteValue::integer(pinned) });
        };
        // A single transaction keeps thousands of inserts quick. An insert that fails passes its
        // error out of the lambda, and the assertion at the end reports it.
        auto filled = database.transaction([&]() -> std::expected<void, SQLiteError> {
            // These get the times 0 to 7, far behind everything else. Between them they need
            // matching in the text, in the source, past the indexed start of a long text, with
            // letters outside ASCII, with LIKE wildcards and with quotes.
            const QList<std::tuple<QString, std::optional<QString>, int>> old {
                { "Quarterly INVOICE from ACME", "Mail", 0 },
                { "invoice draft", "Writer", 0 },
                { QString(ClipboardStore::searchIndexedCharacters, QLatin1Char('x')) + " needle past the indexed part",
                  std::nullopt, 0 },
                { "Caf\u00E9 Stra\u00DFe \u00C9CLAIR", std::nullopt, 0 },
                { "random words", "Invoice Manager", 0 },
                { "pinned invoice", std::nullopt, 1 },
                { "50% off_sale", std::nullopt, 0 },
                { "say \"quoted\" words", "Terminal", 0 },
            };
            for (int index = 0; index < old.size(); ++index) {
                const auto& [text, app, pinned] = old[index];
                if (auto run = insert(text, app, index, pinned); !run)
                    return run;
            }
            // More rows hold "filler" than the index is asked to name, fewer (but more than a page)
            // hold "sparse", and the newest rows hold neither, so searches for them go past the
            // window. The newest rows' ids lie far above, as after many copies since deleted.
            const int fillers = ClipboardStore::searchCandidateLimit + 500;
            for (int index = 0; index < fillers; ++index) {
                // Every fourth filler also holds "sparse", so a search for that word has about a
                // quarter as many matches as one for "filler".
                const QString text = QStringLiteral("filler %1 common words").arg(index)
                    + (index % 4 == 0 ? QStringLiteral(" sparse") : QString());
                if (auto run = insert(text, QStringLiteral("Filler"), 1000 + index, 0); !run)
                    return run;
            }
            // Jumps the id far ahead. The table is AUTOINCREMENT, so the rows inserted after this
            // one continue above it and a wide gap of unused ids lies below them.
            if (auto run = database.run(QStringLiteral("INSERT INTO items (id, kind, text, hash, copied_at) VALUES "
                                                       "((SELECT max(id) FROM items) + ?, 'text', 'far', 'far', 999)"),
                                        { SQLiteValue::integer(ClipboardStore::searchIDSpan + 1) });
                !run)
                return run;
            // 100 rows more than the window, so that the window holds nothing but these and the
            // oldest 100 of them already fall outside it.
            for (int index = 0; index < ClipboardStore::searchWindow + 100; ++index) {
                if (auto run = insert(QStringLiteral("fresh %1").arg(index), std::nullopt, 1000 + fillers + index, 0);
                    !run)
                    return run;
            }
            // Out of copying order, all below the window and above the other fillers except the
            // last: an old row copied again, two rows copied in the same second, a new row stamped
            // long ago.
            const double belowWindow = 1000 + fillers + 50.5;
            // Filler 7 has a low id but now ranks between fresh 50 and fresh 51. A search that
            // took ids for copying order would put it in the wrong place.
            if (auto run = database.run(QStringLiteral("UPDATE items SET copied_at = ? WHERE text = 'filler 7 common words'"),
                                        { SQLiteValue::real(belowWindow) });
                !run)
                return run;
            // Both get the same time, ten seconds below the moved filler, though their ids are
            // among the highest.
            for (const char* text : { "filler tie b", "filler tie a" }) {
                if (auto run = insert(QString::fromUtf8(text), std::nullopt, belowWindow - 10, 0); !run)
                    return run;
            }
            // Newest by id but older by time than all the numbered fillers, which start at 1000.
            return insert(QStringLiteral("filler stamped long ago"), std::nullopt, 500.5, 0);
        });
        ASSERT_TRUE(filled) << filled.error().message.toStdString();
    }

    // The tables, index and triggers as version 2 wrote them.
    static QString version2Schema()
    {
        // The search table stores no text of its own, so a delete has to be given exactly the text
        // that was indexed. That is why the triggers repeat the same 4096-character cut for
        // inserting and deleting, and the update trigger takes the old entry out before it adds
        // the new one.
        return QStringLiteral(
            "CREATE TABLE items (id INTEGER PRIMARY KEY AUTOINCREMENT, kind TEXT NOT NULL, text TEXT NOT NULL, "
            "image_path TEXT, source_app TEXT, source_bundle TEXT, hash TEXT NOT NULL UNIQUE, copied_at REAL NOT NULL, "
            "pinned INTEGER NOT NULL DEFAULT 0);\n"
            "CREATE INDEX items_copied_at ON items (copied_at DESC);\n"
            "CREATE INDEX items_pinned_copied_at ON items (pinned DESC, copied_at DESC);\n"
            "CREATE VIRTUAL TABLE items_search USING fts5(text, source_app, content='', tokenize='trigram');\n"
            "CREATE TABLE items_long (id INTEGER PRIMARY KEY);\n"
            "CREATE TRIGGER items_search_insert AFTER INSERT ON items BEGIN\n"
            "  INSERT INTO items_search (rowid, text, source_app) VALUES (NEW.id, substr(NEW.text, 1, 4096), NEW.source_app);\n"
            "  INSERT INTO items_long (id) SELECT NEW.id WHERE length(NEW.text) > 4096;\n"
            "END;\n"
            "CREATE TRIGGER items_search_delete AFTER DELETE ON items BEGIN\n"
            "  INSERT INTO items_search (items_search, rowid, text, source_app)\n"
            "    VALUES ('delete', OLD.id, substr(OLD.text, 1, 4096), OLD.source_app);\n"
            "  DELETE FROM items_long WHERE id = OLD.id;\n"
            "END;\n"
            "CREATE TRIGGER items_search_update AFTER UPDATE OF text, source_app ON items BEGIN\n"
            "  INSERT INTO items_search (items_search, rowid, text, source_app)\n"
            "    VALUES ('delete', OLD.id, substr(OLD.text, 1, 4096), OLD.source_app);\n"
            "  INSERT INTO items_search (rowid, text, source_app) VALUES (NEW.id, substr(NEW.text, 1, 4096), NEW.source_app);\n"
            "  DELETE FROM items_long WHERE id = OLD.id;\n"
            "  INSERT INTO items_long (id) SELECT NEW.id WHERE length(NEW.text) > 4096;\n"
            "END;\n");
    }

    // The listing exactly as the plain statement over every row gives it.
    static QList<std::int64_t> expected(SQLiteDatabase& database, const QString& query, int limit)
    {
        // Each word becomes one condition over text or source, and all must hold. "manager
        // invoice" gives two conditions and four bound patterns; the limit is bound last because
        // its placeholder comes last.
        QStringList conditions;
        QList<SQLiteValue> values;
        for (const QString& word : query.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            conditions.append(QStringLiteral("(text LIKE ? OR source_app LIKE ?)"));
            values.append(SQLiteValue::text("%" + word + "%"));
            values.append(SQLiteValue::text("%" + word + "%"));
        }
        values.append(SQLiteValue::integer(limit));
        const QString where = conditions.isEmpty() ? QString() : "WHERE " + conditions.join(" AND ");
        auto ids = database.query<std::int64_t>("SELECT id FROM items " + where
                                                    + " ORDER BY pinned DESC, copied_at DESC LIMIT ?",
                                                values, [](const SQLiteRow& row) { return row.integer(0); });
        EXPECT_TRUE(ids);
        return ids.value_or(QList<std::int64_t>());
    }

    static void expectSameAsFullScan(ClipboardStore& store, SQLiteDatabase& database,
                                     std::initializer_list<const char*> queries)
    {
        for (const char* query : queries) {
            // The small limit lets a search stop early, the large one makes it go further back;
            // both must give the first rows of the same order.
            for (int limit : { 300, 2 }) {
                QList<std::int64_t> ids;
                for (const ClipboardItem& item : store.items(QString::fromUtf8(query), limit))
                    ids.append(item.id);
                // Compares lists, not sets, so a right row in the wrong place fails too.
                EXPECT_EQ(ids, expected(database, QString::fromUtf8(query), limit)) << query << " limit " << limit;
            }
        }
    }

    static void expectSameAsFullScan(ClipboardStore& store, SQLiteDatabase& database)
    {
        // The queries vary in how many rows match and where: rare words far back, words held by
        // thousands of rows, a word of two letters, too short for a trigram index, combinations
        // where one word is common, and the empty query that lists everything.
        expectSameAsFullScan(store, database,
                             { "invoice", "INVOICE acme", "manager invoice", "needle", "\u00E9clair", "\u00C9CLAIR",
                               "stra\u00DFe", "caf", "filler", "filler 4999", "common filler", "filler tie", "filler 7",
                               "stamped", "sparse", "sparse filler", "fresh", "fresh 99", "ne", "50%", "off_sale",
                               "\"quoted\"", "invoice zzz", "" });
        // The special insert asks FTS5 to verify its own structures and fails if the index is
        // damaged. It runs after the searches, so a broken index is reported even when the results
        // happened to match.
        for (const char* index : { "items_search", "item_text_parts_search" }) {
            auto check = database.run(QStringLiteral("INSERT INTO %1 (%1) VALUES ('integrity-check')").arg(index));
            EXPECT_TRUE(check) << index << (check ? "" : check.error().message.toStdString());
        }
    }
};

TEST_F(ClipboardStoreSearchTest, FindsWhatAFullScanFindsAsRowsComeAndGo)
{
    auto store = ClipboardStore::open(path);
    ASSERT_TRUE(store);
    auto database = SQLiteDatabase::open(path);
    ASSERT_TRUE(database);
    // Filled through another connection while the store is already open, so the store must notice
    // rows it did not write itself.
    fill(**database);
    expectSameAsFullScan(**store, **database);

    // Old rows change source, are deleted, cleared and pruned; the index follows.
    for (const ClipboardItem& item : (*store)->items(QStringLiteral("invoice"), 300)) {
        // The search also returns rows that match only by their source or are pinned; of all these
        // just this one is deleted.
        if (item.text == u"invoice draft")
            (*store)->remove(item.id);
    }
    // The text exists already, so its row keeps its id and gets a new source and the time 5. The
    // index has to forget "Invoice Manager" and learn "Invoice Viewer". The prune after it then
    // removes rows stamped before 2, such as the first one from ACME.
    ASSERT_TRUE((*store)->add(Kind::text, QStringLiteral("random words"), std::nullopt, QStringLiteral("Invoice Viewer"),
                              std::nullopt, QDateTime::fromSecsSinceEpoch(5, Qt::UTC)));
    (*store)->prune(QDateTime::fromSecsSinceEpoch(2, Qt::UTC));
    expectSameAsFullScan(**store, **database);
    (*store)->clearUnpinned();
    // Only the pinned row is left, so words of the thousands of cleared rows must find nothing.
    expectSameAsFullScan(**store, **database);
}

TEST_F(ClipboardStoreSearchTest, AnOlderHistoryIsIndexedWhenOpened)
{
    {
        auto database = SQLiteDatabase::open(path);
        ASSERT_TRUE(database);
        // The first schema has no search table and no triggers, so the rows filled in next are
        // indexed by nothing until the store opens the file.
        ASSERT_TRUE((*database)->execute(QStringLiteral(
            "CREATE TABLE items (id INTEGER PRIMARY KEY AUTOINCREMENT, kind TEXT NOT NULL, text TEXT NOT NULL, "
            "image_path TEXT, source_app TEXT, source_bundle TEXT, hash TEXT NOT NULL UNIQUE, copied_at REAL NOT NULL, "
            "pinned INTEGER NOT NULL DEFAULT 0); PRAGMA user_version = 1;")));
        fill(**database);
    }
    auto store = ClipboardStore::open(path);
    ASSERT_TRUE(store) << store.error().message.toStdString();
    auto database = SQLiteDatabase::open(path);
    expectSameAsFullScan(**store, **database);
}

TEST_F(ClipboardStoreSearchTest, AVersion2HistoryKeepsEveryRowAndItsHugeTextsWhole)
{
    // The last words lie beyond the number of characters a row keeps for searching, so they are
    // found only if the upgrade moved the whole text to its separate table first.
    const QString huge = QStringLiteral("huge start ") + QString(ClipboardStore::searchedTextCharacters, QLatin1Char('h'))
        + QStringLiteral(" huge end");
    std::int64_t rows = 0;
    {
        auto database = SQLiteDatabase::open(path);
        ASSERT_TRUE(database);
        ASSERT_TRUE((*database)->execute(version2Schema() + QStringLiteral("PRAGMA user_version = 2;")));
        fill(**database);
        // Version 2 kept the whole text in the row itself. The time 1e9 makes this the newest row.
        ASSERT_TRUE((*database)->run(QStringLiteral("INSERT INTO items (kind, text, source_app, hash, copied_at) "
                                                    "VALUES ('text', ?, 'Editor', ?, 1e9)"),
                                     { SQLiteValue::text(huge),
                                       SQLiteValue::text(ClipboardStore::hash(Kind::text, huge, std::nullopt)) }));
        // Counted before the upgrade, to be compared with the count after it.
        rows = (*database)->query<std::int64_t>(QStringLiteral("SELECT count(*) FROM items"), {},
                                                [](const SQLiteRow& row) { return row.integer(0); })->value(0);
    }
    auto store = ClipboardStore::open(path);
    ASSERT_TRUE(store) << store.error().message.toStdString();
    auto database = SQLiteDatabase::open(path);
    ASSERT_TRUE(database);
    const auto number = [&](const QString& sql) {
        return (*database)->query<std::int64_t>(sql, {}, [](const SQLiteRow& row) { return row.integer(0); })->value(0);
    };
    EXPECT_EQ(number(QStringLiteral("PRAGMA user_version")), ClipboardStore::schemaVersion);
    EXPECT_EQ(number(QStringLiteral("SELECT count(*) FROM items")), rows);
    (*store)->waitUntilIdle();

    const QList<ClipboardItem> found = (*store)->items(QStringLiteral("huge end"), 300);
    ASSERT_EQ(found.size(), 1);
    EXPECT_TRUE(found[0].isTextCut);
    EXPECT_EQ((*store)->text(found[0].id), huge);
    // The same content copied again is still the same row.
    const auto again = (*store)->add(Kind::text, huge, std::nullopt, std::nullopt, std::nullopt,
                                     QDateTime::currentDateTimeUtc());
    ASSERT_TRUE(again);
    // The hash was computed over the whole text, so the row is recognized although the upgrade
    // changed how its text is stored.
    EXPECT_EQ(*again, std::optional<std::int64_t>(found[0].id));
    expectSameAsFullScan(**store, **database);
    (*store)->remove(found[0].id);
    // The row is out of the search results at once, even before the index work for its text has
    // been waited for.
    EXPECT_TRUE((*store)->items(QStringLiteral("huge end"), 300).isEmpty());
    (*store)->waitUntilIdle();
    EXPECT_EQ(number(QStringLiteral("SELECT count(*) FROM item_texts")), 0);
    expectSameAsFullScan(**store, **database);
}

TEST_F(ClipboardStoreSearchTest, AVersion3HistoryIndexesItsWholeTextsAgainInParts)
{
    const QString huge = QStringLiteral("huge start ") + QString(ClipboardStore::searchedTextCharacters, QLatin1Char('h'))
        + QStringLiteral(" huge end");
    {
        auto database = SQLiteDatabase::open(path);
        ASSERT_TRUE(database);
        // Version 3 indexed a whole text in one piece, and its triggers took it out with its row.
        ASSERT_TRUE((*database)->execute(version2Schema() + QStringLiteral(
            "CREATE TABLE item_texts (id INTEGER PRIMARY KEY, text TEXT NOT NULL);\n"
            "CREATE VIRTUAL TABLE item_texts_search USING fts5(text, content='', tokenize='trigram');\n"
            "CREATE TRIGGER item_texts_insert AFTER INSERT ON item_texts BEGIN\n"
            "  INSERT INTO item_texts_search (rowid, text) VALUES (NEW.id, NEW.text);\n"
            "END;\n"
            "CREATE TRIGGER item_texts_delete AFTER DELETE ON item_texts BEGIN\n"
            "  INSERT INTO item_texts_search (item_texts_search, rowid, text) VALUES ('delete', OLD.id, OLD.text);\n"
            "END;\n"
            "CREATE TRIGGER items_whole_text_delete AFTER DELETE ON items BEGIN\n"
            "  DELETE FROM item_texts WHERE id = OLD.id;\n"
            "END;\n"
            "PRAGMA user_version = 3;")));
        // As version 3 stored it: the row holds just the searched start, but its hash is that of
        // the whole text, which goes into item_texts under the same id.
        ASSERT_TRUE((*database)->run(QStringLiteral("INSERT INTO items (kind, text, source_app, hash, copied_at) "
                                                    "VALUES ('text', ?, 'Editor', ?, 1e9)"),
                                     { SQLiteValue::text(huge.left(ClipboardStore::searchedTextCharacters)),
                                       SQLiteValue::text(ClipboardStore::hash(Kind::text, huge, std::nullopt)) }));
        // last_insert_rowid() is per connection and names the items row just inserted, so this has
        // to follow directly on the same connection.
        ASSERT_TRUE((*database)->run(QStringLiteral("INSERT INTO item_texts (id, text) VALUES (last_insert_rowid(), ?)"),
                                     { SQLiteValue::text(huge) }));
    }
    auto store = ClipboardStore::open(path);
    ASSERT_TRUE(store) << store.error().message.toStdString();
    (*store)->waitUntilIdle();
    auto database = SQLiteDatabase::open(path);
    ASSERT_TRUE(database);
    const auto number = [&](const QString& sql) {
        return (*database)->query<std::int64_t>(sql, {}, [](const SQLiteRow& row) { return row.integer(0); })->value(0);
    };
    // The old index and its triggers must be gone. A trigger left behind would keep writing to, or
    // deleting from, a table that the new scheme no longer uses.
    EXPECT_EQ(number(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE name IN ('item_texts_search', "
                                    "'item_texts_insert', 'item_texts_delete', 'items_whole_text_delete')")),
              0);
    const QList<ClipboardItem> found = (*store)->items(QStringLiteral("huge end"), 300);
    ASSERT_EQ(found.size(), 1);
    EXPECT_EQ((*store)->text(found[0].id), huge);
    (*store)->remove(found[0].id);
    (*store)->waitUntilIdle();
    EXPECT_EQ(number(QStringLiteral("SELECT count(*) FROM item_texts")), 0);
    // The inner quotes make the two words one phrase, so the space between them has to match as
    // well.
    EXPECT_EQ(number(QStringLiteral("SELECT count(*) FROM item_text_parts_search WHERE item_text_parts_search MATCH "
                                    "'\"huge end\"'")),
              0);
}

// After the clock was set back, rows copied later rank below an older row. A search that goes past
// the newest rows still finds that row in its place, in a file written by this version and in one
// upgraded from before the store kept track of copying order.
TEST_F(ClipboardStoreSearchTest, RowsStampedBeforeAnOlderRowRankBelowIt)
{
    for (const bool upgraded : { false, true }) {
        SCOPED_TRACE(upgraded ? "written before the upgrade" : "written through the store's file");
        // The second round starts from nothing. The write-ahead log and shared-memory files go
        // with the database, or their contents could be applied to the new file.
        for (const QString& file : { path, path + QStringLiteral("-wal"), path + QStringLiteral("-shm") })
            QFile::remove(file);
        auto database = SQLiteDatabase::open(path);
        ASSERT_TRUE(database);
        if (upgraded)
            ASSERT_TRUE((*database)->execute(version2Schema() + QStringLiteral("PRAGMA user_version = 2;")));
        else
            ASSERT_TRUE(ClipboardStore::open(path));
        const auto insert = [&](const QString& text, double time) {
            return (*database)->run(QStringLiteral("INSERT INTO items (kind, text, hash, copied_at) VALUES ('text', ?, ?, ?)"),
                                    { SQLiteValue::text(text), SQLiteValue::text(text), SQLiteValue::real(time) });
        };
        auto filled = (*database)->transaction([&]() -> std::expected<void, SQLiteError> {
            // Inserted first, with the lowest id but a later time than the rows after it, so id
            // order and copying order disagree from here on.
            if (auto run = insert(QStringLiteral("clock ahead"), 1e6); !run)
                return run;
            for (int index = 0; index < ClipboardStore::searchWindow; ++index) {
                if (auto run = insert(QStringLiteral("clock behind %1").arg(index), 1000 + index); !run)
                    return run;
            }
            // More rows than the window, at times above 2e6, so the window holds none of the clock
            // rows and the search has to go past it.
            for (int index = 0; index < ClipboardStore::searchWindow + 100; ++index) {
                if (auto run = insert(QStringLiteral("fresh %1").arg(index), 2e6 + index); !run)
                    return run;
            }
            return {};
        });
        ASSERT_TRUE(filled) << filled.error().message.toStdString();
        // For the older schema this open performs the upgrade, so the order of the existing rows
        // has to be worked out from their stored times here.
        auto store = ClipboardStore::open(path);
        ASSERT_TRUE(store);
        expectSameAsFullScan(**store, **database, { "clock", "behind", "ahead clock" });
    }
}

// Whole texts of several index parts, as another tool sees their traces in the file.
class ClipboardStoreWholeTextTest : public ClipboardStoreTest {
protected:
    static constexpr int part = ClipboardStore::indexPartCharacters;

    // Each call reads through a new connection, so it sees what has been committed to the file. A
    // failed query or an empty result gives -1, which never passes for a count of zero.
    std::int64_t number(const QString& sql, const QList<SQLiteValue>& values = {})
    {
        auto rows = rawDatabase()->query<std::int64_t>(sql, values, [](const SQLiteRow& row) { return row.integer(0); });
        EXPECT_TRUE(rows) << sql.toStdString();
        return rows ? rows->value(0, -1) : -1;
    }

    // Rows of the word index holding `word`: none once every part of its text is out again.
    std::int64_t indexed(const QString& word)
    {
        // Quoted, so that the search reads the word as a phrase and not as query syntax.
        return number(QStringLiteral("SELECT count(*) FROM item_text_parts_search WHERE item_text_parts_search MATCH ?"),
                      { SQLiteValue::text(QLatin1Char('"') + word + QLatin1Char('"')) });
    }

    std::int64_t found(const QString& query) { return store->items(query, 10).size(); }
};

TEST_F(ClipboardStoreWholeTextTest, AHugeTextIsIndexedPartByPartAndTakenOutAgainWhenItsRowGoes)
{
    QString text(3 * part + 500, QLatin1Char('q'));
    // Overwrites as many characters as the word has, so the length stays 3 * part + 500 and
    // positions given to later calls remain true.
    const auto place = [&text](qsizetype at, const QString& word) { text.replace(at, word.size(), word); };
    place(10, QStringLiteral("alphaword"));
    // Across the first part's end, and an emoji whose halves lie in two parts, followed by a word.
    place(part - 4, QStringLiteral("straddle"));
    const QString emojiWord = QString::fromUcs4(U"\U0001F600") + QStringLiteral("emojiword");
    // The emoji takes two UTF-16 units, at 2 * part - 1 and 2 * part, so the edge falls between
    // them.
    place(2 * part - 1, emojiWord);
    place(3 * part + 100, QStringLiteral("lastword"));
    const std::int64_t id = addText(text, 1);

    // The start the row keeps is searched at once, the rest once indexed.
    EXPECT_EQ(found(QStringLiteral("alphaword")), 1);
    store->waitUntilIdle();
    for (const QString& query : { QStringLiteral("alphaword"), QStringLiteral("straddle"), emojiWord,
                                  QStringLiteral("lastword"), QStringLiteral("straddle LASTWORD") })
        EXPECT_EQ(found(query), 1) << query.toStdString();
    EXPECT_EQ(found(QStringLiteral("lastword zzz")), 0);
    // 3 * part + 500 characters need four parts, the last one mostly empty space for growth of
    // nothing but those 500 and so the shortest.
    EXPECT_EQ(number(QStringLiteral("SELECT parts FROM item_texts_indexed WHERE id = ?"), { SQLiteValue::integer(id) }), 4);

    store->remove(id);
    // The search must miss the text as soon as the row is gone; taking its parts out of the index
    // may take longer, which is why the table counts are read only after waiting.
    EXPECT_EQ(found(QStringLiteral("lastword")), 0);
    store->waitUntilIdle();
    EXPECT_EQ(number(QStringLiteral("SELECT count(*) FROM item_texts")), 0);
    EXPECT_EQ(number(QStringLiteral("SELECT count(*) FROM item_texts_indexed")), 0);
    // Every part left with exactly the text it went in with, or its words would linger.
    for (const QString& word : { QStringLiteral("lastword"), QStringLiteral("straddle"), QStringLiteral("qqq") })
        EXPECT_EQ(indexed(word), 0) << word.toStdString();
}

TEST_F(ClipboardStoreWholeTextTest, WorkLeftAtClosingGoesOnAtTheNextStart)
{
    // Two parts and a little more each, with the word to look for at the far end, where it is
    // found only once the last part is indexed.
    addText(QString(2 * part, QLatin1Char('r')) + QStringLiteral(" resumeword"), 1);
    addText(QString(2 * part, QLatin1Char('s')) + QStringLiteral(" orphanword"), 2);
    // Closed with the index anywhere in its work; then another tool deletes a row, leaving its
    // whole text behind.
    store.reset();
    // The row keeps the start of its text, so the pattern still matches it. Its whole text stays
    // in item_texts, as no store is open to clean up.
    ASSERT_TRUE(rawDatabase()->execute(QStringLiteral("DELETE FROM items WHERE text LIKE 'sss%'")));
    store = openStore();
    // Opening must continue both jobs by itself: finish the index of the first text and take out
    // the text whose row is gone.
    store->waitUntilIdle();
    EXPECT_EQ(found(QStringLiteral("resumeword")), 1);
    EXPECT_EQ(found(QStringLiteral("orphanword")), 0);
    EXPECT_EQ(number(QStringLiteral("SELECT count(*) FROM item_texts")), 1);
    EXPECT_EQ(indexed(QStringLiteral("orphanword")), 0);
    EXPECT_EQ(indexed(QStringLiteral("sss")), 0);
}

TEST_F(ClipboardStoreWholeTextTest, ALongSecretLeavesTheIndexAndTheFileAtOnce)
{
    for (const bool indexedFirst : { true, false }) {
        // The flag is part of the text, so the two rounds use different secrets. At more than one
        // part in length it also has a whole text and several index parts to be removed.
        const QString secret = QStringLiteral("key-%1-").arg(indexedFirst) + QString(part + 10, QLatin1Char('k'))
            + QStringLiteral(" secretword");
        addText(secret, 1);
        // Without the wait the removal meets index work that may be waiting, running or done, and
        // the outcome has to be the same.
        if (indexedFirst)
            store->waitUntilIdle();
        store->removeText(secret);
        // No waiting: the secret is gone when removeText returns, and stays gone.
        EXPECT_EQ(number(QStringLiteral("SELECT count(*) FROM item_texts")), 0) << indexedFirst;
        EXPECT_EQ(indexed(QStringLiteral("secretword")), 0) << indexedFirst;
        EXPECT_EQ(indexed(QStringLiteral("kkk")), 0) << indexedFirst;
        // Checked again after the store is idle, because a part still on its way when the secret
        // was removed could otherwise be added late.
        store->waitUntilIdle();
        EXPECT_EQ(indexed(QStringLiteral("kkk")), 0) << indexedFirst;
        EXPECT_EQ(found(QStringLiteral("secretword")), 0) << indexedFirst;
    }
}

// While a huge text is being indexed a search keeps reading the history as it was; every write
// that changes what a listing shows must still be seen by the next search.
TEST_F(ClipboardStoreWholeTextTest, SearchesWhileAHugeTextIsIndexedSeeEveryWriteAtOnce)
{
    // Logged from the store's thread.
    static std::atomic<int> indexFailures = 0;
    // A static keeps its value when the test is repeated in one process, so it has to be reset. It
    // is static because the handler below is a plain function pointer and cannot capture.
    indexFailures = 0;
    const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& text) {
        if (text.contains(QStringLiteral("could not index")))
            ++indexFailures;
    });
    // Puts the former handler back however the test ends, also when an assertion leaves early.
    const auto restore = qScopeGuard([previous] { qInstallMessageHandler(previous); });
    const std::int64_t kept = addText(QStringLiteral("kept note"), 1);
    // Sixteen parts keep the index thread busy while the steps below run. Nothing waits for it
    // until all steps are done.
    addText(QString(16 * part, QLatin1Char('w')) + QStringLiteral(" tailword"), 2);
    EXPECT_EQ(texts(QStringLiteral("note")), QStringList { "kept note" });

    // Set by the first step and used by the pin steps, so the steps depend on running in this
    // order.
    std::int64_t fresh = 0;
    // Each expectation builds on the step before. Copying "kept note" again at 4 lifts it above
    // "fresh note" at 3, the pin reverses that and the unpin restores it. Pruning at 10 removes
    // all that is left, including the row of the huge text.
    const struct {
        const char* write;
        std::function<void()> run;
        QStringList expected;
    } cases[] = {
        { "add", [&] { fresh = addText(QStringLiteral("fresh note"), 3); }, { "fresh note", "kept note" } },
        { "copy again", [&] { addText(QStringLiteral("kept note"), 4); }, { "kept note", "fresh note" } },
        { "pin", [&] { store->setPinned(true, fresh); }, { "fresh note", "kept note" } },
        { "unpin", [&] { store->setPinned(false, fresh); }, { "kept note", "fresh note" } },
        { "remove", [&] { store->remove(kept); }, { "fresh note" } },
        { "prune", [&] { store->prune(at(10)); }, {} },
    };
    for (const auto& step : cases) {
        step.run();
        EXPECT_EQ(texts(QStringLiteral("note")), step.expected) << step.write;
    }

    // The huge text's row went while its first part was still on its way into the index: its
    // whole text leaves the file all the same, and the index stays sound.
    store->waitUntilIdle();
    EXPECT_EQ(indexFailures, 0);
    EXPECT_EQ(number(QStringLiteral("SELECT count(*) FROM item_texts")), 0);
    EXPECT_EQ(indexed(QStringLiteral("tailword")), 0);
    EXPECT_TRUE(rawDatabase()->run(
        QStringLiteral("INSERT INTO item_text_parts_search (item_text_parts_search) VALUES ('integrity-check')")));
    // After a text was withdrawn in the middle of indexing, the store must still index the next
    // one.
    addText(QString(2 * part, QLatin1Char('v')) + QStringLiteral(" lateword"), 20);
    store->waitUntilIdle();
    EXPECT_EQ(found(QStringLiteral("lateword")), 1);
}

// A search made while a long secret is being indexed must not keep the journal, which still holds
// the secret's pages, from being emptied when the secret is forgotten.
TEST_F(ClipboardStoreWholeTextTest, ASecretForgottenWhileSearchesReadLeavesNoTraceInTheFiles)
{
    const QString secret = QStringLiteral("key-") + QString(16 * part, QLatin1Char('k')) + QStringLiteral(" secretword");
    addText(secret, 1);
    // Makes a search open its reading view of the file while the secret is there; that view must
    // not hold old pages in the journal later on.
    EXPECT_EQ(found(QStringLiteral("key")), 1);
    store->removeText(secret);
    // Reads the raw bytes of the database and its write-ahead log, since SQL would not show
    // deleted content that still lies in free pages or old log frames.
    for (const QString& file : { path, path + QStringLiteral("-wal") }) {
        QFile bytes(file);
        // The log may not exist, and a file that is absent holds nothing to check.
        if (!bytes.open(QIODevice::ReadOnly))
            continue;
        EXPECT_FALSE(bytes.readAll().contains("secretword")) << file.toStdString();
    }
    EXPECT_EQ(found(QStringLiteral("key")), 0);
}

// The parts of a whole text as the word index has always held them: cut from the text as read
// back (QString::fromUtf8), every indexPartCharacters UTF-16 units, reaching indexPartOverlap
// further, an edge inside a surrogate pair moved past it. Rows indexed by earlier versions hold
// exactly these, and can be taken out only with exactly these.
QStringList partsAsAlwaysCut(const QString& text)
{
    constexpr qsizetype part = ClipboardStore::indexPartCharacters;
    // Rounded up, with at least one part even for an empty text. A text of two and a half parts
    // gives three.
    const qsizetype count = std::max<qsizetype>((text.size() + part - 1) / part, 1);
    QStringList parts;
    for (qsizetype index = 0; index < count; ++index) {
        qsizetype start = std::min(index * part, text.size());
        qsizetype end = std::min(start + part + ClipboardStore::indexPartOverlap, text.size());
        // A start inside a pair skips the second half, while an end inside one takes it in, so no
        // part begins or ends with half a character.
        if (start < text.size() && text[start].isLowSurrogate())
            ++start;
        if (end < text.size() && text[end].isLowSurrogate())
            ++end;
        parts.append(text.mid(start, std::max<qsizetype>(end - start, 0)));
    }
    return parts;
}

// Whole texts whose bytes make the cutting subtle: pairs on the parts' edges, a byte order mark
// (dropped when read back), and bytes that are not UTF-8 (each read back as a replacement
// character, so the parts' edges move), as another program may have written them.
TEST_F(ClipboardStoreWholeTextTest, WholeTextsAreIndexedInTheSamePartsAsEverBothWays)
{
    const QString astral = QString::fromUcs4(U"\U0001F600");
    const auto text = [&] {
        // Two and a half parts long, so three parts are cut and there are two inner edges to place
        // characters on.
        QString text(2 * part + part / 2, QLatin1Char('q'));
        const auto place = [&text](qsizetype at, const QString& word) { text.replace(at, word.size(), word); };
        place(5, QStringLiteral("café 中 startword"));
        // A part's start, and a part's end (start plus part plus overlap), each inside a pair.
        place(part - 1, astral);
        place(part + ClipboardStore::indexPartOverlap - 1, astral);
        place(2 * part - 1, astral + QStringLiteral("edgeword"));
        place(2 * part + ClipboardStore::indexPartOverlap - 1, astral);
        place(2 * part + part / 4, QStringLiteral("tailword"));
        return text;
    }();
    // The positions from here on count bytes, not characters, and the earlier insertions shift the
    // later ones. The exact spot is not important, only that invalid bytes come before and near
    // the edges.
    QByteArray invalid = text.toUtf8();
    for (const qsizetype at : { qsizetype(100), qsizetype(part - 3), qsizetype(2 * part - 2) })
        invalid.insert(at, "\xFF\xC0\x80\xED\xA0\x80");
    // A lone lead byte before the words on the edges: read as it stands, it would swallow the
    // bytes after it and move every edge behind it.
    QByteArray lone = text.toUtf8();
    for (const qsizetype at : { qsizetype(100), qsizetype(part - 3), qsizetype(2 * part - 2) })
        lone.insert(at, "\xF0");
    struct Case {
        const char* name;
        QByteArray bytes;
    };
    const Case cases[] = {
        { "pairs on the edges", text.toUtf8() },
        { "a byte order mark first", QByteArray("\xEF\xBB\xBF") + text.toUtf8() },
        { "bytes that are not UTF-8", invalid },
        { "a lone lead byte", lone },
    };
    // Raised in every round, so each case gets an id of its own and its index entries cannot be
    // confused with those of another.
    std::int64_t id = 100;
    for (const Case& value : cases) {
        // Checks both directions against the reference cut: parts planted by hand must be
        // removable by the store, and parts the store indexed must be removable with the reference
        // parts.
        for (const bool indexedEarlier : { true, false }) {
            SCOPED_TRACE(std::string(value.name) + (indexedEarlier ? ", indexed earlier" : ", indexed now"));
            ++id;
            // Cut from the text as it reads back from these bytes, not from the text they were
            // made of, because the two differ for the invalid cases.
            const QStringList parts = partsAsAlwaysCut(QString::fromUtf8(value.bytes));
            // The rows are planted with no store open, so that none reacts to a half-planted
            // state.
            store.reset();
            {
                auto raw = rawDatabase();
                ASSERT_TRUE(raw->run(QStringLiteral("INSERT INTO items (id, kind, text, hash, copied_at) "
                                                    "VALUES (?, 'text', ?, ?, ?)"),
                                     { SQLiteValue::integer(id), SQLiteValue::text(text.left(1000)),
                                       SQLiteValue::text(QString::number(id)), SQLiteValue::real(id) }));
                // Bound as a blob and cast, so the bytes enter the text column unchanged; binding
                // a QString could not carry invalid UTF-8.
                ASSERT_TRUE(raw->run(QStringLiteral("INSERT INTO item_texts (id, text) VALUES (?, CAST(? AS TEXT))"),
                                     { SQLiteValue::integer(id), SQLiteValue::blob(value.bytes) }));
                for (qsizetype index = 0; indexedEarlier && index < parts.size(); ++index) {
                    // An index entry's id is the row's id shifted left by indexPartBits with the
                    // part's number in the low bits, so all parts of one text have neighbouring
                    // ids.
                    ASSERT_TRUE(raw->run(QStringLiteral("INSERT INTO item_text_parts_search (rowid, text) VALUES (?, ?)"),
                                         { SQLiteValue::integer((id << ClipboardStore::indexPartBits) | index),
                                           SQLiteValue::text(parts[index]) }));
                }
                if (indexedEarlier) {
                    // Marks the text as fully indexed, with parts equal to total, so the store
                    // does not index it again when it opens.
                    ASSERT_TRUE(raw->run(QStringLiteral("INSERT INTO item_texts_indexed (id, parts, total) VALUES (?, ?, ?)"),
                                         { SQLiteValue::integer(id), SQLiteValue::integer(parts.size()),
                                           SQLiteValue::integer(parts.size()) }));
                }
            }
            // In the round without planted parts, opening is what makes the store index the text.
            store = openStore();
            store->waitUntilIdle();
            for (const QString& word : { QStringLiteral("edgeword"), QStringLiteral("tailword") })
                EXPECT_EQ(found(word), 1) << word.toStdString();

            if (indexedEarlier) {
                store->remove(id);
                store->waitUntilIdle();
            } else {
                // What is in the index now comes out again with the parts an earlier version cuts.
                store.reset();
                auto raw = rawDatabase();
                for (qsizetype index = 0; index < parts.size(); ++index) {
                    // The special delete of FTS5 subtracts the words of the text it is given. With
                    // any other text than the one indexed, the difference would stay behind.
                    ASSERT_TRUE(raw->run(QStringLiteral("INSERT INTO item_text_parts_search (item_text_parts_search, "
                                                        "rowid, text) VALUES ('delete', ?, ?)"),
                                         { SQLiteValue::integer((id << ClipboardStore::indexPartBits) | index),
                                           SQLiteValue::text(parts[index]) }));
                }
                // The row, its progress entry and its whole text go too, so the reopened store
                // finds nothing left to index or to clean up.
                ASSERT_TRUE(raw->run(QStringLiteral("DELETE FROM items WHERE id = ?"), { SQLiteValue::integer(id) }));
                ASSERT_TRUE(raw->run(QStringLiteral("DELETE FROM item_texts_indexed WHERE id = ?"), { SQLiteValue::integer(id) }));
                ASSERT_TRUE(raw->run(QStringLiteral("DELETE FROM item_texts WHERE id = ?"), { SQLiteValue::integer(id) }));
                store = openStore();
            }
            // A part taken out with other text than went in would leave some of its words behind.
            auto raw = rawDatabase();
            // This virtual table lists each term the index still holds. It lives in the temp
            // schema, so it vanishes with the connection and leaves the file as it was.
            ASSERT_TRUE(raw->execute(QStringLiteral(
                "CREATE VIRTUAL TABLE IF NOT EXISTS temp.words USING fts5vocab(main, item_text_parts_search, 'row')")));
            auto left = raw->query<QString>(QStringLiteral("SELECT term FROM temp.words LIMIT 5"), {},
                                            [](const SQLiteRow& row) { return row.text(0).value_or(QString()); });
            ASSERT_TRUE(left);
            // An empty list proves more than a search for a few words could: not one trigram of
            // any part is left.
            EXPECT_TRUE(left->isEmpty()) << left->join(QLatin1Char(' ')).toStdString();
            EXPECT_EQ(number(QStringLiteral("SELECT count(*) FROM item_texts")), 0);
        }
    }
}

// Copies recorded before are found by their hash when copied again, however the text's UTF-8 is
// cut on its way into the hash.
TEST_F(ClipboardStoreTest, ACopyRecordedBeforeIsFoundAgainByItsHash)
{
    const QString astral = QString::fromUcs4(U"\U0001F600");
    // 16383 units put the emoji's two halves at positions 16383 and 16384, on both sides of a
    // power of two where a text hashed piece by piece might be cut.
    const QString filler(16383, QLatin1Char('h'));
    std::int64_t id = 0;
    // A pair across that position, a lone half in the same place, and a long run in which each
    // character is a pair.
    for (const QString& text : { filler + astral + QStringLiteral(" pair"), filler + QChar(0xD83D) + QStringLiteral(" lone"),
                                 astral.repeated(40000) + QStringLiteral(" many") }) {
        ++id;
        // The reference hash takes the kind and then the whole text's UTF-8 in one piece. However
        // the store feeds its own hash, the result must be equal.
        QCryptographicHash digest(QCryptographicHash::Sha256);
        digest.addData(QByteArrayLiteral("text"));
        digest.addData(text.toUtf8());
        ASSERT_TRUE(rawDatabase()->run(
            QStringLiteral("INSERT INTO items (id, kind, text, hash, copied_at) VALUES (?, 'text', ?, ?, 0)"),
            { SQLiteValue::integer(id), SQLiteValue::text(text.left(1000)),
              SQLiteValue::text(QString::fromLatin1(digest.result().toHex())) }));
        // Getting the planted id back shows that the row was found by its hash, as the row itself
        // holds just the first 1000 units of the text.
        EXPECT_EQ(addText(text, 10), id);
    }
    EXPECT_EQ(store->items(QString(), 10).size(), 3);
}

// A huge copy's word index goes through the journal; once the text is indexed, the journal is
// cut back on the store's thread instead of keeping that size on disk.
TEST_F(ClipboardStoreWholeTextTest, TheJournalShrinksBackAfterAHugeTextIsIndexed)
{
    addText(QString(32 * part, QLatin1Char('j')) + QStringLiteral(" hugeword"), 1);
    store->waitUntilIdle();
    // Read right after waiting, so cutting the journal back has to be part of what the store
    // counts as unfinished work.
    EXPECT_LE(QFileInfo(path + QStringLiteral("-wal")).size(), ClipboardStore::journalKeptBytes);
    EXPECT_EQ(found(QStringLiteral("hugeword")), 1);
    // Writes and searches must still work on the file after its journal was cut back.
    addText(QStringLiteral("small note"), 2);
    store->waitUntilIdle();
    EXPECT_EQ(found(QStringLiteral("hugeword")), 1);
    EXPECT_EQ(found(QStringLiteral("small")), 1);
}

// A search reads pages from the file again whenever another connection has written. The store's
// own writes move searches on to a snapshot whose pages were read for them beforehand: the next
// keystroke's search sees the write and finds every page in memory, while a huge copy is written,
// indexed and its journal cut back as much as after a short copy.
TEST_F(ClipboardStoreWholeTextTest, AfterTheStoresOwnWritesTheNextSearchSeesThemWithoutReadingTheFile)
{
    for (int row = 0; row < 50; ++row)
        addText(QStringLiteral("note %1 jotted down").arg(row), row);
    // The object that receives the results of the background adds; it outlives all of them.
    QObject context;
    // Waits by processing events, because the result is delivered to this thread that way. It
    // gives up after ten seconds, so a lost result fails the test instead of hanging it.
    const auto addInBackground = [&](const QString& text, int seconds) {
        bool done = false;
        store->addInBackground(ClipboardStore::kind(text), text, std::nullopt, std::nullopt, std::nullopt, at(seconds),
                               &context, [&done](const ClipboardStore::AddResult& added) {
                                   EXPECT_TRUE(added && *added);
                                   done = true;
                               });
        QElapsedTimer waited;
        waited.start();
        while (!done && waited.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        ASSERT_TRUE(done);
    };
    // Begins with "huge note", so it counts as a match: 50 notes, 51 with the fresh one and 52
    // with this.
    const QString huge = QStringLiteral("huge note ") + QString(32 * part, QLatin1Char('j')) + QStringLiteral(" hugeword");
    const struct {
        const char* write;
        QString query;
        std::function<void()> run;
        qsizetype found;
    } cases[] = {
        { "a short copy", QStringLiteral("note"), [&] { addInBackground(QStringLiteral("fresh note"), 100); }, 51 },
        { "a huge copy, as soon as it is written", QStringLiteral("note"), [&] { addInBackground(huge, 101); }, 52 },
        { "its whole text indexed and the journal cut back", QStringLiteral("note"), [&] { store->waitUntilIdle(); },
          52 },
    };
    for (const auto& step : cases) {
        // A search before the write brings the needed pages into memory. Any page read from the
        // file afterwards is then due to the write between the two searches.
        store->items(step.query, 300);
        step.run();
        EXPECT_EQ(store->items(step.query, 300).size(), step.found) << step.write;
        // The counter describes the last search only, so it has to be read before another one
        // runs.
        EXPECT_EQ(store->lastReadPagesFromFile(), 0) << step.write;
    }
    EXPECT_LE(QFileInfo(path + QStringLiteral("-wal")).size(), ClipboardStore::journalKeptBytes);
    EXPECT_EQ(found(QStringLiteral("hugeword")), 1);
    // A write through another connection is still seen at once, its pages read anew.
    ASSERT_TRUE(rawDatabase()->run(QStringLiteral("DELETE FROM items WHERE text = 'fresh note'")));
    // One less than 52, since the fresh note was deleted by the other connection. Here the pages
    // must be read again, which also shows that the counter can rise above zero.
    EXPECT_EQ(store->items(QStringLiteral("note"), 300).size(), 51);
    EXPECT_GT(store->lastReadPagesFromFile(), 0);
}

// Keystrokes' searches go on while a huge copy is written, indexed and its journal cut back: none
// of the store's own writes makes one of them read pages from the file again, the cut included.
TEST_F(ClipboardStoreWholeTextTest, SearchesWhileAHugeCopyIsRecordedKeepTheirPagesInMemory)
{
    // Far more notes than the limit of 300, so each search below returns a full page whether or
    // not the huge copy is there yet.
    for (int row = 0; row < 2000; ++row)
        addText(QStringLiteral("note %1 jotted down").arg(row), row);
    const QString huge = QStringLiteral("huge note ") + QString(32 * part, QLatin1Char('j')) + QStringLiteral(" hugeword");
    store->items(QStringLiteral("note"), 300);
    QObject context;
    bool written = false;
    store->addInBackground(ClipboardStore::kind(huge), huge, std::nullopt, std::nullopt, std::nullopt, at(5000),
                           &context, [&written](const ClipboardStore::AddResult& added) {
                               EXPECT_TRUE(added && *added);
                               written = true;
                           });
    std::atomic<bool> idle = false;
    // waitUntilIdle blocks its caller, so it runs on a thread of its own while this one goes on
    // searching.
    std::thread waiter([&] {
        store->waitUntilIdle();
        idle = true;
    });
    int searches = 0;
    int readingTheFile = 0;
    // Ends only when the store is idle and the add's result has arrived. The result needs the
    // event processing inside the loop, so waiting for idle alone could leave it undelivered.
    while (!idle || !written) {
        QCoreApplication::processEvents();
        const qsizetype rows = store->items(QStringLiteral("note"), 300).size();
        EXPECT_EQ(rows, 300);
        ++searches;
        // Counted instead of checked at once, so that a failure shows how many of all the searches
        // were affected.
        if (store->lastReadPagesFromFile() > 0)
            ++readingTheFile;
    }
    waiter.join();
    EXPECT_EQ(readingTheFile, 0) << "of " << searches << " searches";
    EXPECT_LE(QFileInfo(path + QStringLiteral("-wal")).size(), ClipboardStore::journalKeptBytes);
    EXPECT_EQ(found(QStringLiteral("hugeword")), 1);
}

// Carries the database path from the crash test to the child process, which is the same program
// started again.
constexpr const char* writerDatabaseVariable = "VANTREL_TEST_CLIPBOARD_WRITER_DB";

// Run only as the child of the crash test: records rows until killed, printing each id once its add returned.
TEST(ClipboardStoreCrashTest, DISABLED_WriterChild)
{
    const QString path = qEnvironmentVariable(writerDatabaseVariable);
    // Fails at once when the test is run without its parent, before anything is opened.
    ASSERT_FALSE(path.isEmpty());
    auto store = ClipboardStore::open(path);
    ASSERT_TRUE(store);
    // The test process gives this child a home of its own; the parent removes it after the kill.
    std::printf("home %s\n", qPrintable(QDir::homePath()));
    for (int n = 0;; ++n) {
        // Adds 0 to 199 characters, so that the rows differ in size and the kill can fall into
        // writes of different lengths.
        const QString text = QStringLiteral("row %1 ").arg(n) + QString(n % 200, QLatin1Char('x'));
        // Every tenth row is an image of 4096 bytes, filled with a value that depends on the
        // number; the parent checks that size later.
        const bool image = n % 10 == 0;
        auto id = (*store)->add(image ? Kind::image : Kind::text, text,
                                image ? std::optional<QByteArray>(QByteArray(4096, char(n))) : std::nullopt,
                                QStringLiteral("Writer"), std::nullopt, at(n));
        ASSERT_TRUE(id && *id);
        // Id, tab, text: the parent counts tabs to count rows. The line is printed after the add
        // returned, so a printed row is one the store reported as saved.
        std::printf("%lld\t%s\n", static_cast<long long>(**id), qPrintable(text));
        // Output to a pipe is buffered. Without the flush the parent would wait for rows that are
        // long stored, and the kill would lose their lines.
        std::fflush(stdout);
    }
}

TEST(ClipboardStoreCrashTest, CommittedRowsSurviveAKilledWriter)
{
    TempHome home;
    const QString path = home.path() + QStringLiteral("/clipboard.sqlite");
    QProcess writer;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(writerDatabaseVariable), path);
    writer.setProcessEnvironment(environment);
    // Starts this same test program, restricted to the writer. The writer is disabled in normal
    // runs, so the flag that runs disabled tests is needed too.
    writer.start(QCoreApplication::applicationFilePath(),
                 { QStringLiteral("--gtest_also_run_disabled_tests"),
                   QStringLiteral("--gtest_filter=ClipboardStoreCrashTest.DISABLED_WriterChild") });
    ASSERT_TRUE(writer.waitForStarted());

    // Kill in the middle of a burst: after enough rows that writes are surely in flight.
    constexpr int rowsBeforeKill = 400;
    QByteArray output;
    // Each row prints exactly one tab. The loop also ends if the child stops by itself, and the
    // assertion after it then shows the child's error output.
    while (output.count('\t') < rowsBeforeKill && writer.state() == QProcess::Running) {
        writer.waitForReadyRead(10000);
        output += writer.readAllStandardOutput();
    }
    ASSERT_EQ(writer.state(), QProcess::Running) << writer.readAllStandardError().toStdString();
    ::kill(static_cast<pid_t>(writer.processId()), SIGKILL);
    ASSERT_TRUE(writer.waitForFinished(10000));
    EXPECT_EQ(writer.exitStatus(), QProcess::CrashExit);
    // Rows printed between the last read and the kill are still in the pipe and belong to those
    // that must survive.
    output += writer.readAllStandardOutput();

    QHash<std::int64_t, QString> committed;
    QString childHome;
    for (const QByteArray& line : output.split('\n')) {
        if (line.startsWith("home "))
            childHome = QString::fromUtf8(line.mid(5));
        const qsizetype tab = line.indexOf('\t');
        // Accepts only lines that begin with a plain number before a tab, which leaves out
        // GoogleTest's own output. A line "12", tab, "row 11 x" gives id 12 and the text after the
        // tab.
        if (tab > 0 && line.startsWith(QByteArray::number(line.left(tab).toLongLong())))
            committed.insert(line.left(tab).toLongLong(), QString::fromUtf8(line.mid(tab + 1)));
    }
    // Checked before the folder is deleted recursively: a home that was not read, or that lies
    // outside the temporary folder, ends the test here.
    ASSERT_TRUE(childHome.startsWith(QDir::tempPath() + QLatin1Char('/'))) << childHome.toStdString();
    const auto removeChildHome = qScopeGuard([&] { QDir(childHome).removeRecursively(); });
    const QString childImages = childHome + QStringLiteral("/.local/share/Vantrel Launcher/Clipboard Images/");
    ASSERT_GE(committed.size(), rowsBeforeKill);

    auto reopened = ClipboardStore::open(path);
    ASSERT_TRUE(reopened) << reopened.error().message.toStdString();
    auto database = SQLiteDatabase::open(path);
    ASSERT_TRUE(database);
    // Goes through the whole file and answers with the single word ok when its structure is sound,
    // which the rows' presence alone would not show.
    auto integrity = (*database)->query<QString>(QStringLiteral("PRAGMA integrity_check"), {},
                                                 [](const SQLiteRow& row) { return row.text(0).value_or(QString()); });
    ASSERT_TRUE(integrity);
    EXPECT_EQ(*integrity, QStringList { QStringLiteral("ok") });

    QHash<std::int64_t, ClipboardItem> stored;
    for (const ClipboardItem& item : (*reopened)->items(QString(), 1000000))
        stored.insert(item.id, item);
    // Checked in one direction only. The store may hold a row more than was printed, if the kill
    // came between saving and printing.
    for (auto it = committed.cbegin(); it != committed.cend(); ++it) {
        ASSERT_TRUE(stored.contains(it.key())) << it.key();
        EXPECT_EQ(stored[it.key()].text, it.value());
        if (const auto image = stored[it.key()].imagePath) {
            // An image's row must never be there without its full file, so the file has to be
            // complete before the row is committed.
            EXPECT_EQ(QFileInfo(childImages + *image).size(), 4096) << image->toStdString();
        }
    }
    // The store keeps working on the recovered file.
    EXPECT_TRUE((*reopened)->add(Kind::text, QStringLiteral("after the crash"), std::nullopt, std::nullopt,
                                 std::nullopt, at(0)));
}

TEST(ClipboardStoreKindTest, ClassifiesCopiedText)
{
    // Outer blanks are ignored for the decision. A link needs http or https, a host and no blank
    // inside; a colour needs # and 3, 6 or 8 hexadecimal digits, so #abcd and #abcde stay text.
    const struct {
        const char* text;
        Kind expected;
    } cases[] = {
        { "https://example.com/path?q=1", Kind::link },
        { "  http://example.com\n", Kind::link },
        { "HTTPS://EXAMPLE.COM", Kind::link },
        { "http://localhost:8080", Kind::link },
        { "https://example.com more", Kind::text },
        { "https://example.com\nsecond line", Kind::text },
        { "ftp://example.com/file", Kind::text },
        { "http:/no-host", Kind::text },
        { "http://", Kind::text },
        { "example.com", Kind::text },
        { "#fff", Kind::color },
        { "#A1b2C3", Kind::color },
        { " #a1b2c3d4 ", Kind::color },
        { "#abcd", Kind::text },
        { "#abcde", Kind::text },
        { "a1b2c3", Kind::text },
        { "#ggg", Kind::text },
        { "#a1b2c3\n#000", Kind::text },
        { "plain words", Kind::text },
    };
    for (const auto& test : cases)
        EXPECT_EQ(ClipboardStore::kind(QString::fromUtf8(test.text)), test.expected) << test.text;
}

TEST(ClipboardStoreHashTest, HashesKindTextAndImageBytesInOrder)
{
    EXPECT_EQ(ClipboardStore::hash(Kind::text, QStringLiteral("abc"), std::nullopt),
              QStringLiteral("079c78de91949fcda96e4e0c8427e71e4dc90fe78da365a3340a247df7053ff8"));
    // Kind, text and image bytes are joined without a separator, so "ab" with the byte c hashes
    // like "abc" alone. Stored rows are recognized by these hashes, so the scheme has to stay as
    // it is.
    EXPECT_EQ(ClipboardStore::hash(Kind::text, QStringLiteral("ab"), QByteArray("c")),
              ClipboardStore::hash(Kind::text, QStringLiteral("abc"), std::nullopt));
    EXPECT_NE(ClipboardStore::hash(Kind::link, QStringLiteral("abc"), std::nullopt),
              ClipboardStore::hash(Kind::text, QStringLiteral("abc"), std::nullopt));
}

} // namespace
