#include "VantrelLauncher/Shell/MessageBoxConfirm.h"

#include "Platform/Windows/OwnWindows.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QWindow>

namespace {

// The window of ours the user was working in: the one with the keyboard, else a visible
// always-on-top one (the panel, whose keyboard a modal question is about to take).
QWindow* askingWindow()
{
    if (QWindow* focused = QGuiApplication::focusWindow())
        return focused;
    for (QWindow* window : QGuiApplication::topLevelWindows()) {
        if (window->isVisible() && window->flags().testFlag(Qt::WindowStaysOnTopHint))
            return window;
    }
    return nullptr;
}

} // namespace

bool MessageBoxConfirm::ask(const QString& message, const QString& detail, const QString& button)
{
    QMessageBox alert(QMessageBox::Warning, QApplication::applicationDisplayName(), message);
    alert.setInformativeText(detail);
    alert.setWindowFlag(Qt::WindowStaysOnTopHint);
    alert.setWindowModality(Qt::ApplicationModal);
    QPushButton* confirm = alert.addButton(button, QMessageBox::AcceptRole);
    QPushButton* cancel = alert.addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    alert.setDefaultButton(confirm);
    alert.setEscapeButton(cancel);
    // Window managers keep a window above the one it is transient for, also when that one is
    // always on top: so the question stays above the panel that asked it.
    alert.winId();
    if (QWindow* asker = askingWindow())
        alert.windowHandle()->setTransientParent(asker);
    // The panel never activates the program; the alert has to take the keyboard itself.
    QTimer::singleShot(0, &alert, [&alert] {
        if (QWindow* window = alert.windowHandle()) {
            window->raise();
            OwnWindows::activate(window);
        }
    });
    alert.exec();
    return alert.clickedButton() == confirm;
}
