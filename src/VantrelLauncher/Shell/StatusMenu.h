#pragma once

#include <QList>
#include <QObject>
#include <QPoint>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>

class QMenu;
class QSystemTrayIcon;

// The tray icon and its menu. The icon exists only while the setting asks for it; the menu is
// built anew on every configure, so it always shows the current shortcuts. Any click on the icon
// (left or right, or the tray host's activation) opens the menu; when the launcher panel is up,
// it goes first and the menu opens once it has gone, so one click always acts.
class StatusMenu : public QObject {
    Q_OBJECT
public:
    struct Entry {
        QString title; // empty for a separator
        std::function<void()> action;
    };

    explicit StatusMenu(QObject* parent = nullptr);
    ~StatusMenu() override;

    // Delay between sending the panel away and opening the menu, so the panel's going does not
    // take the fresh menu with it.
    static constexpr std::chrono::milliseconds menuAfterPanelDelay { 150 };

    void configure(bool visible, const QList<Entry>& entries);
    // Called before the menu opens; answers whether it sent a window of ours away.
    void setBeforeMenu(std::function<bool()> hook) { m_beforeMenu = std::move(hook); }
    // Opens the menu at a point on the screen, as a click on the icon does.
    void openMenu(const QPoint& at);
    QSystemTrayIcon* icon() const { return m_icon.get(); }
    QMenu* menu() const { return m_menu.get(); }

private:
    std::unique_ptr<QSystemTrayIcon> m_icon;
    std::unique_ptr<QMenu> m_menu;
    std::function<bool()> m_beforeMenu;
};
