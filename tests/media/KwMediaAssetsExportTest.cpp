/*
 * Checks what KwMediaAssets does on disk when it saves files into the photo library and deletes
 * them from it. The fixture points the static library root at a path inside a temporary directory
 * of its own and unsets it afterwards, so one test's files are not seen by the next. The tests
 * then save a photo, a PNG or a clip and compare the returned bool, the KwStatus and the folder
 * listings with what they expect. A scoped helper makes file modes binding for the one test that
 * must also hold under the super-user.
 */
#include "MediaTestUtil.h"
#include "media/KwMediaAssets.h"
#include "media/KwMediaLibrary.h"

#include "core/KwFileAttr.h"
#include "support/ImagingTestUtil.h"

#include <gtest/gtest.h>

#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryDir>

#include <cmath>
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

using namespace media_test;

namespace {

// While it lives, the calling thread obeys the files' modes even when it runs as the super-user: the
// thread's capabilities to override them are lowered (capabilities belong to one thread) and raised again
// at the end.
class ObeyingFileModes
{
public:
    // If either system call fails, changed stays false: the thread keeps its capabilities and the
    // destructor does nothing.
    ObeyingFileModes()
    {
        if (::syscall(SYS_capget, &header, saved) != 0) return;
        __user_cap_data_struct lowered[2] = {saved[0], saved[1]};
        // Both capabilities have numbers below 32, so their bits are in the first of the two
        // words. Only the effective set is lowered; the permitted set stays, which is what lets
        // the destructor raise them again.
        lowered[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
        changed = ::syscall(SYS_capset, &header, lowered) == 0;
    }
    ~ObeyingFileModes()
    {
        if (changed) ::syscall(SYS_capset, &header, saved);
    }
    // A copy would put the saved capabilities back from its own destructor, possibly while the
    // first object should still hold them down.
    ObeyingFileModes(const ObeyingFileModes&) = delete;
    ObeyingFileModes& operator=(const ObeyingFileModes&) = delete;

private:
    // Pid 0 means the calling thread. Version 3 of the interface has 64-bit sets, so the kernel
    // fills two data elements; a single one would be overrun.
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct saved[2] = {};
    bool changed = false;
};

// A private photo library and a photo, a video and other files to save into it.
class KwMediaSave : public ::testing::Test
{
protected:
    // Only names the library folder and does not make it: the first save has to, and
    // AnUnusableLibraryFailsTheSave puts a plain file at that very path. The path ends in a slash
    // because the tests append names to it directly.
    void SetUp() override
    {
        ASSERT_TRUE(place.isValid());
        library = place.path() + QStringLiteral("/Pictures/");
        KwMediaLibrary::SetRootPath(KwFilePath(library));
        photo = place.path() + QStringLiteral("/a.jpg");
        ASSERT_TRUE(WriteBytes(photo, EncodeImage(Picture(32, 24), "JPEG")));
        png = place.path() + QStringLiteral("/b.png");
        ASSERT_TRUE(WriteBytes(png, EncodeImage(Picture(16, 16), "PNG")));
        clip = SaveClip(QStringLiteral("save-clip.mp4"));
    }
    void TearDown() override
    {
        // The root is shared by the whole process, so it must not go on pointing into a directory
        // about to be deleted. The mode is opened again because a test may leave the folder at
        // 0500, whose contents an ordinary user could not remove.
        KwMediaLibrary::SetRootPath(KwFilePath());
        ::chmod(QFile::encodeName(library).constData(), 0700);
    }

    // The files of a folder of the library, by name.
    QStringList FilesIn(const QString& folder) const
    {
        // Hidden files are listed too, so a dot-file left over from a save would break the
        // comparisons. A folder that does not exist gives an empty list.
        return QDir(library + folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    }

    QTemporaryDir place{QString::fromUtf8(qgetenv("TESSARO_TEST_HOME")) + QStringLiteral("/save-XXXXXX")};
    QString library, photo, png, clip;
};

} // namespace

TEST_F(KwMediaSave, SavesIntoANewAlbumAndThenBesideTheFirst)
{
    KwStatus status;
    ASSERT_TRUE(KwMediaAssets::SaveAssetToLibrary(KwFilePath(photo), KwStr(kUTTypeImage),
                                                  KwStr("Watermarked"), &status))
        << status.GetMessage().toStdString();
    EXPECT_TRUE(status.IsSuccess());
    EXPECT_EQ(FilesIn(QStringLiteral("Watermarked")), QStringList{QStringLiteral("a.jpg")});
    EXPECT_EQ(ReadBytes(library + QStringLiteral("Watermarked/a.jpg")), ReadBytes(photo));
    EXPECT_TRUE(QFileInfo::exists(photo)) << "the saved file stays where it was";

    // The album exists now: a file of the same name goes beside the first, which is never replaced.
    ASSERT_TRUE(KwMediaAssets::SaveAssetToLibrary(KwFilePath(photo), KwStr(), KwStr("Watermarked"), nullptr));
    ASSERT_TRUE(KwMediaAssets::SaveAssetToLibrary(KwFilePath(clip), KwStr(kUTTypeMovie), KwStr("Watermarked"),
                                                  nullptr));
    // Sorted by name, "a-2.jpg" comes before "a.jpg" because '-' precedes '.' in character order.
    EXPECT_EQ(
        FilesIn(QStringLiteral("Watermarked")),
        (QStringList{QStringLiteral("a-2.jpg"), QStringLiteral("a.jpg"), QStringLiteral("save-clip.mp4")}));
    EXPECT_EQ(QDir(library).entryList(QDir::Dirs | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("Watermarked")});

    // Without an album the item goes into the library's root.
    ASSERT_TRUE(KwMediaAssets::SavePhotoToLibrary(KwFilePath(png)));
    EXPECT_EQ(FilesIn(QString()), QStringList{QStringLiteral("b.png")});
}

// The slash turns into '-' and leading dots go: "../outside" ends as "-outside", while ".." has
// nothing left and means the root. The long name is cut to whole characters within Linux's
// 255-byte limit for a name: 127 characters of 2 bytes make 254, and one more would make 256.
TEST_F(KwMediaSave, AlbumNamesBecomeOneFolderInsideTheLibrary)
{
    const QString longName = QString(200, QChar(0x00E9)); // 400 bytes of UTF-8
    const struct
    {
        QString album;
        QString folder; // empty: the root
    } cases[] = {
        {QStringLiteral("../outside"), QStringLiteral("-outside")},
        {QStringLiteral(".hidden"), QStringLiteral("hidden")},
        {QStringLiteral("a/b"), QStringLiteral("a-b")},
        {QStringLiteral(".."), QString()},
        {longName, QString(127, QChar(0x00E9))},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(KwMediaAssets::SaveAssetToLibrary(KwFilePath(photo), KwStr(), KwStr(c.album), nullptr))
            << c.album.toStdString();
        EXPECT_TRUE(QFileInfo::exists(library + (c.folder.isEmpty() ? QString() : c.folder + '/') + "a.jpg"))
            << c.album.toStdString();
        // Each case starts without a library folder, so the save has to make the root and the
        // album anew.
        QDir(library).removeRecursively();
    }
    // This is where "../outside" would lead if it were joined to the library's path unchanged.
    EXPECT_FALSE(QFileInfo::exists(place.path() + QStringLiteral("/outside")));
}

TEST_F(KwMediaSave, RefusedFilesLeaveTheLibraryAlone)
{
    const QString folder = place.path() + QStringLiteral("/folder");
    QDir().mkpath(folder);
    const QString pipe = place.path() + QStringLiteral("/pipe.jpg");
    // Opening a pipe for reading blocks while it has no writer, so a save that opened it before
    // checking its kind would hang here.
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    const QString text = place.path() + QStringLiteral("/notes.txt");
    ASSERT_TRUE(WriteBytes(text, "text\n"));
    const struct
    {
        QString path;
        const char* type;
        int code;
    } cases[] = {
        {folder, "", KW_ERR_BAD_PATH},
        {pipe, "", KW_ERR_BAD_PATH},
        {place.path() + QStringLiteral("/missing.jpg"), "", KW_ERR_BAD_PATH},
        {png, kUTTypeMovie, KW_ERR_MALFORMED},
        {text, "", KW_ERR_MALFORMED},
    };
    for (const auto& c : cases) {
        KwStatus status;
        EXPECT_FALSE(
            KwMediaAssets::SaveAssetToLibrary(KwFilePath(c.path), KwStr(c.type), KwStr("Album"), &status))
            << c.path.toStdString();
        EXPECT_EQ(status.GetCode(), c.code) << c.path.toStdString();
    }
    // A refusal must come before the album is made, otherwise an empty folder would stay behind.
    EXPECT_FALSE(QFileInfo::exists(library + QStringLiteral("Album")));
    EXPECT_TRUE(FilesIn(QString()).isEmpty());
}

TEST_F(KwMediaSave, TheSavedItemTakesTheFilesDate)
{
    // Thirty days back is 2,592,000 seconds, so a save that stamped the current time could not
    // pass the tolerance of one second below.
    const double then = KwGetReferenceTime() - 86400 * 30;
    ASSERT_TRUE(KwFileSetDate(KwFilePath(photo), then, 'M'));
    ASSERT_TRUE(KwMediaAssets::SaveAssetToLibrary(KwFilePath(photo), KwStr(), KwStr(), nullptr));
    EXPECT_NEAR(KwFileGetDate(KwFilePath(library + QStringLiteral("a.jpg")), 'M'), then, 1);

    // A file without a date (the reference date itself) gets the time of the save.
    ASSERT_TRUE(KwFileSetDate(KwFilePath(png), 0, 'M'));
    ASSERT_TRUE(KwMediaAssets::SaveAssetToLibrary(KwFilePath(png), KwStr(), KwStr(), nullptr));
    // The 60 seconds allow for the time between save and check; a date of 0 carried over would be
    // off by the whole reference time.
    EXPECT_NEAR(KwFileGetDate(KwFilePath(library + QStringLiteral("b.png")), 'M'), KwGetReferenceTime(), 60);
}

TEST_F(KwMediaSave, AnUnusableLibraryFailsTheSave)
{
    // A file where the library's folder should be.
    QDir().mkpath(place.path());
    ASSERT_TRUE(WriteBytes(place.path() + QStringLiteral("/Pictures"), "in the way"));
    KwStatus status;
    EXPECT_FALSE(KwMediaAssets::SaveAssetToLibrary(KwFilePath(photo), KwStr(), KwStr("Album"), &status));
    EXPECT_TRUE(status.IsFailure());
    EXPECT_FALSE(KwMediaLibrary::IsWritable());
    // The file has to go before mkpath can make a folder of the same name.
    QFile::remove(place.path() + QStringLiteral("/Pictures"));

    // A folder the process may not write (the super-user may write any).
    if (::geteuid() == 0) return;
    QDir().mkpath(library);
    // 0500 lets the owner list and enter the folder but create nothing in it.
    ASSERT_EQ(::chmod(QFile::encodeName(library).constData(), 0500), 0);
    KwStatus denied;
    EXPECT_FALSE(KwMediaAssets::SaveAssetToLibrary(KwFilePath(photo), KwStr(), KwStr("Album"), &denied));
    // Here the code is the system's errno, not one of the KW_ERR values that refused files give.
    EXPECT_EQ(denied.GetCode(), EACCES);
    EXPECT_FALSE(KwMediaLibrary::IsWritable());
}

// Unlike an unwritable root, an unwritable album is no failure: the save falls back to the root
// and still reports success.
TEST_F(KwMediaSave, AnAlbumThatCannotTakeTheFileLeavesItInTheRoot)
{
    ASSERT_TRUE(QDir().mkpath(library + QStringLiteral("Locked")));
    ASSERT_EQ(::chmod(QFile::encodeName(library + QStringLiteral("Locked")).constData(), 0500), 0);
    KwStatus status;
    {
        // The inner scope raises the capabilities again before the checks. Only this thread is
        // lowered, so under the super-user the test relies on the save not handing its file work
        // to a thread already running.
        ObeyingFileModes modes;
        ASSERT_TRUE(KwMediaAssets::SaveAssetToLibrary(KwFilePath(photo), KwStr(kUTTypeImage), KwStr("Locked"),
                                                      &status))
            << status.GetMessage().toStdString();
    }
    EXPECT_TRUE(status.IsSuccess());
    EXPECT_EQ(FilesIn(QString()), QStringList{QStringLiteral("a.jpg")});
    EXPECT_TRUE(FilesIn(QStringLiteral("Locked")).isEmpty());
    ::chmod(QFile::encodeName(library + QStringLiteral("Locked")).constData(), 0700);
}

// Both saves want "a.jpg" in an album that does not exist yet, so they compete for making the
// folder and for the name. Whichever comes second must take "a-2.jpg" instead of failing or
// overwriting.
TEST_F(KwMediaSave, SavesFromTwoThreadsBothLand)
{
    bool results[2] = {false, false};
    std::thread other([&] {
        results[0] = KwMediaAssets::SaveAssetToLibrary(KwFilePath(photo), KwStr(), KwStr("Two"), nullptr);
    });
    results[1] = KwMediaAssets::SaveAssetToLibrary(KwFilePath(photo), KwStr(), KwStr("Two"), nullptr);
    // Each thread writes its own element of results, and the join makes the other thread's write
    // visible before it is read.
    other.join();
    EXPECT_TRUE(results[0]);
    EXPECT_TRUE(results[1]);
    EXPECT_EQ(FilesIn(QStringLiteral("Two")),
              (QStringList{QStringLiteral("a-2.jpg"), QStringLiteral("a.jpg")}));
}

TEST_F(KwMediaSave, DeletedItemsGoToTheTrash)
{
    EXPECT_TRUE(KwMediaAssets::DeleteLibraryAssets({}));
    ASSERT_TRUE(KwMediaAssets::SaveAssetToLibrary(KwFilePath(photo), KwStr(), KwStr(), nullptr));
    EXPECT_TRUE(KwMediaAssets::DeleteLibraryAssets({KwStr("a.jpg")}));
    EXPECT_FALSE(QFileInfo::exists(library + QStringLiteral("a.jpg")));
    // The first id is already deleted, and the second would lead from the library to the fixture's
    // own photo, which must survive.
    EXPECT_FALSE(KwMediaAssets::DeleteLibraryAssets({KwStr("a.jpg"), KwStr("../a.jpg")}));
    EXPECT_TRUE(QFileInfo::exists(photo));
}
