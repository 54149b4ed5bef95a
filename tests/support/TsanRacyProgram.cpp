// Deliberate data races in our own code, for the thread-sanitizer run: the sanitizer must report each with
// the project's suppressions (scripts/tsan-qt.supp), which are meant to hide only what happens inside Qt
// and the system libraries. Built and run only in the sanitizer build (tsan_reports_our_races_*).
//   counter      our function on a thread of Qt's pool and on the main thread bump one counter;
//   buffer-copy  Qt copies text into our buffer on a thread of its pool (qstrncpy, whose strncpy the
//                sanitizer sees called from Qt) while the main thread reads it: the other side of the race is
//                inside Qt, ours is not. A suppression of every call from Qt's library hides this one.
#include <QtCore/QByteArrayAlgorithms>
#include <QtCore/QCoreApplication>
#include <QtCore/QThreadPool>

#include <cstring>

namespace {

int gUnguarded = 0;    // written by both threads without a lock, on purpose
char gBuffer[64] = {}; // written by Qt's copy, read by ours, without a lock, on purpose

void Bump()
{
    for (int i = 0; i < 1000; ++i) gUnguarded = gUnguarded + 1;
}

void CopyInQt()
{
    qstrncpy(gBuffer, "copied by Qt", sizeof gBuffer);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const bool bufferCopy = argc > 1 && std::strcmp(argv[1], "buffer-copy") == 0;
    char seen = 0;
    if (bufferCopy) {
        QThreadPool::globalInstance()->start(&CopyInQt);
        // Reads until the copy has come (two million reads at most).
        for (int i = 0; i < 2000000 && seen != 'c'; ++i) seen = *static_cast<volatile char*>(gBuffer);
    } else {
        QThreadPool::globalInstance()->start(&Bump);
        Bump();
    }
    QThreadPool::globalInstance()->waitForDone();
    return gUnguarded > 0 || seen == 'c' ? 0 : 1;
}
