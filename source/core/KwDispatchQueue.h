#pragma once

#include <functional>
#include <string>

// The execution queues under the named task queues (KwAsyncQueue), built on Qt:
// - the main queue runs its jobs on the thread of the QCoreApplication, from its event loop;
// - a concurrent queue runs its jobs on a shared pool of worker threads;
// - a serial queue runs its jobs one at a time, in due order, on a thread of its own.
// Delayed jobs wait in the queue itself (not in Qt timers), so every job that was handed over is
// either run or dropped: when the QCoreApplication ends, every queue stops, drops the jobs that have
// not started and refuses new ones. Queues are never destroyed.
class KwDispatchQueue
{
public:
    enum class Kind
    {
        Main,
        Concurrent,
        Serial
    };
    // Thread classes of serial queues, lowest first.
    enum class ThreadClass
    {
        Utility,
        Default,
        UserInitiated,
        UserInteractive
    };

    // A job is called exactly once: with true, on the queue, to run; or with false, on any thread, when
    // the queue cannot run it (no application object for the main queue, or the application has ended).
    using Job = std::function<void(bool run)>;

    // The main queue (the QCoreApplication's thread) and the shared concurrent queue.
    static KwDispatchQueue* Main();
    static KwDispatchQueue* Concurrent();
    // A new queue of its own, labelled for debugging (a serial queue names its thread after the label).
    static KwDispatchQueue* NewSerial(const std::string& label, ThreadClass threadClass);
    static KwDispatchQueue* NewConcurrent(const std::string& label);

    KwDispatchQueue(const KwDispatchQueue&) = delete;
    KwDispatchQueue& operator=(const KwDispatchQueue&) = delete;

    Kind GetKind() const { return kind; }
    const std::string& GetLabel() const { return label; }

    // Hands the job over to run after the delay in seconds (truncated to whole nanoseconds; a delay
    // that is not above 0 means as soon as possible). Jobs of equal due time run in the order given.
    virtual void Async(double delaySeconds, Job job) = 0;
    // Hands the job over to run as soon as possible and blocks the caller until it has been called.
    // When the caller already runs on this queue (or holds its turn) the job is called at once instead.
    void Sync(Job job);
    // Calls the function in the calling thread as if it ran on this queue: for a serial queue it waits
    // until the queue is idle (keeping the caller's event loop turning) and holds the queue meanwhile,
    // so that the queue's own jobs never overlap with it. Answers false, without calling it, when the
    // queue has ended.
    [[nodiscard]] virtual bool RunInCaller(const std::function<void()>& function);
    // True when the calling thread is this serial queue's thread or holds its turn (RunInCaller):
    // jobs of the queue cannot start until the caller returns.
    virtual bool IsHeldByCaller() const { return false; }

    // The calling thread is the thread of the QCoreApplication.
    static bool OnMainThread();
    // Keeps the calling thread's event loop turning for the given seconds (sleeping in slices on a
    // thread without an event loop); always lasts the full time. Answers the seconds that passed.
    static double TurnEventLoop(double seconds);

    // Debug line on standard error, prefixed with the application's name (to be replaced by KwPrint).
    static void Log(const char* format, ...) __attribute__((format(printf, 1, 2)));

protected:
    KwDispatchQueue(Kind kind, std::string label) : kind(kind), label(std::move(label)) {}
    virtual ~KwDispatchQueue() = default;

private:
    const Kind kind;
    const std::string label;
};
