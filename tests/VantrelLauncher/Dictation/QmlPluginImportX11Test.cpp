#include <QtQml/qqmlextensionplugin.h>

// The X11 test binary is built from the *X11Test.cpp files only, and it loads the app's views too.
Q_IMPORT_QML_PLUGIN(VantrelPlugin)
