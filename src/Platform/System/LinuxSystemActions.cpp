/*
 * Turns each system operation into a job, runs it on a worker thread and hands the outcome to the
 * caller's completion. The constructor probes once what this desktop can do and fills a table that
 * perform() consults; work() then builds the job, and finishOnThisThread() starts it and passes
 * its future to whenReady() with this object as context. Keep-awake requests use a pool of their
 * own with a single thread, while the other jobs share the global pool. Jobs own copies or shared
 * pointers of what they use and never touch this object.
 */
#include "Platform/System/LinuxSystemActions.h"

#include "LauncherCore/Support/WhenReady.h"
#include "Platform/System/Shell.h"
#include "Platform/System/TrashCan.h"

#include <QFuture>
#include <QtConcurrent>

#include <chrono>
#include <thread>

using namespace std::chrono_literals;

namespace {

// The Return key that chose the command is released after the command starts; switching the
// display off before that would have it woken by the release at once.
constexpr auto displayOffDelay = 600ms;

// An empty program means none was found, and `what` then names the missing thing for the user.
// Success means only that the program was started, not how it ended.
SystemActionResult started(const QString& program, const QString& what)
{
    if (program.isEmpty())
        return std::unexpected(SystemActionError::notAvailable(what));
    if (!Shell::run(program, {}))
        return std::unexpected(SystemActionError::failed(QStringLiteral("%1 could not be started.").arg(program)));
    return {};
}

} // namespace

// Members are initialised in the order the class declares them, m_environment first, so the three
// helpers read the member and not the parameter that was moved from.
LinuxSystemActions::LinuxSystemActions(SystemEnvironment environment, QObject* parent)
    : QObject(parent)
    , m_environment(std::move(environment))
    , m_session(std::make_shared<SessionControl>(m_environment))
    , m_settings(std::make_shared<DesktopSettings>(m_environment))
    , m_disks(std::make_shared<DiskEjector>(m_environment.systemBus))
{
    // A single thread turns the pool into a queue: switching on and then off at once ends with
    // off.
    m_keepAwakeQueue.setMaxThreadCount(1);
    auto set = [this](SystemOperation operation, bool available) {
        // The enumerator is the index, and the array ends at openEmojiPicker, so that must stay
        // the last enumerator. An operation that is not set here stays unavailable.
        m_available[static_cast<size_t>(operation)] = available;
    };
    set(SystemOperation::lockScreen, m_session->canLock());
    set(SystemOperation::sleep, m_session->canSuspend());
    set(SystemOperation::sleepDisplays, m_environment.x11 && !m_environment.tool(QStringLiteral("xset")).isEmpty());
    // One probe of the buses serves all three ways of ending the session.
    const bool canEnd = m_session->canEndSession();
    set(SystemOperation::restart, canEnd);
    set(SystemOperation::shutDown, canEnd);
    set(SystemOperation::logOut, canEnd);
    set(SystemOperation::emptyTrash, true);
    set(SystemOperation::toggleHiddenFiles, m_settings->hasHiddenFilesSetting());
    set(SystemOperation::ejectAllDisks, m_disks->isAvailable());
    set(SystemOperation::startScreenSaver, !m_environment.tool(QStringLiteral("xdg-screensaver")).isEmpty());
    set(SystemOperation::openSettings, !m_settings->settingsProgram().isEmpty());
    set(SystemOperation::openEmojiPicker, !m_settings->emojiPicker().isEmpty());
    m_darkModeAvailable = m_settings->hasDarkMode();
}

LinuxSystemActions::~LinuxSystemActions()
{
    // Blocks until the queued keep-awake jobs have run, so none is left to change the session
    // afterwards. Jobs in the global pool are not waited for; their captures keep alive what they
    // need.
    m_keepAwakeQueue.waitForDone();
}

// Reads the table filled at construction, so it costs no D-Bus call and its answer does not change
// later.
bool LinuxSystemActions::isAvailable(SystemOperation operation) const
{
    return m_available[static_cast<size_t>(operation)];
}

// Builds the job without running any of it. The lambdas do their checks and blocking calls later,
// on the worker thread.
std::function<SystemActionResult()> LinuxSystemActions::work(SystemOperation operation) const
{
    // The work holds what it needs by shared pointer, so it may finish after this object is gone.
    const auto session = m_session;
    const auto settings = m_settings;
    const auto disks = m_disks;
    const SystemEnvironment environment = m_environment;
    switch (operation) {
    case SystemOperation::lockScreen:
        return [session] { return session->lock(); };
    case SystemOperation::sleep:
        return [session] { return session->suspend(); };
    case SystemOperation::restart:
        return [session] { return session->endSession(SessionControl::EndAction::restart); };
    case SystemOperation::shutDown:
        return [session] { return session->endSession(SessionControl::EndAction::shutDown); };
    case SystemOperation::logOut:
        return [session] { return session->endSession(SessionControl::EndAction::logOut); };
    case SystemOperation::sleepDisplays:
        return [environment]() -> SystemActionResult {
            // Looked up again although the constructor did so too, since the tool may have gone in
            // the meantime.
            const QString xset = environment.tool(QStringLiteral("xset"));
            if (xset.isEmpty() || !environment.x11)
                return std::unexpected(SystemActionError::notAvailable(QStringLiteral("Sleeping the displays")));
            // This holds up a pool thread for 600 ms, not the thread that called perform().
            std::this_thread::sleep_for(displayOffDelay);
            if (!Shell::execute(xset, { QStringLiteral("dpms"), QStringLiteral("force"), QStringLiteral("off") }).succeeded())
                return std::unexpected(SystemActionError::failed(QStringLiteral("The X server refused to switch the displays off.")));
            return {};
        };
    case SystemOperation::emptyTrash:
        return [environment]() -> SystemActionResult {
            QStringList folders { environment.homeTrash };
            // volumeTrashes may be unset, which leaves only the home trash. It is called inside
            // the job, so the folders are listed when the trash is emptied, not when that was
            // requested.
            if (environment.volumeTrashes)
                folders += environment.volumeTrashes();
            if (auto emptied = TrashCan::empty(folders); !emptied)
                return std::unexpected(emptied.error());
            return {};
        };
    case SystemOperation::toggleHiddenFiles:
        return [settings]() -> SystemActionResult {
            if (auto toggled = settings->toggleHiddenFiles(); !toggled)
                return std::unexpected(toggled.error());
            return {};
        };
    case SystemOperation::ejectAllDisks:
        return [disks]() -> SystemActionResult {
            // The number of unmounted file systems is dropped, since a SystemActionResult carries
            // only success or an error. The error must be wrapped anew because the two result
            // types differ.
            if (auto ejected = disks->ejectAll(); !ejected)
                return std::unexpected(ejected.error());
            return {};
        };
    case SystemOperation::startScreenSaver:
        return [environment]() -> SystemActionResult {
            const QString tool = environment.tool(QStringLiteral("xdg-screensaver"));
            if (tool.isEmpty())
                return std::unexpected(SystemActionError::notAvailable(QStringLiteral("The screen saver")));
            if (!Shell::execute(tool, { QStringLiteral("activate") }).succeeded())
                return std::unexpected(SystemActionError::failed(QStringLiteral("The screen saver did not start.")));
            return {};
        };
    case SystemOperation::openSettings:
        return [settings] { return started(settings->settingsProgram(), QStringLiteral("A settings program")); };
    case SystemOperation::openEmojiPicker:
        return [settings] { return started(settings->emojiPicker(), QStringLiteral("An emoji picker")); };
    }
    // Reached only when no case matched. As the switch has no default, compilers can warn when a
    // new enumerator lacks a case.
    return [] { return SystemActionResult(std::unexpected(SystemActionError::notAvailable({}))); };
}

// The completion is optional and may be empty, so it is tested before the call. The pool must
// outlive the job it is given.
void LinuxSystemActions::finishOnThisThread(QThreadPool* pool, std::function<SystemActionResult()> job, Completion done)
{
    whenReady(QtConcurrent::run(pool, std::move(job)), this, [done = std::move(done)](SystemActionResult result) {
        if (done)
            done(result);
    });
}

void LinuxSystemActions::perform(SystemOperation operation, Completion done)
{
    // If this object is destroyed before the queued call runs, Qt discards the call and `done` is
    // not called.
    if (!isAvailable(operation)) {
        // Still answered later, like every other outcome, so callers see one order of events.
        QMetaObject::invokeMethod(this, [done = std::move(done)] {
            if (done)
                done(std::unexpected(SystemActionError::notAvailable({})));
        }, Qt::QueuedConnection);
        return;
    }
    // The global pool may run several operations at once, so two requests can finish in either
    // order.
    finishOnThisThread(QThreadPool::globalInstance(), work(operation), std::move(done));
}

// Shows what the finished jobs achieved, not what was asked for: just after setKeepAwake(true) it
// can still be false.
bool LinuxSystemActions::isKeepingAwake() const
{
    return m_session->isInhibiting();
}

void LinuxSystemActions::setKeepAwake(bool on, Completion done)
{
    const auto session = m_session;
    finishOnThisThread(&m_keepAwakeQueue, [session, on]() -> SystemActionResult {
        if (on)
            return session->inhibit();
        // Releasing returns nothing, so switching off is reported as a success.
        session->uninhibit();
        return {};
    }, std::move(done));
}

bool LinuxSystemActions::isDarkModeAvailable() const
{
    return m_darkModeAvailable;
}

// Unlike setDarkMode(), this reads the setting on the calling thread.
std::optional<bool> LinuxSystemActions::readDarkMode() const
{
    return m_settings->darkMode();
}

void LinuxSystemActions::setDarkMode(bool dark, Completion done)
{
    const auto settings = m_settings;
    finishOnThisThread(QThreadPool::globalInstance(), [settings, dark] { return settings->setDarkMode(dark); }, std::move(done));
}
