/*
 * Empties trash folders inside a temporary home and checks the reported count and what is left on
 * disk. A trash root holds the items under files, their .trashinfo records under info, and
 * possibly a directorysizes file. TrashCan::empty takes a list of such roots and gives either a
 * result with itemsRemoved or an error with a description.
 */
#include "Platform/System/TrashCan.h"

#include "support/TempHome.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <gtest/gtest.h>

namespace {

// Makes the missing parent folders first, so a test can name a deep path in one call. A failed
// ASSERT leaves this helper, not the calling test.
void write(const QString& path, const QByteArray& bytes = "x")
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Hidden and System bring in dot files and dangling links, without which a folder that still holds
// something could look empty.
QStringList entries(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

} // namespace

TEST(TrashCanTest, EmptiesWhatQtTrashedIntoTheHomeTrash)
{
    TempHome home;
    const QString document = home.path() + QStringLiteral("/report.txt");
    write(document);
    ASSERT_TRUE(QFile::moveToTrash(document));
    const QString trash = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Trash");
    // Makes sure that Qt chose this trash, so that the count of 1 below refers to the report.
    ASSERT_EQ(entries(trash + QStringLiteral("/files")).size(), 1);

    const auto emptied = TrashCan::empty({ trash });
    ASSERT_TRUE(emptied.has_value()) << emptied.error().description().toStdString();
    EXPECT_EQ(emptied->itemsRemoved, 1);
    EXPECT_TRUE(entries(trash + QStringLiteral("/files")).isEmpty());
    EXPECT_TRUE(entries(trash + QStringLiteral("/info")).isEmpty());
}

TEST(TrashCanTest, RemovesReadOnlyFoldersAndLinksWithoutTouchingWhatLinksPointAt)
{
    TempHome home;
    const QString trash = home.path() + QStringLiteral("/Trash");
    const QString outside = home.path() + QStringLiteral("/keep");
    write(outside + QStringLiteral("/canary.txt"), "still here");

    write(trash + QStringLiteral("/files/notes.txt"));
    write(trash + QStringLiteral("/files/project/src/deep/main.c"));
    // Without write permission on a folder an ordinary user cannot unlink its entries, so emptying
    // has to deal with the permissions on the way.
    QFile::setPermissions(trash + QStringLiteral("/files/project/src/deep"), QFile::ReadOwner | QFile::ExeOwner);
    QFile::setPermissions(trash + QStringLiteral("/files/project/src"), QFile::ReadOwner | QFile::ExeOwner);
    ASSERT_TRUE(QFile::link(outside, trash + QStringLiteral("/files/shortcut")));
    write(trash + QStringLiteral("/info/notes.txt.trashinfo"));
    write(trash + QStringLiteral("/info/project.trashinfo"));
    write(trash + QStringLiteral("/info/orphan.trashinfo"));
    write(trash + QStringLiteral("/directorysizes"));

    // The second root does not exist, and that must not spoil the result of the first.
    const auto emptied = TrashCan::empty({ trash, home.path() + QStringLiteral("/no-such-trash") });
    ASSERT_TRUE(emptied.has_value()) << emptied.error().description().toStdString();
    // Top-level items count: notes.txt, project and shortcut make 3. The nested main.c and the
    // orphan info record add nothing.
    EXPECT_EQ(emptied->itemsRemoved, 3);
    EXPECT_TRUE(entries(trash + QStringLiteral("/files")).isEmpty());
    EXPECT_TRUE(entries(trash + QStringLiteral("/info")).isEmpty());
    EXPECT_FALSE(QFile::exists(trash + QStringLiteral("/directorysizes")));
    QFile canary(outside + QStringLiteral("/canary.txt"));
    ASSERT_TRUE(canary.open(QIODevice::ReadOnly));
    // Following the shortcut link while removing would have deleted this file.
    EXPECT_EQ(canary.readAll(), QByteArray("still here"));
}

TEST(TrashCanTest, AnEmptyOrMissingTrashIsNotAnError)
{
    TempHome home;
    // This root has a files folder but no info folder, so both a partial and a missing trash are
    // covered.
    QDir().mkpath(home.path() + QStringLiteral("/Trash/files"));
    const auto emptied = TrashCan::empty({ home.path() + QStringLiteral("/Trash"), home.path() + QStringLiteral("/none") });
    ASSERT_TRUE(emptied.has_value());
    EXPECT_EQ(emptied->itemsRemoved, 0);
}
