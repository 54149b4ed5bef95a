#include "shell/SingleInstance.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryDir>
#include <QtTest/QSignalSpy>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <thread>
#include <unistd.h>

namespace {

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
