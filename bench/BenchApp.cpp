/*
 * Gives the benchmarks of one process a shared, lazily built Qt application, and environment
 * variables that lead to temporary folders.
 */
#include "BenchApp.h"

#include <QtCore/QTemporaryDir>
#include <QtWidgets/QApplication>

#include <cstdlib>

QApplication& BenchApp()
{
    static QApplication* app = [] {
        // QApplication keeps references to argc and argv, so both must live as long as the object
        // does.
        static int argc = 1;
        static char name[] = "tessaro_bench";
        static char* argv[] = {name, nullptr};
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        return new QApplication(argc, argv);
    }();
    return *app;
}

void BenchUseOwnDataRoot()
{
    static QTemporaryDir root;
    // The first call sets this variable itself, so later calls return here.
    if (!qEnvironmentVariableIsEmpty("TESSARO_TEST_APP_GROUP_PATH")) return;
    setenv("TESSARO_TEST_APP_GROUP_PATH", root.path().toUtf8().constData(), 1);
    setenv("XDG_DATA_HOME", root.filePath("data").toUtf8().constData(), 1);
    setenv("XDG_CACHE_HOME", root.filePath("cache").toUtf8().constData(), 1);
    setenv("XDG_CONFIG_HOME", root.filePath("config").toUtf8().constData(), 1);
}
