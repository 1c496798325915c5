#include "support/TempHome.h"

#include <QApplication>
#include <QCoreApplication>
#include <QLocale>

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    // Test discovery runs the binary without the test environment; only the x11 binaries
    // use the test X server.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        const bool wantsX11 = argc > 0 && QByteArray(argv[0]).contains("_x11_tests");
        qputenv("QT_QPA_PLATFORM", wantsX11 && qEnvironmentVariableIsSet("DISPLAY") ? "xcb" : "offscreen");
    }
    // Every test process keeps its AI keys apart from the others' on the shared test keyring; the
    // programs a test starts inherit the name.
    if (qEnvironmentVariableIsEmpty("VANTREL_KEYRING_SERVICE"))
        qputenv("VANTREL_KEYRING_SERVICE",
                QByteArrayLiteral("com.vantrel.launcher.ai.test-") + QByteArray::number(QCoreApplication::applicationPid()));
    // Settings paths are fixed at the first QSettings use, so the whole process gets one home.
    TempHome::installForProcess();
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));

    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("vantrel"));
    QApplication::setApplicationName(QStringLiteral("com.vantrel.launcher"));
    return RUN_ALL_TESTS();
}
