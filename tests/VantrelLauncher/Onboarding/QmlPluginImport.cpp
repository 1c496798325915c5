#include <QtQml/qqmlextensionplugin.h>

// The app's QML module is a static plugin; every binary that loads its views must import it.
Q_IMPORT_QML_PLUGIN(VantrelPlugin)
