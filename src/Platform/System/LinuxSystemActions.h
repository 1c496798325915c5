#pragma once

#include "Platform/System/DesktopSettings.h"
#include "Platform/System/DiskEjector.h"
#include "Platform/System/SessionControl.h"
#include "Platform/System/SystemActions.h"
#include "Platform/System/SystemEnvironment.h"

#include <QObject>
#include <QThreadPool>

#include <array>
#include <memory>

// The system operations on a Linux desktop: the session manager or logind for power and session,
// UDisks2 for disks, our own code for the trash, and the desktop's tools for the rest.
class LinuxSystemActions : public QObject, public SystemActions {
    Q_OBJECT
public:
    explicit LinuxSystemActions(SystemEnvironment environment = SystemEnvironment::current(), QObject* parent = nullptr);
    ~LinuxSystemActions() override;

    bool isAvailable(SystemOperation operation) const override;
    void perform(SystemOperation operation, Completion done = {}) override;

    bool isKeepingAwake() const override;
    void setKeepAwake(bool on, Completion done = {}) override;

    bool isDarkModeAvailable() const override;
    std::optional<bool> readDarkMode() const override;
    void setDarkMode(bool dark, Completion done = {}) override;

private:
    std::function<SystemActionResult()> work(SystemOperation operation) const;
    void finishOnThisThread(QThreadPool* pool, std::function<SystemActionResult()> work, Completion done);

    SystemEnvironment m_environment;
    std::shared_ptr<SessionControl> m_session;
    std::shared_ptr<DesktopSettings> m_settings;
    std::shared_ptr<DiskEjector> m_disks;
    std::array<bool, static_cast<size_t>(SystemOperation::openEmojiPicker) + 1> m_available {};
    bool m_darkModeAvailable = false;
    // Keep-awake requests must reach the session in the order they were made.
    QThreadPool m_keepAwakeQueue;
};
