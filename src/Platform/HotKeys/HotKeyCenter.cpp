/*
 * Hands out ids for global shortcuts, keeps the action for each id and leaves the key work to the
 * grabber it owns. A registration takes an id, asks the grabber for the combination and ends
 * either in m_handlers or in m_refusals. A press comes back through the grabber's onPressed with
 * that id, which is looked up in m_handlers on a later turn of the event loop. unregisterAll()
 * empties both collections, while the id counter runs on.
 */
#include "Platform/HotKeys/HotKeyCenter.h"

#include <QLoggingCategory>
#include <QPointer>
#include <QTimer>

#include <algorithm>

Q_LOGGING_CATEGORY(lcShortcuts, "com.vantrel.launcher.shortcuts")

namespace {

QPointer<HotKeyCenter> g_installed;

} // namespace

HotKeyCenter& HotKeyCenter::shared()
{
    if (g_installed)
        return *g_installed;
    // Not deleted at exit, so references to it stay valid during static destruction. It has no
    // grabber, so a registration on it is refused as unavailable.
    static HotKeyCenter* none = new HotKeyCenter(nullptr);
    return *none;
}

void HotKeyCenter::install(HotKeyCenter* center)
{
    // A QPointer does not own the center and turns null when the center is destroyed; shared()
    // then falls back to the empty one.
    g_installed = center;
}

bool HotKeyCenter::isInstalled()
{
    return !g_installed.isNull();
}

HotKeyCenter::HotKeyCenter(std::unique_ptr<KeyGrabber> grabber, QObject* parent)
    : QObject(parent)
    , m_grabber(std::move(grabber))
{
    if (m_grabber) {
        QPointer<HotKeyCenter> self(this);
        m_grabber->onPressed = [self](std::uint32_t id) {
            if (self)
                self->pressed(id);
        };
    }
}

HotKeyCenter::~HotKeyCenter()
{
    unregisterAll();
}

std::expected<std::uint32_t, HotKeyError> HotKeyCenter::registerShortcut(const Shortcut& shortcut,
                                                                         std::function<void()> action)
{
    // The id is used up even when the grab is refused: if 1 is refused, the next attempt gets 2.
    const std::uint32_t id = m_nextID++;
    auto refuse = [&](HotKeyError error) -> std::expected<std::uint32_t, HotKeyError> {
        qCWarning(lcShortcuts).noquote() << "Vantrel: shortcut" << shortcut.linuxDisplay()
                                         << "is not available:" << error.description();
        m_refusals.append(Refusal { shortcut, error });
        emit refusalsChanged();
        return std::unexpected(error);
    };
    if (!m_grabber)
        return refuse(HotKeyError { HotKeyError::Kind::unavailable });
    if (auto grabbed = m_grabber->grab(id, shortcut); !grabbed)
        return refuse(grabbed.error());
    // Stored only after a successful grab, so unregisterAll() never ungrabs an id that was
    // refused.
    m_handlers.insert(id, std::move(action));
    return id;
}

bool HotKeyCenter::isRefused(const Shortcut& shortcut) const
{
    return std::any_of(m_refusals.cbegin(), m_refusals.cend(),
                       [&](const Refusal& refusal) { return refusal.shortcut == shortcut; });
}

std::optional<HotKeyError> HotKeyCenter::refusal(const Shortcut& shortcut) const
{
    // Asking again for a refused shortcut appends another entry; the error of the earliest one is
    // returned.
    for (const Refusal& refused : m_refusals)
        if (refused.shortcut == shortcut)
            return refused.error;
    return std::nullopt;
}

void HotKeyCenter::unregisterAll()
{
    if (m_grabber)
        for (auto it = m_handlers.cbegin(); it != m_handlers.cend(); ++it)
            m_grabber->ungrab(it.key());
    m_handlers.clear();
    if (!m_refusals.isEmpty()) {
        m_refusals.clear();
        emit refusalsChanged();
    }
}

void HotKeyCenter::pressed(std::uint32_t id)
{
    // Actions run outside the event filter that saw the key, as a queued call.
    QTimer::singleShot(0, this, [this, id] {
        // A copy: the action may re-register every shortcut, which replaces the stored one.
        const std::function<void()> action = m_handlers.value(id);
        // Empty when the id was unregistered between the press and this call, since value() then
        // gives a default function.
        if (action)
            action();
    });
}
