/*
 * Drives the named task queues through the free functions that create tasks, reset queues and
 * yield, and looks the queues up by name to check them. The usual path is that a test posts a
 * lambda which fills locals captured by reference and sets an atomic flag last, then turns the
 * main loop with WaitUntil until it sees the flag, and only then reads the plain locals.
 * Main-queue tasks that do not run at once need that turning loop. Queues stay listed after a
 * test, so tests that need a queue of their own use a distinct name.
 */
#include "core/KwAsyncQueue.h"

#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QThread>

#include <atomic>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

// The queues are driven from the test's main thread, the QCoreApplication's thread. Timing checks
// are lower bounds (a task never starts before its delay) and generous upper bounds for "eventually".

namespace {

using Clock = std::chrono::steady_clock;

// Reached only when something fails: a wait ends as soon as its condition holds, so a large value
// costs a passing run nothing.
constexpr double kEventually = 10; // seconds

double SecondsSince(Clock::time_point start)
{
    // The steady clock keeps the bounds valid when the system time is changed during a run.
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Keeps the main event loop turning in short slices until done() or the time is up.
bool WaitUntil(const std::function<bool()>& done, double seconds = kEventually)
{
    // The condition is tested before the time, so one that already holds returns without turning
    // the loop, and one that comes true in the last slice still counts.
    const Clock::time_point start = Clock::now();
    while (!done()) {
        if (SecondsSince(start) > seconds) return false;
        // Yielding instead of sleeping is what lets main-queue tasks run while the test waits for
        // them.
        _KwAsyncYield(0.01);
    }
    return true;
}

bool OnMainThread()
{
    return QThread::currentThread() == QCoreApplication::instance()->thread();
}

// Creates an asynchronous task, so it returns without waiting for the work. The exception is a
// main-queue task with no delay and no settle flag, which has already run when this returns.
void Post(const char* queue, double delay, bool settle, KwAsyncQueue::Work work)
{
    _KwAsyncCreateTask(nullptr, __FILE__, __LINE__, queue, delay, settle, true, std::move(work));
}

void RunSync(const char* queue, KwAsyncQueue::Work work)
{
    // The second flag is false here, which makes the task synchronous: the work has run by the
    // time this returns, so it may write plain locals of the caller.
    _KwAsyncCreateTask(nullptr, __FILE__, __LINE__, queue, 0, false, false, std::move(work));
}

// Runs the function on a plain thread (no event loop, no queue) and joins it.
template <typename Function>
void OnPlainThread(Function function)
{
    // The join orders everything the function wrote before the caller's next read, so results can
    // come back in plain variables.
    std::thread thread(function);
    thread.join();
}

} // namespace

TEST(KwAsyncQueue, MainQueueTaskRunsAtOnceOnlyWithoutDelayAndSettleFlag)
{
    struct Case
    {
        double delay;
        bool settle;
        bool atOnce;
        double earliest; // seconds after creation
    };
    // The settle flag adds 0.02 s to the delay: 0 becomes 0.02 and 0.05 becomes 0.07. A delay of
    // -1 sets no lower bound, yet unlike 0 it keeps the task from running inside Post.
    const Case cases[] = {
        {0, false, true, 0},        {0, true, false, 0.02},    {-1, false, false, 0},
        {0.05, false, false, 0.05}, {0.05, true, false, 0.07},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "delay " << c.delay << " settle " << c.settle);
        std::atomic<bool> ran{false};
        bool onMain = false;
        double after = 0;
        const Clock::time_point start = Clock::now();
        Post("MAIN-QUEUE", c.delay, c.settle, [&] {
            after = SecondsSince(start);
            onMain = OnMainThread();
            // Set last: the atomic store hands `after` and `onMain` over to whoever sees `ran` as
            // true.
            ran = true;
        });
        // Checked before the loop turns again, so true here means that Post itself ran the task.
        EXPECT_EQ(ran.load(), c.atOnce);
        ASSERT_TRUE(WaitUntil([&] { return ran.load(); }));
        EXPECT_TRUE(onMain);
        EXPECT_GE(after, c.earliest);
    }
}

TEST(KwAsyncQueue, BackgroundTaskWithoutDelayWaitsAndRunsOnItsQueue)
{
    struct Case
    {
        const char* queue;
        bool settle;
        double earliest;
    };
    // A background task waits 0.01 s even when no delay is asked for, and the settle flag adds its
    // 0.02 s to that, which gives 0.03.
    const Case cases[] = {
        {"AUTO-QUEUE", false, 0.01},
        {"AUTO-QUEUE", true, 0.03},
        {"Test: background delays", false, 0.01},
        {"Test: background delays", true, 0.03},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.queue << " settle " << c.settle);
        std::atomic<bool> ran{false};
        // Starts with the value the test rejects, so the check passes only if the task wrote it.
        bool onMain = true;
        const KwAsyncQueue* current = nullptr;
        double after = 0;
        const Clock::time_point start = Clock::now();
        Post(c.queue, 0, c.settle, [&] {
            after = SecondsSince(start);
            onMain = OnMainThread();
            // Asked from inside the task, the special name answers with the queue that runs it.
            // Passing false means that the lookup creates nothing.
            current = KwAsyncQueue::GetQueue("CURR-QUEUE", false);
            ran = true;
        });
        ASSERT_TRUE(WaitUntil([&] { return ran.load(); }));
        EXPECT_GE(after, c.earliest);
        EXPECT_FALSE(onMain);
        EXPECT_EQ(current, KwAsyncQueue::GetQueue(c.queue, false));
    }
}

TEST(KwAsyncQueue, CurrentQueueIsTheQueueTheCallerRunsOn)
{
    KwAsyncQueue* const main = KwAsyncQueue::GetQueue("MAIN-QUEUE", true);
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(KwAsyncQueue::GetQueue("CURR-QUEUE", false), main);
    EXPECT_EQ(KwAsyncQueue::GetQueue("main-queue", true), main); // any other name: any letter case

    // Starts as a real queue, so the null checked below can only come from the lookup on the other
    // thread.
    const KwAsyncQueue* onPlainThread = main;
    OnPlainThread([&] { onPlainThread = KwAsyncQueue::GetQueue("CURR-QUEUE", true); });
    EXPECT_EQ(onPlainThread, nullptr);
    // The lookup above was allowed to create a queue, so this makes sure that none got listed
    // under the special name.
    EXPECT_EQ(KwAsyncQueue::Find([](const KwAsyncQueue& queue) { return queue.GetName() == "CURR-QUEUE"; }),
              nullptr);

    // A task for "CURR-QUEUE" from the main thread is a main-queue task and runs at once.
    bool ran = false;
    Post("CURR-QUEUE", 0, false, [&] { ran = true; });
    EXPECT_TRUE(ran);
}

TEST(KwAsyncQueue, AutoQueueIsListedUnderItsNumberedName)
{
    KwAsyncQueue* const automatic = KwAsyncQueue::GetQueue("AUTO-QUEUE", true);
    ASSERT_NE(automatic, nullptr);
    // The special name is an alias: the queue carries a bracketed name of its own, and that listed
    // name is found in any letter case.
    EXPECT_EQ(automatic->GetName(), "[AUTO-QUEUE-01]");
    EXPECT_EQ(automatic->GetPriority(), KwAsyncQueue::PriorityConcurrent);
    EXPECT_EQ(KwAsyncQueue::GetQueue("AUTO-QUEUE", true), automatic);
    EXPECT_EQ(KwAsyncQueue::GetQueue("[auto-queue-01]", false), automatic);
    // Only the exact name is the concurrent queue; another letter case is a private queue's name.
    EXPECT_EQ(KwAsyncQueue::GetQueue("Auto-Queue", false), nullptr);
}

TEST(KwAsyncQueue, CreateRefusesTakenNamesSpecialNamesAndUnknownPriorities)
{
    KwAsyncQueue* const canvas = KwAsyncQueue::GetQueue("Canvas filter", true);
    ASSERT_NE(canvas, nullptr);
    EXPECT_TRUE(canvas->HasDispatchQueue());
    EXPECT_EQ(canvas->GetPriority(), KwAsyncQueue::PriorityDefault);
    EXPECT_EQ(KwAsyncQueue::GetQueue("CANVAS FILTER", true), canvas);

    // Differs from the listed name only in letter case, which is enough to be refused. The object
    // exists but has no dispatch queue and does not replace the first one in the lookup.
    auto duplicate = std::make_unique<KwAsyncQueue>("canvas FILTER", KwAsyncQueue::PriorityUserInitiated);
    EXPECT_FALSE(duplicate->HasDispatchQueue());
    EXPECT_EQ(KwAsyncQueue::GetQueue("canvas filter", false), canvas);

    struct Refused
    {
        const char* name;
        int priority;
    };
    // One special name, two priorities that are not in the table, and an empty name with a valid
    // priority, so each row has a single reason to be refused.
    const Refused refused[] = {
        {"CURR-QUEUE", 200}, {"Test: priority 150", 150}, {"Test: priority 0", 0}, {"", 200}};
    for (const Refused& r : refused) {
        SCOPED_TRACE(r.name);
        // Starts blank, with no name and priority 0, so the checks below show that a refused
        // Create leaves the object as it was.
        KwAsyncQueue queue(nullptr, 0);
        queue.Create(r.name, r.priority);
        EXPECT_FALSE(queue.HasDispatchQueue());
        EXPECT_EQ(queue.GetName(), "");
        EXPECT_EQ(queue.GetPriority(), 0);
        // The other two names are left out because "CURR-QUEUE" answers with the main queue on
        // this thread, and the empty name is looked up after the loop.
        if (std::string(r.name).starts_with("Test: ")) {
            EXPECT_EQ(KwAsyncQueue::GetQueue(r.name, false), nullptr);
        }
    }
    EXPECT_EQ(KwAsyncQueue::GetQueue("", true), nullptr);

    // Each new queue object takes the next id.
    KwAsyncQueue first(nullptr, 0), second(nullptr, 0);
    // Compared with each other and not with fixed numbers, since queues made by earlier tests have
    // already used up ids.
    EXPECT_EQ(second.GetId(), first.GetId() + 1);
}

TEST(KwAsyncQueue, EveryPriorityOfTheTableMakesAWorkingQueue)
{
    const int priorities[] = {100, 200, 300, 400, -1};
    for (int priority : priorities) {
        const std::string name = "Test: priority " + std::to_string(priority);
        SCOPED_TRACE(name);
        auto* queue = new KwAsyncQueue(name.c_str(), priority); // lives on, like every listed queue
        ASSERT_TRUE(queue->HasDispatchQueue());
        EXPECT_EQ(queue->GetPriority(), priority);
        EXPECT_EQ(KwAsyncQueue::GetQueue(name.c_str(), false), queue);
        std::atomic<bool> ran{false};
        // Passes the queue object itself instead of its name, which uses the other overload of the
        // function.
        _KwAsyncCreateTask(nullptr, __FILE__, __LINE__, queue, 0, false, true, [&] { ran = true; });
        EXPECT_TRUE(WaitUntil([&] { return ran.load(); }));
    }
}

TEST(KwAsyncQueue, TaskForAQueueThatCannotRunItIsDroppedAndFreed)
{
    // Its use count tells how many copies of the work are alive: one for `token`, one for the copy
    // inside `work`, and one more for each task that still holds the work.
    auto token = std::make_shared<int>(0);
    std::atomic<bool> ran{false};
    auto work = [&ran, token] { ran = true; };

    // A special name cannot be taken, so this object has no dispatch queue to run anything on.
    KwAsyncQueue refused("CURR-QUEUE", 200);
    for (bool async : {true, false})
        _KwAsyncCreateTask(nullptr, __FILE__, __LINE__, &refused, 0, false, async, work);
    // The cast selects the overload that takes a queue, because a bare nullptr would fit the one
    // that takes a name just as well.
    _KwAsyncCreateTask(nullptr, __FILE__, __LINE__, static_cast<KwAsyncQueue*>(nullptr), 0, false, true,
                       work);
    _KwAsyncCreateTask(nullptr, __FILE__, __LINE__, "", 0, false, true, work);
    // "CURR-QUEUE" from code that runs on no queue.
    OnPlainThread([&] {
        for (bool async : {true, false})
            _KwAsyncCreateTask(nullptr, __FILE__, __LINE__, "CURR-QUEUE", 0, false, async, work);
    });

    EXPECT_FALSE(ran);
    // A dropped task must not stay in the count, or a reset that waits for the queue would wait
    // for a task that never ends.
    EXPECT_EQ(refused.CountPendingTasks(), 0);
    EXPECT_EQ(token.use_count(), 2); // only `work` still holds it: no task kept a copy
}

TEST(KwAsyncQueue, SerialQueueRunsOneTaskAtATimeInOrder)
{
    const char* const name = "Test: serial order";
    std::atomic<int> running{0}, overlaps{0}, done{0};
    std::vector<int> order;
    for (int i = 0; i < 20; ++i)
        Post(name, 0, false, [&, i] {
            // fetch_add returns the value before the addition, so anything but 0 means that
            // another task of this queue is still between the two counters.
            if (running.fetch_add(1) != 0) ++overlaps;
            // Keeps each task inside long enough for an overlap to show.
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            // The vector has no lock: it relies on the queue running one task at a time, and
            // `done` hands it to the main thread once all 20 have finished.
            order.push_back(i);
            running.fetch_sub(1);
            ++done;
        });
    ASSERT_TRUE(WaitUntil([&] { return done.load() == 20; }));
    EXPECT_EQ(overlaps.load(), 0);
    for (int i = 0; i < 20; ++i) EXPECT_EQ(order[i], i);
}

TEST(KwAsyncQueue, SynchronousTaskFromTheMainThreadRunsThereWithoutOverlappingItsQueue)
{
    const char* const name = "Test: sync from main";
    std::atomic<bool> started{false}, release{false}, firstDone{false};
    Post(name, 0, false, [&] {
        started = true;
        const Clock::time_point start = Clock::now();
        // Holds the queue until `release` is set. The time limit lets the test end with a failure
        // instead of hanging if the main loop stops turning.
        while (!release && SecondsSince(start) < kEventually)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        firstDone = true;
    });
    // The first task must be running before the synchronous one is created, otherwise there would
    // be nothing for that one to wait for.
    ASSERT_TRUE(WaitUntil([&] { return started.load(); }));

    // Only a main-queue task releases the first task: the main loop keeps turning while the
    // synchronous task waits for its turn.
    Post("MAIN-QUEUE", 0.05, false, [&] { release = true; });
    bool ran = false, onMain = false, afterFirst = false;
    RunSync(name, [&] {
        ran = true;
        onMain = OnMainThread();
        // Read inside the task, because after RunSync returns it would no longer tell which of the
        // two came first.
        afterFirst = firstDone;
    });
    EXPECT_TRUE(ran);
    EXPECT_TRUE(onMain);
    EXPECT_TRUE(afterFirst);

    // Also for the concurrent and the main queue.
    for (const char* queue : {"AUTO-QUEUE", "MAIN-QUEUE"}) {
        bool inline_ = false;
        RunSync(queue, [&] { inline_ = OnMainThread(); });
        EXPECT_TRUE(inline_) << queue;
    }
}

TEST(KwAsyncQueue, SynchronousTaskFromItsOwnQueueRunsAtOnce)
{
    for (const char* name : {"Test: nested sync", "AUTO-QUEUE"}) {
        SCOPED_TRACE(name);
        std::atomic<bool> done{false};
        bool innerRan = false, sameThread = false;
        Post(name, 0, false, [&] {
            const std::thread::id outer = std::this_thread::get_id();
            // The outer task holds the serial queue, so an inner task that waited for its turn
            // would never get it. Running in place is the only way out, and the equal thread ids
            // show it.
            RunSync(name, [&] {
                innerRan = true;
                sameThread = std::this_thread::get_id() == outer;
            });
            done = true;
        });
        ASSERT_TRUE(WaitUntil([&] { return done.load(); }));
        EXPECT_TRUE(innerRan);
        EXPECT_TRUE(sameThread);
    }
}

TEST(KwAsyncQueue, SynchronousTaskFromAnotherThreadWaitsUntilItsQueueRanIt)
{
    struct Case
    {
        const char* from;
        const char* to;
    };
    // Covers serial to main, serial to serial, serial to concurrent and concurrent to main. Where
    // the target is the main queue, the inner task runs because WaitUntil keeps the main loop
    // turning meanwhile.
    const Case cases[] = {{"Test: sync caller", "MAIN-QUEUE"},
                          {"Test: sync caller", "Test: sync callee"},
                          {"Test: sync caller", "AUTO-QUEUE"},
                          {"AUTO-QUEUE", "MAIN-QUEUE"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << " -> " << c.to);
        std::atomic<bool> done{false};
        bool ranBeforeReturn = false;
        const KwAsyncQueue* ranOn = nullptr;
        Post(c.from, 0, false, [&] {
            // Lives in the outer task's frame, which the inner task may refer to because RunSync
            // does not return before that task has run.
            std::atomic<bool> ran{false};
            RunSync(c.to, [&] {
                ranOn = KwAsyncQueue::GetQueue("CURR-QUEUE", false);
                ran = true;
            });
            ranBeforeReturn = ran;
            done = true;
        });
        ASSERT_TRUE(WaitUntil([&] { return done.load(); }));
        EXPECT_TRUE(ranBeforeReturn);
        EXPECT_EQ(ranOn, KwAsyncQueue::GetQueue(c.to, false));
    }
    // From a plain thread as well.
    bool ran = false;
    OnPlainThread([&] { RunSync("AUTO-QUEUE", [&] { ran = true; }); });
    EXPECT_TRUE(ran);
}

TEST(KwAsyncQueue, ResetSkipsTasksCreatedBeforeIt)
{
    for (const char* name : {"Test: reset", "MAIN-QUEUE", "AUTO-QUEUE"}) {
        SCOPED_TRACE(name);
        std::atomic<bool> early{false}, late{false};
        // The delay of one second keeps the task pending while the reset below happens.
        Post(name, 1, false, [&] { early = true; });
        KwAsyncQueue* const queue = KwAsyncQueue::GetQueue(name, false);
        ASSERT_NE(queue, nullptr);
        // Exactly 1 also for the shared queues, so this relies on earlier tests leaving no pending
        // task behind on them.
        EXPECT_EQ(queue->CountPendingTasks(), 1);

        const double before = queue->GetLastReset();
        EXPECT_EQ(_KwAsyncResetQueue(name, false), 0);
        EXPECT_GT(queue->GetLastReset(), before);
        // Created after the reset, so it must run although the earlier task is still waiting to be
        // skipped.
        Post(name, 0.01, false, [&] { late = true; });

        // Waits for the count and not for `late`, so that the early task has had its turn as well
        // and `early` can no longer change.
        ASSERT_TRUE(WaitUntil([&] { return queue->CountPendingTasks() == 0; }));
        EXPECT_FALSE(early);
        EXPECT_TRUE(late);
    }
}

TEST(KwAsyncQueue, ResetWithWaitReturnsWhenTheQueueHasNoPendingTask)
{
    const char* const name = "Test: reset and wait";
    std::atomic<bool> ran{false};
    Post(name, 1, false, [&] { ran = true; });
    KwAsyncQueue* const queue = KwAsyncQueue::GetQueue(name, false);
    // The skipped task still counts as pending at first, so the call turns in slices until the
    // count is 0 and returns the seconds it took.
    const double waited = _KwAsyncResetQueue(name, true);
    EXPECT_EQ(queue->CountPendingTasks(), 0);
    EXPECT_GE(waited, 0.25); // at least one slice
    EXPECT_FALSE(ran);

    EXPECT_LT(_KwAsyncResetQueue(name, true), 0.25); // nothing pending: no slice
    // Resetting an unknown name returns 0 at once and, as the next check shows, does not create
    // the queue.
    EXPECT_EQ(_KwAsyncResetQueue("Test: no such queue", true), 0);
    EXPECT_EQ(KwAsyncQueue::GetQueue("Test: no such queue", false), nullptr);
}

TEST(KwAsyncQueue, ResetWithWaitFromATaskOfTheSameQueueDoesNotWaitForItself)
{
    for (const char* name : {"Test: reset from inside", "MAIN-QUEUE", "AUTO-QUEUE"}) {
        SCOPED_TRACE(name);
        std::atomic<bool> returned{false}, laterRan{false};
        Post(name, 0, false, [&] {
            // A task this one waits for (main and concurrent queue) or that cannot start before
            // this one ends (serial queue).
            Post(name, 0.5, false, [&] { laterRan = true; });
            // Waiting for the count to reach 0 here would include the calling task, which cannot
            // end before this call returns. The task posted just above was created before the
            // reset, so it must be skipped.
            _KwAsyncResetQueue(name, true);
            returned = true;
        });
        ASSERT_TRUE(WaitUntil([&] { return returned.load(); }));
        KwAsyncQueue* const queue = KwAsyncQueue::GetQueue(name, false);
        // The inner task may still be pending when the outer one has returned, so `laterRan` is
        // final only once the count is 0.
        ASSERT_TRUE(WaitUntil([&] { return queue->CountPendingTasks() == 0; }));
        EXPECT_FALSE(laterRan);
    }
}

TEST(KwAsyncQueue, YieldTurnsTheLoopForTheDefaultTimeWhenNoTimeIsGiven)
{
    // All three count as no time given and are replaced by the default. Taken literally, the last
    // one would run far past the upper bound.
    for (double seconds : {0.0, -1.0, 234487808.0}) {
        SCOPED_TRACE(seconds);
        const double passed = _KwAsyncYield(seconds, "test");
        EXPECT_GE(passed, 0.25);
        EXPECT_LT(passed, kEventually);
    }
    // A thread without an event loop still waits the full time.
    double passed = 0;
    OnPlainThread([&] { passed = _KwAsyncYield(0, nullptr); });
    EXPECT_GE(passed, 0.25);

    // Main-queue tasks run while the main thread yields.
    bool ran = false;
    Post("MAIN-QUEUE", 0.02, false, [&] { ran = true; });
    EXPECT_GE(_KwAsyncYield(0.1), 0.1);
    EXPECT_TRUE(WaitUntil([&] { return ran; }));
}

TEST(KwAsyncQueue, YieldWhileTurnsTheLoopInSlicesWhileThePredicateHolds)
{
    // A main-queue task that is due but only runs when the loop turns.
    bool ran = false;
    Post("MAIN-QUEUE", 0, true, [&] { ran = true; });
    // The settle delay of 0.02 s is over after this sleep, but sleeping does not turn the loop, so
    // the task stays due and has not run.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // The predicate is asked before the first slice, so one that is false from the start leaves
    // the loop unturned and the due task waiting.
    const double none = _KwAsyncYieldWhile([] { return false; }, "test");
    EXPECT_FALSE(ran);
    EXPECT_LT(none, kEventually);

    int calls = 0;
    // The first call makes `calls` 1 and returns true, so one slice of at least 0.25 s runs the
    // due task. The second call makes it 2, returns false and ends the wait.
    const double passed = _KwAsyncYieldWhile([&] { return ++calls == 1; });
    EXPECT_TRUE(ran);
    EXPECT_EQ(calls, 2);
    EXPECT_GE(passed, 0.25);
}

TEST(KwAsyncQueue, WaitingBackgroundTasksDoNotStarveTheOthers)
{
    // More waiting tasks than the pool has threads; the task they wait for comes last.
    const int waiters = QThread::idealThreadCount() + 2;
    std::atomic<bool> release{false};
    std::atomic<int> finished{0};
    for (int i = 0; i < waiters; ++i)
        Post("AUTO-QUEUE", 0, false, [&] {
            // If a waiting task kept its pool thread to itself, the waiters would fill the pool
            // and the task that sets `release` could never start. With 8 ideal threads there are
            // 10 waiters.
            _KwAsyncYieldWhile([&] { return !release.load(); });
            ++finished;
        });
    Post("AUTO-QUEUE", 0.05, false, [&] { release = true; });
    EXPECT_TRUE(WaitUntil([&] { return finished.load() == waiters; }));
}

TEST(KwAsyncQueue, TaskThatThrowsIsContained)
{
    const char* const name = "Test: throwing task";
    std::atomic<bool> next{false};
    // The exception must neither end the program nor stop the serial queue: the next task still
    // runs, and the count returning to 0 shows that the throwing task was counted out too.
    Post(name, 0, false, [] { throw std::runtime_error("test failure"); });
    Post(name, 0, false, [&] { next = true; });
    ASSERT_TRUE(WaitUntil([&] { return next.load(); }));
    EXPECT_TRUE(WaitUntil([&] { return KwAsyncQueue::GetQueue(name, false)->CountPendingTasks() == 0; }));
}
