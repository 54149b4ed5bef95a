/*
 * Compares the calling thread with the application object's thread; a failed check logs the place
 * before a debug build aborts, so the message comes first.
 */
#include "KwMainThread.h"

#include "KwPrint.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QThread>

#include <cstdlib>

bool KwIsMainThread()
{
    const QCoreApplication* app = QCoreApplication::instance();
    return !app || QThread::currentThread() == app->thread();
}

void KwAssertMainThreadFailed(const char* function, const char* file, int line)
{
    KwPrint("%s (%s:%d) runs on a thread other than the main one", function, file, line);
#ifndef NDEBUG
    std::abort();
#endif
}
