#pragma once

#include "LauncherCore/Preferences/Shortcut.h"
#include "Platform/HotKeys/HotKeyError.h"
#include "Platform/HotKeys/KeyGrabber.h"

#include <QHash>
#include <QList>
#include <QObject>

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>

// The process-wide registry of global shortcuts. Each registration gets a new id (ids never
// repeat within a run); a press runs the registered action on the next turn of the event loop.
// A combination that cannot be had is not dropped silently: it is logged and kept in
// `refusals()` so the settings can say which shortcut does not work.
class HotKeyCenter : public QObject {
    Q_OBJECT
public:
    struct Refusal {
        Shortcut shortcut;
        HotKeyError error;
        bool operator==(const Refusal&) const = default;
    };

    // The center the application installed at start-up, else one that can grab nothing.
    static HotKeyCenter& shared();
    static void install(HotKeyCenter* center);
    static bool isInstalled();

    // A center on the session's grabber, or on none where global keys cannot be grabbed.
    explicit HotKeyCenter(std::unique_ptr<KeyGrabber> grabber, QObject* parent = nullptr);
    ~HotKeyCenter() override;

    std::expected<std::uint32_t, HotKeyError> registerShortcut(const Shortcut& shortcut,
                                                               std::function<void()> action);
    void unregisterAll();

    QList<Refusal> refusals() const { return m_refusals; }
    // Whether this combination was asked for since the last unregisterAll() and could not be had.
    bool isRefused(const Shortcut& shortcut) const;
    // Why this combination could not be had, none when it was not refused.
    std::optional<HotKeyError> refusal(const Shortcut& shortcut) const;
    std::uint32_t nextID() const { return m_nextID; }
    qsizetype count() const { return m_handlers.size(); }

signals:
    void refusalsChanged();

private:
    void pressed(std::uint32_t id);

    std::unique_ptr<KeyGrabber> m_grabber;
    QHash<std::uint32_t, std::function<void()>> m_handlers;
    QList<Refusal> m_refusals;
    std::uint32_t m_nextID = 1;
};
