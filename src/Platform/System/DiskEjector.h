#pragma once

#include "Platform/System/SystemActionError.h"

#include <QDBusConnection>

#include <expected>

// Ejects the user's removable disks through UDisks2: unmounts every mounted file system that is
// not part of the system (USB drives, memory cards, disk images the user attached), locks the
// encrypted containers under them, detaches the disk images and powers the drives off.
class DiskEjector {
public:
    explicit DiskEjector(QDBusConnection systemBus);

    bool isAvailable() const;

    // Blocks while the disks are flushed and unmounted: call it off the GUI thread.
    // Returns how many file systems were unmounted; fails when any disk stayed, after ejecting
    // all the others.
    std::expected<int, SystemActionError> ejectAll() const;

private:
    QDBusConnection m_bus;
};
