/*
 * Saves and loads a list of small records through a JSONFileStore inside a temporary home, then
 * looks at the files left on disk. The store writes and reads each record through Item's toJson
 * and fromJson, and load falls back to the list made by the function it is given. The tests cover
 * missing and undecodable files, failed saves, and a data file that is a link.
 */
#include "LauncherCore/Storage/JSONFileStore.h"
#include "LauncherCore/Storage/LauncherPaths.h"
#include "support/TempHome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

struct Item {
    QString name;
    QDateTime when;

    QJsonObject toJson() const { return { { "name", name }, { "when", JsonDates::encode(when) } }; }
    static std::optional<Item> fromJson(const QJsonValue& json)
    {
        // A value that is not an object becomes an empty one here, so it fails on the missing
        // members below.
        const QJsonObject object = json.toObject();
        auto name = JsonCoder<QString>::decode(object.value("name"));
        auto when = JsonDates::decode(object.value("when"));
        if (!name || !when)
            return std::nullopt;
        return Item { *name, *when };
    }
};

// A file that can't be opened reads as empty, so use exists where the difference matters.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// ASSERT_TRUE returns from the function it stands in, which therefore has to be void; a failure
// here ends this helper, not the calling test. The bytes are flushed when the file object goes out
// of scope.
void writeAll(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

class JSONFileStoreTest : public ::testing::Test {
protected:
    // Declared before the store because members are built in order: the store's path is worked out
    // at construction and must already point into this home.
    TempHome home;
    JSONFileStore<QList<Item>> store { LauncherPaths::file(QStringLiteral("items.json")) };
    QList<Item> fallback { Item { QStringLiteral("default"), JsonDates::referenceDate() } };
};

TEST_F(JSONFileStoreTest, PathsLiveInTheDataFolderAndComeBackWhenDeleted)
{
    EXPECT_EQ(LauncherPaths::root(), home.launcherData());
    EXPECT_EQ(LauncherPaths::clipboardImages(), home.launcherData() + QStringLiteral("/Clipboard Images"));
    // With the whole data folder gone, asking for the images path must bring back that folder and
    // its parent.
    ASSERT_TRUE(QDir(home.launcherData()).removeRecursively());
    EXPECT_TRUE(QDir(LauncherPaths::clipboardImages()).exists());
}

TEST_F(JSONFileStoreTest, MissingFileGivesFallbackAndCreatesNothing)
{
    // value(0) gives an empty Item for an empty list, so a wrong result fails the comparison
    // instead of reading out of range.
    EXPECT_EQ(store.load([&] { return fallback; }).value(0).name, QStringLiteral("default"));
    EXPECT_FALSE(QFile::exists(store.path()));
}

TEST_F(JSONFileStoreTest, SaveIsSortedIndentedStableAndUsesReferenceDates)
{
    // One minute after the start of 2001 in UTC, which the file must hold as the number 60,
    // seconds since the reference date.
    const QDateTime when = QDateTime(QDate(2001, 1, 1), QTime(0, 1), Qt::UTC);
    ASSERT_TRUE(store.save({ Item { QStringLiteral("a"), when } }));
    const QByteArray first = readAll(store.path());
    EXPECT_TRUE(first.contains("\"when\": 60")) << first.toStdString();
    EXPECT_LT(first.indexOf("\"name\""), first.indexOf("\"when\""));
    EXPECT_TRUE(first.contains('\n'));
    // Saving equal content again must give the same bytes.
    ASSERT_TRUE(store.save({ Item { QStringLiteral("a"), when } }));
    EXPECT_EQ(readAll(store.path()), first);

    const auto loaded = store.load([&] { return fallback; });
    ASSERT_EQ(loaded.size(), 1);
    EXPECT_EQ(loaded[0].when, when);
}

TEST_F(JSONFileStoreTest, UndecodableFileGivesFallbackAndIsKeptAside)
{
    // The three contents fail at different depths: parsing, the top-level array, and one element's
    // members.
    const struct {
        const char* label;
        QByteArray contents;
    } cases[] = {
        { "not JSON", "{ this is not json" },
        { "other shape", R"({"name": "x"})" },
        { "element missing a member", R"([{"name": "x"}])" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Clears the previous case's copy, so the one checked below comes from this case.
        QFile::remove(store.path() + QStringLiteral(".broken"));
        writeAll(store.path(), c.contents);
        EXPECT_EQ(store.load([&] { return fallback; }).value(0).name, QStringLiteral("default"));
        EXPECT_EQ(readAll(store.path()), c.contents);
        EXPECT_EQ(readAll(store.path() + QStringLiteral(".broken")), c.contents);
        // Loading again does not pile up copies of the same content.
        store.load([&] { return fallback; });
        EXPECT_FALSE(QFile::exists(store.path() + QStringLiteral(".broken.1")));
    }
}

TEST_F(JSONFileStoreTest, SaveIntoReadOnlyFolderFailsWithMessageAndKeepsFile)
{
    ASSERT_TRUE(store.save(fallback));
    const QByteArray before = readAll(store.path());
    // Without write permission on the folder, no file can be created or replaced in it.
    QFile::setPermissions(home.launcherData(), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    auto result = store.save({});
    // Restored before any check or skip can leave the test; otherwise the temporary home would be
    // torn down while its data folder is still read-only.
    QFile::setPermissions(home.launcherData(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    if (geteuid() == 0)
        GTEST_SKIP() << "root ignores folder permissions";
    ASSERT_FALSE(result);
    EXPECT_TRUE(result.error().contains(QStringLiteral("items.json")));
    EXPECT_EQ(readAll(store.path()), before);
}

TEST_F(JSONFileStoreTest, SaveReplacesTheFileBehindALinkKeepsItsPermissionsAndLeavesNoTemporaryFile)
{
    // The user keeps the real file elsewhere and links it into the data folder.
    const QString elsewhere = home.path() + QStringLiteral("/dotfiles/items.json");
    ASSERT_TRUE(QDir().mkpath(home.path() + QStringLiteral("/dotfiles")));
    writeAll(elsewhere, "[]");
    ASSERT_TRUE(QFile::setPermissions(elsewhere, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup));
    // Read back rather than reused, because Qt also reports User flags that the set above does not
    // contain.
    const QFileDevice::Permissions permissions = QFile::permissions(elsewhere);
    ASSERT_TRUE(QFile::link(elsewhere, store.path()));

    ASSERT_TRUE(store.save(fallback));
    EXPECT_TRUE(QFileInfo(store.path()).isSymLink());
    EXPECT_TRUE(readAll(elsewhere).contains("default"));
    EXPECT_EQ(QFile::permissions(elsewhere), permissions);
    JSONFileStoreDetail::flushToDisk();
    // The one entry is the link itself. Hidden files are listed too, so a leftover temporary file
    // with a dot name would be counted.
    EXPECT_EQ(QDir(home.launcherData()).entryList(QDir::Files | QDir::Hidden | QDir::System).size(), 1);
    EXPECT_EQ(QDir(home.path() + QStringLiteral("/dotfiles")).entryList(QDir::Files | QDir::Hidden).size(), 1);

    // A folder in the file's place is refused and stays.
    QFile::remove(store.path());
    // The remove above took only the link, not its target, which frees the name for a folder.
    ASSERT_TRUE(QDir().mkpath(store.path()));
    const auto refused = store.save(fallback);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "Couldn't save items.json: Filename refers to a directory");
    EXPECT_TRUE(QFileInfo(store.path()).isDir());
}

} // namespace
