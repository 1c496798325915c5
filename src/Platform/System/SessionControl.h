#pragma once

#include "Platform/System/SystemActionError.h"
#include "Platform/System/SystemEnvironment.h"

#include <QDBusUnixFileDescriptor>

#include <atomic>
#include <expected>
#include <mutex>
#include <optional>

// Ending, locking and suspending the session, and holding sleep off. Ending the session goes
// through the desktop's session manager, which asks the open applications to quit; logind is the
// fallback where no known session manager runs. Every call blocks: use it off the GUI thread.
class SessionControl {
public:
    enum class EndAction { restart, shutDown, logOut };

    explicit SessionControl(SystemEnvironment environment);
    ~SessionControl();
    SessionControl(const SessionControl&) = delete;
    SessionControl& operator=(const SessionControl&) = delete;

    bool canEndSession() const;
    bool canLock() const;
    bool canSuspend() const;
    bool canInhibit() const;

    std::expected<void, SystemActionError> endSession(EndAction action) const;
    std::expected<void, SystemActionError> lock() const;
    std::expected<void, SystemActionError> suspend() const;

    // Takes a block on sleep and idle from logind and, where the desktop offers one, an idle
    // inhibitor of its own; both are held until `uninhibit` or until this object goes.
    std::expected<void, SystemActionError> inhibit();
    void uninhibit();
    // Never waits: the launcher's rows ask while a request to the session may still be running.
    bool isInhibiting() const;

private:
    std::expected<void, SystemActionError> logindSessionCall(const QString& method) const;

    SystemEnvironment m_environment;
    mutable std::mutex m_mutex;
    std::optional<QDBusUnixFileDescriptor> m_sleepBlock;
    std::optional<uint> m_gnomeCookie;
    std::optional<uint> m_screenSaverCookie;
    std::atomic_bool m_inhibiting = false;
};
