/*
 * Checks an operation that runs a job and announces its state changes, and an error recoverer that
 * declines every attempt made here. Start returns only after the job is done, so events and flags
 * can be compared right after it. Jobs hold their operation by reference, which is why each is set
 * after the operation has been created.
 */
#include "core/KwAsyncOperation.h"
#include "core/KwErrorRecoverer.h"
#include "core/KwStatus.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

TEST(KwAsyncOperation, StartRunsTheJobBetweenAnnouncedStateChanges)
{
    std::vector<std::string> events;
    auto operation = KwAsyncOperation::NewWithName(KwStr("op"), nullptr);
    operation->SetJob([&] {
        events.push_back("job");
        EXPECT_TRUE(operation->IsExecuting());
        EXPECT_FALSE(operation->IsFinished());
    });
    operation->SetChangeObserver([&](const KwStr& key, bool willChange) {
        events.push_back(std::string(willChange ? "will " : "did ") + key.GetChars());
    });
    // Reported as asynchronous even though Start runs the job to its end before it returns.
    EXPECT_TRUE(operation->IsAsynchronous());
    operation->Start();
    EXPECT_FALSE(operation->IsExecuting());
    EXPECT_TRUE(operation->IsFinished());
    // Executing is switched off before finished is switched on, so an observer told of the end
    // never finds the operation still executing.
    const std::vector<std::string> expected = {
        "will isFinished",  "did isFinished",  "will isExecuting", "did isExecuting", "job",
        "will isExecuting", "did isExecuting", "will isFinished",  "did isFinished"};
    EXPECT_EQ(events, expected);
}

TEST(KwAsyncOperation, CancelAndCompleteFinishOnlyAnExecutingOperation)
{
    auto idle = KwAsyncOperation::NewWithJob(nullptr);
    // Before Start, cancelling only sets the cancelled flag; the operation doesn't count as
    // finished.
    idle->Cancel();
    idle->Complete();
    EXPECT_TRUE(idle->IsCancelled());
    EXPECT_FALSE(idle->IsFinished());

    // From inside the job (the lock is taken again): the operation is finished before the job ends.
    bool finishedInside = false;
    auto completing = KwAsyncOperation::NewWithJob(nullptr);
    completing->SetJob([&] {
        completing->Complete();
        // Noted inside the job, because after Start the operation would be finished in any case.
        finishedInside = completing->IsFinished() && !completing->IsExecuting();
    });
    completing->Start();
    EXPECT_TRUE(finishedInside);

    bool cancelledInside = false;
    auto cancelling = KwAsyncOperation::NewWithJob(nullptr);
    cancelling->SetJob([&] {
        cancelling->Cancel();
        cancelledInside = cancelling->IsCancelled() && cancelling->IsFinished();
    });
    cancelling->Start();
    EXPECT_TRUE(cancelledInside);
    EXPECT_TRUE(cancelling->IsFinished());
}

TEST(KwErrorRecoverer, RecoversFromNothing)
{
    KwStatus status(5);
    auto recoverer = KwErrorRecoverer::New(&status);
    // The recoverer keeps the pointer and not a copy, so the status has to outlive it.
    EXPECT_EQ(recoverer->GetStatus(), &status);
    EXPECT_FALSE(recoverer->AttemptRecovery(*status.GetError(), 0));
    bool called = false;
    // The callback is not called at all, not even with false.
    recoverer->AttemptRecovery(
        *status.GetError(), 1, [&](bool, void*) { called = true; }, nullptr);
    EXPECT_FALSE(called);
}
