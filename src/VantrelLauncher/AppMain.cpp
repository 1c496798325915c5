#include "VantrelLauncher/AppMain.h"

#include <QApplication>
#include <QQmlApplicationEngine>
#include <QUrl>

namespace AppMain {

int run(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("vantrel"));
    QApplication::setApplicationName(QStringLiteral("com.vantrel.launcher"));
    QApplication::setApplicationDisplayName(QStringLiteral("Vantrel"));
    QApplication::setQuitOnLastWindowClosed(false);

    QQmlApplicationEngine engine;
    engine.load(QUrl(QStringLiteral("qrc:/Vantrel/qml/Main.qml")));
    if (engine.rootObjects().isEmpty())
        return 1;
    return QApplication::exec();
}

} // namespace AppMain
