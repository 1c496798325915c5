#pragma once

#include <QDBusConnection>
#include <QHash>
#include <QObject>
#include <QPair>
#include <QString>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>

class QDBusMessage;
class QDBusServiceWatcher;

// Whether the keyboard focus is in a password field, as far as the desktop's accessibility bus
// tells: X11 itself has no such flag. Listens for focus changes on that bus and asks each newly
// focused object for its role, never waiting on the GUI thread. Programs that are not on the bus
// (most programs without a toolkit bridge, Qt programs with accessibility off) are never known
// to show a password field; the bus is only listened to, accessibility is never switched on.
class PasswordFocus : public QObject {
    Q_OBJECT
public:
    // The role the accessibility bus gives a text field that hides what is typed.
    static constexpr std::uint32_t passwordTextRole = 40;
    // A focused object that does not tell its role within this time counts as no password field.
    static constexpr std::chrono::milliseconds roleTimeout { 1000 };
    // Roles kept at most; the cache starts afresh beyond.
    static constexpr int roleCacheLimit = 4096;

    // Starts looking for the bus at once: the address in AT_SPI_BUS_ADDRESS when set (as every
    // accessibility client honours it), else the one the session's org.a11y.Bus gives.
    explicit PasswordFocus(QObject* parent = nullptr);
    ~PasswordFocus() override;

    // Connected to the accessibility bus and told of focus changes.
    bool isListening() const { return m_listening; }
    // True while the focused object is a password field, and while the role of a newly focused
    // object is still being asked for.
    bool isPasswordFocused() const { return m_focus.pending || m_focus.password; }

signals:
    void listeningChanged();
    void passwordFocusedChanged();

private:
    using ObjectKey = QPair<QString, QString>; // bus name, object path

    struct Focus {
        ObjectKey object;
        bool pending = false;
        bool password = false;
    };

    void askForAddress();
    void connectTo(const QString& address);
    void connected(const QString& connectionName);
    void registerEvent(const QString& event);
    Q_SLOT void stateChanged(const QDBusMessage& message);
    Q_SLOT void roleChanged(const QDBusMessage& message);
    void applicationLeft(const QString& service);
    void focusOn(const ObjectKey& object);
    void setFocus(Focus focus);

    QString m_connectionName;
    QDBusServiceWatcher* m_watcher = nullptr;
    // Tells a connection still being made on a worker thread that nobody wants it any more.
    std::shared_ptr<std::atomic_bool> m_gone = std::make_shared<std::atomic_bool>(false);
    bool m_listening = false;
    Focus m_focus;
    // Numbers each focus change so that a late role answer for an earlier focus is dropped.
    std::uint64_t m_focusSerial = 0;
    QHash<ObjectKey, std::uint32_t> m_roles;
};
