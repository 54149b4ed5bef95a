#include "BenchApp.h"

#include <QtWidgets/QApplication>

QApplication& BenchApp()
{
    static QApplication* app = [] {
        static int argc = 1;
        static char name[] = "tessaro_bench";
        static char* argv[] = {name, nullptr};
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        return new QApplication(argc, argv);
    }();
    return *app;
}
