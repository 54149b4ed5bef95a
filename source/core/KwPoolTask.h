#pragma once

#include <QtCore/QRunnable>

#include <functional>

class QThreadPool;

// One piece of work for a Qt thread pool. Qt is not built with the thread sanitizer, so the pool's own
// locks are invisible to it: the task marks itself released when it is made and acquired when it runs,
// and the sanitizer sees that what the work holds was written before it ran (in other builds the marks
// do nothing). Work that answers on the main thread does so through a "MAIN-QUEUE" task
// (core/KwAsyncQueue.h), which the sanitizer follows too, not through a queued Qt call.
class KwPoolTask final : public QRunnable
{
public:
    // Starts the work on the pool (the pool takes the task).
    static void Start(QThreadPool* pool, std::function<void()> work);

    void run() override;

private:
    explicit KwPoolTask(std::function<void()> work);

    std::function<void()> work;
};
