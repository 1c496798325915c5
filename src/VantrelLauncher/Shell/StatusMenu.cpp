/*
 * Draws a tray icon at run time and pops up a menu whose entries run callbacks. configure() either
 * tears both down or keeps the icon and swaps in a newly built menu. A click on the icon ends in
 * openMenu(), which first runs the hook from setBeforeMenu() and waits a moment when that hook
 * says it sent a window away.
 */
#include "VantrelLauncher/Shell/StatusMenu.h"

#include <QCursor>
#include <QFont>
#include <QIcon>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QSystemTrayIcon>
#include <QTimer>

namespace {

// A filled rounded square with the command sign, drawn rather than shipped.
QIcon trayImage()
{
    QIcon icon;
    for (int side : { 16, 22, 24, 32, 48, 64 }) {
        QPixmap pixmap(side, side);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor::fromRgbF(0.435f, 0.525f, 1.0f));
        // At side 16 the square runs from 0.5 to 15.5 with a corner radius of 3.52, and the sign
        // is int(11.52) = 11 pixels high.
        painter.drawRoundedRect(QRectF(0.5, 0.5, side - 1, side - 1), side * 0.22, side * 0.22);
        QFont font;
        font.setPixelSize(int(side * 0.72));
        painter.setFont(font);
        painter.setPen(Qt::white);
        painter.drawText(QRect(0, 0, side, side), Qt::AlignCenter, QString(QChar(0x2318)));
        // Painting has to end before the pixmap is handed to the icon and goes out of scope.
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

} // namespace

StatusMenu::StatusMenu(QObject* parent)
    : QObject(parent)
{
}

// Defined here because the header only forward-declares QMenu and QSystemTrayIcon, and the
// unique_ptrs need the complete types to delete them.
StatusMenu::~StatusMenu() = default;

void StatusMenu::configure(bool visible, const QList<Entry>& entries)
{
    if (!visible) {
        if (m_icon)
            m_icon->hide();
        m_icon.reset();
        m_menu.reset();
        return;
    }
    // A later configure keeps the existing icon, so the click handler is connected once per icon.
    if (!m_icon) {
        m_icon = std::make_unique<QSystemTrayIcon>(trayImage());
        m_icon->setToolTip(QStringLiteral("Vantrel"));
        // The menu is not handed to the icon: the icon would open it at the press, under a panel
        // that is about to go and takes the menu along.
        connect(m_icon.get(), &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
            if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::Context
                || reason == QSystemTrayIcon::DoubleClick)
                openMenu(QCursor::pos());
        });
    }
    auto menu = std::make_unique<QMenu>();
    for (const Entry& entry : entries) {
        if (entry.title.isEmpty()) {
            menu->addSeparator();
            continue;
        }
        QAction* action = menu->addAction(entry.title);
        // The callback is copied into the connection, so the caller's list may go away after
        // configure() returns.
        connect(action, &QAction::triggered, this, [handler = entry.action] {
            if (handler)
                handler();
        });
    }
    m_menu = std::move(menu);
    m_icon->show();
}

void StatusMenu::openMenu(const QPoint& at)
{
    if (!m_menu || m_menu->isVisible())
        return;
    if (m_beforeMenu && m_beforeMenu()) {
        // The menu is looked up again when the timer fires, since configure() may have replaced or
        // dropped it during the delay.
        QTimer::singleShot(menuAfterPanelDelay, this, [this, at] {
            if (m_menu)
                m_menu->popup(at);
        });
        return;
    }
    m_menu->popup(at);
}
