#include "shell/SingleInstance.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryDir>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

// Sets an environment variable for the scope (unset: removed), and puts the old value back.
class EnvScope
{
public:
    EnvScope(const char* name, const QByteArray& value) : name(name), had(qEnvironmentVariableIsSet(name))
    {
        old = qgetenv(name);
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value);
    }
    ~EnvScope()
    {
        if (had)
            qputenv(name, old);
        else
            qunsetenv(name);
    }

private:
    const char* name;
    bool had;
    QByteArray old;
};

// The socket path as the system takes it (a name without a folder lives in the temporary folder).
QByteArray SocketPath(const QString& name)
{
    return QFile::encodeName(name.startsWith(QLatin1Char('/')) ? name
                                                               : QDir::tempPath() + QLatin1Char('/') + name);
}

// Becomes the user "nobody" (in a forked child).
bool BecomeNobody()
{
    return ::setresgid(65534, 65534, 65534) == 0 && ::setresuid(65534, 65534, 65534) == 0;
}

// A child process of the user "nobody" that listens at the path (bound before it became nobody, so the
// path may lie in a folder only this user enters). It writes one byte to the pipe once it listens, then
// the number of bytes a copy sent it (it waits two seconds at most for one).
pid_t ForeignListener(const QByteArray& path, int report)
{
    ::unlink(path.constData());
    const pid_t pid = ::fork();
    if (pid != 0) return pid;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.constData(), sizeof address.sun_path - 1);
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) ::_exit(2);
    if (!BecomeNobody() || ::listen(fd, 4) != 0) ::_exit(3);
    const char ready = 1;
    (void)!::write(report, &ready, 1);
    long long received = 0;
    pollfd waiting{fd, POLLIN, 0};
    if (::poll(&waiting, 1, 2000) == 1) {
        const int connection = ::accept(fd, nullptr, nullptr);
        char buffer[4096];
        pollfd reading{connection, POLLIN, 0};
        while (::poll(&reading, 1, 1000) == 1) {
            const ssize_t n = ::read(connection, buffer, sizeof buffer);
            if (n <= 0) break;
            received += n;
        }
    }
    (void)!::write(report, &received, sizeof received);
    ::_exit(0);
}

// A child process of the user "nobody" that connects to the path and sends a file's path; it ends with
// 0 when the running copy closed the connection on it, 1 when it was heard out, 2 when it could not
// connect.
pid_t ForeignSender(const QByteArray& path)
{
    const pid_t pid = ::fork();
    if (pid != 0) return pid;
    if (!BecomeNobody()) ::_exit(3);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.constData(), sizeof address.sun_path - 1);
    if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) ::_exit(2);
    const char message[] = "/home/victim/stolen.jpg";
    (void)!::write(fd, message, sizeof message);
    char byte;
    pollfd reading{fd, POLLIN, 0};
    const bool closed = ::poll(&reading, 1, 3000) == 1 && ::read(fd, &byte, 1) <= 0;
    ::_exit(closed ? 0 : 1);
}

TEST(SingleInstance, OneCopyHoldsTheLockAndAStaleFileBlocksNothing)
{
    QTemporaryDir home;
    const QString folder = home.filePath(QStringLiteral("made/by/the/lock"));
    // A lock file left by a copy that ended: nobody holds its lock.
    QDir().mkpath(folder);
    QFile stale(QDir(folder).filePath(QString::fromLatin1(SingleInstance::kLockFileName)));
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.close();

    EXPECT_EQ(SingleInstance::AcquireLock(folder), SingleInstance::LockResult::Acquired);
    // A second open description of the file is a second copy as far as the lock is concerned.
    EXPECT_EQ(SingleInstance::AcquireLock(folder), SingleInstance::LockResult::HeldElsewhere);

    const QString fresh = home.filePath(QStringLiteral("fresh"));
    EXPECT_EQ(SingleInstance::AcquireLock(fresh), SingleInstance::LockResult::Acquired);
    const QFileInfo info(QDir(fresh).filePath(QString::fromLatin1(SingleInstance::kLockFileName)));
    EXPECT_EQ(info.permissions() &
                  (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
              QFile::Permissions());
}

TEST(SingleInstance, ALockInAFolderThatCannotBeMadeFails)
{
    QTemporaryDir home;
    QFile blocker(home.filePath(QStringLiteral("file")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    EXPECT_EQ(SingleInstance::AcquireLock(home.filePath(QStringLiteral("file/sub"))),
              SingleInstance::LockResult::Failed);
    EXPECT_EQ(SingleInstance::AcquireLock(QString()), SingleInstance::LockResult::Failed);
}

TEST(SingleInstance, ASecondCopyHandsItsFilesToTheRunningOne)
{
    QTemporaryDir home;
    ASSERT_EQ(SingleInstance::AcquireLock(home.path()), SingleInstance::LockResult::Acquired);
    SingleInstance running;
    ASSERT_TRUE(running.Listen(home.path()));
    QSignalSpy received(&running, &SingleInstance::filesReceived);

    // Names may hold any byte but NUL and the slash, also bytes that are no UTF-8.
    const QList<QByteArray> files = {QByteArray("/photos/a b.jpg"), QByteArray("/photos/line\nbreak.png"),
                                     QStringLiteral("/photos/\u00e9t\u00e9.heic").toUtf8(),
                                     QByteArray("/photos/caf\xe9.jpg")};
    bool forwarded = false;
    std::thread second([&] { forwarded = SingleInstance::ForwardFiles(home.path(), files); });
    EXPECT_TRUE(received.wait(5000));
    second.join();
    EXPECT_TRUE(forwarded);
    ASSERT_EQ(received.size(), 1);
    EXPECT_EQ(received[0][0].value<QList<QByteArray>>(), files);
}

// The socket is in a folder only this user may enter: the session's runtime folder when it is private,
// else a folder of the user's own made with mode 0700 in the temporary folder; a folder there that is
// not private gives no socket at all, and nothing is forwarded.
TEST(SingleInstance, TheSocketLivesInAFolderOnlyTheUserMayEnter)
{
    QTemporaryDir home, temp, runtime;
    const EnvScope tmpdir("TMPDIR", QFile::encodeName(temp.path()));
    const auto expectPrivateFolderOf = [](const QString& name) {
        ASSERT_TRUE(name.startsWith(QLatin1Char('/'))) << name.toStdString();
        struct stat info;
        ASSERT_EQ(::lstat(QFile::encodeName(QFileInfo(name).path()).constData(), &info), 0);
        EXPECT_TRUE(S_ISDIR(info.st_mode));
        EXPECT_EQ(info.st_uid, ::geteuid());
        EXPECT_EQ(info.st_mode & 077, 0u);
    };
    {
        ASSERT_EQ(::chmod(QFile::encodeName(runtime.path()).constData(), 0700), 0);
        const EnvScope xdg("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
        const QString name = SingleInstance::GetServerName(home.path());
        EXPECT_EQ(QFileInfo(name).path(), runtime.path());
        expectPrivateFolderOf(name);
    }
    {
        // A runtime folder open to others is passed over.
        ASSERT_EQ(::chmod(QFile::encodeName(runtime.path()).constData(), 0777), 0);
        const EnvScope xdg("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
        const QString name = SingleInstance::GetServerName(home.path());
        EXPECT_EQ(QFileInfo(name).path(), temp.path() + QStringLiteral("/tessaro-%1").arg(::geteuid()));
        expectPrivateFolderOf(name);
    }
    // Another's folder, or one open to others, in its place: no socket, nothing forwarded or heard.
    const EnvScope xdg("XDG_RUNTIME_DIR", QByteArray());
    const QByteArray own = QFile::encodeName(temp.path()) + "/tessaro-" + QByteArray::number(::geteuid());
    ASSERT_EQ(::chmod(own.constData(), 0777), 0);
    EXPECT_TRUE(SingleInstance::GetServerName(home.path()).isEmpty());
    EXPECT_FALSE(SingleInstance::ForwardFiles(home.path(), {QStringLiteral("/a.jpg")}, 200));
    SingleInstance running;
    EXPECT_FALSE(running.Listen(home.path()));
}

// Both ends check who runs the other: a socket of another user at the copy's place gets no paths, and a
// connection of another user to the running copy hands none over (even with the socket and its folder
// opened to all). Needs root, to be another user in a child process.
TEST(SingleInstance, ACopyOfAnotherUserIsRefusedBothWays)
{
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to run a process as another user";
    QTemporaryDir home, temp;
    const EnvScope tmpdir("TMPDIR", QFile::encodeName(temp.path()));
    const EnvScope xdg("XDG_RUNTIME_DIR", QByteArray());
    const QByteArray path = SocketPath(SingleInstance::GetServerName(home.path()));
    {
        int report[2];
        ASSERT_EQ(::pipe(report), 0);
        const pid_t listener = ForeignListener(path, report[1]);
        ASSERT_GT(listener, 0);
        char ready = 0;
        ASSERT_EQ(::read(report[0], &ready, 1), 1); // it listens
        const bool forwarded =
            SingleInstance::ForwardFiles(home.path(), {QStringLiteral("/private/photo.jpg")}, 2000);
        long long received = -1;
        ASSERT_EQ(::read(report[0], &received, sizeof received), ssize_t(sizeof received));
        ::waitpid(listener, nullptr, 0);
        ::close(report[0]);
        ::close(report[1]);
        EXPECT_FALSE(forwarded);
        EXPECT_EQ(received, 0);
        ::unlink(path.constData());
    }

    ASSERT_EQ(SingleInstance::AcquireLock(home.path()), SingleInstance::LockResult::Acquired);
    SingleInstance running;
    ASSERT_TRUE(running.Listen(home.path()));
    QSignalSpy received(&running, &SingleInstance::filesReceived);
    for (QString folder = QFileInfo(QFile::decodeName(path)).path(); folder.startsWith(temp.path());
         folder = QFileInfo(folder).path())
        ::chmod(QFile::encodeName(folder).constData(), 0711);
    ::chmod(path.constData(), 0777);
    const pid_t sender = ForeignSender(path);
    ASSERT_GT(sender, 0);
    int status = -1;
    ASSERT_TRUE(QTest::qWaitFor([&] { return ::waitpid(sender, &status, WNOHANG) == sender; }, 10000));
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the running copy heard another user out";
    QCoreApplication::processEvents();
    EXPECT_EQ(received.size(), 0);
}

TEST(SingleInstance, WithoutARunningCopyNothingIsForwarded)
{
    QTemporaryDir home;
    EXPECT_FALSE(SingleInstance::ForwardFiles(home.path(), {QStringLiteral("/a.jpg")}, 200));
}

TEST(SingleInstance, OnlyFileArgumentsAreForwardedAndMadeAbsolute)
{
    const QStringList files =
        SingleInstance::FilesOfArguments({QStringLiteral("tessaro"), QStringLiteral("--ts-autotest"),
                                          QStringLiteral("rel/p.jpg"), QStringLiteral("/abs/q.png")});
    ASSERT_EQ(files.size(), 2);
    EXPECT_EQ(files[0], QDir::current().absoluteFilePath(QStringLiteral("rel/p.jpg")));
    EXPECT_EQ(files[1], QStringLiteral("/abs/q.png"));
    // As the system gives them: bytes, a name that is no UTF-8 kept whole.
    const QList<QByteArray> bytes = SingleInstance::FilesOfArguments(
        QList<QByteArray>{"tessaro", "-x", "./sub/../caf\xe9.jpg", "/b/\xff.png"});
    EXPECT_EQ(bytes,
              (QList<QByteArray>{QFile::encodeName(QDir::currentPath()) + "/caf\xe9.jpg", "/b/\xff.png"}));
}

} // namespace
