#pragma once

#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class QMenu;
class QSystemTrayIcon;

// The tray icon and its menu. The icon exists only while the setting asks for it; the menu is
// built anew on every configure, so it always shows the current shortcuts.
class StatusMenu : public QObject {
    Q_OBJECT
public:
    struct Entry {
        QString title; // empty for a separator
        std::function<void()> action;
    };

    explicit StatusMenu(QObject* parent = nullptr);
    ~StatusMenu() override;

    void configure(bool visible, const QList<Entry>& entries);
    QSystemTrayIcon* icon() const { return m_icon.get(); }
    QMenu* menu() const { return m_menu.get(); }

private:
    std::unique_ptr<QSystemTrayIcon> m_icon;
    std::unique_ptr<QMenu> m_menu;
};
