#include "KwPoolTask.h"

#include <QtCore/QThreadPool>

#include <utility>

#if defined(__SANITIZE_THREAD__)
#define KW_POOL_TASK_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define KW_POOL_TASK_TSAN 1
#endif
#endif

#if defined(KW_POOL_TASK_TSAN)
extern "C" void __tsan_acquire(void* address);
extern "C" void __tsan_release(void* address);
#endif

KwPoolTask::KwPoolTask(std::function<void()> work) : work(std::move(work))
{
#if defined(KW_POOL_TASK_TSAN)
    __tsan_release(this);
#endif
}

void KwPoolTask::Start(QThreadPool* pool, std::function<void()> work)
{
    pool->start(new KwPoolTask(std::move(work)));
}

void KwPoolTask::run()
{
#if defined(KW_POOL_TASK_TSAN)
    __tsan_acquire(this);
#endif
    work();
    work = nullptr; // what it holds goes on this thread, before the pool deletes the task
}
