'''UDisks2 stand-in for the disk-eject tests: drives and block devices are added by the test.'''

import dbus

from dbusmock import MOCK_IFACE, mockobject

BUS_NAME = 'org.freedesktop.UDisks2'
MAIN_OBJ = '/org/freedesktop/UDisks2'
MAIN_IFACE = 'org.freedesktop.UDisks2.Manager'
SYSTEM_BUS = True
IS_OBJECT_MANAGER = True

BLOCK = 'org.freedesktop.UDisks2.Block'
FILESYSTEM = 'org.freedesktop.UDisks2.Filesystem'
DRIVE = 'org.freedesktop.UDisks2.Drive'
ENCRYPTED = 'org.freedesktop.UDisks2.Encrypted'
LOOP = 'org.freedesktop.UDisks2.Loop'
NONE = dbus.ObjectPath('/')


def load(mock, parameters):
    mock.AddProperties(MAIN_IFACE, {'Version': '2.9.4'})


def _block(self, name, drive, backing, label, system):
    path = MAIN_OBJ + '/block_devices/' + name
    self.AddObject(path, BLOCK, {
        'Device': dbus.ByteArray(('/dev/' + name).encode() + b'\0'),
        'Drive': dbus.ObjectPath(drive),
        'CryptoBackingDevice': dbus.ObjectPath(backing),
        'IdLabel': label,
        'HintSystem': dbus.Boolean(system),
        'HintIgnore': dbus.Boolean(False),
    }, [])
    return path


def _filesystem(path, mount_point, busy):
    obj = mockobject.objects[path]
    points = [dbus.ByteArray(mount_point.encode() + b'\0')] if mount_point else []
    obj.AddProperties(FILESYSTEM, {'MountPoints': dbus.Array(points, signature='ay')})
    if busy:
        code = 'raise dbus.exceptions.DBusException("target is busy", name="org.freedesktop.UDisks2.Error.DeviceBusy")'
    else:
        code = 'self.Set("%s", "MountPoints", dbus.Array([], signature="ay"))' % FILESYSTEM
    obj.AddMethod(FILESYSTEM, 'Unmount', 'a{sv}', '', code)


@dbus.service.method(MOCK_IFACE, in_signature='sbb', out_signature='s')
def AddDrive(self, name, ejectable, can_power_off):
    path = MAIN_OBJ + '/drives/' + name
    self.AddObject(path, DRIVE, {
        'Id': name,
        'Removable': dbus.Boolean(ejectable or can_power_off),
        'Ejectable': dbus.Boolean(ejectable),
        'CanPowerOff': dbus.Boolean(can_power_off),
    }, [('Eject', 'a{sv}', '', ''), ('PowerOff', 'a{sv}', '', '')])
    return path


@dbus.service.method(MOCK_IFACE, in_signature='sossbsb', out_signature='s')
def AddFilesystem(self, name, drive, backing, label, system, mount_point, busy):
    path = _block(self, name, drive, backing, label, system)
    _filesystem(path, mount_point, busy)
    return path


@dbus.service.method(MOCK_IFACE, in_signature='so', out_signature='s')
def AddEncrypted(self, name, drive):
    path = _block(self, name, drive, '/', '', False)
    mockobject.objects[path].AddMethod(ENCRYPTED, 'Lock', 'a{sv}', '', '')
    return path


@dbus.service.method(MOCK_IFACE, in_signature='sus', out_signature='s')
def AddLoop(self, name, uid, mount_point):
    path = _block(self, name, '/', '/', name, False)
    obj = mockobject.objects[path]
    obj.AddProperties(LOOP, {'SetupByUID': dbus.UInt32(uid), 'BackingFile': dbus.ByteArray(b'/tmp/image.iso\0')})
    obj.AddMethod(LOOP, 'Delete', 'a{sv}', '', '')
    _filesystem(path, mount_point, False)
    return path
