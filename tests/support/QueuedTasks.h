#pragma once

#include "core/KwAsyncQueue.h"

#include <QtTest/QTest>

// Turns the event loop until the main queue and the shared background queue have no task waiting: the
// deferred steps left by what came before have all run. False when some still wait after the time.
inline bool WaitForQueuedTasks(int timeoutMs = 20000)
{
    return QTest::qWaitFor(
        [] {
            for (const char* name : {"MAIN-QUEUE", "AUTO-QUEUE"})
                if (KwAsyncQueue* queue = KwAsyncQueue::GetQueue(name, false);
                    queue && queue->CountPendingTasks() > 0)
                    return false;
            return true;
        },
        timeoutMs);
}
