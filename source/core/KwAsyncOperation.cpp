/*
 * Runs a single job and tracks whether it is executing, finished or cancelled, telling an observer
 * just before and just after each change of the first two. Start puts these changes around the
 * job, while Cancel and Complete end the executing state from within it. One recursive lock guards
 * the fields, so the job and the observer run with it held and may call back into the operation on
 * the same thread.
 */
#include "KwAsyncOperation.h"

KwAsyncOperation::KwAsyncOperation(Job job) : job(std::move(job)) {}

KwAsyncOperation::KwAsyncOperation(const KwStr&, Job job) : job(std::move(job)) {}

std::unique_ptr<KwAsyncOperation> KwAsyncOperation::NewWithJob(Job job)
{
    return std::make_unique<KwAsyncOperation>(std::move(job));
}

std::unique_ptr<KwAsyncOperation> KwAsyncOperation::NewWithName(const KwStr& name, Job job)
{
    return std::make_unique<KwAsyncOperation>(name, std::move(job));
}

void KwAsyncOperation::SetJob(Job newJob)
{
    std::lock_guard guard(lock);
    job = std::move(newJob);
}

KwAsyncOperation::Job KwAsyncOperation::GetJob() const
{
    std::lock_guard guard(lock);
    return job;
}

void KwAsyncOperation::SetChangeObserver(ChangeObserver newObserver)
{
    std::lock_guard guard(lock);
    observer = std::move(newObserver);
}

bool KwAsyncOperation::IsExecuting() const
{
    std::lock_guard guard(lock);
    return executing;
}

bool KwAsyncOperation::IsFinished() const
{
    std::lock_guard guard(lock);
    return finished;
}

bool KwAsyncOperation::IsCancelled() const
{
    std::lock_guard guard(lock);
    return cancelled;
}

void KwAsyncOperation::Announce(const char* key, bool willChange)
{
    if (observer) observer(KwStr(key), willChange);
}

void KwAsyncOperation::SetExecuting(bool value)
{
    std::lock_guard guard(lock);
    Announce("isExecuting", true);
    executing = value;
    Announce("isExecuting", false);
}

void KwAsyncOperation::SetFinished(bool value)
{
    std::lock_guard guard(lock);
    Announce("isFinished", true);
    finished = value;
    Announce("isFinished", false);
}

void KwAsyncOperation::Start()
{
    std::lock_guard guard(lock);
    SetFinished(false);
    SetExecuting(true);
    // A copy: the job may replace itself.
    if (const Job run = job) run();
    SetExecuting(false);
    SetFinished(true);
}

void KwAsyncOperation::Cancel()
{
    // Start holds this lock while the job runs, so a Cancel from another thread waits for the job
    // to end and then finds executing already false.
    std::lock_guard guard(lock);
    cancelled = true;
    if (!executing) return;
    SetExecuting(false);
    SetFinished(true);
}

void KwAsyncOperation::Complete()
{
    std::lock_guard guard(lock);
    if (!executing) return;
    SetFinished(true);
    SetExecuting(false);
}
