// A deliberate data race in our own code, on a thread Qt's pool made, for the thread-sanitizer run: the
// sanitizer must report it with the project's suppressions (scripts/tsan-qt.supp), which are meant to
// hide only what happens inside Qt and the system libraries. Built and run only in the sanitizer build
// (tsan_reports_our_races).
#include <QtCore/QCoreApplication>
#include <QtCore/QThreadPool>

namespace {

int gUnguarded = 0; // written by both threads without a lock, on purpose

void Bump()
{
    for (int i = 0; i < 1000; ++i) gUnguarded = gUnguarded + 1;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QThreadPool::globalInstance()->start(&Bump);
    Bump();
    QThreadPool::globalInstance()->waitForDone();
    return gUnguarded > 0 ? 0 : 1;
}
