/*
 * Unmounts the mounted file systems that UDisks2 does not hint as system or ignored, plus disk
 * images attached by the current user, then lets go of what lies under them. The work runs on one
 * snapshot of UDisks2's objects: a first pass picks the targets, a second unmounts them one at a
 * time, and a third ejects and powers off the drives that came free. A failed unmount is noted and
 * the loop goes on, so one busy disk does not hold back the others. The constructor must register
 * the map types before a reply can be decoded.
 */
#include "Platform/System/DiskEjector.h"

#include "Platform/System/DBusServices.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QHash>
#include <QLoggingCategory>
#include <QSet>

#include <chrono>

#include <unistd.h>

using namespace std::chrono_literals;

namespace {

Q_LOGGING_CATEGORY(lcDisks, "com.vantrel.launcher.commands")

const QString service = QStringLiteral("org.freedesktop.UDisks2");
const QString root = QStringLiteral("/org/freedesktop/UDisks2");
const QString blockInterface = QStringLiteral("org.freedesktop.UDisks2.Block");
const QString filesystemInterface = QStringLiteral("org.freedesktop.UDisks2.Filesystem");
const QString driveInterface = QStringLiteral("org.freedesktop.UDisks2.Drive");
const QString loopInterface = QStringLiteral("org.freedesktop.UDisks2.Loop");
const QString encryptedInterface = QStringLiteral("org.freedesktop.UDisks2.Encrypted");
// UDisks2 writes "/" in an object-path property that refers to nothing, as D-Bus has no empty
// path.
const QString noObject = QStringLiteral("/");

// Unmounting flushes the disk's write cache, which can take a while on a slow stick.
constexpr auto unmountTimeout = 120s;
constexpr auto listTimeout = 10s;

using InterfaceMap = QMap<QString, QVariantMap>;
using ManagedObjects = QMap<QDBusObjectPath, InterfaceMap>;

// A missing property or one of another type also gives "/", so callers test for "no object" in
// just one way.
QString objectPath(const QVariant& value)
{
    if (value.canConvert<QDBusObjectPath>())
        return value.value<QDBusObjectPath>().path();
    return noObject;
}

// Unpacks a D-Bus array of byte arrays, which QtDBus leaves packed as a QDBusArgument inside the
// variant. A missing property gives an empty list.
QList<QByteArray> byteArrays(const QVariant& value)
{
    QList<QByteArray> result;
    if (!value.canConvert<QDBusArgument>())
        return result;
    const QDBusArgument argument = value.value<QDBusArgument>();
    argument.beginArray();
    while (!argument.atEnd()) {
        QByteArray bytes;
        argument >> bytes;
        result.append(bytes);
    }
    argument.endArray();
    return result;
}

// What the unmounting pass needs to know about one file system, collected before anything is
// changed.
struct Mounted {
    QString block;
    QString drive;          // "/" when none
    QString backingBlock;   // the encrypted container under a cleartext device, else "/"
    // Set up by the user who runs this process; such a device is a target even when hinted as
    // system, and is deleted once unmounted.
    bool isUserLoop = false;
    // The volume label, or the device path when there is no label; it appears only in failure
    // messages.
    QString name;
};

} // namespace

DiskEjector::DiskEjector(QDBusConnection systemBus)
    : m_bus(std::move(systemBus))
{
    // QtDBus can decode the nested maps of GetManagedObjects only into registered types; without
    // these two lines the reply would be invalid.
    qDBusRegisterMetaType<InterfaceMap>();
    qDBusRegisterMetaType<ManagedObjects>();
}

bool DiskEjector::isAvailable() const
{
    return DBusServices::isReachable(m_bus, service);
}

std::expected<int, SystemActionError> DiskEjector::ejectAll() const
{
    // The UDisks2 methods called through this take an options dictionary as their last argument,
    // sent empty here. Taking the timeout as milliseconds converts the constants: 120s arrives as
    // 120000, the unit QDBusConnection::call() expects.
    auto call = [this](const QString& path, const QString& interface, const QString& method,
                    std::chrono::milliseconds timeout) {
        QDBusMessage message = QDBusMessage::createMethodCall(service, path, interface, method);
        message << QVariantMap();
        return m_bus.call(message, QDBus::Block, static_cast<int>(timeout.count()));
    };

    const QDBusReply<ManagedObjects> reply = m_bus.call(
        QDBusMessage::createMethodCall(service, root, QStringLiteral("org.freedesktop.DBus.ObjectManager"),
            QStringLiteral("GetManagedObjects")),
        QDBus::Block, static_cast<int>(listTimeout.count()));
    if (!reply.isValid())
        return std::unexpected(SystemActionError::failed(QStringLiteral("The disk service did not answer: ")
            + reply.error().message()));
    const ManagedObjects objects = reply.value();

    // A missing object, interface or property ends as an invalid QVariant, which reads below as
    // "/", an empty string or false.
    auto blockProperty = [&objects](const QString& block, const QString& name) {
        return objects.value(QDBusObjectPath(block)).value(blockInterface).value(name);
    };

    const uint ourUid = ::getuid();
    QList<Mounted> targets;
    QSet<QString> keptMounted; // drives that also hold file systems we leave mounted
    for (auto it = objects.cbegin(); it != objects.cend(); ++it) {
        const InterfaceMap& interfaces = it.value();
        // Block devices such as swap areas or whole partitioned disks have no file system
        // interface and drop out here.
        if (!interfaces.contains(blockInterface) || !interfaces.contains(filesystemInterface))
            continue;
        if (byteArrays(interfaces.value(filesystemInterface).value(QStringLiteral("MountPoints"))).isEmpty())
            continue;
        Mounted mounted;
        mounted.block = it.key().path();
        mounted.backingBlock = objectPath(blockProperty(mounted.block, QStringLiteral("CryptoBackingDevice")));
        // A cleartext device takes its drive and hints from the encrypted container under it.
        const QString hintsFrom = mounted.backingBlock != noObject ? mounted.backingBlock : mounted.block;
        mounted.drive = objectPath(blockProperty(mounted.block, QStringLiteral("Drive")));
        // A cleartext device may name no drive itself. Without this second look its drive would
        // never be ejected.
        if (mounted.drive == noObject)
            mounted.drive = objectPath(blockProperty(hintsFrom, QStringLiteral("Drive")));
        // value() returns a copy; binding it to a const reference keeps that copy alive until the
        // end of this round.
        const InterfaceMap& hintsInterfaces = objects.value(QDBusObjectPath(hintsFrom));
        mounted.isUserLoop = hintsInterfaces.contains(loopInterface)
            && hintsInterfaces.value(loopInterface).value(QStringLiteral("SetupByUID")).toUInt() == ourUid;
        mounted.name = blockProperty(mounted.block, QStringLiteral("IdLabel")).toString();
        // UDisks2 sends the device path as bytes ending in a NUL, which must not end up in the
        // message.
        if (mounted.name.isEmpty())
            mounted.name = QString::fromUtf8(blockProperty(mounted.block, QStringLiteral("Device")).toByteArray())
                               .remove(QChar(0));
        const bool system = blockProperty(hintsFrom, QStringLiteral("HintSystem")).toBool();
        const bool ignored = blockProperty(hintsFrom, QStringLiteral("HintIgnore")).toBool();
        // The drive is remembered, not just skipped: if one partition of a disk is hinted as
        // system and another is not, the second is unmounted but the disk keeps its power.
        if ((system || ignored) && !mounted.isUserLoop) {
            keptMounted.insert(mounted.drive);
            continue;
        }
        targets.append(mounted);
    }

    int unmounted = 0;
    QStringList failures;
    QHash<QString, bool> driveIsFree; // drive → every target on it came off
    for (const Mounted& target : std::as_const(targets)) {
        const QDBusMessage answer = call(target.block, filesystemInterface, QStringLiteral("Unmount"), unmountTimeout);
        const bool ok = answer.type() != QDBusMessage::ErrorMessage;
        // One failure marks the drive for good: results of ok, failed, ok leave true, false,
        // false.
        if (target.drive != noObject)
            driveIsFree[target.drive] = driveIsFree.value(target.drive, true) && ok;
        if (!ok) {
            failures.append(QStringLiteral("“%1”: %2").arg(target.name, answer.errorMessage()));
            continue;
        }
        ++unmounted;
        // The order matters: a container can be locked only after its cleartext device is
        // unmounted, and the loop device under it can be detached only after that. A refusal of
        // either call does not count as a failure.
        if (target.backingBlock != noObject)
            call(target.backingBlock, encryptedInterface, QStringLiteral("Lock"), listTimeout);
        if (target.isUserLoop) {
            // In an encrypted disk image the loop device is the container, not the cleartext
            // device that was mounted.
            const QString loop = target.backingBlock != noObject ? target.backingBlock : target.block;
            call(loop, loopInterface, QStringLiteral("Delete"), listTimeout);
        }
    }

    // With two targets on one stick, one unmounted and one busy, the stick is left alone here,
    // since ejecting it would pull the busy one away.
    for (auto it = driveIsFree.cbegin(); it != driveIsFree.cend(); ++it) {
        if (!it.value() || keptMounted.contains(it.key()))
            continue;
        const QVariantMap drive = objects.value(QDBusObjectPath(it.key())).value(driveInterface);
        // Ejecting the medium and cutting the power are both best effort: a stick that refuses
        // one usually accepts the other, and it is unmounted and safe either way.
        if (drive.value(QStringLiteral("Ejectable")).toBool()) {
            const QDBusMessage answer = call(it.key(), driveInterface, QStringLiteral("Eject"), listTimeout);
            if (answer.type() == QDBusMessage::ErrorMessage)
                qCInfo(lcDisks, "Vantrel: eject of %s refused: %s", qUtf8Printable(it.key()),
                    qUtf8Printable(answer.errorMessage()));
        }
        if (drive.value(QStringLiteral("CanPowerOff")).toBool()) {
            const QDBusMessage answer = call(it.key(), driveInterface, QStringLiteral("PowerOff"), listTimeout);
            if (answer.type() == QDBusMessage::ErrorMessage)
                qCInfo(lcDisks, "Vantrel: power-off of %s refused: %s", qUtf8Printable(it.key()),
                    qUtf8Printable(answer.errorMessage()));
        }
    }

    if (!failures.isEmpty())
        return std::unexpected(SystemActionError::failed(QStringLiteral("Couldn't eject ") + failures.join(QStringLiteral("; "))));
    return unmounted;
}
