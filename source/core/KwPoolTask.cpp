#include "KwPoolTask.h"

#include "KwSanitizers.h"

#include <QtCore/QThreadPool>

#include <utility>

KwPoolTask::KwPoolTask(std::function<void()> work) : work(std::move(work))
{
    KwTsanRelease(this);
}

void KwPoolTask::Start(QThreadPool* pool, std::function<void()> work)
{
    pool->start(new KwPoolTask(std::move(work)));
}

void KwPoolTask::run()
{
    KwTsanAcquire(this);
    work();
    work = nullptr; // what it holds goes on this thread, before the pool deletes the task
}
