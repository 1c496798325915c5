/*
 * Checks which calls DiskEjector sends to UDisks2 and how it sums up the outcome. A mock service
 * on a private bus plays the disk service; the tests fill it with drives, filesystems, encrypted
 * containers and loop devices, run ejectAll() once, and count the calls logged for each object
 * path. The objects have to be added before ejectAll() runs, and no real disk is touched.
 */
#include "Platform/System/DiskEjector.h"

#include "support/PrivateDBus.h"

#include <QDBusObjectPath>
#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

const QString udisks = QStringLiteral("org.freedesktop.UDisks2");
const QString root = QStringLiteral("/org/freedesktop/UDisks2");
// D-Bus has no empty object path, so UDisks2 uses "/" where a property refers to no object.
const QString none = QStringLiteral("/");

class DiskEjectorTest : public ::testing::Test {
protected:
    // The bus has to run before the mock can join it. The template is found through the source
    // folder fixed at build time, so the tests can start from any working directory.
    void SetUp() override
    {
        ASSERT_TRUE(bus.isRunning()) << "dbus-daemon could not be started";
        const QString mockTemplate = QStringLiteral(QT_TESTCASE_SOURCEDIR "/Platform/System/udisks2_mock.py");
        ASSERT_TRUE(bus.startMock({ QStringLiteral("-t"), mockTemplate }, udisks));
    }

    // Calls one of the template's Add methods and returns the path of the new object, which the
    // tests later pass to calls(). EXPECT is used because ASSERT cannot leave a function that
    // returns a value; after an error the path is empty.
    QString add(const QString& method, const QVariantList& arguments)
    {
        const QDBusMessage answer = bus.mock(udisks, root, method, arguments);
        EXPECT_EQ(answer.type(), QDBusMessage::ReplyMessage) << answer.errorMessage().toStdString();
        return answer.arguments().value(0).toString();
    }
    QString drive(const QString& name, bool ejectable, bool canPowerOff)
    {
        return add(QStringLiteral("AddDrive"), { name, ejectable, canPowerOff });
    }
    // A null mount point stands for a filesystem that is not mounted, busy makes its unmounting
    // fail, and backing names the encrypted container it was unlocked from. Paths are wrapped in
    // QDBusObjectPath because a plain QString would travel as a string, which is a different D-Bus
    // type.
    QString filesystem(const QString& name, const QString& drive, const QString& label, bool system,
        const QString& mountPoint, bool busy = false, const QString& backing = none)
    {
        return add(QStringLiteral("AddFilesystem"), { name, QVariant::fromValue(QDBusObjectPath(drive)),
                                                         QVariant::fromValue(QDBusObjectPath(backing)), label, system,
                                                         mountPoint, busy });
    }
    int calls(const QString& path, const QString& method) { return bus.calls(udisks, path, method).size(); }

    PrivateDBus bus;
};

} // namespace

TEST_F(DiskEjectorTest, UnmountsAndPowersOffRemovableDisksAndLeavesSystemDisksAlone)
{
    // The three drives cover the possible endings: the stick can only be powered off, the card can
    // only be ejected, and the internal disk allows neither.
    const QString stick = drive(QStringLiteral("stick"), false, true);
    const QString stickData = filesystem(QStringLiteral("sdb1"), stick, QStringLiteral("STICK"), false, QStringLiteral("/media/u/STICK"));
    const QString card = drive(QStringLiteral("card"), true, false);
    const QString cardData = filesystem(QStringLiteral("mmcblk0p1"), card, QStringLiteral("CARD"), false, QStringLiteral("/media/u/CARD"));
    const QString internal = drive(QStringLiteral("ssd"), false, false);
    const QString rootFs = filesystem(QStringLiteral("nvme0n1p2"), internal, QString(), true, QStringLiteral("/"));
    const QString unmounted = filesystem(QStringLiteral("sdb2"), stick, QStringLiteral("SPARE"), false, QString());

    const DiskEjector ejector(bus.connection());
    ASSERT_TRUE(ejector.isAvailable());
    const auto ejected = ejector.ejectAll();
    ASSERT_TRUE(ejected.has_value()) << ejected.error().description().toStdString();
    // Stick and card make two. The unmounted SPARE partition on the stick adds nothing to the
    // count.
    EXPECT_EQ(*ejected, 2);

    EXPECT_EQ(calls(stickData, QStringLiteral("Unmount")), 1);
    EXPECT_EQ(calls(cardData, QStringLiteral("Unmount")), 1);
    EXPECT_EQ(calls(unmounted, QStringLiteral("Unmount")), 0);
    EXPECT_EQ(calls(rootFs, QStringLiteral("Unmount")), 0);
    EXPECT_EQ(calls(stick, QStringLiteral("PowerOff")), 1);
    EXPECT_EQ(calls(stick, QStringLiteral("Eject")), 0);
    EXPECT_EQ(calls(card, QStringLiteral("Eject")), 1);
    EXPECT_EQ(calls(card, QStringLiteral("PowerOff")), 0);
    // Counts cannot be negative, so a sum of zero means that neither call was made.
    EXPECT_EQ(calls(internal, QStringLiteral("PowerOff")) + calls(internal, QStringLiteral("Eject")), 0);
}

TEST_F(DiskEjectorTest, ABusyDiskIsReportedAndKeepsItsPowerWhileTheOthersGo)
{
    const QString busyDrive = drive(QStringLiteral("busy"), false, true);
    // The final true makes the mock refuse to unmount this filesystem.
    filesystem(QStringLiteral("sdc1"), busyDrive, QStringLiteral("BACKUP"), false, QStringLiteral("/media/u/BACKUP"), true);
    const QString freeDrive = drive(QStringLiteral("free"), false, true);
    const QString freeData = filesystem(QStringLiteral("sdd1"), freeDrive, QStringLiteral("PHOTOS"), false, QStringLiteral("/media/u/PHOTOS"));

    // One busy disk must not end the run: the other drive is still unmounted and powered off,
    // although the overall result is an error.
    const auto ejected = DiskEjector(bus.connection()).ejectAll();
    ASSERT_FALSE(ejected.has_value());
    const QString message = ejected.error().description();
    // The message has to carry both the label, so the user knows which disk is meant, and the
    // reason given by the service.
    EXPECT_TRUE(message.contains(QStringLiteral("BACKUP"))) << message.toStdString();
    EXPECT_TRUE(message.contains(QStringLiteral("target is busy"))) << message.toStdString();
    // Cutting the power while a filesystem is still mounted could lose data that has not been
    // written.
    EXPECT_EQ(calls(busyDrive, QStringLiteral("PowerOff")), 0);
    EXPECT_EQ(calls(freeData, QStringLiteral("Unmount")), 1);
    EXPECT_EQ(calls(freeDrive, QStringLiteral("PowerOff")), 1);
}

TEST_F(DiskEjectorTest, LocksEncryptedContainersAndDetachesTheUsersDiskImages)
{
    // Builds a chain of drive, encrypted partition and unlocked filesystem. In the name dm_2d0,
    // _2d is the escaped hyphen of dm-0, because object paths do not allow hyphens.
    const QString vault = drive(QStringLiteral("vault"), false, true);
    const QString container = add(QStringLiteral("AddEncrypted"), { QStringLiteral("sde1"), QVariant::fromValue(QDBusObjectPath(vault)) });
    // The unlocked filesystem names no drive itself, so the vault can be reached only through the
    // container.
    const QString cleartext = filesystem(QStringLiteral("dm_2d0"), none, QStringLiteral("SECRET"), false,
        QStringLiteral("/media/u/SECRET"), false, container);
    const QString image = add(QStringLiteral("AddLoop"), { QStringLiteral("loop0"), uint(::getuid()), QStringLiteral("/media/u/ISO") });
    // The owner decides here: an image set up under another user id must stay attached. The cast
    // to uint gives the argument the unsigned D-Bus type.
    const QString othersImage = add(QStringLiteral("AddLoop"), { QStringLiteral("loop1"), uint(::getuid() + 1), QString() });

    const auto ejected = DiskEjector(bus.connection()).ejectAll();
    ASSERT_TRUE(ejected.has_value()) << ejected.error().description().toStdString();
    // The vault and the user's own image make two; the other user's image is not counted.
    EXPECT_EQ(*ejected, 2);
    EXPECT_EQ(calls(cleartext, QStringLiteral("Unmount")), 1);
    EXPECT_EQ(calls(container, QStringLiteral("Lock")), 1);
    EXPECT_EQ(calls(vault, QStringLiteral("PowerOff")), 1);
    EXPECT_EQ(calls(image, QStringLiteral("Unmount")), 1);
    EXPECT_EQ(calls(image, QStringLiteral("Delete")), 1);
    EXPECT_EQ(calls(othersImage, QStringLiteral("Delete")), 0);
}

// A plain TEST, because the fixture's SetUp would start the mock whose absence matters here. A
// missing service has to give an error, not a successful count of zero.
TEST(DiskEjectorWithoutServiceTest, ReportsTheMissingServiceInsteadOfSucceeding)
{
    PrivateDBus bus;
    ASSERT_TRUE(bus.isRunning());
    const DiskEjector ejector(bus.connection());
    EXPECT_FALSE(ejector.isAvailable());
    EXPECT_FALSE(ejector.ejectAll().has_value());
}
