/*
 * Ends, locks and suspends the session, or keeps it awake, by blocking D-Bus calls to the services
 * found running. endSession() and lock() try the desktop's own services first and logind after
 * them; the first one found gets the request, and its error is returned without trying the next.
 * suspend() uses logind alone, while inhibit() can hold a logind block and a desktop inhibitor
 * together. The descriptor and cookies that inhibit() receives are kept under a mutex until
 * uninhibit(), which the destructor also calls, gives them back.
 */
#include "Platform/System/SessionControl.h"

#include "Platform/System/DBusServices.h"
#include "Platform/System/Shell.h"

#include <QDBusMessage>
#include <QDBusObjectPath>

#include <chrono>

using namespace std::chrono_literals;

namespace {

// A session manager may first ask every application whether it can quit.
constexpr auto endSessionTimeout = 30s;
// The default of call(). It also applies when logind ends the session, as logind does not wait for
// applications to agree.
constexpr auto callTimeout = 10s;

// logind is on the system bus; the desktop services below are on the session bus.
const QString logind = QStringLiteral("org.freedesktop.login1");
const QString logindPath = QStringLiteral("/org/freedesktop/login1");
const QString logindManager = QStringLiteral("org.freedesktop.login1.Manager");
const QString gnomeSession = QStringLiteral("org.gnome.SessionManager");
const QString kdeShutdown = QStringLiteral("org.kde.Shutdown");
const QString kdeSessionServer = QStringLiteral("org.kde.ksmserver");
const QString xfceSession = QStringLiteral("org.xfce.SessionManager");
const QString gnomeScreenSaver = QStringLiteral("org.gnome.ScreenSaver");
const QString screenSaver = QStringLiteral("org.freedesktop.ScreenSaver");

// KDE's end-session arguments: do not ask again, and the kind of ending.
constexpr int kdeNoConfirmation = 0;
// These values go over the bus as they are, so they must keep KDE's numbering and not follow the
// order of EndAction.
constexpr int kdeLogout = 0;
constexpr int kdeReboot = 1;
constexpr int kdeHalt = 2;
constexpr int kdeDefaultMode = -1;
// GNOME's logout mode that skips its own confirmation dialog (ours has been answered).
constexpr uint gnomeLogoutWithoutDialog = 1;
// GNOME inhibitor flags: suspending and marking the session idle.
constexpr uint gnomeInhibitSuspendAndIdle = 4 | 8;

const QString appName = QStringLiteral("Vantrel");
const QString keepAwakeReason = QStringLiteral("Keep Computer Awake is on");

// Waits for the answer without running an event loop. A refusal and a timeout both come back as an
// ErrorMessage, so callers need to test only the type. The timeout parameter converts to
// milliseconds: 30s is sent on as 30000.
QDBusMessage call(const QDBusConnection& bus, const QString& service, const QString& path, const QString& interface,
    const QString& method, const QVariantList& arguments = {}, std::chrono::milliseconds timeout = callTimeout)
{
    QDBusMessage message = QDBusMessage::createMethodCall(service, path, interface, method);
    message.setArguments(arguments);
    return bus.call(message, QDBus::Block, static_cast<int>(timeout.count()));
}

// Reduces an answer to success or its error text. A timeout counts as a failure too, although the
// service may still carry out the request.
std::expected<void, SystemActionError> checked(const QDBusMessage& answer)
{
    if (answer.type() == QDBusMessage::ErrorMessage)
        return std::unexpected(SystemActionError::failed(answer.errorMessage()));
    return {};
}

} // namespace

SessionControl::SessionControl(SystemEnvironment environment)
    : m_environment(std::move(environment))
{
}

SessionControl::~SessionControl()
{
    // Gives back what is still held, so that the computer is not kept awake after this object is
    // gone.
    uninhibit();
}

// Tests the same services as endSession() and must be kept in step with it; otherwise an ending
// would be offered that nothing can carry out, or one that works would be hidden.
bool SessionControl::canEndSession() const
{
    const QDBusConnection& session = m_environment.sessionBus;
    return DBusServices::isRunning(session, gnomeSession) || DBusServices::isRunning(session, kdeShutdown)
        || DBusServices::isRunning(session, kdeSessionServer) || DBusServices::isRunning(session, xfceSession)
        || DBusServices::isReachable(m_environment.systemBus, logind);
}

// Covers the four ways that lock() tries, the external tool included.
bool SessionControl::canLock() const
{
    return DBusServices::isRunning(m_environment.sessionBus, gnomeScreenSaver)
        || DBusServices::isRunning(m_environment.sessionBus, screenSaver)
        || DBusServices::isReachable(m_environment.systemBus, logind)
        || !m_environment.tool(QStringLiteral("xdg-screensaver")).isEmpty();
}

bool SessionControl::canSuspend() const
{
    return DBusServices::isReachable(m_environment.systemBus, logind);
}

// One of the three is enough, because inhibit() succeeds as soon as it holds a single block.
bool SessionControl::canInhibit() const
{
    return DBusServices::isReachable(m_environment.systemBus, logind)
        || DBusServices::isRunning(m_environment.sessionBus, gnomeSession)
        || DBusServices::isRunning(m_environment.sessionBus, screenSaver);
}

std::expected<void, SystemActionError> SessionControl::endSession(EndAction action) const
{
    const QDBusConnection& session = m_environment.sessionBus;
    if (DBusServices::isRunning(session, gnomeSession)) {
        const QString path = QStringLiteral("/org/gnome/SessionManager");
        switch (action) {
        case EndAction::restart:
            return checked(call(session, gnomeSession, path, gnomeSession, QStringLiteral("Reboot"), {}, endSessionTimeout));
        case EndAction::shutDown:
            return checked(call(session, gnomeSession, path, gnomeSession, QStringLiteral("Shutdown"), {}, endSessionTimeout));
        case EndAction::logOut:
            // The mode must travel as an unsigned integer. A plain int would have another D-Bus
            // type and not match the method's signature.
            return checked(call(session, gnomeSession, path, gnomeSession, QStringLiteral("Logout"),
                { QVariant::fromValue(gnomeLogoutWithoutDialog) }, endSessionTimeout));
        }
    }
    if (DBusServices::isRunning(session, kdeShutdown)) {
        const QString method = action == EndAction::restart ? QStringLiteral("logoutAndReboot")
            : action == EndAction::shutDown                 ? QStringLiteral("logoutAndShutdown")
                                                            : QStringLiteral("logout");
        return checked(call(session, kdeShutdown, QStringLiteral("/Shutdown"), kdeShutdown, method, {}, endSessionTimeout));
    }
    if (DBusServices::isRunning(session, kdeSessionServer)) {
        // A shutdown gives type 2, so the arguments sent are 0, 2 and -1. Whatever is neither
        // restart nor shutdown becomes a logout.
        const int type = action == EndAction::restart ? kdeReboot : action == EndAction::shutDown ? kdeHalt : kdeLogout;
        return checked(call(session, kdeSessionServer, QStringLiteral("/KSMServer"),
            QStringLiteral("org.kde.KSMServerInterface"), QStringLiteral("logout"),
            { kdeNoConfirmation, type, kdeDefaultMode }, endSessionTimeout));
    }
    if (DBusServices::isRunning(session, xfceSession)) {
        const QString path = QStringLiteral("/org/xfce/SessionManager");
        // The interface name has a dot between Session and Manager that the bus name lacks; the
        // two are not interchangeable.
        const QString interface = QStringLiteral("org.xfce.Session.Manager");
        // "allow save": keep whatever the user set about saving the session.
        switch (action) {
        case EndAction::restart:
            return checked(call(session, xfceSession, path, interface, QStringLiteral("Restart"), { true }, endSessionTimeout));
        case EndAction::shutDown:
            return checked(call(session, xfceSession, path, interface, QStringLiteral("Shutdown"), { true }, endSessionTimeout));
        case EndAction::logOut:
            // Logout takes one flag more than the other two, in front: false keeps Xfce from
            // showing its own dialog.
            return checked(call(session, xfceSession, path, interface, QStringLiteral("Logout"), { false, true }, endSessionTimeout));
        }
    }
    // Without a known session manager, logind is the last resort.
    if (!DBusServices::isReachable(m_environment.systemBus, logind))
        return std::unexpected(SystemActionError::notAvailable(QStringLiteral("Ending the session")));
    switch (action) {
    case EndAction::restart:
        // The argument is logind's interactive flag: with true, polkit may ask the user to
        // authenticate where it would otherwise refuse at once.
        return checked(call(m_environment.systemBus, logind, logindPath, logindManager, QStringLiteral("Reboot"), { true }));
    case EndAction::shutDown:
        return checked(call(m_environment.systemBus, logind, logindPath, logindManager, QStringLiteral("PowerOff"), { true }));
    case EndAction::logOut:
        return logindSessionCall(QStringLiteral("Terminate"));
    }
    return {};
}

// Works in two steps, because logind's session methods belong to an object whose path must first
// be looked up from the session id. An unknown id ends the call at the first step with logind's
// own error.
std::expected<void, SystemActionError> SessionControl::logindSessionCall(const QString& method) const
{
    const QDBusMessage found = call(m_environment.systemBus, logind, logindPath, logindManager,
        QStringLiteral("GetSession"), { m_environment.sessionId });
    // The check for an empty answer must come before constFirst(), which may not be called on an
    // empty list.
    if (found.type() == QDBusMessage::ErrorMessage || found.arguments().isEmpty())
        return std::unexpected(SystemActionError::failed(found.errorMessage()));
    const QString path = found.arguments().constFirst().value<QDBusObjectPath>().path();
    return checked(call(m_environment.systemBus, logind, path, QStringLiteral("org.freedesktop.login1.Session"), method));
}

std::expected<void, SystemActionError> SessionControl::lock() const
{
    const QDBusConnection& session = m_environment.sessionBus;
    if (DBusServices::isRunning(session, gnomeScreenSaver))
        return checked(call(session, gnomeScreenSaver, QStringLiteral("/org/gnome/ScreenSaver"), gnomeScreenSaver,
            QStringLiteral("Lock")));
    if (DBusServices::isRunning(session, screenSaver))
        return checked(call(session, screenSaver, QStringLiteral("/org/freedesktop/ScreenSaver"), screenSaver,
            QStringLiteral("Lock")));
    // logind only signals the session that it should lock, so success means the request was
    // accepted, not that the screen is already locked.
    if (DBusServices::isReachable(m_environment.systemBus, logind))
        return logindSessionCall(QStringLiteral("Lock"));
    // The external tool comes last, when no service on either bus could take the request.
    if (const QString tool = m_environment.tool(QStringLiteral("xdg-screensaver")); !tool.isEmpty()) {
        if (Shell::execute(tool, { QStringLiteral("lock") }).succeeded())
            return {};
        return std::unexpected(SystemActionError::failed(QStringLiteral("xdg-screensaver could not lock the screen.")));
    }
    return std::unexpected(SystemActionError::notAvailable(QStringLiteral("Locking the screen")));
}

std::expected<void, SystemActionError> SessionControl::suspend() const
{
    if (!DBusServices::isReachable(m_environment.systemBus, logind))
        return std::unexpected(SystemActionError::notAvailable(QStringLiteral("Sleep")));
    const QDBusMessage can = call(m_environment.systemBus, logind, logindPath, logindManager, QStringLiteral("CanSuspend"));
    // Only "no" and "na" stop here. "yes" and "challenge" go on, the latter because the
    // interactive flag below lets the user authenticate. If the question itself fails, Suspend is
    // still tried and reports its own error.
    if (can.type() != QDBusMessage::ErrorMessage && !can.arguments().isEmpty()) {
        const QString answer = can.arguments().constFirst().toString();
        if (answer == QStringLiteral("no") || answer == QStringLiteral("na"))
            return std::unexpected(SystemActionError::notAvailable(QStringLiteral("Sleep")));
    }
    return checked(call(m_environment.systemBus, logind, logindPath, logindManager, QStringLiteral("Suspend"), { true }));
}

// Can be called again while something is held: a block already in hand is not taken twice, but one
// that was refused earlier is tried anew.
std::expected<void, SystemActionError> SessionControl::inhibit()
{
    // Held during the D-Bus calls as well, so an uninhibit() on another thread waits for them and
    // then releases all that was obtained.
    std::lock_guard lock(m_mutex);
    QString firstError;
    if (!m_sleepBlock && DBusServices::isReachable(m_environment.systemBus, logind)) {
        const QDBusMessage answer = call(m_environment.systemBus, logind, logindPath, logindManager,
            QStringLiteral("Inhibit"), { QStringLiteral("sleep:idle"), appName, keepAwakeReason, QStringLiteral("block") });
        // logind answers with a file descriptor, and its block lasts as long as that stays open,
        // so it must be stored and not just checked.
        if (answer.type() != QDBusMessage::ErrorMessage && !answer.arguments().isEmpty())
            m_sleepBlock = answer.arguments().constFirst().value<QDBusUnixFileDescriptor>();
        else
            firstError = answer.errorMessage();
    }
    const QDBusConnection& session = m_environment.sessionBus;
    // Asked even when logind has agreed, since the desktop handles an idle session, such as
    // blanking the screen, by itself. One desktop inhibitor is enough: if GNOME's session manager
    // runs, the screen saver service is not asked, even after a refusal.
    if (!m_gnomeCookie && !m_screenSaverCookie) {
        if (DBusServices::isRunning(session, gnomeSession)) {
            // The 0u stands for no window, and the flags combine to 4 | 8 = 12. Both must be
            // unsigned to match the method's signature.
            const QDBusMessage answer = call(session, gnomeSession, QStringLiteral("/org/gnome/SessionManager"), gnomeSession,
                QStringLiteral("Inhibit"),
                { QStringLiteral("com.vantrel.launcher"), 0u, keepAwakeReason, gnomeInhibitSuspendAndIdle });
            if (answer.type() != QDBusMessage::ErrorMessage && !answer.arguments().isEmpty())
                m_gnomeCookie = answer.arguments().constFirst().toUInt();
        } else if (DBusServices::isRunning(session, screenSaver)) {
            const QDBusMessage answer = call(session, screenSaver, QStringLiteral("/org/freedesktop/ScreenSaver"),
                screenSaver, QStringLiteral("Inhibit"), { appName, keepAwakeReason });
            if (answer.type() != QDBusMessage::ErrorMessage && !answer.arguments().isEmpty())
                m_screenSaverCookie = answer.arguments().constFirst().toUInt();
        }
    }
    // Tests whether a cookie is present, not its number, so a cookie of 0 counts as held.
    m_inhibiting = m_sleepBlock || m_gnomeCookie || m_screenSaverCookie;
    if (m_inhibiting)
        return {};
    // Only logind's error text is kept. It is empty when logind was not asked, and the result is
    // then "not available" instead of "failed".
    if (firstError.isEmpty())
        return std::unexpected(SystemActionError::notAvailable(QStringLiteral("Keeping the computer awake")));
    return std::unexpected(SystemActionError::failed(firstError));
}

// Does nothing when nothing is held, so the destructor can call it in any state.
void SessionControl::uninhibit()
{
    std::lock_guard lock(m_mutex);
    // Closing our copy of the descriptor is what releases logind's block.
    m_sleepBlock.reset();
    if (m_gnomeCookie)
        call(m_environment.sessionBus, gnomeSession, QStringLiteral("/org/gnome/SessionManager"), gnomeSession,
            QStringLiteral("Uninhibit"), { *m_gnomeCookie });
    // D-Bus method names are case-sensitive: this service spells it "UnInhibit", GNOME's
    // "Uninhibit".
    if (m_screenSaverCookie)
        call(m_environment.sessionBus, screenSaver, QStringLiteral("/org/freedesktop/ScreenSaver"), screenSaver,
            QStringLiteral("UnInhibit"), { *m_screenSaverCookie });
    // The cookies are dropped whatever the services answered, so the next inhibit() asks for new
    // ones and an old cookie is not sent twice.
    m_gnomeCookie.reset();
    m_screenSaverCookie.reset();
    m_inhibiting = false;
}

// Does not take the mutex, so it returns at once even while inhibit() is waiting for an answer.
bool SessionControl::isInhibiting() const
{
    return m_inhibiting;
}
