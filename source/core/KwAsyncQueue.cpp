/*
 * Runs callbacks on named queues, each backed by a dispatch queue, and keeps a process-wide list
 * of them. GetQueue finds or makes a queue; CreateTask wraps the callback in a heap Task, records
 * it as pending and hands it on; RunTask runs, skips or drops it and then deletes it. Reset stores
 * a step number that RunTask compares with the task's own, so older tasks are skipped when their
 * turn comes. QueuesLock guards the list and the queues' names, priorities and dispatch queues,
 * while each queue's own lock guards its pending set.
 */
#include "KwAsyncQueue.h"

#include "KwDefs.h"

#include "KwDispatchQueue.h"
#include "KwMainThread.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>

namespace {

constexpr const char* kMainQueueName = "MAIN-QUEUE";
constexpr const char* kAutoQueueName = "AUTO-QUEUE";
constexpr const char* kCurrentQueueName = "CURR-QUEUE";

// The value that stands for "use the default" in numeric arguments.
constexpr double kDefaultYieldSeconds = 0.25;
// Asynchronous tasks without delay for a queue other than the main one wait this long.
constexpr double kMinimumDelay = 0.01;
constexpr double kSettleDelay = 0.02;
// Seconds from 1 January 1970 to 1 January 2001.
constexpr double kReferenceDateOffset = 978307200.0;

// Seconds since 1 January 2001, read from a clock that never goes back.
double Now()
{
    using namespace std::chrono;
    // The wall clock is read once, at the first call. After that only the steady clock adds to it,
    // so a change of the system time does not move the result.
    static const steady_clock::time_point steadyStart = steady_clock::now();
    static const double start =
        duration<double>(system_clock::now().time_since_epoch()).count() - kReferenceDateOffset;
    return start + duration<double>(steady_clock::now() - steadyStart).count();
}

// Process-wide order of task creations and resets: a reset skips exactly the tasks created before it.
std::atomic<std::uint64_t> gSteps{0};
std::uint64_t NextStep()
{
    // The first step is 1, so a queue that was never reset, with its last reset step at 0, skips
    // nothing.
    return ++gSteps;
}

template <typename T>
void StoreMax(std::atomic<T>& value, T candidate)
{
    T current = value.load();
    // A failed exchange reloads current, so the loop ends once the candidate is stored or a value
    // at least as large is there: with 5 stored, a candidate of 3 writes nothing.
    while (current < candidate && !value.compare_exchange_weak(current, candidate)) {}
}

QString NameKey(const std::string& name)
{
    return QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())).toCaseFolded();
}

// The list of every queue that has a dispatch queue, newest first, and its lock. Never destroyed,
// so the queues stay reachable until the process ends.
KwPtrList<KwAsyncQueue>& AllQueues()
{
    static auto* const queues = new KwPtrList<KwAsyncQueue>;
    return *queues;
}
// Recursive, because GetQueue holds it while the constructor and Create take it again.
std::recursive_mutex& QueuesLock()
{
    static auto* const lock = new std::recursive_mutex;
    return *lock;
}
double gQueueUniqueId = 0; // guarded by QueuesLock
int gAutoQueueCount = 0;   // guarded by QueuesLock

// The queue whose task runs on this thread, handed over by its dispatch queue.
thread_local KwAsyncQueue* tCurrentQueue = nullptr;

// The tasks running on this thread, innermost first (a task may wait for others by turning the
// event loop, which may run further tasks inside it).
struct RunningTask
{
    const KwAsyncQueue::Task* task;
    // Points into the stack frame of an outer RunTask call, which lasts longer than this entry.
    const RunningTask* outer;
};
thread_local const RunningTask* tRunningTasks = nullptr;

bool RunsOnThisThread(const KwAsyncQueue::Task* task)
{
    for (const RunningTask* running = tRunningTasks; running; running = running->outer)
        if (running->task == task) return true;
    return false;
}

} // namespace

KwAsyncQueue::KwAsyncQueue(const char* name, int priority)
    : id([] {
          std::lock_guard guard(QueuesLock());
          return ++gQueueUniqueId;
      }())
{
    if (name && *name) Create(name, priority);
}

KwAsyncQueue::~KwAsyncQueue()
{
    if (!HasDispatchQueue()) return;
    KwDispatchQueue::Log("Task queue \"%s\" destroyed while in use", name.c_str());
    std::abort();
}

void KwAsyncQueue::Create(const char* newName, int newPriority)
{
    // Held from the name check to the listing, so two threads cannot both list a queue of the same
    // name.
    std::lock_guard guard(QueuesLock());
    if (dispatchQueue || AllQueues().Find([this](const KwAsyncQueue* queue) { return queue == this; }))
        return;
    const std::string wanted = newName ? newName : "";
    std::string listedName = wanted;
    KwDispatchQueue* made = nullptr;
    if (wanted == kMainQueueName) {
        made = KwDispatchQueue::Main();
    } else if (wanted == kAutoQueueName) {
        made = KwDispatchQueue::Concurrent();
        char numbered[32];
        std::snprintf(numbered, sizeof numbered, "[AUTO-QUEUE-%02d]", ++gAutoQueueCount);
        listedName = numbered;
        // The priority passed in is not used here: GetQueue passes PriorityDefault and the queue
        // still ends up with PriorityConcurrent.
        priority = PriorityConcurrent;
    } else if (!wanted.empty() && wanted != kCurrentQueueName) {
        const QString key = NameKey(wanted);
        if (AllQueues().Find([&key](const KwAsyncQueue* queue) { return queue->nameKey == key; })) return;
        switch (newPriority) {
        case PriorityUtility:
            made = KwDispatchQueue::NewSerial(wanted, KwDispatchQueue::ThreadClass::Utility);
            break;
        case PriorityDefault:
            made = KwDispatchQueue::NewSerial(wanted, KwDispatchQueue::ThreadClass::Default);
            break;
        case PriorityUserInitiated:
            made = KwDispatchQueue::NewSerial(wanted, KwDispatchQueue::ThreadClass::UserInitiated);
            break;
        case PriorityUserInteractive:
            made = KwDispatchQueue::NewSerial(wanted, KwDispatchQueue::ThreadClass::UserInteractive);
            break;
        case PriorityConcurrent: made = KwDispatchQueue::NewConcurrent(wanted); break;
        default: break;
        }
        if (made) priority = newPriority;
    }
    if (!made) {
        name.clear();
        nameKey.clear();
        priority = 0;
        return;
    }
    name = listedName;
    nameKey = NameKey(listedName);
    dispatchQueue = made;
    AllQueues().Add(this);
}

KwAsyncQueue* KwAsyncQueue::GetQueue(const char* queueName, bool create)
{
    const std::string wanted = queueName ? queueName : "";
    std::lock_guard guard(QueuesLock());
    if (wanted == kAutoQueueName) {
        // This queue is listed under a numbered name, so it is recognised by its dispatch queue
        // and not by its name.
        const KwDispatchQueue* const concurrent = KwDispatchQueue::Concurrent();
        if (KwAsyncQueue* found = AllQueues().Find(
                [concurrent](const KwAsyncQueue* queue) { return queue->dispatchQueue == concurrent; }))
            return found;
        return create ? new KwAsyncQueue(kAutoQueueName, PriorityDefault) : nullptr;
    }
    if (wanted == kCurrentQueueName) {
        // Set by RunTask while a task runs on its dispatch queue. Without it, a caller on the main
        // thread counts as running on the main queue, provided that one is listed.
        if (tCurrentQueue) return tCurrentQueue;
        if (!KwDispatchQueue::OnMainThread()) return nullptr;
        const KwDispatchQueue* const main = KwDispatchQueue::Main();
        return AllQueues().Find([main](const KwAsyncQueue* queue) { return queue->dispatchQueue == main; });
    }
    const QString key = NameKey(wanted);
    if (KwAsyncQueue* found =
            AllQueues().Find([&key](const KwAsyncQueue* queue) { return queue->nameKey == key; }))
        return found;
    // An empty name can never be listed: making a queue for it would only leak an unusable object.
    if (!create || wanted.empty()) return nullptr;
    // The lock is still held from the look-up, so no other thread can have listed the name before
    // the constructor calls Create.
    return new KwAsyncQueue(wanted.c_str(), PriorityDefault);
}

KwAsyncQueue* KwAsyncQueue::Find(const std::function<bool(const KwAsyncQueue&)>& predicate)
{
    // The predicate runs with the list locked, so other threads' look-ups wait until it has
    // answered.
    std::lock_guard guard(QueuesLock());
    return AllQueues().Find([&predicate](const KwAsyncQueue* queue) { return predicate(*queue); });
}

std::string KwAsyncQueue::GetName() const
{
    std::lock_guard guard(QueuesLock());
    return name;
}

int KwAsyncQueue::GetPriority() const
{
    std::lock_guard guard(QueuesLock());
    return priority;
}

bool KwAsyncQueue::HasDispatchQueue() const
{
    return DispatchQueue() != nullptr;
}

KwDispatchQueue* KwAsyncQueue::DispatchQueue() const
{
    std::lock_guard guard(QueuesLock());
    return dispatchQueue;
}

int KwAsyncQueue::CountPendingTasks() const
{
    std::lock_guard guard(lock);
    return int(pendingTasks.size());
}

void KwAsyncQueue::CreateTask(const char*, const char* file, int line, double delay, bool settle, bool async,
                              Work work)
{
    // Create returns early once this pointer is set, so the copy stays current after the lock is
    // released.
    KwDispatchQueue* const dispatch = DispatchQueue();
    if (!dispatch) {
        KwDispatchQueue::Log("Task queue \"%s\" cannot run tasks; the task of %s:%d is dropped",
                             GetName().c_str(), file ? file : "?", line);
        return;
    }
    // Written as a negation so that a NaN delay is raised too. A delay of 0 or -1 becomes 0.01,
    // while a given 0.005 is kept.
    if (async && !(delay > 0) && dispatch->GetKind() != KwDispatchQueue::Kind::Main) delay = kMinimumDelay;
    auto* const task = new Task{this, std::move(work), settle, async, delay, Now(), NextStep(), file, line};
    {
        std::lock_guard guard(lock);
        // Added after the minimum: an asynchronous task with delay 0 on a background queue waits
        // 0.01 + 0.02 = 0.03 s, and on the main queue it waits 0.02 s and so misses the immediate
        // run below.
        if (settle) task->delay += kSettleDelay;
        delay = task->delay;
        pendingTasks.insert(task);
    }
    // From here on the task may run and be deleted on another thread at any moment.
    if (async) {
        // Only the main queue can still have a delay of exactly 0 here, so this runs the callback
        // nested in its caller instead of waiting for the event loop.
        if (delay == 0 && GetQueue(kCurrentQueueName, false) == this) {
            RunTask(task, true, false);
            return;
        }
        // RunTask is called for both values of run, so the task leaves the pending set and is
        // deleted whether it ran or was dropped.
        dispatch->Async(delay, [task](bool run) { RunTask(task, run, true); });
        return;
    }
    if (KwDispatchQueue::OnMainThread() || GetQueue(kCurrentQueueName, false) == this) {
        // When the task cannot be run in the caller, RunTask is still called, with run false, to
        // log the drop and release the task.
        if (!dispatch->RunInCaller([task] { RunTask(task, true, false); })) RunTask(task, false, false);
        return;
    }
    dispatch->Sync([task](bool run) { RunTask(task, run, true); });
}

void KwAsyncQueue::RunTask(Task* task, bool run, bool onQueue)
{
    KwAsyncQueue* const queue = task->queue;
    if (!run) {
        // Thousands may be dropped at once (at the quit): the log counts them instead of naming each.
        const int dropped = ++queue->droppedTasks;
        // True for powers of two only, which have a single bit set: 4 & 3 is 0 and is logged, 6 &
        // 5 is 4 and is not.
        if ((dropped & (dropped - 1)) == 0)
            KwDispatchQueue::Log(
                "Task queue \"%s\" cannot run tasks now; the task of %s:%d is dropped (%d so far)",
                queue->GetName().c_str(), task->file ? task->file : "?", task->line, dropped);
    } else if (queue->lastResetStep.load() <= task->step && task->work) {
        // Only tasks created after the last reset get here: with a reset at step 7, task 8 runs,
        // while task 6 is just removed and deleted below.
        const RunningTask running{task, tRunningTasks};
        tRunningTasks = &running;
        KwAsyncQueue* const outerQueue = tCurrentQueue;
        // A task run in its caller's place leaves this unchanged, so "CURR-QUEUE" inside it still
        // finds the caller's queue.
        if (onQueue) tCurrentQueue = queue;
        // Exceptions stop here so that the thread's state is restored and the task removed;
        // otherwise a waiting Reset would count it for ever.
        try {
            task->work();
        } catch (const std::exception& error) {
            KwDispatchQueue::Log("Task of %s:%d on \"%s\" ended by an exception: %s",
                                 task->file ? task->file : "?", task->line, queue->GetName().c_str(),
                                 error.what());
        } catch (...) {
            KwDispatchQueue::Log("Task of %s:%d on \"%s\" ended by an exception",
                                 task->file ? task->file : "?", task->line, queue->GetName().c_str());
        }
        // This task may have run inside another one that is turning the event loop, so the outer
        // task's values are put back.
        tCurrentQueue = outerQueue;
        tRunningTasks = running.outer;
    }
    {
        // Removal comes after the callback, so a waiting Reset counts a task as pending for as
        // long as it runs.
        std::lock_guard guard(queue->lock);
        queue->pendingTasks.erase(task);
    }
    delete task;
}

bool KwAsyncQueue::HasPendingTaskOfOtherCallers() const
{
    std::lock_guard guard(lock);
    // Tasks on this thread's own stack cannot end before the caller returns, so waiting for them
    // would never finish.
    return std::any_of(pendingTasks.begin(), pendingTasks.end(),
                       [](const Task* task) { return !RunsOnThisThread(task); });
}

double KwAsyncQueue::Reset(bool wait)
{
    // Resets from several threads may arrive here out of order. Keeping the larger value means an
    // older reset cannot bring back tasks that a newer one has ruled out.
    StoreMax(lastReset, Now());
    StoreMax(lastResetStep, NextStep());
    if (!wait) return 0;
    const KwDispatchQueue* const dispatch = DispatchQueue();
    if (dispatch && dispatch->IsHeldByCaller()) return 0;
    // Skipped tasks leave the pending set only when RunTask reaches them, and tasks created during
    // the wait count as well.
    return _KwAsyncYieldWhile([this] { return HasPendingTaskOfOtherCallers(); });
}

void _KwAsyncCreateTask(const char* taskName, const char* file, int line, const char* queueName, double delay,
                        bool settle, bool async, KwAsyncQueue::Work work)
{
    KwAsyncQueue* const queue = KwAsyncQueue::GetQueue(queueName, true);
    if (!queue) {
        KwDispatchQueue::Log("No task queue \"%s\"; the task of %s:%d is dropped", queueName ? queueName : "",
                             file ? file : "?", line);
        return;
    }
    queue->CreateTask(taskName, file, line, delay, settle, async, std::move(work));
}

void _KwAsyncCreateTask(const char* taskName, const char* file, int line, KwAsyncQueue* queue, double delay,
                        bool settle, bool async, KwAsyncQueue::Work work)
{
    if (!queue) {
        KwDispatchQueue::Log("No task queue; the task of %s:%d is dropped", file ? file : "?", line);
        return;
    }
    queue->CreateTask(taskName, file, line, delay, settle, async, std::move(work));
}

void KwAsyncOnMainAndWait(const char* taskName, const std::function<void()>& work)
{
    if (KwIsMainThread()) {
        // An exception from a direct call reaches the caller, whereas RunTask logs one thrown by a
        // queued task and ends it there.
        work();
        return;
    }
    _KwAsyncCreateTask(taskName, __FILE__, __LINE__, "MAIN-QUEUE", 0, false, false, work);
}

double _KwAsyncResetQueue(const char* queueName, bool wait)
{
    KwAsyncQueue* const queue = KwAsyncQueue::GetQueue(queueName, false);
    return queue ? queue->Reset(wait) : 0;
}

double _KwAsyncYield(double seconds, const char*)
{
    const bool given = seconds > 0 && seconds != KW_UNSET;
    return KwDispatchQueue::TurnEventLoop(given ? seconds : kDefaultYieldSeconds);
}

double _KwAsyncYieldWhile(const std::function<bool()>& predicate, const char*)
{
    // The predicate is asked again only between slices of 0.25 s, so a condition that clears after
    // 0.3 s is noticed at about 0.5 s. An empty predicate ends the loop at once.
    const auto start = std::chrono::steady_clock::now();
    while (predicate && predicate()) _KwAsyncYield(kDefaultYieldSeconds);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}
