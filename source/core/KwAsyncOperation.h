#pragma once

#include "KwStr.h"

#include <functional>
#include <memory>
#include <mutex>

// An operation that runs one job: the counterpart of a platform operation object for code that hands
// work around as operations. It reports itself asynchronous and keeps its own executing and finished
// states; every change of them is announced to the observer (when one is set) before and after, by the
// keys "isExecuting" and "isFinished". Start, Cancel and Complete each run holding the operation's own
// lock, which the job may take again (Complete from inside the job).
class KwAsyncOperation
{
public:
    using Job = std::function<void()>;
    // Told of a state change: the key, and whether the change is about to happen (true) or done.
    using ChangeObserver = std::function<void(const KwStr& key, bool willChange)>;

    explicit KwAsyncOperation(Job job = {});
    // The name is not kept.
    KwAsyncOperation(const KwStr& name, Job job);
    static std::unique_ptr<KwAsyncOperation> NewWithJob(Job job);
    static std::unique_ptr<KwAsyncOperation> NewWithName(const KwStr& name, Job job);

    void SetJob(Job job);
    Job GetJob() const;
    void SetChangeObserver(ChangeObserver observer);

    bool IsAsynchronous() const { return true; }
    bool IsExecuting() const;
    bool IsFinished() const;
    bool IsCancelled() const;
    void SetExecuting(bool executing);
    void SetFinished(bool finished);

    // Not finished, executing; the job runs (when there is one); then not executing, finished.
    void Start();
    // Marks the operation cancelled; an executing one becomes finished and stops executing.
    void Cancel();
    // An executing operation becomes finished and stops executing.
    void Complete();

private:
    void Announce(const char* key, bool willChange);

    mutable std::recursive_mutex lock;
    Job job;
    ChangeObserver observer;
    bool executing = false;
    bool finished = false;
    bool cancelled = false;
};
