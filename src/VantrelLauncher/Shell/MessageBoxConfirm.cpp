#include "VantrelLauncher/Shell/MessageBoxConfirm.h"

#include "Platform/Windows/OwnWindows.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QWindow>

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
    // The panel never activates the program; the alert has to take the keyboard itself.
    QTimer::singleShot(0, &alert, [&alert] {
        if (QWindow* window = alert.windowHandle())
            OwnWindows::activate(window);
    });
    alert.exec();
    return alert.clickedButton() == confirm;
}
