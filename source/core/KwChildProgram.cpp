/*
 * Runs another program in one of two ways, both of which resolve its path and go through Spawn.
 * Run blocks the caller: it collects the outputs through pipes, then waits for the process to end,
 * all under one deadline, and kills the process when time is up. Start returns at once, sends the
 * outputs to /dev/null and reports the exit code later on the main thread. Both collect the ended
 * process through WaitFor, so that it doesn't stay behind as a zombie.
 */
#include "KwChildProgram.h"

#include "KwAsyncQueue.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QSocketNotifier>
#include <QtCore/QStandardPaths>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

// The bytes of a list of texts, and the null-ended array of pointers to them that exec asks for.
class CStringArray
{
public:
    void Append(QByteArray text) { texts.push_back(std::move(text)); }
    // Rebuilt at each call, since Append may move the texts. The pointers lead into the texts' own
    // storage and hold only until the next Append or the end of this object.
    char** Pointers()
    {
        pointers.clear();
        for (QByteArray& text : texts) pointers.push_back(text.data());
        pointers.push_back(nullptr);
        return pointers.data();
    }

private:
    std::vector<QByteArray> texts;
    std::vector<char*> pointers;
};

// "PATH=/bin" gives "PATH"; an entry without an equals sign is its own name.
QByteArray VariableName(const QByteArray& entry)
{
    const qsizetype equals = entry.indexOf('=');
    return equals < 0 ? entry : entry.left(equals);
}

// This process's environment with the entries set over it.
CStringArray ChildEnvironment(const QStringList& overrides)
{
    std::vector<QByteArray> entries;
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) entries.emplace_back(*entry);
    for (const QString& text : overrides) {
        const QByteArray entry = text.toLocal8Bit();
        const QByteArray name = VariableName(entry);
        bool replaced = false;
        // Each entry of the same name is replaced, so no older duplicate survives. Overrides apply
        // in order: after "A=1" and "A=2" the child sees A=2.
        for (QByteArray& existing : entries)
            if (VariableName(existing) == name) {
                existing = entry;
                replaced = true;
            }
        if (!replaced) entries.push_back(entry);
    }
    CStringArray result;
    for (QByteArray& entry : entries) result.Append(std::move(entry));
    return result;
}

// A program ended by a signal has no exit code and gives -1.
int ExitCode(int status)
{
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// INT32_MIN means still running and comes only with WNOHANG; it can't be mistaken for an exit code
// (0 to 255) or for -1, a failed wait. Once an exit code is returned the process id is free for
// reuse and must not be signalled.
int WaitFor(pid_t pid, int options)
{
    int status = 0;
    pid_t answer;
    do answer = waitpid(pid, &status, options);
    while (answer < 0 && errno == EINTR);
    if (answer == 0) return INT32_MIN;
    return answer < 0 ? -1 : ExitCode(status);
}

// Spawn attributes: every signal at its default and none blocked, whatever this process set for its own.
class SpawnAttributes
{
public:
    SpawnAttributes()
    {
        posix_spawnattr_init(&attributes);
        sigset_t all;
        sigset_t none;
        // Ignored signals and the signal mask would otherwise pass through exec to the child.
        // SIGKILL and SIGSTOP are left out because their handling can't be changed.
        sigfillset(&all);
        sigdelset(&all, SIGKILL);
        sigdelset(&all, SIGSTOP);
        sigemptyset(&none);
        posix_spawnattr_setsigdefault(&attributes, &all);
        posix_spawnattr_setsigmask(&attributes, &none);
        // Without these flags posix_spawn ignores both sets.
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    }
    ~SpawnAttributes() { posix_spawnattr_destroy(&attributes); }
    SpawnAttributes(const SpawnAttributes&) = delete;
    SpawnAttributes& operator=(const SpawnAttributes&) = delete;
    posix_spawnattr_t attributes;
};

class FileActions
{
public:
    FileActions() { posix_spawn_file_actions_init(&actions); }
    ~FileActions() { posix_spawn_file_actions_destroy(&actions); }
    FileActions(const FileActions&) = delete;
    FileActions& operator=(const FileActions&) = delete;
    posix_spawn_file_actions_t actions;
};

// Starts the program at the path with the files set up; its process id, or -1.
pid_t Spawn(const QString& path, const QStringList& arguments, const QList<QByteArray>& byteArguments,
            const QStringList& environment, const FileActions& files)
{
    SpawnAttributes attributes;
    CStringArray argv;
    // By convention the first argument is the program itself; the text arguments follow, then the
    // byte arguments, which are passed without any conversion.
    argv.Append(path.toLocal8Bit());
    for (const QString& argument : arguments) argv.Append(argument.toLocal8Bit());
    for (const QByteArray& argument : byteArguments) argv.Append(argument);
    CStringArray envp = ChildEnvironment(environment);
    const QByteArray file = path.toLocal8Bit();
    pid_t pid = 0;
    return posix_spawn(&pid, file.constData(), &files.actions, &attributes.attributes, argv.Pointers(),
                       envp.Pointers()) == 0
               ? pid
               : -1;
}

// The -1 makes a second call harmless and tells Run's read loop that this stream has ended.
void CloseIfOpen(int& fd)
{
    if (fd >= 0) close(fd);
    fd = -1;
}

} // namespace

QString KwChildProgram::ResolvedPath() const
{
    if (program.isEmpty()) return QString();
    if (program.contains(QLatin1Char('/'))) {
        const QFileInfo file(program);
        return file.isFile() && file.isExecutable() ? program : QString();
    }
    QStringList paths;
    // A bare name is looked up in the PATH the child will get. The last PATH entry wins:
    // "PATH=/a:/b" searches /a, then /b. An empty one falls back to this process's PATH.
    for (const QString& entry : environment)
        if (entry.startsWith(QLatin1String("PATH=")))
            paths = entry.mid(5).split(QLatin1Char(':'), Qt::SkipEmptyParts);
    return paths.isEmpty() ? QStandardPaths::findExecutable(program)
                           : QStandardPaths::findExecutable(program, paths);
}

KwChildProgramResult KwChildProgram::Run() const
{
    KwChildProgramResult result;
    const QString path = ResolvedPath();
    if (path.isEmpty()) return result;
    int outputPipe[2] = {-1, -1};
    int errorPipe[2] = {-1, -1};
    // Close-on-exec keeps the pipe ends out of the child; the copies made by dup2 as its
    // descriptors 1 and 2 stay open.
    if (pipe2(outputPipe, O_CLOEXEC) != 0) return result;
    if (!mergeErrors && pipe2(errorPipe, O_CLOEXEC) != 0) {
        CloseIfOpen(outputPipe[0]);
        CloseIfOpen(outputPipe[1]);
        return result;
    }
    FileActions files;
    posix_spawn_file_actions_addopen(&files.actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&files.actions, outputPipe[1], 1);
    posix_spawn_file_actions_adddup2(&files.actions, mergeErrors ? outputPipe[1] : errorPipe[1], 2);
    const pid_t pid = Spawn(path, arguments, byteArguments, environment, files);
    // The parent must drop its write ends, or read would never report the end of the stream and
    // the loop would run until the deadline.
    CloseIfOpen(outputPipe[1]);
    CloseIfOpen(errorPipe[1]);
    if (pid < 0) {
        CloseIfOpen(outputPipe[0]);
        CloseIfOpen(errorPipe[0]);
        return result;
    }
    result.started = true;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    const auto remainingMs = [&] {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        // Never negative, because poll takes a negative timeout as no limit.
        return static_cast<int>(std::max<int64_t>(0, left.count()));
    };
    // Both outputs are read as they come, so that a program writing much to one never waits on a full pipe.
    char buffer[65536];
    while (outputPipe[0] >= 0 || errorPipe[0] >= 0) {
        pollfd fds[2];
        nfds_t count = 0;
        if (outputPipe[0] >= 0) fds[count++] = {outputPipe[0], POLLIN, 0};
        if (errorPipe[0] >= 0) fds[count++] = {errorPipe[0], POLLIN, 0};
        const int left = remainingMs();
        if (left == 0) break;
        const int ready = poll(fds, count, left);
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) break;
        for (nfds_t i = 0; i < count; ++i) {
            // A hang-up without data also sets revents; the read then returns 0 and closes the
            // stream.
            if (fds[i].revents == 0) continue;
            // A reference to the pipe's own slot, so that closing it also updates the loop's
            // condition.
            int& fd = fds[i].fd == outputPipe[0] ? outputPipe[0] : errorPipe[0];
            QByteArray& into = &fd == &outputPipe[0] ? result.output : result.errors;
            const ssize_t got = read(fd, buffer, sizeof buffer);
            if (got > 0)
                into.append(buffer, got);
            else if (got == 0 || errno != EINTR)
                CloseIfOpen(fd);
        }
    }
    CloseIfOpen(outputPipe[0]);
    CloseIfOpen(errorPipe[0]);
    // Its outputs are closed; it may still be ending.
    for (;;) {
        // Checked before the time left, so a program that ended right at the deadline still counts
        // as finished.
        const int code = WaitFor(pid, WNOHANG);
        if (code != INT32_MIN) {
            result.finished = true;
            result.exitCode = code;
            return result;
        }
        if (remainingMs() == 0) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(std::min(10, remainingMs())));
    }
    // The last check found the process still running, so the id is still its own. The wait after
    // the kill collects it; the result keeps the output read so far, with finished not set.
    kill(pid, SIGKILL);
    (void)WaitFor(pid, 0);
    return result;
}

// Returns false, without calling ended, when nothing was started. Call it on the main thread: the
// notifier belongs to the calling thread and gets the application object as its parent.
bool KwChildProgram::Start(std::function<void(int exitCode)> ended) const
{
    const QString path = ResolvedPath();
    if (path.isEmpty()) return false;
    FileActions files;
    posix_spawn_file_actions_addopen(&files.actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&files.actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&files.actions, 2, "/dev/null", O_WRONLY, 0);
    const pid_t pid = Spawn(path, arguments, byteArguments, environment, files);
    if (pid < 0) return false;
    // The main thread's event loop hears of its end through a descriptor of the process; a kernel without
    // those has a thread wait for it.
    const int pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    if (pidfd < 0) {
        std::thread([pid, ended = std::move(ended)] {
            const int code = WaitFor(pid, 0);
            KwRunOnMainQueue("child program ended", 0, [ended, code] {
                if (ended) ended(code);
            });
        }).detach();
        return true;
    }
    // The descriptor becomes readable when the process ends, even if that happened before the
    // notifier existed.
    auto* notifier = new QSocketNotifier(pidfd, QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier,
                     [notifier, pid, pidfd, ended = std::move(ended)] {
                         // The descriptor stays readable, so the notifier is switched off before
                         // it is closed. deleteLater is needed because this code runs inside the
                         // notifier's own signal.
                         notifier->setEnabled(false);
                         const int code = WaitFor(pid, 0);
                         close(pidfd);
                         notifier->deleteLater();
                         if (ended) ended(code);
                     });
    return true;
}
