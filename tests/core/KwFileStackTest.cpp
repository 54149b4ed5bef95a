#include "core/KwFileStack.h"
#include "core/KwDefs.h"
#include "core/KwFile.h"
#include "core/KwFileAttr.h"
#include "core/KwStatus.h"
#include "support/TestFileBytes.h"

#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryDir>

#include <map>
#include <string>

namespace {

void Write(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(KwFilePath(path).GetPathNSDirs());
    WriteFileBytes(path, bytes);
}

class KwFileStackTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        file = KwFilePath(dir.path() + "/notes.ini");
    }
    QString Folder() const { return dir.path() + "/notes.ini's"; }
    QString Copy(int number) const { return KwFileStackPath(file, number - 1).GetQString(); }
    // Copies with the given numbers, each holding "old <number>".
    void MakeCopies(std::initializer_list<int> numbers)
    {
        for (int k : numbers) Write(Copy(k), "old " + QByteArray::number(k));
    }
    // The copies on disk by number, each with its content.
    std::map<int, std::string> Copies() const
    {
        std::map<int, std::string> copies;
        for (int k = 1; k <= 20; ++k)
            if (QFile::exists(Copy(k))) copies[k] = ReadFileBytes(Copy(k)).toStdString();
        return copies;
    }
    void SetFile(const QByteArray& bytes) { Write(file.GetQString(), bytes); }
    std::string FileContent() const { return ReadFileBytes(file.GetQString()).toStdString(); }

    QTemporaryDir dir;
    KwFilePath file;
};

using CopyMap = std::map<int, std::string>;

} // namespace

TEST(KwFileStackPathTest, PathsOfTheFolderAndTheCopies)
{
    EXPECT_EQ(KwFileStackPath(KwFilePath("/x/notes.ini"), -1).GetQString(), "/x/notes.ini's/");
    EXPECT_EQ(KwFileStackPath(KwFilePath("/x/notes.ini"), 0).GetQString(), "/x/notes.ini's/notes.0001.ini");
    EXPECT_EQ(KwFileStackPath(KwFilePath("/x/notes.ini"), 11).GetQString(), "/x/notes.ini's/notes.0012.ini");
    EXPECT_EQ(KwFileStackPath(KwFilePath("/x//notes.ini"), 0).GetQString(), "/x/notes.ini's/notes.0001.ini");
    EXPECT_EQ(KwFileStackPath(KwFilePath("/x/notes"), 0).GetQString(), "/x/notes's/notes.0001.");
    EXPECT_EQ(KwFileStackPath(KwFilePath("/x/a.b.png"), 9999).GetQString(), "/x/a.b.png's/a.b.10000.png");
    EXPECT_EQ(KwFileStackPath(KwFilePath(""), 0), INVALID_FILE_PATH);

    const struct
    {
        const char* path;
        bool inside;
    } cases[] = {
        {"/x/notes.ini's/notes.0001.ini", true},
        {"/x/notes.ini", false},
        {"/x/notes.ini's", false}, // the last component itself is not tested
        {"/x/notes.ini's/", true},
        {"/x/drawing.png's/sub/deeper/file.txt", true},
        {"/x/it's here/file.txt", false},
        {"notes.ini", false},
    };
    for (const auto& c : cases) EXPECT_EQ(KwFileIsStackPath(KwFilePath(c.path)), c.inside) << c.path;
}

TEST_F(KwFileStackTest, CountIsTheHighestRecognisedNumber)
{
    MakeCopies({3, 7});
    Write(Folder() + "/readme.txt", "not a copy");
    Write(Folder() + "/notes.0600.ini", "out of range");
    // Names that hold a number but are no copy's name: the temporary file that a killed copy left,
    // and numbers written otherwise than a copy writes them.
    Write(Folder() + "/notes.0001.ini.83AbCd.temp", "left by a killed copy");
    Write(Folder() + "/notes.12.ini", "too few digits");
    Write(Folder() + "/notes.0009.png", "another extension");
    Write(Folder() + "/other.0011.ini", "another name");
    EXPECT_EQ(KwFileStackCount(file), 0) << "no file, no stack";

    SetFile("current");
    ASSERT_TRUE(KwFileSetDate(file, 700000000.0, 'M'));
    ASSERT_TRUE(KwFileSetDate(KwFilePath(Copy(3)), 600000000.0, 'M'));
    ASSERT_TRUE(KwFileSetDate(KwFilePath(Copy(7)), 650000000.0, 'M'));
    long long size = -5;
    double oldest = -5, newest = -5;
    EXPECT_EQ(KwFileStackCount(file, &size, &oldest, &newest), 7);
    EXPECT_EQ(size, 7 + 5 + 5); // the file and the two copies
    EXPECT_DOUBLE_EQ(oldest, 600000000.0);
    EXPECT_DOUBLE_EQ(newest, 700000000.0);

    QDir(Folder()).removeRecursively();
    EXPECT_EQ(KwFileStackCount(file, &size), 0);
}

TEST_F(KwFileStackTest, PushShiftsTheCopiesAndKeepsTheDepth)
{
    SetFile("first");
    KwStatus status;
    EXPECT_TRUE(KwFileStackPush(file, 8, &status)) << "the backup folder is created";
    EXPECT_TRUE(status.IsSuccess());
    EXPECT_EQ(Copies(), (CopyMap{{1, "first"}}));

    EXPECT_FALSE(KwFileStackPush(file, 8, &status)) << "equal to copy 1: nothing pushed";
    EXPECT_TRUE(status.IsSuccess());
    EXPECT_EQ(Copies(), (CopyMap{{1, "first"}}));

    // Ten copies and depth 8: copy 10 goes, 1 to 9 move up, the file becomes copy 1.
    QDir(Folder()).removeRecursively();
    MakeCopies({1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
    SetFile("newest");
    EXPECT_TRUE(KwFileStackPush(file, 8));
    CopyMap expected{{1, "newest"}};
    for (int k = 2; k <= 10; ++k) expected[k] = "old " + std::to_string(k - 1);
    EXPECT_EQ(Copies(), expected);
    EXPECT_EQ(KwFileStackCount(file), 10);
    EXPECT_EQ(FileContent(), "newest") << "a push leaves the file as it is";

    // Gaps move up with the copies; the unset depth is the default.
    QDir(Folder()).removeRecursively();
    MakeCopies({1, 3});
    EXPECT_TRUE(KwFileStackPush(file, KW_UNSET_INT));
    EXPECT_EQ(Copies(), (CopyMap{{1, "newest"}, {2, "old 1"}, {4, "old 3"}}));
}

TEST_F(KwFileStackTest, PushOfAMissingFileFails)
{
    KwStatus status;
    EXPECT_FALSE(KwFileStackPush(file, 8, &status));
    EXPECT_TRUE(status.IsFailure());
    EXPECT_TRUE(Copies().empty());
}

TEST_F(KwFileStackTest, PopRemovesOneCopyOnly)
{
    SetFile("current");
    MakeCopies({1, 2, 3, 4});
    KwStatus status;
    EXPECT_TRUE(KwFileStackPop(file, 2, &status));
    EXPECT_TRUE(status.IsSuccess());
    EXPECT_EQ(Copies(), (CopyMap{{1, "old 1"}, {2, "old 3"}, {3, "old 4"}}));

    // The highest copy goes alone; the others stay.
    EXPECT_TRUE(KwFileStackPop(file, 3, &status));
    EXPECT_EQ(Copies(), (CopyMap{{1, "old 1"}, {2, "old 3"}}));
    EXPECT_FALSE(KwFileStackPop(file, 3)) << "beyond the count";
    EXPECT_FALSE(KwFileStackPop(file, 0));

    // A gap moves down with the copies above it, and the popped copy is gone.
    QDir(Folder()).removeRecursively();
    MakeCopies({1, 2, 4});
    EXPECT_TRUE(KwFileStackPop(file, 2));
    EXPECT_EQ(Copies(), (CopyMap{{1, "old 1"}, {3, "old 4"}}));

    // The folder goes with its last copy, unless something else is in it.
    EXPECT_TRUE(KwFileStackPop(file, 3));
    EXPECT_TRUE(KwFileStackPop(file, 1));
    EXPECT_FALSE(QFileInfo::exists(Folder()));
    MakeCopies({1});
    Write(Folder() + "/readme.txt", "keep");
    EXPECT_TRUE(KwFileStackPop(file, 1));
    EXPECT_TRUE(Copies().empty());
    EXPECT_TRUE(QFileInfo::exists(Folder() + "/readme.txt"));
}

TEST_F(KwFileStackTest, RestoreAndDelete)
{
    SetFile("current");
    MakeCopies({1, 2});
    ASSERT_TRUE(KwFileSetDate(KwFilePath(Copy(2)), 600000000.0, 'M'));
    KwFileStackRestore(file, 1);
    EXPECT_EQ(FileContent(), "old 2");
    EXPECT_DOUBLE_EQ(KwFileGetDate(file, 'M'), 600000000.0);
    KwFileStackRestore(file, 5); // no such copy: nothing happens
    EXPECT_EQ(FileContent(), "old 2");

    KwStatus status;
    EXPECT_TRUE(KwFileStackDelete(file, &status));
    EXPECT_TRUE(status.IsSuccess());
    EXPECT_FALSE(QFileInfo::exists(Folder()));
    EXPECT_TRUE(KwFileStackDelete(file)) << "no folder: nothing to do";

    // Deleting the file deletes its backups.
    MakeCopies({1});
    EXPECT_TRUE(KwFileDelete(file, &status));
    EXPECT_TRUE(status.IsSuccess());
    EXPECT_FALSE(QFileInfo::exists(Folder()));
}

TEST_F(KwFileStackTest, UndoAndRedoWalkTheCopies)
{
    // Each change is saved, then pushed.
    int position = 0;
    for (const char* state : {"A", "B", "C"}) {
        SetFile(state);
        EXPECT_TRUE(KwFileUndoPrepare(file, &position, 32));
    }
    ASSERT_EQ(Copies(), (CopyMap{{1, "C"}, {2, "B"}, {3, "A"}}));

    EXPECT_TRUE(KwFileUndoExecute(file, &position, true)); // passes over copy 1, equal to the file
    EXPECT_EQ(FileContent(), "B");
    EXPECT_EQ(position, 2);
    EXPECT_TRUE(KwFileUndoExecute(file, &position, true));
    EXPECT_EQ(FileContent(), "A");
    EXPECT_EQ(position, 3);
    EXPECT_FALSE(KwFileUndoExecute(file, &position, true)) << "nothing older";

    EXPECT_TRUE(KwFileUndoExecute(file, &position, false)); // passes over copy 3, now equal
    EXPECT_EQ(FileContent(), "B");
    EXPECT_EQ(position, 1);
    EXPECT_TRUE(KwFileUndoExecute(file, &position, false));
    EXPECT_EQ(FileContent(), "C");
    EXPECT_EQ(position, 0);
    EXPECT_FALSE(KwFileUndoExecute(file, &position, false)) << "nothing newer";

    position = -1;
    EXPECT_FALSE(KwFileUndoExecute(file, &position, true));

    // Without a position only undo works: the first copy that differs is restored.
    SetFile("D");
    EXPECT_FALSE(KwFileUndoExecute(file, nullptr, false));
    EXPECT_TRUE(KwFileUndoExecute(file, nullptr, true));
    EXPECT_EQ(FileContent(), "C");
}

TEST_F(KwFileStackTest, UndoStopsAtGapsAndRedoOverEqualCopies)
{
    SetFile("same");
    Write(Copy(1), "same");
    Write(Copy(2), "same");
    int position = 2;
    EXPECT_TRUE(KwFileUndoExecute(file, &position, false));
    EXPECT_EQ(position, 0) << "every copy down to 1 equals the file";
    EXPECT_EQ(FileContent(), "same");

    QFile::remove(Copy(2));
    Write(Copy(3), "older");
    position = 0;
    EXPECT_TRUE(KwFileUndoExecute(file, &position, true));
    EXPECT_EQ(position, 1) << "the missing copy 2 ends the walk";
    EXPECT_EQ(FileContent(), "same");
}

TEST_F(KwFileStackTest, PrepareDropsTheUndoneStates)
{
    SetFile("new");
    MakeCopies({1, 2, 3, 4, 5});
    int position = 3;
    EXPECT_TRUE(KwFileUndoPrepare(file, &position, 32));
    EXPECT_EQ(position, 0);
    EXPECT_EQ(Copies(), (CopyMap{{1, "new"}, {2, "old 3"}, {3, "old 4"}, {4, "old 5"}}));

    // Copy 2 was undone past as well: it does not come back as an older state.
    QDir(Folder()).removeRecursively();
    MakeCopies({1, 2, 3});
    position = 3;
    EXPECT_TRUE(KwFileUndoPrepare(file, &position, 32));
    EXPECT_EQ(Copies(), (CopyMap{{1, "new"}, {2, "old 3"}}));

    // A gap keeps its place among the renumbered copies.
    QDir(Folder()).removeRecursively();
    MakeCopies({1, 2, 3, 5});
    position = 3;
    EXPECT_TRUE(KwFileUndoPrepare(file, &position, 32));
    EXPECT_EQ(Copies(), (CopyMap{{1, "new"}, {2, "old 3"}, {4, "old 5"}}));

    // Position 1 drops nothing and stays.
    QDir(Folder()).removeRecursively();
    MakeCopies({1, 2});
    position = 1;
    EXPECT_TRUE(KwFileUndoPrepare(file, &position, 32));
    EXPECT_EQ(position, 1);
    EXPECT_EQ(Copies(), (CopyMap{{1, "new"}, {2, "old 1"}, {3, "old 2"}}));
}
