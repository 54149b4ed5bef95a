#pragma once

#include "KwPtrList.h"

#include <QtCore/QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <unordered_set>

class KwDispatchQueue;

// A named task queue. All deferred and background work is a task: a callback handed to a queue by
// name, with a delay in seconds:
// - "MAIN-QUEUE" runs its tasks on the thread of the QCoreApplication (everything that touches the
//   interface);
// - "AUTO-QUEUE" runs its tasks concurrently on a pool of background threads;
// - any other name is a private serial queue, made on first use, running one task at a time on a
//   thread of its own;
// - "CURR-QUEUE" only finds the queue that the calling code runs on.
// Queues are made with new and live until the process ends; every queue that could be made is
// listed. A task for a queue that cannot run it (no dispatch queue, no application object for the
// main queue, or the application has ended) is logged and dropped: its callback never runs.
class KwAsyncQueue
{
public:
    enum Priority : int
    {
        PriorityUtility = 100,
        PriorityDefault = 200, // every queue made by name
        PriorityUserInitiated = 300,
        PriorityUserInteractive = 400,
        PriorityConcurrent = -1,
    };

    using Work = std::function<void()>;

    // One scheduled callback, from CreateTask until it has run, been skipped or been dropped.
    struct Task
    {
        KwAsyncQueue* queue;
        Work work;          // may be empty: then nothing runs
        bool settle;        // adds 0.02 s to the delay
        bool async;         // false: the creator waits until the task has run
        double delay;       // seconds, after the adjustments of CreateTask
        double created;     // seconds since 1 January 2001
        std::uint64_t step; // process-wide order of creation, compared with the queue's last reset
        const char* file;   // call site, for the debug log
        int line;
    };

    // A queue object with the next id; a non-empty name is given to Create with the priority.
    KwAsyncQueue(const char* name, int priority);
    // Only a queue that never got a dispatch queue may be destroyed.
    ~KwAsyncQueue();
    KwAsyncQueue(const KwAsyncQueue&) = delete;
    KwAsyncQueue& operator=(const KwAsyncQueue&) = delete;

    // Gives the queue its dispatch queue and lists it. "MAIN-QUEUE" and "AUTO-QUEUE" (exact names)
    // take the main and the shared concurrent queue ("AUTO-QUEUE" is listed as "[AUTO-QUEUE-01]",
    // "[AUTO-QUEUE-02]", ...); any other name gets a queue of its own by the priority (100 to 400:
    // serial, -1: concurrent). Nothing happens when the queue already has a dispatch queue or another
    // listed queue has the name (in any letter case); "CURR-QUEUE", an empty name and any other
    // priority are refused: the queue stays without dispatch queue, name and priority, unlisted.
    void Create(const char* name, int priority);

    // The queue of that name (exact "AUTO-QUEUE" and "CURR-QUEUE", any other name in any letter case),
    // or null. With the create flag a missing queue is made with priority 200 ("CURR-QUEUE" and an
    // empty name never are).
    static KwAsyncQueue* GetQueue(const char* name, bool create);
    // The first listed queue, newest first, for which the predicate is true; null when none is.
    static KwAsyncQueue* Find(const std::function<bool(const KwAsyncQueue&)>& predicate);

    // Schedules the callback on this queue. Asynchronous: it runs after the delay in seconds; a delay
    // that is not above 0 becomes 0.01 s except on the main queue, and the settle flag adds 0.02 s. A
    // main-queue task without delay or settle flag, created on the main thread, runs before this
    // returns. Synchronous (async false): the delay is not used and the task has run when this
    // returns: at once in the caller when the caller runs on the main thread or on this queue (on the
    // main thread a serial queue's task still waits for the queue to be idle, turning the event loop,
    // so tasks of one serial queue never overlap), else the caller waits until the queue has run it.
    // The task name is not used; file and line name the call site in the debug log.
    void CreateTask(const char* taskName, const char* file, int line, double delay, bool settle, bool async,
                    Work work);

    // Marks the queue reset now: tasks created before and not yet started are skipped (removed without
    // their callback running). With the wait flag, keeps the caller's event loop turning (0.25 s
    // slices) until the queue has no pending task other than the caller's own; returns the seconds
    // waited (0 without the flag, or when the caller runs on this serial queue, which cannot start
    // another task before the caller returns).
    double Reset(bool wait);

    double GetId() const { return id; }
    std::string GetName() const;
    int GetPriority() const;
    bool HasDispatchQueue() const;
    // Seconds since 1 January 2001 of the last reset; 0 when never reset.
    double GetLastReset() const { return lastReset.load(); }
    int CountPendingTasks() const;

private:
    static void RunTask(Task* task, bool run, bool onQueue);
    KwDispatchQueue* DispatchQueue() const;
    bool HasPendingTaskOfOtherCallers() const;

    const double id;
    std::string name;
    QString nameKey; // the name case-folded, for look-ups
    KwDispatchQueue* dispatchQueue = nullptr;
    int priority = 0;

    mutable std::recursive_mutex lock; // guards the pending tasks
    // The tasks created and not yet ended: a set, so that each one leaves it at once however many wait
    // (tens of thousands at a store's reset, all dropped at the quit).
    std::unordered_set<Task*> pendingTasks;
    std::atomic<int> droppedTasks{0}; // tasks that could not run (logged at 1, 2, 4, 8 ...)
    std::atomic<double> lastReset{0};
    std::atomic<std::uint64_t> lastResetStep{0};
};

// Finds or makes the named queue (GetQueue with the create flag) and calls its CreateTask.
void _KwAsyncCreateTask(const char* taskName, const char* file, int line, const char* queueName, double delay,
                        bool settle, bool async, KwAsyncQueue::Work work);
// The same for a queue given by pointer.
void _KwAsyncCreateTask(const char* taskName, const char* file, int line, KwAsyncQueue* queue, double delay,
                        bool settle, bool async, KwAsyncQueue::Work work);

// Runs the work on the main thread's queue ("MAIN-QUEUE") after the delay in seconds, as a task of the name;
// the queue's log names the caller's file and line.
inline void KwRunOnMainQueue(const char* taskName, double delay, KwAsyncQueue::Work work,
                             const char* file = __builtin_FILE(), int line = __builtin_LINE())
{
    _KwAsyncCreateTask(taskName, file, line, "MAIN-QUEUE", delay, false, true, std::move(work));
}

// Runs the work on the main thread and returns once it has run: at once on the main thread, else as a
// synchronous "MAIN-QUEUE" task the caller waits for (the main thread keeps serving it inside nested event
// loops). Once the application has ended the work is dropped and this returns without running it.
void KwAsyncOnMainAndWait(const char* taskName, const std::function<void()>& work);

// Reset of the named queue (never made by this call); 0 when there is no such queue.
double _KwAsyncResetQueue(const char* queueName, bool wait);

// Keeps the calling thread's event loop turning for the given seconds (0.25 s when they are not above
// 0 or are the unset value 234487808); a thread without an event loop sleeps instead. Answers the
// seconds that passed. The label is not used.
double _KwAsyncYield(double seconds = 234487808.0, const char* label = nullptr);
// While the predicate answers true, _KwAsyncYield for 0.25 s; answers the seconds since the call
// began (about 0 when the predicate is false at once).
double _KwAsyncYieldWhile(const std::function<bool()>& predicate, const char* label = nullptr);
