#include "VantrelLauncher/AppMain.h"

#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(VantrelPlugin)

int main(int argc, char* argv[])
{
    return AppMain::run(argc, argv);
}
