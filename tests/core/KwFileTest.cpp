/*
 * Exercises the file layer against real files: descriptor work, whole-file loads and saves, moves,
 * copies, deletes, temporary copies and comparisons. Each fixture test works in a temporary folder
 * of its own and checks results mostly through plain Qt and POSIX calls, so the layer is not
 * judged by its own answers. A status passed from call to call carries the first failure along,
 * and later units given that status refuse to act. Some tests fork children and kill or stop them
 * during a save, others depend on locks, queues and waits, so timing matters there.
 */
#include "core/KwFile.h"
#include "core/KwAsyncQueue.h"
#include "core/KwFileAttr.h"
#include "core/KwFileDir.h"
#include "core/KwFileStack.h"
#include "core/KwStatus.h"
#include "support/FlushCounter.h"
#include "support/KwStrTestText.h"
#include "support/TestFileBytes.h"

#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QScopeGuard>
#include <QtCore/QTemporaryDir>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

namespace {

bool IsOpen(int fd)
{
    // F_GETFD only reads the descriptor's flags, so the probe neither moves the file position nor
    // touches a lock. It fails for a number that is not open.
    return ::fcntl(fd, F_GETFD) != -1;
}

// The folder is created with the fixture object and removed with it, so files inside it need no
// clean-up by the tests. Files in the shared temporary folder do.
class KwFileTest : public testing::Test
{
protected:
    // A fatal failure in SetUp keeps the test body from running, so no test builds paths on an
    // empty folder name.
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    // Joins the text without normalising it, so names such as "x/.." or "y/" reach the tested call
    // exactly as written.
    QString P(const char* name) const { return dir.path() + "/" + name; }
    // Hidden entries are listed too, so a leftover temporary file shows up even under a dot name.
    // Sorting by name lets the result be compared with a literal list.
    QStringList Entries(const QString& folder = QString()) const
    {
        return QDir(folder.isEmpty() ? dir.path() : folder)
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    }

    QTemporaryDir dir;
};

} // namespace

TEST_F(KwFileTest, RelatedFileValues)
{
    KwStatus status;
    // The descriptor and the path are held side by side: setting the path afterwards must leave
    // the 7 in place.
    status.SetRelatedFile(7);
    int fd = 0;
    status.SetRelatedFile(KwFilePath(P("a.txt")), "details");
    EXPECT_EQ(status.GetRelatedFile(&fd), P("a.txt"));
    EXPECT_EQ(fd, 7);
    EXPECT_EQ(status.GetRelatedNSObj(KW_KEY_TECH_DETAILS).toString(), "details");

    KwStatus none;
    // A status without a related file overwrites fd with 0, so the 7 from above does not linger.
    EXPECT_EQ(none.GetRelatedFile(&fd), "");
    EXPECT_EQ(fd, 0);
}

TEST_F(KwFileTest, RefusedUnitsKeepTheFirstFailure)
{
    KwStatus status;
    EXPECT_FALSE(InitFileWork(&status, KwFilePath("")));
    EXPECT_EQ(status.GetCode(), KW_ERR_BAD_PATH);
    // This status has failed before the unit starts. A perfectly usable path is refused as well,
    // and the old code stays.
    KwStatus failed(KW_ERR_MALFORMED);
    EXPECT_FALSE(InitFileWork(&failed, KwFilePath(P("a.txt"))));
    EXPECT_EQ(failed.GetCode(), KW_ERR_MALFORMED);
    EXPECT_TRUE(InitFileWork(nullptr, KwFilePath(P("a.txt"))));
    // Without a status an unusable path is refused as well: nothing acts on it.
    for (const QString& path : {QString(), QString("/"), QString("<?>"), P("."), P(".."), P("x/../")})
        EXPECT_FALSE(InitFileWork(nullptr, KwFilePath(path))) << path.toStdString();
    // With x in place, "x/.." really resolves to the test folder. Were the delete not refused, it
    // would take the whole folder away.
    ASSERT_TRUE(QDir().mkpath(P("x")));
    EXPECT_FALSE(KwFileDelete(KwFilePath(P("x/.."))));
    EXPECT_TRUE(QFileInfo::exists(dir.path()));

    // A failure without a code of its own records -1, never success.
    KwStatus plain;
    ASSERT_TRUE(InitFileWork(&plain, KwFilePath(P("a.txt"))));
    EXPECT_FALSE(FailFileWork(&plain, 0));
    EXPECT_EQ(plain.GetCode(), KW_ERR_FAILED);
    EXPECT_EQ(plain.GetRelatedFile(), P("a.txt"));
    EXPECT_EQ(plain.GetLastWork(), "File system I/O");

    KwStatus done;
    ASSERT_TRUE(InitFileWork(&done, KwFilePath(P("a.txt"))));
    // The -1 passed here does not turn a finished unit into a failure.
    EXPECT_TRUE(DoneFileWork(&done, -1));
    EXPECT_TRUE(done.IsSuccess());
}

TEST_F(KwFileTest, OpenWriteReadClose)
{
    KwStatus status;
    int fd = -1;
    ASSERT_TRUE(KwFileOpenToWrite(KwFilePath(P("a.bin")), &fd, &status));
    EXPECT_GE(fd, 0);
    EXPECT_TRUE(KwFileWrite(fd, "hello", 5, &status));
    EXPECT_TRUE(KwFileClose(fd, &status));
    EXPECT_TRUE(status.IsSuccess());
    struct stat info;
    ASSERT_EQ(::stat(P("a.bin").toUtf8().constData(), &info), 0);
    // The mask can only be read by setting it, so it is put back at once; it belongs to the whole
    // process. With a mask of 022 the file must come out as 0666 & ~022 = 0644.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    EXPECT_EQ(info.st_mode & 0777, 0666u & ~mask);

    ASSERT_TRUE(KwFileOpenToRead(KwFilePath(P("A.BIN")), &fd, &status)); // found in another case
    char buffer[8] = {};
    // This takes all five bytes, which leaves the next read at the end of the file with nothing to
    // return.
    EXPECT_TRUE(KwFileRead(fd, buffer, 5, &status));
    EXPECT_STREQ(buffer, "hello");
    // A short read is a failure with code 5, and the failure closes the descriptor.
    EXPECT_FALSE(KwFileRead(fd, buffer, 1, &status));
    EXPECT_EQ(status.GetCode(), KW_ERR_IO);
    EXPECT_FALSE(IsOpen(fd));
    // The close reports false because the status has already failed; the descriptor was closed by
    // the failing read.
    EXPECT_FALSE(KwFileClose(fd, &status));

    KwStatus untouched;
    // Closing -1 counts as success and starts no unit of work, which the start time of 0 shows.
    // Code may thus close a descriptor that was never opened.
    EXPECT_TRUE(KwFileClose(-1, &untouched));
    EXPECT_EQ(untouched.workStartTime, 0);
}

TEST_F(KwFileTest, OpenToWriteReplacesTheItemAndNeverFollowsALink)
{
    WriteFileBytes(P("old.txt"), "old content");
    WriteFileBytes(P("other.txt"), "keep");
    ASSERT_EQ(::symlink(P("other.txt").toUtf8().constData(), P("link.txt").toUtf8().constData()), 0);

    int fd = -1;
    ASSERT_TRUE(KwFileOpenToWrite(KwFilePath(P("old.txt")), &fd));
    EXPECT_TRUE(KwFileClose(fd));
    // Nothing was written between open and close, so the size of 0 shows that the open itself
    // dropped the old content.
    EXPECT_EQ(QFileInfo(P("old.txt")).size(), 0);

    // The link itself is replaced by a regular file. Writing through it would have changed
    // other.txt, which must still read "keep".
    ASSERT_TRUE(KwFileOpenToWrite(KwFilePath(P("link.txt")), &fd));
    EXPECT_TRUE(KwFileWrite(fd, "new", 3));
    EXPECT_TRUE(KwFileClose(fd));
    EXPECT_FALSE(QFileInfo(P("link.txt")).isSymLink());
    EXPECT_EQ(ReadFileBytes(P("link.txt")), "new");
    EXPECT_EQ(ReadFileBytes(P("other.txt")), "keep");
}

TEST_F(KwFileTest, TemporaryFolderOpensDoNotFollowLinks)
{
    WriteFileBytes(P("target.txt"), "x");
    const QString link = KwFilePath::GetTempPath("kwfile-link.txt").GetQString();
    // The link lies outside the fixture's folder and may remain from an interrupted run; symlink
    // fails if the name already exists.
    QFile::remove(link);
    ASSERT_EQ(::symlink(P("target.txt").toUtf8().constData(), link.toUtf8().constData()), 0);
    KwStatus status;
    // Starting from 0 proves that the failed open writes -1 itself. A caller that closed a
    // leftover 0 would close standard input.
    int fd = 0;
    EXPECT_FALSE(KwFileOpenToRead(KwFilePath(link), &fd, &status));
    EXPECT_EQ(fd, -1);
    // ELOOP is the error the system gives when an open that must not follow links meets one.
    EXPECT_EQ(status.GetCode(), ELOOP);
    QFile::remove(link);
}

TEST_F(KwFileTest, LockedFileRefusesASecondOpen)
{
    WriteFileBytes(P("locked.txt"), "x");
    int first = -1;
    // Even an open for reading takes the lock. The second open comes from the same process and is
    // still refused, so the lock must not be one that a process shares among its own descriptors.
    ASSERT_TRUE(KwFileOpenToRead(KwFilePath(P("locked.txt")), &first));
    KwStatus status;
    int second = 0;
    QElapsedTimer timer;
    timer.start();
    EXPECT_FALSE(KwFileOpenToRead(KwFilePath(P("locked.txt")), &second, &status));
    EXPECT_GE(timer.elapsed(), 1000); // three tries with waits between them
    EXPECT_EQ(second, -1);
    EXPECT_EQ(status.GetCode(), EWOULDBLOCK);
    EXPECT_TRUE(KwFileClose(first));
    EXPECT_TRUE(KwFileOpenToRead(KwFilePath(P("locked.txt")), &second));
    EXPECT_TRUE(KwFileClose(second));
}

TEST_F(KwFileTest, MainQueueTasksRunWhileAnOpenWaits)
{
    WriteFileBytes(P("busy.txt"), "x");
    int holder = -1;
    ASSERT_TRUE(KwFileOpenToRead(KwFilePath(P("busy.txt")), &holder));
    // The task is due after 0.1 s, while the open below is waiting for the lock. Both need this
    // thread, so the open can succeed only if its wait lets main-queue tasks run.
    _KwAsyncCreateTask("release", __FILE__, __LINE__, "MAIN-QUEUE", 0.1, false, true, [&] {
        (void)KwFileClose(holder);
        holder = -1;
    });
    int fd = -1;
    EXPECT_TRUE(KwFileOpenToRead(KwFilePath(P("busy.txt")), &fd));
    // The -1 shows that the task ran during the open and that the lock was given up by it, not by
    // a time limit.
    EXPECT_EQ(holder, -1);
    EXPECT_TRUE(KwFileClose(fd));
}

TEST_F(KwFileTest, ChainStopsAtTheFirstFailureAndClosesOnce)
{
    WriteFileBytes(P("chain.txt"), "data");
    KwStatus status;
    int fd = -1;
    ASSERT_TRUE(KwFileOpenToRead(KwFilePath(P("chain.txt")), &fd, &status));
    // The descriptor was opened for reading, so the system refuses the write with EBADF; that
    // failure closes the descriptor and marks the status.
    EXPECT_FALSE(KwFileWrite(fd, "x", 1, &status)); // read-only descriptor
    EXPECT_EQ(status.GetCode(), EBADF);
    EXPECT_FALSE(IsOpen(fd));

    // The number is free again; whatever takes it must not be closed by the rest of the chain.
    const int reused = ::open(P("chain.txt").toUtf8().constData(), O_RDONLY);
    // The open above takes the lowest free number, normally the one just closed, so fd now names
    // somebody else's file. The failed status must stop both calls before they use the number.
    EXPECT_FALSE(KwFileWrite(fd, "x", 1, &status));
    EXPECT_FALSE(KwFileClose(fd, &status));
    EXPECT_EQ(status.GetCode(), EBADF);
    EXPECT_TRUE(IsOpen(reused));
    ::close(reused);
}

TEST_F(KwFileTest, Loads)
{
    QByteArray hundred(100, 'a');
    for (int i = 0; i < 100; ++i) hundred[i] = static_cast<char>('a' + i % 26);
    WriteFileBytes(P("100.bin"), hundred);
    WriteFileBytes(P("empty.bin"), QByteArray());

    char buffer[10];
    // The filler makes the terminator visible: a zero byte at the end can only come from the load.
    std::memset(buffer, 'z', sizeof buffer);
    KwStatus status;
    // The result is the size of the file, not the number of bytes delivered. A buffer of 10
    // receives 9 bytes and a terminator, yet the call returns 100, so a caller can tell that the
    // content was cut.
    EXPECT_EQ(KwFileLoad(KwFilePath(P("100.bin")), buffer, 10, &status), 100);
    EXPECT_EQ(QByteArray(buffer, 10), hundred.left(9) + '\0');
    EXPECT_TRUE(status.IsSuccess());
    EXPECT_EQ(KwFileLoad(KwFilePath(P("empty.bin")), buffer, 10, &status), 0);
    // The buffer still held nine letters from the previous load, so ten zero bytes mean that the
    // load cleared all of it.
    EXPECT_EQ(QByteArray(buffer, 10), QByteArray(10, '\0'));

    char* block = nullptr;
    // This form allocates the block, and the caller releases it with free. The block is at least
    // one byte longer than the file, as the terminator sits at index 100.
    EXPECT_EQ(KwFileLoad(KwFilePath(P("100.bin")), &block, &status), 100);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(QByteArray(block, 100), hundred);
    EXPECT_EQ(block[100], '\0');
    std::free(block);

    block = nullptr;
    EXPECT_EQ(KwFileLoad(KwFilePath(P("empty.bin")), &block, &status), 0);
    ASSERT_NE(block, nullptr);
    // An empty file still gives a block, with at least four zero bytes, so null is left to mean
    // failure.
    EXPECT_EQ(std::memcmp(block, "\0\0\0\0", 4), 0);
    std::free(block);

    KwStatus missing;
    // An address that is never read, only there to show that a failed load sets the pointer to
    // null. Otherwise a caller would free a stale pointer.
    block = reinterpret_cast<char*>(1);
    EXPECT_EQ(KwFileLoad(KwFilePath(P("none.bin")), &block, &missing), 0);
    EXPECT_EQ(block, nullptr);
    EXPECT_EQ(missing.GetCode(), ENOENT);
}

TEST_F(KwFileTest, SafeSave)
{
    KwStatus status;
    EXPECT_TRUE(KwFileSave(KwFilePath(P("report.ini")), "first", 5, &status));
    EXPECT_EQ(ReadFileBytes(P("report.ini")), "first");
    struct stat info;
    ASSERT_EQ(::stat(P("report.ini").toUtf8().constData(), &info), 0);
    const mode_t mask = ::umask(0);
    ::umask(mask);
    EXPECT_EQ(info.st_mode & 0777, 0666u & ~mask);
    EXPECT_TRUE(KwFileSave(KwFilePath(P("report.ini")), "second!", 7, &status));
    EXPECT_EQ(ReadFileBytes(P("report.ini")), "second!");
    // A null pointer is accepted along with a length of 0 and makes an empty file.
    EXPECT_TRUE(KwFileSave(KwFilePath(P("empty.ini")), nullptr, 0, &status));
    EXPECT_TRUE(QFileInfo(P("empty.ini")).isFile());
    EXPECT_EQ(QFileInfo(P("empty.ini")).size(), 0);
    EXPECT_TRUE(status.IsSuccess());
    EXPECT_EQ(Entries(), QStringList({"empty.ini", "report.ini"})); // no temporary file is left

    // The saved name is the one given, never an existing file in another letter case.
    EXPECT_TRUE(KwFileSave(KwFilePath(P("REPORT.INI")), "upper", 5));
    EXPECT_EQ(ReadFileBytes(P("report.ini")), "second!");
    EXPECT_EQ(ReadFileBytes(P("REPORT.INI")), "upper");

    KwStatus failed;
    // Unlike a copy, a save does not create the folders that lead to its target.
    EXPECT_FALSE(KwFileSave(KwFilePath(P("missing/a.ini")), "x", 1, &failed));
    EXPECT_EQ(failed.GetCode(), ENOENT);
    EXPECT_FALSE(KwFileSave(KwFilePath(P("bad?.ini")), "x", 1, &failed));
    EXPECT_EQ(failed.GetCode(), ENOENT); // refused, the first failure kept

    // A long name keeps its temporary file within the file-name limit.
    const QString longName = dir.path() + "/" + QString(80, QChar(0x65E5)) + ".ini"; // 244 bytes
    // Each of the 80 characters takes 3 bytes in UTF-8, so the name has 240 + 4 = 244 bytes. The
    // usual temporary ending, a dot, six characters and ".temp", adds 12 and gives 256, one more
    // than the 255 that Linux file systems commonly allow. The name must therefore be shortened
    // for the temporary file.
    EXPECT_TRUE(KwFileSave(KwFilePath(longName), "x", 1));
    EXPECT_EQ(ReadFileBytes(longName), "x");
}

// A save or copy reaches the disk before it takes the target's name, unless it lands in the private
// temporary folder (an import's copy, an export on its way): nothing waits for the disk there.
TEST_F(KwFileTest, OnlySavesOutsideTheTemporaryFolderWaitForTheDisk)
{
    const QString scratch = KwFilePath::GetTempPath("kwfile-flush/").GetQString();
    ASSERT_EQ(KwFileMakeFolders(scratch), 0);
    // The guard also runs when an ASSERT leaves the test early, and the scratch folder is not
    // covered by the fixture's clean-up.
    const auto cleanUp = qScopeGuard([&] { (void)KwFileDelete(KwFilePath(scratch)); });
    ASSERT_TRUE(KwFilePath::IsInTempFolder(scratch + "a.bin"));
    // The text begins with the temporary folder, but the ".." parts lead out of it, so comparing
    // prefixes alone would give the wrong answer.
    EXPECT_FALSE(KwFilePath::IsInTempFolder(scratch + "../../../elsewhere.bin"));
    EXPECT_FALSE(KwFilePath::IsInTempFolder(P("a.bin")));
    struct Case
    {
        const char* what;
        QString path;
        bool flushed;
    };
    for (const Case& c : {Case{"kept", P("kept.bin"), true}, Case{"scratch", scratch + "a.bin", false}}) {
        SCOPED_TRACE(c.what);
        // The counter is cleared before each operation, so flushes of the save are not credited to
        // the copy. Only zero or more than zero matters, which leaves the number of flushes per
        // operation free.
        tFlushes = 0;
        ASSERT_TRUE(KwFileSave(KwFilePath(c.path), "bytes", 5));
        EXPECT_EQ(tFlushes > 0, c.flushed) << "save";
        tFlushes = 0;
        ASSERT_TRUE(KwFileCopy(KwFilePath(c.path), KwFilePath(c.path + ".copy")));
        EXPECT_EQ(tFlushes > 0, c.flushed) << "copy";
        EXPECT_EQ(ReadFileBytes(c.path + ".copy"), "bytes");
    }
}

// A process killed in the middle of safe saves never leaves the target missing or torn.
TEST_F(KwFileTest, KilledSaveLeavesOldOrNewContent)
{
    // 4 MiB, so that a save lasts long enough for a kill to land in the middle of it.
    const int size = 4 << 20;
    const QString target = P("big.bin");
    std::vector<std::vector<char>> contents;
    for (char c : {'A', 'B'}) contents.emplace_back(size, c);
    ASSERT_TRUE(KwFileSave(KwFilePath(target), contents[0].data(), size));

    // Starts a child that saves the content; after delay microseconds (or its end) it is killed.
    const auto saveInChild = [&](const std::vector<char>& content, qint64 delay) {
        const pid_t child = ::fork();
        // The child leaves through _exit, which skips exit handlers and destructors. Otherwise it
        // would go on as a second copy of the test program and could remove the parent's folder.
        if (child == 0) ::_exit(KwFileSave(KwFilePath(target), content.data(), size) ? 0 : 1);
        if (child < 0) return false;
        int status = 0;
        bool ended = false;
        if (delay >= 0) {
            ::usleep(static_cast<useconds_t>(delay));
        } else {
            // A whole save, bounded: a child that hangs is stopped after 10 s.
            for (int wait = 0; wait < 1000 && !ended; ++wait) {
                // WNOHANG returns at once while the child still runs. Once it reports the child,
                // the child is reaped and its number must not be signalled again, which is what
                // ended guards.
                ended = ::waitpid(child, &status, WNOHANG) == child;
                if (!ended) ::usleep(10000);
            }
        }
        if (!ended) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
        }
        // True means only that a child was started and has ended, not that its save succeeded.
        return true;
    };
    // One whole save in a child tells how long a save takes; kills are spread from the start of a
    // save to a little after its usual end.
    QElapsedTimer timer;
    timer.start();
    ASSERT_TRUE(saveInChild(contents[0], -1));
    // The floor of 2000 microseconds keeps the kill times apart even when the measured save is
    // very quick.
    const qint64 saveMicroseconds = std::max<qint64>(timer.nsecsElapsed() / 1000, 2000);

    char expected = 'A';
    int changed = 0;
    for (int round = 0; round < 16; ++round) {
        const char next = expected == 'A' ? 'B' : 'A';
        // The delays run from 0 to 7/5 of a save. With a save of 10000 microseconds they are 0,
        // 2000, 4000 and so on up to 14000, and the eight steps are gone through twice.
        ASSERT_TRUE(saveInChild(contents[next - 'A'], saveMicroseconds * (round % 8) / 5));
        const QByteArray now = ReadFileBytes(target);
        // Three checks together rule out a torn file: the full size, a first byte from one of the
        // two contents, and that same byte throughout. A mix of A and B would pass the first two.
        ASSERT_EQ(now.size(), size) << "round " << round;
        const char first = now[0];
        ASSERT_TRUE(first == expected || first == next) << "round " << round;
        ASSERT_EQ(now.count(first), size) << "torn content in round " << round;
        if (first != expected) ++changed;
        // Whichever content survived becomes the expected one, so the next round again saves
        // something different and a completed save can be recognised.
        expected = first;
    }
    // How many saves beat the kill depends on the machine, so the number is recorded and not
    // asserted.
    RecordProperty("saves that completed", changed);
    RecordProperty("save microseconds", static_cast<int>(saveMicroseconds));
}

// Names of files that the user brings hold whatever Linux allows: the whole file layer works on them.
TEST_F(KwFileTest, AnyNameThatLinuxAllowsWorks)
{
    const QString names[] = {
        "50% off.jpg",
        "what?.jpg",
        "say \"hi\" \\ back*slash|<pipe>.txt",
        "Trip 100%/photo.jpg",
        "a\"?*|<>\\ folder/b.txt",
        QString::fromUtf8(
            "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7 family/c.jpg"),
        QString::fromUtf8("\xE2\x80\x8F"
                          "right to left/d.jpg"),
        "pack 100%.ts+",
    };
    int round = 0;
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        // The name is inserted by the last arg call, so a percent sign in it is not taken for a
        // place marker. The running number gives each name a folder of its own, which keeps the
        // count of entries below exact.
        const KwFilePath path(P(QString("case %1/%2").arg(++round).arg(name).toUtf8().constData()));
        const KwFilePath folder(path.GetPathNSDirs());
        KwStatus status;
        ASSERT_TRUE(KwFileCreateDir(folder, &status));
        ASSERT_TRUE(KwFileSave(path, "first", 5, &status));
        // The push has to come between the two saves: it keeps "first" as copy 1 before "second"
        // takes the file's place.
        EXPECT_TRUE(KwFileStackPush(path, 8, &status));
        ASSERT_TRUE(KwFileSave(path, "second", 6, &status));
        char buffer[16];
        EXPECT_EQ(KwFileLoad(path, buffer, sizeof buffer, &status), 6);
        // Comparing as a C string relies on the terminator that the load puts after the six bytes.
        EXPECT_STREQ(buffer, "second");
        EXPECT_EQ(KwFileGetSize(path, 'F', nullptr, &status), 6);
        EXPECT_EQ(KwFileStackCount(path), 1);

        const KwFilePath copy(Q(path) + " copy");
        EXPECT_TRUE(KwFileCopy(path, copy, &status));
        EXPECT_TRUE(KwFileMove(copy, KwFilePath(Q(path) + " moved"), &status));
        EXPECT_EQ(ReadFileBytes(Q(path) + " moved"), "second");
        int visited = KwFileEnumerateDir(folder, nullptr, &status);
        EXPECT_EQ(visited, 4); // the file, its backup folder and copy, the moved copy
        EXPECT_TRUE(KwFileDelete(path, &status));
        EXPECT_FALSE(QFileInfo::exists(Q(path)));
        // Deleting the file must take its backup folder along; index -1 gives the path of that
        // folder.
        EXPECT_FALSE(QFileInfo::exists(Q(KwFileStackPath(path, -1))));
        EXPECT_TRUE(status.IsSuccess()) << status.GetCode();
        (void)KwFileDelete(KwFilePath(Q(path) + " moved"));
    }
}

TEST_F(KwFileTest, Moves)
{
    ASSERT_TRUE(QDir().mkpath(P("x")));
    ASSERT_TRUE(QDir().mkpath(P("y")));
    WriteFileBytes(P("x/a.txt"), "a");
    // The target is an existing folder, so the file goes inside it and keeps its name, with or
    // without a slash at the end.
    EXPECT_TRUE(KwFileMove(KwFilePath(P("x/a.txt")), KwFilePath(P("y"))));
    EXPECT_EQ(ReadFileBytes(P("y/a.txt")), "a");
    EXPECT_TRUE(KwFileMove(KwFilePath(P("y/a.txt")), KwFilePath(P("x/"))));
    EXPECT_EQ(ReadFileBytes(P("x/a.txt")), "a");
    // A bare name as the target renames the file within its own folder; it is not resolved against
    // the working directory.
    EXPECT_TRUE(KwFileMove(KwFilePath(P("x/a.txt")), KwFilePath("b.txt")));
    EXPECT_EQ(ReadFileBytes(P("x/b.txt")), "a");
    EXPECT_FALSE(QFileInfo::exists(P("x/a.txt")));

    // A file replaces a file; a folder replaces a folder.
    WriteFileBytes(P("x/c.txt"), "c");
    EXPECT_TRUE(KwFileMove(KwFilePath(P("x/c.txt")), KwFilePath(P("x/b.txt"))));
    EXPECT_EQ(ReadFileBytes(P("x/b.txt")), "c");
    WriteFileBytes(P("y/old.txt"), "old");
    EXPECT_TRUE(KwFileMove(KwFilePath(P("x/")), KwFilePath(P("y/"))));
    // The folder y was replaced, not merged: old.txt is gone and only the content of x remains.
    // Copying a folder onto another one behaves differently and merges.
    EXPECT_EQ(Entries(P("y")), QStringList({"b.txt"}));

    KwStatus status;
    EXPECT_FALSE(KwFileMove(KwFilePath(P("none.txt")), KwFilePath(P("y/z.txt")), &status));
    EXPECT_EQ(status.GetCode(), ENOENT);
}

TEST_F(KwFileTest, MoveAcrossFileSystems)
{
    struct stat here, shm;
    if (::stat(dir.path().toUtf8().constData(), &here) != 0 || ::stat("/dev/shm", &shm) != 0 ||
        here.st_dev == shm.st_dev)
        GTEST_SKIP() << "no second file system";
    // A rename cannot cross file systems, so these moves have to carry the content over and then
    // remove the source. The test is skipped where both folders are on the same device.
    QTemporaryDir other(QStringLiteral("/dev/shm/kwfile-XXXXXX"));
    ASSERT_TRUE(other.isValid());
    WriteFileBytes(P("f.txt"), "file");
    ASSERT_TRUE(QDir().mkpath(P("folder/sub")));
    WriteFileBytes(P("folder/sub/g.txt"), "inner");
    EXPECT_TRUE(KwFileMove(KwFilePath(P("f.txt")), KwFilePath(other.path() + "/f.txt")));
    EXPECT_TRUE(KwFileMove(KwFilePath(P("folder/")), KwFilePath(other.path() + "/folder/")));
    EXPECT_EQ(ReadFileBytes(other.path() + "/f.txt"), "file");
    EXPECT_EQ(ReadFileBytes(other.path() + "/folder/sub/g.txt"), "inner");
    // The empty listing shows that the sources went as well, including the whole folder tree.
    EXPECT_TRUE(Entries().isEmpty());
}

TEST_F(KwFileTest, Copies)
{
    WriteFileBytes(P("a.txt"), "content");
    ASSERT_TRUE(KwFileSetDate(KwFilePath(P("a.txt")), 700000000.5, 'M'));
    KwStatus status;
    // Neither new nor new/deep exists yet; the copy creates the missing folders.
    EXPECT_TRUE(KwFileCopy(KwFilePath(P("a.txt")), KwFilePath(P("new/deep/b.txt")), &status));
    EXPECT_EQ(ReadFileBytes(P("new/deep/b.txt")), "content");
    // The copy takes over the modification date, fraction of a second included, and not the time
    // of copying.
    EXPECT_NEAR(KwFileGetDate(KwFilePath(P("new/deep/b.txt")), 'M'), 700000000.5, 1e-3);

    WriteFileBytes(P("c.txt"), "other");
    EXPECT_TRUE(KwFileCopy(KwFilePath(P("a.txt")), KwFilePath(P("c.txt"))));
    EXPECT_EQ(ReadFileBytes(P("c.txt")), "content");

    KwStatus self;
    // Since a source is also found in another letter case, a target differing only in case counts
    // as the source itself. The copy is refused and neither changes a.txt nor creates A.txt.
    EXPECT_FALSE(KwFileCopy(KwFilePath(P("a.txt")), KwFilePath(P("A.txt")), &self));
    EXPECT_EQ(self.GetCode(), KW_ERR_FAILED);
    EXPECT_EQ(ReadFileBytes(P("a.txt")), "content");
    EXPECT_FALSE(QFileInfo::exists(P("A.txt")));

    EXPECT_TRUE(KwFileCopy(KwFilePath(P("new/")), KwFilePath(P("copy/"))));
    EXPECT_EQ(ReadFileBytes(P("copy/deep/b.txt")), "content");
    EXPECT_EQ(ReadFileBytes(P("new/deep/b.txt")), "content");
    // A folder copied into itself would keep meeting its own copy, so the request is refused
    // before the inner folder is made.
    EXPECT_FALSE(KwFileCopy(KwFilePath(P("new/")), KwFilePath(P("new/inside/"))));
    EXPECT_FALSE(QFileInfo::exists(P("new/inside")));
}

// Copying never removes a folder: a file goes inside it, a folder adds its contents to it.
TEST_F(KwFileTest, CopiesOntoAFolderGoInsideIt)
{
    WriteFileBytes(P("a.txt"), "content");
    ASSERT_TRUE(QDir().mkpath(P("y")));
    WriteFileBytes(P("y/keep.txt"), "kept");
    KwStatus status;
    EXPECT_TRUE(KwFileCopy(KwFilePath(P("a.txt")), KwFilePath(P("y")), &status));
    // z does not exist; the slash at the end marks it as a folder, so it is created and the file
    // goes inside instead of becoming a file named z.
    EXPECT_TRUE(KwFileCopy(KwFilePath(P("a.txt")), KwFilePath(P("z/")), &status));
    EXPECT_EQ(Entries(P("y")), QStringList({"a.txt", "keep.txt"}));
    EXPECT_EQ(ReadFileBytes(P("y/a.txt")), "content");
    EXPECT_EQ(ReadFileBytes(P("y/keep.txt")), "kept");
    EXPECT_EQ(ReadFileBytes(P("z/a.txt")), "content");

    ASSERT_TRUE(QDir().mkpath(P("x/sub")));
    WriteFileBytes(P("x/sub/b.txt"), "b");
    WriteFileBytes(P("x/keep.txt"), "replaced");
    EXPECT_TRUE(KwFileCopy(KwFilePath(P("x")), KwFilePath(P("y")), &status));
    // The entry a.txt, which x does not have, survives, while keep.txt is overwritten by the one
    // from x.
    EXPECT_EQ(Entries(P("y")), QStringList({"a.txt", "keep.txt", "sub"}));
    EXPECT_EQ(ReadFileBytes(P("y/keep.txt")), "replaced");
    EXPECT_EQ(ReadFileBytes(P("y/sub/b.txt")), "b");
    EXPECT_TRUE(status.IsSuccess());

    // A copy that fails inside an existing folder leaves the folder and what it held.
    ASSERT_TRUE(QDir().mkpath(P("w/b.txt")));
    WriteFileBytes(P("w/old.txt"), "old");
    // The source folder holds a file b.txt, and that name is already taken by a folder in w, which
    // makes the copy fail.
    EXPECT_FALSE(KwFileCopy(KwFilePath(P("x/sub/")), KwFilePath(P("w/"))));
    EXPECT_EQ(Entries(P("w")), QStringList({"b.txt", "old.txt"}));
}

// A save keeps the target's permissions, and its owner where the process may give it.
TEST_F(KwFileTest, SafeSaveKeepsTheTargetsModeAndOwner)
{
    const QByteArray target = P("private.ini").toUtf8();
    // 0777 has bits that a new file's 0666 lacks, and 0444 forbids writing to the old file, so
    // neither can come out right by chance. The save replaces the file by a rename, which needs no
    // write permission on the file itself.
    for (const mode_t mode : {0600u, 0640u, 0777u, 0444u}) {
        // This plain write needs a writable file; the change to 0600 at the end of each round
        // provides that after the 0444 case as well.
        WriteFileBytes(P("private.ini"), "old");
        ASSERT_EQ(::chmod(target.constData(), mode), 0);
        EXPECT_TRUE(KwFileSave(KwFilePath(P("private.ini")), "new", 3));
        struct stat info;
        ASSERT_EQ(::stat(target.constData(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, mode) << std::oct << mode;
        EXPECT_EQ(ReadFileBytes(P("private.ini")), "new");
        ::chmod(target.constData(), 0600);
    }
    // The mode checks above have run by now; only the owner check is skipped for an ordinary user.
    if (::geteuid() != 0) GTEST_SKIP() << "only the superuser can give a file to another owner";
    ASSERT_EQ(::chown(target.constData(), 4321, 4322), 0);
    EXPECT_TRUE(KwFileSave(KwFilePath(P("private.ini")), "again", 5));
    struct stat info;
    ASSERT_EQ(::stat(target.constData(), &info), 0);
    EXPECT_EQ(info.st_uid, 4321u);
    EXPECT_EQ(info.st_gid, 4322u);
}

// A safe save through a symbolic link (a settings file linked from a dotfiles folder, say) writes the
// file the link points to, through a chain of links and relative ones too; the links stay links.
TEST_F(KwFileTest, SafeSaveThroughALinkWritesItsTarget)
{
    ASSERT_TRUE(QDir(dir.path()).mkdir("real"));
    WriteFileBytes(P("real/settings.ini"), "old");
    ASSERT_EQ(::chmod(P("real/settings.ini").toUtf8().constData(), 0600), 0);
    // A relative link counts from the folder that holds the link, not from the working directory
    // of the process.
    ASSERT_EQ(::symlink("real/settings.ini", P("relative.ini").toUtf8().constData()), 0);
    ASSERT_EQ(::symlink(P("relative.ini").toUtf8().constData(), P("chain.ini").toUtf8().constData()), 0);
    // The target does not exist yet, so a save through this link has to create real/new.ini and
    // leave the link in place.
    ASSERT_EQ(::symlink("real/new.ini", P("dangling.ini").toUtf8().constData()), 0);
    for (const char* link : {"relative.ini", "chain.ini"}) {
        KwStatus status;
        // Each round saves the link's own name as the content, so a round that wrote nothing could
        // not pass on the bytes of the round before.
        EXPECT_TRUE(KwFileSave(KwFilePath(P(link)), link, qstrlen(link), &status)) << link;
        EXPECT_TRUE(QFileInfo(P(link)).isSymLink()) << link;
        EXPECT_EQ(ReadFileBytes(P("real/settings.ini")), QByteArray(link)) << link;
    }
    struct stat info;
    ASSERT_EQ(::stat(P("real/settings.ini").toUtf8().constData(), &info), 0);
    // The mode kept is that of the file at the end of the chain, not that of a link.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_TRUE(KwFileSave(KwFilePath(P("dangling.ini")), "made", 4));
    EXPECT_TRUE(QFileInfo(P("dangling.ini")).isSymLink());
    EXPECT_EQ(ReadFileBytes(P("real/new.ini")), "made");
    EXPECT_EQ(QDir(P("real")).entryList(QDir::Files), QStringList({"new.ini", "settings.ini"}));
}

// The temporary file of a save killed before its rename is removed at the next save of the target;
// that of a save still in progress (a stopped process) stays.
TEST_F(KwFileTest, KilledSavesLeaveNoTemporaryFilesBehind)
{
    const QString target = P("store.ini");
    // 8 MiB make the writing take up most of each save, so a signal probably lands inside it.
    const std::vector<char> content(8 << 20, 'k');
    ASSERT_TRUE(KwFileSave(KwFilePath(target), "start", 5));
    // Matches the names of the temporary files: the target's name, a dot, six characters and
    // ".temp".
    const auto temps = [&] {
        return QDir(dir.path()).entryList({"store.ini.??????.temp"}, QDir::Files | QDir::Hidden);
    };
    // A child that saves in a loop, stopped by the signal as soon as a new temporary file shows; true
    // when the signal came while that file was there.
    const auto catchInSave = [&](int signal, pid_t* child) {
        // The count is taken before the fork, so a file left by an earlier child is not mistaken
        // for the new one.
        const qsizetype before = temps().size();
        *child = ::fork();
        // The child saves without end and never returns to the test code; only a signal finishes
        // it.
        if (*child == 0)
            for (;;)
                static_cast<void>(
                    KwFileSave(KwFilePath(target), content.data(), static_cast<long long>(content.size())));
        QElapsedTimer timer;
        timer.start();
        while (temps().size() <= before && timer.elapsed() < 3000) ::usleep(20);
        ::usleep(300); // well inside the write, past the file's creation and lock
        ::kill(*child, signal);
        // Only a killed child is collected here. A stopped one stays alive with its file, and the
        // test has to kill and collect it later.
        if (signal == SIGKILL) ::waitpid(*child, nullptr, 0);
        ::usleep(20000);
        // The save may have finished just before the signal arrived. Only if the extra file is
        // still there after the pause was the child caught in the middle; otherwise the caller
        // tries again.
        if (temps().size() > before) return true;
        ::kill(*child, SIGKILL);
        ::waitpid(*child, nullptr, 0);
        return false;
    };

    // First a save in progress (stopped), then one killed: the killed child's saves leave the stopped
    // one's file alone.
    pid_t stopped = -1, killed = -1;
    bool inProgress = false, left = false;
    for (int tries = 0; tries < 10 && !inProgress; ++tries) inProgress = catchInSave(SIGSTOP, &stopped);
    ASSERT_TRUE(inProgress) << "no stop came during a save";
    const QStringList running = temps();
    ASSERT_EQ(running.size(), 1);
    for (int tries = 0; tries < 10 && !left; ++tries) left = catchInSave(SIGKILL, &killed);
    ASSERT_TRUE(left) << "no kill came during a save";
    // One file belongs to the stopped save and one was left by the killed child.
    ASSERT_EQ(temps().size(), 2);

    EXPECT_TRUE(KwFileSave(KwFilePath(target), "mine", 4));
    EXPECT_EQ(temps(), running); // the leftover went, the file of the stopped save stayed
    ::kill(stopped, SIGKILL);
    ::waitpid(stopped, nullptr, 0);
    // With its process gone, the file that was spared before is now a leftover, and this save
    // removes it.
    EXPECT_TRUE(KwFileSave(KwFilePath(target), "last", 4));
    EXPECT_TRUE(temps().isEmpty());
    EXPECT_EQ(ReadFileBytes(target), "last");

    // Other names that look alike are never touched.
    for (const char* name : {"store.ini.abc.temp", "store.ini.ABCDEF.tmp", "other.ini.ABCDEF.temp",
                             "store.ini.AB-DEF.temp", "store.ini.ABCDEFG.temp"})
        WriteFileBytes(P(name), "keep");
    // Each of the five names misses the pattern in one point: three characters, another ending,
    // another target, a hyphen among the six, seven characters.
    EXPECT_TRUE(KwFileSave(KwFilePath(target), "again", 5));
    // Six entries are store.ini and the five look-alikes, so nothing was removed and this save
    // left no file of its own.
    EXPECT_EQ(Entries().size(), 6);
}

TEST_F(KwFileTest, Deletes)
{
    KwStatus untouched;
    // Deleting what is not there succeeds without starting a unit of work, so the status stays
    // untouched.
    EXPECT_TRUE(KwFileDelete(KwFilePath(P("none.txt")), &untouched));
    EXPECT_EQ(untouched.workStartTime, 0);
    EXPECT_TRUE(KwFileEnsureDeleted(KwFilePath(P("bad?.txt")), &untouched));
    EXPECT_EQ(untouched.workStartTime, 0);

    WriteFileBytes(P("a.txt"), "a");
    KwStatus status;
    EXPECT_FALSE(KwFileDelete(KwFilePath(P("a.txt/")), &status)); // a file written as a folder
    EXPECT_EQ(status.GetCode(), KW_ERR_FAILED);
    EXPECT_TRUE(QFileInfo::exists(P("a.txt")));
    EXPECT_TRUE(KwFileEnsureDeleted(KwFilePath(P("a.txt"))));
    EXPECT_FALSE(QFileInfo::exists(P("a.txt")));

    ASSERT_TRUE(QDir().mkpath(P("f/g")));
    WriteFileBytes(P("f/g/h.txt"), "h");
    // A folder is removed with everything in it, even when the path has no slash at the end.
    EXPECT_TRUE(KwFileDelete(KwFilePath(P("f"))));
    EXPECT_FALSE(QFileInfo::exists(P("f")));

    // Deleting never reaches another file through a different letter case.
    WriteFileBytes(P("keep.txt"), "k");
    // No item has exactly this name, so there is nothing to delete and the call succeeds. Opening
    // for reading would have found keep.txt.
    EXPECT_TRUE(KwFileDelete(KwFilePath(P("KEEP.txt"))));
    EXPECT_TRUE(QFileInfo::exists(P("keep.txt")));
}

TEST_F(KwFileTest, TemporaryCopies)
{
    WriteFileBytes(P("photo.jpg"), "one");
    const KwFilePath copy = KwFileMakeTempCopy(KwFilePath(P("photo.jpg")), "kwfile-test/");
    // The copy keeps the file name inside the given subfolder of the temporary folder. The
    // subfolder may be written with or without a slash, as the second call shows.
    EXPECT_EQ(Q(copy), Q(KwFilePath::GetTempPath("kwfile-test/photo.jpg")));
    EXPECT_EQ(ReadFileBytes(Q(copy)), "one");
    WriteFileBytes(P("photo.jpg"), "two");
    EXPECT_EQ(Q(KwFileMakeTempCopy(KwFilePath(P("photo.jpg")), "kwfile-test")), Q(copy));
    // The second copy lands on the same path and replaces the first, so whoever still uses the
    // earlier path sees the new content.
    EXPECT_EQ(ReadFileBytes(Q(copy)), "two");
    EXPECT_EQ(KwFileMakeTempCopy(KwFilePath(P("none.jpg")), "kwfile-test"), INVALID_FILE_PATH);
    (void)KwFileDelete(KwFilePath::GetTempPath("kwfile-test/"));
}

TEST_F(KwFileTest, Comparisons)
{
    WriteFileBytes(P("e1"), "");
    WriteFileBytes(P("e2"), "");
    WriteFileBytes(P("a"), "same bytes");
    WriteFileBytes(P("b"), "same bytes");
    WriteFileBytes(P("c"), "same bytez");
    WriteFileBytes(P("d"), "shorter");
    // Two empty files do not count as equal, although no byte differs; callers must not take false
    // as proof of a difference.
    EXPECT_FALSE(KwFilesAreEqual(KwFilePath(P("e1")), KwFilePath(P("e2"))));
    EXPECT_TRUE(KwFilesAreEqual(KwFilePath(P("a")), KwFilePath(P("b"))));
    EXPECT_FALSE(KwFilesAreEqual(KwFilePath(P("a")), KwFilePath(P("c"))));
    KwStatus status;
    // Different sizes are an ordinary answer and leave the status successful. Only a file that
    // cannot be read, as in the next call, turns false into a failure.
    EXPECT_FALSE(KwFilesAreEqual(KwFilePath(P("a")), KwFilePath(P("d")), &status));
    EXPECT_TRUE(status.IsSuccess());
    EXPECT_FALSE(KwFilesAreEqual(KwFilePath(P("none")), KwFilePath(P("a")), &status));
    EXPECT_EQ(status.GetCode(), ENOENT);
}

TEST_F(KwFileTest, ComparisonWithACompletionRunsOnItsOwnQueue)
{
    WriteFileBytes(P("a"), "same bytes");
    WriteFileBytes(P("b"), "same bytes");
    WriteFileBytes(P("c"), "same bytez");
    WriteFileBytes(P("d"), "shorter");
    struct Case
    {
        const char* other;
        bool equal;
    };
    // Files of different sizes, and a missing other file, complete the same way with the answer false.
    for (const Case& c : {Case{"b", true}, Case{"c", false}, Case{"d", false}, Case{"missing", false}}) {
        KwStatus status;
        // The completion runs on another thread while this one polls, hence the atomics.
        std::atomic<int> calls{0};
        // Starting from the opposite of the expected answer makes a completion that delivers
        // nothing fail the test.
        std::atomic<bool> answer{!c.equal};
        std::atomic<bool> onCallerThread{true};
        const auto caller = std::this_thread::get_id();
        // Setting this job turns the comparison into a background one. Its answer comes through
        // the status under KW_KEY_RESULT, not through the return value.
        status.asyncResultJob = [&](KwStatus* done) {
            answer = done->GetRelatedNSObj(KW_KEY_RESULT).toBool();
            onCallerThread = std::this_thread::get_id() == caller;
            // Counted last, so once the waiting loop sees the call, the answer and the thread
            // check are already stored.
            calls++;
        };
        // False here says nothing about the files: even the equal pair returns it, because the
        // comparison has yet to run.
        EXPECT_FALSE(KwFilesAreEqual(KwFilePath(P("a")), KwFilePath(P(c.other)), &status))
            << "answers at once";
        // Waits at most about 100 times 0.02 s, that is 2 s, and stops as soon as the completion
        // has come.
        for (int i = 0; i < 100 && calls == 0; i++) _KwAsyncYield(0.02);
        EXPECT_EQ(calls, 1) << c.other;
        EXPECT_EQ(answer, c.equal) << c.other;
        EXPECT_FALSE(onCallerThread);
        // This holds for the missing second file as well: it only makes the answer false, whereas
        // a missing first file fails the status.
        EXPECT_TRUE(status.IsSuccess());
        EXPECT_FALSE(status.IsRunning());
    }
    // A missing first file fails the status and still completes, once, with the answer false.
    KwStatus status;
    std::atomic<int> calls{0};
    // Starts as true, so the final false must have come from the completion.
    std::atomic<bool> answer{true};
    status.asyncResultJob = [&](KwStatus* done) {
        answer = done->GetRelatedNSObj(KW_KEY_RESULT).toBool();
        calls++;
    };
    EXPECT_FALSE(KwFilesAreEqual(KwFilePath(P("missing")), KwFilePath(P("a")), &status));
    for (int i = 0; i < 100 && calls == 0; i++) _KwAsyncYield(0.02);
    // The extra wait gives a wrongly repeated completion time to arrive before the calls are
    // counted.
    _KwAsyncYield(0.05);
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(answer);
    EXPECT_EQ(status.GetCode(), ENOENT);
}
