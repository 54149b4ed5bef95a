#pragma once

// The main thread is the thread of the QCoreApplication object. Before that object exists (start-up, plain
// tools) every thread counts as the main one.
[[nodiscard]] bool KwIsMainThread();

// Stops a debug build with the caller's place when it does not run on the main thread; a release build logs
// the place once per call site and goes on.
void KwAssertMainThreadFailed(const char* function, const char* file, int line);
#define KW_ASSERT_MAIN_THREAD()                                                                              \
    do {                                                                                                     \
        if (!KwIsMainThread()) KwAssertMainThreadFailed(__func__, __FILE__, __LINE__);                       \
    } while (false)
