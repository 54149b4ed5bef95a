#include "KwDispatchQueue.h"

#include "KwPrint.h"
#include "KwQtEdge.h"
#include "KwSanitizers.h"

#include <QtCore/QAbstractEventDispatcher>
#include <QtCore/QCoreApplication>
#include <QtCore/QDeadlineTimer>
#include <QtCore/QEvent>
#include <QtCore/QEventLoop>
#include <QtCore/QRunnable>
#include <QtCore/QThread>
#include <QtCore/QThreadPool>
#include <QtCore/QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <map>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using Job = KwDispatchQueue::Job;

// Longest delay taken literally (about 31 years); longer ones are cut to it.
constexpr double kMaxDelaySeconds = 1e9;
// Slices of waiting: sleeping on a thread without an event loop, polling for a serial queue's turn.
constexpr auto kSleepSlice = std::chrono::milliseconds(10);
constexpr double kTurnPollSeconds = 0.005;
// How long the end of the application waits for jobs that are still running.
constexpr auto kEndWait = std::chrono::seconds(5);

// Set once the QCoreApplication has ended: from then on no queue runs anything.
std::atomic<bool> gEnded{false};

Clock::time_point AfterSeconds(Clock::time_point from, double seconds)
{
    if (!(seconds > 0)) return from;
    const double capped = std::min(seconds, kMaxDelaySeconds);
    return from + std::chrono::nanoseconds(static_cast<std::int64_t>(capped * 1e9));
}

// Jobs ordered by due time; jobs of equal due time keep the order in which they were added.
class TimedJobs
{
public:
    // Answers true when the job is now the first one due.
    bool Add(Clock::time_point due, Job job)
    {
        const auto added = jobs.emplace(due, std::move(job));
        return added == jobs.begin();
    }
    bool IsEmpty() const { return jobs.empty(); }
    Clock::time_point NextDue() const { return jobs.begin()->first; }
    Job TakeFirst()
    {
        Job job = std::move(jobs.begin()->second);
        jobs.erase(jobs.begin());
        return job;
    }
    std::vector<Job> TakeAll()
    {
        std::vector<Job> all;
        all.reserve(jobs.size());
        for (auto& entry : jobs) all.push_back(std::move(entry.second));
        jobs.clear();
        return all;
    }

private:
    std::multimap<Clock::time_point, Job> jobs;
};

void DropAll(std::vector<Job>& jobs)
{
    for (Job& job : jobs) job(false);
    jobs.clear();
}

// The pool of worker threads shared by the concurrent queues. Never destroyed.
QThreadPool* SharedPool()
{
    static QThreadPool* const pool = [] {
        auto* made = new QThreadPool;
        made->setMaxThreadCount(std::max(2, QThread::idealThreadCount()));
        return made;
    }();
    return pool;
}

// The pool whose job the calling thread runs, if any.
thread_local QThreadPool* tWorkerPool = nullptr;

// While a pool worker waits (for a synchronous job or in a yield), the pool may start another
// thread in its place, so that workers waiting for one another never starve the pool.
class PoolWaitScope
{
public:
    PoolWaitScope() : pool(tWorkerPool)
    {
        if (pool) pool->releaseThread();
    }
    ~PoolWaitScope()
    {
        if (pool) pool->reserveThread();
    }
    PoolWaitScope(const PoolWaitScope&) = delete;
    PoolWaitScope& operator=(const PoolWaitScope&) = delete;

private:
    QThreadPool* const pool;
};

// One job on the pool, made here and released before the pool takes it.
class PoolJob final : public QRunnable
{
public:
    explicit PoolJob(Job job) : job(std::move(job)) { KwTsanRelease(this); }
    void run() override
    {
        KwTsanAcquire(this);
        QThreadPool* const outer = std::exchange(tWorkerPool, SharedPool());
        job(true);
        tWorkerPool = outer;
    }

private:
    Job job;
};

void StartOnPool(Job job)
{
    SharedPool()->start(new PoolJob(std::move(job)));
}

// ---- The main queue ----

class MainQueue;

QEvent::Type ArmEventType()
{
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

// Lives on the application's thread and wakes it when the first job is due.
class MainPump final : public QObject
{
public:
    explicit MainPump(MainQueue* owner);
    bool event(QEvent* event) override;

    QTimer timer{this};

private:
    MainQueue* const owner;
};

class MainQueue final : public KwDispatchQueue
{
public:
    MainQueue() : KwDispatchQueue(Kind::Main, "MAIN-QUEUE") {}

    void Async(double delaySeconds, Job job) override
    {
        const Clock::time_point due = AfterSeconds(Clock::now(), delaySeconds);
        std::unique_lock lock(mutex);
        QCoreApplication* const app = QCoreApplication::instance();
        if (!app || gEnded) {
            lock.unlock();
            job(false);
            return;
        }
        const bool onMain = OnMainThread();
        if (onMain) PrepareLocked();
        if (!jobs.Add(due, std::move(job))) return;
        if (onMain) {
            lock.unlock();
            Arm();
            return;
        }
        // From another thread the application's thread is woken by an event made on that thread
        // beforehand: whatever reads the event there (its event filters first) reads memory of its own
        // thread, and the job itself is handed over under this queue's mutex. One wake at a time is
        // enough: the woken thread arms the timer from every job queued by then.
        if (armPosted) return;
        QEvent* arm = std::exchange(spareArm, nullptr);
        if (!pump || !arm) {
            // Only when no application object was there to prepare the pump on its own thread (the
            // start-up function below does that as soon as it exists).
            if (!pump) {
                pump = new MainPump(this);
                pump->moveToThread(app->thread());
            }
            arm = new QEvent(ArmEventType());
        }
        armPosted = true;
        MainPump* const target = pump;
        lock.unlock();
        QCoreApplication::postEvent(target, arm);
    }

    // On the application's thread: makes the pump and the event that a worker posts to wake it.
    void Prepare()
    {
        std::lock_guard lock(mutex);
        PrepareLocked();
    }

    // On the application's thread, for the pump's wake event: the next wake is made here, then the
    // timer is armed.
    void Woken()
    {
        {
            std::lock_guard lock(mutex);
            armPosted = false;
            if (!gEnded) PrepareLocked();
        }
        Arm();
    }

    // On the application's thread: sets the pump's timer to the first due job.
    void Arm()
    {
        std::lock_guard lock(mutex);
        if (!pump) return;
        if (jobs.IsEmpty()) {
            pump->timer.stop();
            return;
        }
        using std::chrono::milliseconds;
        const auto wait = std::chrono::ceil<milliseconds>(jobs.NextDue() - Clock::now());
        pump->timer.start(std::clamp(wait, milliseconds(0), milliseconds(std::chrono::hours(1))));
    }

    // On the application's thread: runs one due job. The timer is set for the next job before this
    // one runs, so a job that keeps the event loop turning lets the following jobs run meanwhile.
    void Fire()
    {
        Job job;
        {
            std::lock_guard lock(mutex);
            if (jobs.IsEmpty()) return;
            if (jobs.NextDue() <= Clock::now()) job = jobs.TakeFirst();
        }
        Arm();
        if (job) job(true);
    }

    // On the application's thread, when the application ends.
    void End()
    {
        std::vector<Job> dropped;
        {
            std::lock_guard lock(mutex);
            dropped = jobs.TakeAll();
            delete pump;
            pump = nullptr;
            delete spareArm;
            spareArm = nullptr;
            armPosted = false;
        }
        DropAll(dropped);
    }

private:
    void PrepareLocked()
    {
        if (!pump) pump = new MainPump(this);
        if (!spareArm) spareArm = new QEvent(ArmEventType());
    }

    std::mutex mutex;
    TimedJobs jobs;
    MainPump* pump = nullptr;
    QEvent* spareArm = nullptr; // made on the application's thread, posted by a worker
    bool armPosted = false;     // a wake event is on its way
};

MainPump::MainPump(MainQueue* owner) : owner(owner)
{
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer, &QTimer::timeout, this,
                     [this] { KwRunAtQtEdge("MAIN-QUEUE timer", [this] { this->owner->Fire(); }); });
}

bool MainPump::event(QEvent* event)
{
    if (event->type() != ArmEventType()) return QObject::event(event);
    KwRunAtQtEdge("MAIN-QUEUE event", [this] { owner->Woken(); });
    return true;
}

MainQueue* TheMainQueue()
{
    static MainQueue* const queue = new MainQueue;
    return queue;
}

// ---- Queues with a thread of their own ----

// A queue whose delayed jobs wait on a thread of its own; the thread hands each due job on
// (a serial queue runs it there, a concurrent queue starts it on the shared pool).
class ThreadedQueue : public KwDispatchQueue
{
public:
    ThreadedQueue(Kind kind, std::string label, QThread::Priority priority);

    // Stops the queue: drops the jobs that have not started and waits a while for its thread.
    void End(Clock::time_point waitUntil)
    {
        std::vector<Job> dropped;
        {
            std::lock_guard lock(mutex);
            ended = true;
            dropped = jobs.TakeAll();
            wake.notify_all();
        }
        DropAll(dropped);
        if (!thread) return;
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(waitUntil - Clock::now());
        if (!thread->wait(QDeadlineTimer(std::max<qint64>(0, left.count()))))
            Log("Queue \"%s\" still runs a task at the end of the application", GetLabel().c_str());
    }

protected:
    // Adds a job; answers false (keeping the job) when the queue has ended.
    bool Add(Clock::time_point due, Job& job)
    {
        std::lock_guard lock(mutex);
        if (ended) return false;
        if (!thread) {
            thread = QThread::create([this] { Loop(); });
            thread->setObjectName(QString::fromStdString(GetLabel()));
            thread->start(priority);
        }
        jobs.Add(due, std::move(job));
        wake.notify_all();
        return true;
    }

    // Under the lock: whether the thread may take the next due job now.
    virtual bool MayTakeJob() const = 0;
    // Under the lock (which it may release meanwhile): hands a due job on.
    virtual void Handle(Job job, std::unique_lock<std::mutex>& lock) = 0;

    mutable std::mutex mutex;
    std::condition_variable wake;
    bool ended = false;
    std::thread::id threadId;

private:
    void Loop()
    {
        std::unique_lock lock(mutex);
        threadId = std::this_thread::get_id();
        while (!ended) {
            if (jobs.IsEmpty() || !MayTakeJob()) {
                wake.wait(lock);
                continue;
            }
            const Clock::time_point due = jobs.NextDue();
            if (due > Clock::now()) {
                wake.wait_until(lock, due);
                continue;
            }
            Handle(jobs.TakeFirst(), lock);
        }
    }

    const QThread::Priority priority;
    TimedJobs jobs;
    QThread* thread = nullptr;
};

std::mutex gThreadedQueuesLock;
std::vector<ThreadedQueue*>& ThreadedQueues()
{
    static auto* const queues = new std::vector<ThreadedQueue*>;
    return *queues;
}

ThreadedQueue::ThreadedQueue(Kind kind, std::string label, QThread::Priority priority)
    : KwDispatchQueue(kind, std::move(label)), ended(gEnded), priority(priority)
{
    std::lock_guard lock(gThreadedQueuesLock);
    ThreadedQueues().push_back(this);
}

class SerialQueue final : public ThreadedQueue
{
public:
    SerialQueue(std::string label, QThread::Priority priority)
        : ThreadedQueue(Kind::Serial, std::move(label), priority)
    {}

    void Async(double delaySeconds, Job job) override
    {
        if (!Add(AfterSeconds(Clock::now(), delaySeconds), job)) job(false);
    }

    bool RunInCaller(const std::function<void()>& function) override
    {
        const std::thread::id me = std::this_thread::get_id();
        std::unique_lock lock(mutex);
        if (me == threadId || me == holder) {
            lock.unlock();
            function();
            return true;
        }
        // Waiting callers keep the thread from starting further jobs, so the turn comes.
        ++waiting;
        while (!ended && (running || holder != std::thread::id())) {
            lock.unlock();
            TurnEventLoop(kTurnPollSeconds);
            lock.lock();
        }
        --waiting;
        if (ended) {
            wake.notify_all();
            return false;
        }
        holder = me;
        lock.unlock();
        struct Release
        {
            SerialQueue* queue;
            ~Release()
            {
                std::lock_guard lock(queue->mutex);
                queue->holder = std::thread::id();
                queue->wake.notify_all();
            }
        } release{this};
        function();
        return true;
    }

    bool IsHeldByCaller() const override
    {
        const std::thread::id me = std::this_thread::get_id();
        std::lock_guard lock(mutex);
        return me == threadId || me == holder;
    }

protected:
    bool MayTakeJob() const override { return waiting == 0 && holder == std::thread::id(); }

    void Handle(Job job, std::unique_lock<std::mutex>& lock) override
    {
        running = true;
        lock.unlock();
        job(true);
        job = nullptr;
        lock.lock();
        running = false;
        wake.notify_all();
    }

private:
    bool running = false;
    int waiting = 0;
    std::thread::id holder;
};

class ConcurrentQueue final : public ThreadedQueue
{
public:
    explicit ConcurrentQueue(std::string label)
        : ThreadedQueue(Kind::Concurrent, std::move(label), QThread::NormalPriority)
    {}

    void Async(double delaySeconds, Job job) override
    {
        if (delaySeconds > 0) {
            if (!Add(AfterSeconds(Clock::now(), delaySeconds), job)) job(false);
            return;
        }
        std::unique_lock lock(mutex);
        if (ended) {
            lock.unlock();
            job(false);
            return;
        }
        StartOnPool(std::move(job));
    }

protected:
    bool MayTakeJob() const override { return true; }
    void Handle(Job job, std::unique_lock<std::mutex>&) override { StartOnPool(std::move(job)); }
};

QThread::Priority ThreadPriority(KwDispatchQueue::ThreadClass threadClass)
{
    switch (threadClass) {
    case KwDispatchQueue::ThreadClass::Utility: return QThread::LowPriority;
    case KwDispatchQueue::ThreadClass::Default: return QThread::NormalPriority;
    case KwDispatchQueue::ThreadClass::UserInitiated: return QThread::HighPriority;
    case KwDispatchQueue::ThreadClass::UserInteractive: return QThread::HighestPriority;
    }
    return QThread::NormalPriority;
}

// When the application object ends: the main queue drops its jobs first (which releases workers
// that wait for synchronous main-queue jobs), then every other queue stops and its running jobs
// are given a few seconds to finish.
void EndAllQueues()
{
    gEnded = true;
    TheMainQueue()->End();
    std::vector<ThreadedQueue*> queues;
    {
        std::lock_guard lock(gThreadedQueuesLock);
        queues = ThreadedQueues();
    }
    const Clock::time_point waitUntil = Clock::now() + kEndWait;
    for (ThreadedQueue* queue : queues) queue->End(waitUntil);
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(waitUntil - Clock::now());
    if (!SharedPool()->waitForDone(static_cast<int>(std::max<std::int64_t>(0, left.count()))))
        KwDispatchQueue::Log("Background tasks still run at the end of the application");
}

// When the application object is made (on its thread): the main queue prepares its pump there, and
// the queues end with the application.
void WatchApplicationEnd()
{
    TheMainQueue()->Prepare();
    qAddPostRoutine(EndAllQueues);
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(WatchApplicationEnd)

KwDispatchQueue* KwDispatchQueue::Main()
{
    return TheMainQueue();
}

KwDispatchQueue* KwDispatchQueue::Concurrent()
{
    static KwDispatchQueue* const queue = new ConcurrentQueue("AUTO-QUEUE");
    return queue;
}

KwDispatchQueue* KwDispatchQueue::NewSerial(const std::string& label, ThreadClass threadClass)
{
    return new SerialQueue(label, ThreadPriority(threadClass));
}

KwDispatchQueue* KwDispatchQueue::NewConcurrent(const std::string& label)
{
    return new ConcurrentQueue(label);
}

void KwDispatchQueue::Sync(Job job)
{
    if ((kind == Kind::Main && OnMainThread()) || IsHeldByCaller()) {
        job(true);
        return;
    }
    struct Waiter
    {
        std::mutex mutex;
        std::condition_variable done;
        bool called = false;
    } waiter;
    Async(0, [&waiter, job = std::move(job)](bool run) {
        struct Signal
        {
            Waiter& waiter;
            ~Signal()
            {
                std::lock_guard lock(waiter.mutex);
                waiter.called = true;
                waiter.done.notify_all();
            }
        } signal{waiter};
        job(run);
    });
    PoolWaitScope poolWait;
    std::unique_lock lock(waiter.mutex);
    waiter.done.wait(lock, [&waiter] { return waiter.called; });
}

bool KwDispatchQueue::RunInCaller(const std::function<void()>& function)
{
    function();
    return true;
}

bool KwDispatchQueue::OnMainThread()
{
    const QCoreApplication* const app = QCoreApplication::instance();
    return app && app->thread() == QThread::currentThread();
}

double KwDispatchQueue::TurnEventLoop(double seconds)
{
    const Clock::time_point start = Clock::now();
    const Clock::time_point deadline = AfterSeconds(start, seconds);
    PoolWaitScope poolWait;
    bool useLoop = QCoreApplication::instance() && QAbstractEventDispatcher::instance();
    for (Clock::time_point now = start; now < deadline; now = Clock::now()) {
        if (!useLoop) {
            std::this_thread::sleep_for(std::min<Clock::duration>(deadline - now, kSleepSlice));
            continue;
        }
        using std::chrono::milliseconds;
        const auto left = std::chrono::ceil<milliseconds>(deadline - now);
        QEventLoop loop;
        QTimer timer;
        timer.setSingleShot(true);
        timer.setTimerType(Qt::PreciseTimer);
        bool fired = false;
        QObject::connect(&timer, &QTimer::timeout, &loop, [&] {
            fired = true;
            loop.quit();
        });
        timer.start(std::clamp(left, milliseconds(1), milliseconds(std::chrono::hours(1))));
        loop.exec();
        // A loop that returns before its timer (the application is quitting) is not turned again.
        if (!fired) useLoop = false;
    }
    return std::chrono::duration<double>(Clock::now() - start).count();
}

void KwDispatchQueue::Log(const char* format, ...)
{
    char line[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    KwPrintMessage(line);
}
