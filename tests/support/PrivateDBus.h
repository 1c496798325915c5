#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <memory>
#include <vector>

// A message bus of the test's own (a private dbus-daemon) with python3-dbusmock services on it.
// Tests run side by side, so each one needs its own bus: mocks of the same well-known name on a
// shared bus would take the name from each other. The bus stands in for both the session and
// the system bus of the code under test.
class PrivateDBus {
public:
    PrivateDBus();
    ~PrivateDBus();
    PrivateDBus(const PrivateDBus&) = delete;
    PrivateDBus& operator=(const PrivateDBus&) = delete;

    bool isRunning() const { return !m_address.isEmpty(); }
    QString address() const { return m_address; }
    QDBusConnection connection() const;

    // Starts `python3 -m dbusmock <arguments>` on this bus and waits until `busName` is owned.
    // Examples: {"-t", "logind"} or {"org.gnome.SessionManager", "/org/gnome/SessionManager",
    // "org.gnome.SessionManager"}. A template may be a path to a template file.
    bool startMock(const QStringList& arguments, const QString& busName);

    // Calls a method of dbusmock's control interface (org.freedesktop.DBus.Mock) on an object.
    QDBusMessage mock(const QString& service, const QString& path, const QString& method,
        const QVariantList& arguments = {}) const;
    // The argument lists of every call of `method` that the mock object at `path` received.
    QList<QVariantList> calls(const QString& service, const QString& path, const QString& method) const;

private:
    QProcess m_daemon;
    QString m_address;
    QString m_connectionName;
    std::vector<std::unique_ptr<QProcess>> m_mocks;
};
