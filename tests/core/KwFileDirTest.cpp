/*
 * Runs the folder functions and the temporary-folder cleaner against real files and checks both
 * their results and what is left on disk. The folder tests work inside a QTemporaryDir made for
 * each test, while the cleaning tests work in the application's own temporary folder, which their
 * set-up empties first. Files come from one helper that fixes their length and, if asked, their
 * modification date, so that sizes and ages can be worked out by hand. The cleaner is judged by
 * its report text, built again here from expected numbers, and then by which entries still exist.
 */
#include "core/KwFileDir.h"
#include "core/KwDefs.h"
#include "core/KwFileAttr.h"
#include "core/KwStatus.h"
#include "core/KwStrFormat.h"
#include "support/KwStrTestText.h"

#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryDir>

#include <cerrno>
#include <string>

namespace {

constexpr long long MB = 1024 * 1024;

// A file of the size (sparse: only its length is written).
void Make(const QString& path, long long size, double modified = 0)
{
    // The folder part of the path is created first, because opening a file for writing does not
    // create missing parents.
    QDir().mkpath(KwFilePath(path).GetPathNSDirs());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    if (size > 0) {
        ASSERT_TRUE(file.resize(size));
    }
    // The date is set only after the file is closed, since writing to it would move the
    // modification time again.
    file.close();
    if (modified != 0) {
        ASSERT_TRUE(KwFileSetDate(KwFilePath(path), modified, 'M'));
    }
}

class KwFileDirTest : public testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    QString P(const char* name) const { return dir.path() + "/" + name; }
    QTemporaryDir dir;
};

} // namespace

TEST_F(KwFileDirTest, CreateEnsureAndDelete)
{
    KwStatus status;
    EXPECT_TRUE(KwFileCreateDir(KwFilePath(P("a/b/c")), &status));
    EXPECT_TRUE(status.IsSuccess());
    EXPECT_TRUE(KwFileDirExists(KwFilePath(P("a/b/c"))));
    EXPECT_TRUE(KwFileCreateDir(KwFilePath(P("a/b/c/")), &status)) << "an existing folder";
    EXPECT_TRUE(KwFileEnsureDirExists(KwFilePath(P("d/e/photo.jpg")), &status));
    EXPECT_TRUE(QFileInfo(P("d/e")).isDir());
    // Only the parents are made: d/e becomes a folder and the last name, photo.jpg, is left alone.
    EXPECT_FALSE(QFileInfo::exists(P("d/e/photo.jpg")));

    // A file of the user's is never removed to make way for a folder.
    Make(P("taken"), 3);
    EXPECT_FALSE(KwFileCreateDir(KwFilePath(P("taken")), &status));
    EXPECT_EQ(status.GetCode(), ENOTDIR);
    EXPECT_TRUE(QFileInfo(P("taken")).isFile());
    // The status still holds ENOTDIR here and has to be emptied before the next success can be
    // judged.
    status.Clear();
    // In the application's own folders it is.
    const QString temp = KwFilePath::GetTempPath().GetQString() + "in-the-way";
    Make(temp, 3);
    EXPECT_TRUE(KwFileCreateDir(KwFilePath(temp), &status));
    EXPECT_TRUE(QFileInfo(temp).isDir());
    // This folder lies outside the test's QTemporaryDir, so nothing else in the test would remove
    // it.
    QDir(temp).removeRecursively();

    // Deleting removes the contents; a link is removed itself, its target stays whole.
    Make(P("a/b/c/file.txt"), 5);
    Make(P("outside/kept.txt"), 5);
    ASSERT_TRUE(QFile::link(P("outside"), P("a/link")));
    // The path ends in a slash, which on POSIX systems usually means the link's target, so this is
    // the form most likely to reach outside/kept.txt.
    EXPECT_TRUE(KwFileDeleteDir(KwFilePath(P("a/link/")), &status));
    EXPECT_TRUE(QFileInfo::exists(P("outside/kept.txt")));
    EXPECT_TRUE(KwFileDeleteDir(KwFilePath(P("a")), &status));
    EXPECT_FALSE(QFileInfo::exists(P("a")));
    EXPECT_TRUE(KwFileDeleteDir(KwFilePath(P("missing")), &status)) << "nothing there";
    EXPECT_TRUE(status.IsSuccess());

    EXPECT_FALSE(KwFileCreateDir(KwFilePath(""), &status));
    EXPECT_EQ(status.GetCode(), KW_ERR_BAD_PATH);
}

TEST_F(KwFileDirTest, EnumerateWalksEveryEntryBelow)
{
    for (const char* name : {"one", "two", "three", "sub/four", "sub/five"}) Make(P(name), 1);
    const KwFilePath folder(dir.path());
    KwStatus status;
    // Five files and the folder sub make 6. A null callback just counts.
    EXPECT_EQ(KwFileEnumerateDir(folder, nullptr, &status), 6) << "the subfolder is an entry";
    EXPECT_TRUE(status.IsSuccess());

    QStringList seen;
    EXPECT_EQ(KwFileEnumerateDir(
                  folder,
                  [&](const KwFilePath& entry, bool& stop) {
                      seen << entry.GetQString();
                      // The entry at which stop is set has been seen but is not counted: three
                      // calls, result 2.
                      stop = seen.size() == 3;
                  },
                  &status),
              2);
    ASSERT_EQ(seen.size(), 3);
    for (const QString& entry : seen) EXPECT_TRUE(QFileInfo::exists(entry)) << entry.toStdString();

    // A link to a folder outside is listed, never followed.
    QTemporaryDir outside;
    Make(outside.path() + "/x", 1);
    Make(outside.path() + "/y", 1);
    ASSERT_TRUE(QFile::link(outside.path(), P("link")));
    // The earlier 6 plus the link itself make 7; following it would add x and y and give 9.
    EXPECT_EQ(KwFileEnumerateDir(folder, nullptr, &status), 7);

    EXPECT_EQ(KwFileEnumerateDir(KwFilePath(P("missing")), nullptr, &status), -1);
    EXPECT_EQ(status.GetCode(), KW_ERR_BAD_PATH);
    // A status that has already failed on entry makes the call do nothing and return 0, which
    // differs from the -1 of a missing folder.
    KwStatus failed(KW_ERR_IO);
    EXPECT_EQ(KwFileEnumerateDir(folder, nullptr, &failed), 0) << "a refused unit";
}

TEST(KwFileFreeDiskSpaceTest, ReportsTheFreeSpace)
{
    KwStr text;
    EXPECT_GT(KwFileGetFreeDiskSpace(KwFilePath(), &text), 0);
    EXPECT_FALSE(text.IsEmpty());
}

namespace {

// Cleaning works on the test process's own temporary folder, emptied first.
class KwFileCleanTempTest : public testing::Test
{
protected:
    void SetUp() override
    {
        temp = KwFilePath::GetTempPath().GetQString();
        ASSERT_FALSE(temp.isEmpty());
        QDir folder(temp);
        // Hidden entries are included so that none is left to upset the counts. QFileInfo::isDir
        // follows links, so a link to a folder is told apart and removed as a file, leaving its
        // target alone.
        for (const QString& name : folder.entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot))
            ASSERT_TRUE(QFileInfo(folder.filePath(name)).isDir() &&
                                !QFileInfo(folder.filePath(name)).isSymLink()
                            ? QDir(folder.filePath(name)).removeRecursively()
                            : QFile::remove(folder.filePath(name)));
    }
    QString T(const QString& name) const { return temp + name; }
    bool Exists(const QString& name) const
    {
        // QFileInfo::exists is false for a link whose target is gone; the second check still finds
        // such a link.
        return QFileInfo::exists(T(name)) || QFileInfo(T(name)).isSymLink();
    }
    // Expected report when nothing is deleted. The size goes through KwStrFormatDataSize, so the
    // tests depend on the byte total and not on how sizes are worded.
    static std::string Usage(long long bytes, int count)
    {
        return S(KwStrFormatDataSize(bytes)) + " of file space is used by\n" + std::to_string(count) +
               " temporary file(s).";
    }
    // Expected report after a deletion; counted is the number of entries found before it.
    static std::string Deleted(int deleted, int counted, long long freed)
    {
        return "Temporary files deleted: " + std::to_string(deleted) + " of " + std::to_string(counted) +
               ".\nSpace freed: " + S(KwStrFormatDataSize(freed)) + ".";
    }

    QString temp;
};

} // namespace

TEST_F(KwFileCleanTempTest, AnEmptyFolderAndReportsOnly)
{
    const std::string none = "No temporary files use no file space!\n\nHINT: to free even more space, go to "
                             "<<Import > Delete Media>> and delete unused photos/videos there.";
    // A limit of -1 only reports and deletes nothing.
    EXPECT_EQ(S(KwFileCleanTempDir(-1)), none);
    Make(T("drawing.png's/drawing.0001.png"), 2 * MB); // numbered backups are not counted
    EXPECT_EQ(S(KwFileCleanTempDir(-1)), none);

    Make(T("a.jpg"), 3 * MB);
    Make(T("TessaroDrop-1/b.mov"), 7 * MB); // a folder counts with its contents
    // 3 MB and 7 MB give 10 MB in two entries; the folder is one entry whatever it holds.
    EXPECT_EQ(S(KwFileCleanTempDir(-1)), Usage(10 * MB, 2));
    EXPECT_TRUE(Exists("a.jpg"));
    EXPECT_TRUE(Exists("TessaroDrop-1/b.mov"));
}

TEST_F(KwFileCleanTempTest, UnsetLimitWithinDeletesEveryNonEmptyEntry)
{
    Make(T("a.jpg"), 4 * MB);
    Make(T("export/b.jpg"), 6 * MB);
    Make(T("empty.txt"), 0);
    Make(T("signature.png's/signature.0001.png"), 1 * MB);
    // Three entries are counted, the empty file among them, but just the two with content go: 4 +
    // 6 = 10 MB. The backup folder is neither counted nor deleted.
    EXPECT_EQ(S(KwFileCleanTempDir(KW_UNSET_INT)), Deleted(2, 3, 10 * MB));
    EXPECT_FALSE(Exists("a.jpg"));
    EXPECT_FALSE(Exists("export"));
    EXPECT_TRUE(Exists("empty.txt"));
    EXPECT_TRUE(Exists("signature.png's/signature.0001.png"));
}

TEST_F(KwFileCleanTempTest, OverTheLimitTheOldestGoFirst)
{
    // 100 MB in four entries of 25 MB, modified a day apart.
    Make(T("newest.jpg"), 25 * MB, 700300000.0);
    Make(T("oldest.jpg"), 25 * MB, 700000000.0);
    Make(T("old/part.mov"), 25 * MB, 700100000.0);
    // Creating part.mov inside the folder changed the folder's own modification time, so it is set
    // back afterwards.
    ASSERT_TRUE(KwFileSetDate(KwFilePath(T("old")), 700100000.0, 'M'));
    Make(T("newer.jpg"), 25 * MB, 700200000.0);

    EXPECT_EQ(S(KwFileCleanTempDir(256)), Usage(100 * MB, 4)) << "within an explicit limit";
    EXPECT_TRUE(Exists("oldest.jpg"));

    // 100 MB is over 64, so the oldest go one by one: 75 is still over, 50 is within. Unlike the
    // test above, which starts within the limit, the rest is kept.
    EXPECT_EQ(S(KwFileCleanTempDir(KW_UNSET_INT)), Deleted(2, 4, 50 * MB)) << "down to at most 64 MB";
    EXPECT_FALSE(Exists("oldest.jpg"));
    EXPECT_FALSE(Exists("old"));
    EXPECT_TRUE(Exists("newer.jpg"));
    EXPECT_TRUE(Exists("newest.jpg"));

    // The 50 MB left exceed 40, and removing newer.jpg brings them to 25.
    EXPECT_EQ(S(KwFileCleanTempDir(40)), Deleted(1, 2, 25 * MB));
    EXPECT_TRUE(Exists("newest.jpg"));
}

TEST_F(KwFileCleanTempTest, LinksAreRemovedNotFollowed)
{
    QTemporaryDir outside;
    Make(outside.path() + "/precious.jpg", 5 * MB);
    ASSERT_TRUE(QFile::link(outside.path(), T("link")));
    ASSERT_TRUE(QFile::link(outside.path() + "/precious.jpg", T("file-link.jpg")));
    // Searching backwards from position 0 finds the text only at the very start, so this is a
    // prefix test. The freed size that follows is left unchecked.
    EXPECT_EQ(S(KwFileCleanTempDir(KW_UNSET_INT)).rfind("Temporary files deleted: 2 of 2.", 0), 0u);
    EXPECT_FALSE(Exists("link"));
    EXPECT_FALSE(Exists("file-link.jpg"));
    EXPECT_TRUE(QFileInfo::exists(outside.path() + "/precious.jpg"));
}
