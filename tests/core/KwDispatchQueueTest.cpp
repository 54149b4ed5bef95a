// The main queue's hand-over from other threads, as the thread sanitizer sees it: a job queued on a worker
// runs on the main thread, and whatever the main thread reads first (an application-wide event filter
// reading every event) reads nothing the worker wrote without a hand-over the sanitizer can follow.
#include "core/KwDispatchQueue.h"

#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QEvent>
#include <QtCore/QObject>
#include <QtCore/QThread>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

namespace {

// Reads the type of every event the application delivers, as the interface's filters do.
class EveryEventReader : public QObject
{
public:
    bool eventFilter(QObject*, QEvent* event) override
    {
        types += int(event->type()) >= 0 ? 1 : 0;
        return false;
    }
    long long types = 0;
};

} // namespace

TEST(KwDispatchQueue, JobsQueuedOnWorkersRunOnTheMainThreadPastTheApplicationsEventFilters)
{
    auto reader = std::make_unique<EveryEventReader>();
    QCoreApplication::instance()->installEventFilter(reader.get());
    QThread* const mainThread = QCoreApplication::instance()->thread();

    constexpr int kWorkers = 4, kJobsEach = 50;
    std::atomic<int> ran{0}, onMain{0};
    std::vector<std::thread> workers;
    for (int w = 0; w < kWorkers; ++w)
        workers.emplace_back([&] {
            for (int j = 0; j < kJobsEach; ++j) {
                // Each job carries data written on the worker, read on the main thread.
                auto payload = std::make_shared<std::vector<int>>(16, j);
                KwDispatchQueue::Main()->Async(0, [&, payload](bool run) {
                    if (!run) return;
                    if (QThread::currentThread() == mainThread && (*payload)[15] == (*payload)[0]) ++onMain;
                    ++ran;
                });
                if (j % 10 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (ran < kWorkers * kJobsEach && std::chrono::steady_clock::now() < deadline)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    for (std::thread& worker : workers) worker.join();
    while (ran < kWorkers * kJobsEach && std::chrono::steady_clock::now() < deadline)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QCoreApplication::instance()->removeEventFilter(reader.get());

    EXPECT_EQ(ran.load(), kWorkers * kJobsEach);
    EXPECT_EQ(onMain.load(), kWorkers * kJobsEach);
    EXPECT_GT(reader->types, 0);
}
