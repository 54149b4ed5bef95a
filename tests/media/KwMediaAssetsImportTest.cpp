#include "MediaTestUtil.h"
#include "media/KwMediaAssets.h"
#include "media/KwMediaLibrary.h"

#include "core/KwFileAttr.h"
#include "support/AllocationProbe.h"
#include "support/ExifTool.h"
#include "support/FlushCounter.h"
#include "support/ImagingTestUtil.h"
#include "support/PngChunks.h"

#include <gtest/gtest.h>

#include <QtCore/QDateTime>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFileInfo>
#include <QtCore/QScopeGuard>
#include <QtCore/QTemporaryDir>

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

using namespace media_test;

namespace {

// One text record of the companion program's batch list: marker, version 100, count with the NUL, bytes.
QByteArray BatchRecord(const QString& text)
{
    QByteArray record = QByteArray::fromHex("EDFEBAAB0000C842");
    const QByteArray bytes = text.toUtf8();
    const qint32 count = bytes.isEmpty() ? 0 : qint32(bytes.size() + 1);
    for (int i = 0; i < 4; ++i) record.append(char((count >> (8 * i)) & 0xFF));
    if (count > 0) record += bytes + '\0';
    return record;
}

QString BatchFolder()
{
    return KwFilePath::GetAppGroupPath(KwStr("_ExtAssets/")).GetQString();
}

// Writes the list into the companion program's folder; the list's path.
QString WriteBatchList(const QByteArray& bytes, const QString& name = QStringLiteral("batch"))
{
    QDir().mkpath(BatchFolder());
    const QString path = BatchFolder() + name;
    return WriteBytes(path, bytes) ? path : QString();
}

std::vector<KwMediaPick> UrlPicks(const QStringList& files)
{
    std::vector<KwMediaPick> picks;
    for (const QString& file : files) picks.emplace_back(QUrl::fromLocalFile(file));
    return picks;
}

// The file each item of the set refers to.
QStringList ItemFiles(const KwMediaAssets& set)
{
    QStringList files;
    for (int i = 0; i < set.GetNumberOfAssets(); ++i) files << set.GetAssetDictURL(i).toLocalFile();
    return files;
}

// Picture files in two folders of a private place, the second folder holding a file of the same name.
class KwMediaImport : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(place.isValid());
        KwMediaAssets::ClearTempDir(false);
        QDir(place.path()).mkpath(QStringLiteral("one"));
        QDir(place.path()).mkpath(QStringLiteral("two"));
        first = Save(QStringLiteral("one/a.jpg"), Picture(64, 48));
        second = Save(QStringLiteral("two/a.jpg"), Picture(40, 30));
        clip = SaveClip(QStringLiteral("import-clip.mp4"));
        text = place.path() + QStringLiteral("/notes.txt");
        ASSERT_TRUE(WriteBytes(text, "not a picture\n"));
    }
    void TearDown() override
    {
        KwMediaAssets::ClearTempDir(false);
        EXPECT_TRUE(KwFileEnsureDeleted(KwFilePath(BatchFolder())));
    }

    QString Save(const QString& name, const QImage& image)
    {
        const QString path = place.path() + '/' + name;
        return WriteBytes(path, EncodeImage(image, "JPEG")) ? path : QString();
    }

    QTemporaryDir place{QString::fromUtf8(qgetenv("TESSARO_TEST_HOME")) + QStringLiteral("/import-XXXXXX")};
    QString first, second, clip, text;
};

} // namespace

TEST_F(KwMediaImport, FilesOfOneNameGetCopiesOfTheirOwn)
{
    std::vector<std::pair<int, int>> calls;
    KwMediaAssets set;
    ASSERT_TRUE(set.InitWithPicks(UrlPicks({first, text, second, clip}),
                                  [&](int handled, int total) { calls.emplace_back(handled, total); }));
    ASSERT_EQ(set.GetNumberOfAssets(), 3) << "the text file gives no item";
    EXPECT_EQ(calls, (std::vector<std::pair<int, int>>{{1, 4}, {2, 4}, {3, 4}, {4, 4}}));
    EXPECT_GT(set.GetInitDate(), 0);

    const QStringList files = ItemFiles(set);
    const QString imported = KwFilePath::GetTempPath(KwStr("Imported/")).GetQString();
    EXPECT_EQ(files[0], imported + QStringLiteral("_a.jpg/a.jpg"));
    EXPECT_EQ(files[1], imported + QStringLiteral("_a.jpg-2/a.jpg"));
    EXPECT_EQ(ReadBytes(files[0]), ReadBytes(first));
    EXPECT_EQ(ReadBytes(files[1]), ReadBytes(second));
    EXPECT_EQ(set.GetAssetDict(0)->mediaType, KwStr(kUTTypeImage));
    EXPECT_EQ(set.GetAssetDict(2)->mediaType, KwStr(kUTTypeMovie));
    EXPECT_FALSE(QDir(imported + QStringLiteral("_notes.txt")).exists()) << "a refused file leaves no copy";
    EXPECT_EQ(KwFileGetDate(KwFilePath(files[0]), 'M'), KwFileGetDate(KwFilePath(first), 'M'));

    // Each item is prepared from its own copy.
    for (int i = 0; i < 2; ++i) {
        const JobResult job = Prepare(set, i);
        ASSERT_TRUE(job.called);
        EXPECT_EQ(job.code, 0) << job.message.toStdString();
        EXPECT_EQ(set.GetFilePath(i).GetQString(), files[i]);
        EXPECT_TRUE(job.preview.startsWith(QFileInfo(files[i]).path() + '/')) << job.preview.toStdString();
    }
    EXPECT_EQ(set.GetDimensions(0).w, 64);
    EXPECT_EQ(set.GetDimensions(1).w, 40);

    // Freeing the set deletes its copies' folders, never the temporary folder or "Imported/".
    set.Free();
    EXPECT_FALSE(QFileInfo::exists(files[0]));
    EXPECT_FALSE(QFileInfo::exists(files[1]));
    EXPECT_TRUE(QFileInfo(KwFilePath::GetTempPath().GetQString()).isDir());
}

TEST_F(KwMediaImport, ManyFilesCopiedAtOnceKeepTheirOrder)
{
    // Twelve files of one name in folders of their own, each of its own size: the copies are made several
    // at once, and still each item is the copy of its own file in the picks' order, in the folder that one
    // copy after the other would have given it.
    QStringList files;
    for (int i = 0; i < 12; ++i) {
        const QString folder = QStringLiteral("many%1").arg(i);
        ASSERT_TRUE(QDir(place.path()).mkpath(folder));
        files << Save(folder + QStringLiteral("/a.jpg"), Picture(16 + 8 * i, 12 + 6 * i));
    }
    files.insert(5, text);
    std::vector<std::pair<int, int>> calls;
    KwMediaAssets set;
    ASSERT_TRUE(set.InitWithPicks(UrlPicks(files),
                                  [&](int handled, int total) { calls.emplace_back(handled, total); }));
    files.removeAt(5);
    ASSERT_EQ(set.GetNumberOfAssets(), 12);
    ASSERT_EQ(calls.size(), 13u);
    for (int i = 0; i < 13; ++i) EXPECT_EQ(calls[size_t(i)], std::make_pair(i + 1, 13));
    const QString imported = KwFilePath::GetTempPath(KwStr("Imported/")).GetQString();
    for (int i = 0; i < 12; ++i) {
        const QString copy = set.GetAssetDictURL(i).toLocalFile();
        EXPECT_EQ(copy, imported + (i == 0 ? QStringLiteral("_a.jpg/a.jpg")
                                           : QStringLiteral("_a.jpg-%1/a.jpg").arg(i + 1)));
        EXPECT_EQ(ReadBytes(copy), ReadBytes(files[i])) << i;
    }
    set.Free();

    // A stop asked for after the third end leaves nothing behind, whatever was copying meanwhile.
    int ends = 0;
    KwMediaAssets stopped;
    EXPECT_FALSE(stopped.InitWithPicks(
        UrlPicks(files), [&](int, int) { ++ends; }, [&] { return ends >= 3; }));
    EXPECT_TRUE(stopped.IsEmpty());
    EXPECT_EQ(ends, 3);
    EXPECT_TRUE(QDir(imported).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
}

TEST_F(KwMediaImport, OnlyRegularFilesAreCopied)
{
    const QString folder = place.path() + QStringLiteral("/one");
    const QString pipe = place.path() + QStringLiteral("/pipe.jpg");
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    KwMediaAssets set;
    EXPECT_FALSE(set.InitWithPicks(UrlPicks({folder, pipe, place.path() + QStringLiteral("/missing.jpg")})));
    EXPECT_TRUE(set.IsEmpty());
    EXPECT_FALSE(QDir(KwFilePath::GetTempPath(KwStr("Imported/_one")).GetQString()).exists());
    EXPECT_FALSE(QDir(KwFilePath::GetTempPath(KwStr("Imported/_pipe.jpg")).GetQString()).exists());

    // A URL that is no local file is no pick either.
    EXPECT_FALSE(set.InitWithFile(QUrl(QStringLiteral("https://example.com/a.jpg"))));
}

TEST_F(KwMediaImport, TheFirstPickDecidesTheKind)
{
    KwMediaAssets set;
    KwMediaAssetDict dict = DictOf(first, kUTTypeImage);
    ASSERT_TRUE(set.InitWithPicks({dict, QUrl::fromLocalFile(second), DictOf(clip, kUTTypeMovie)}));
    ASSERT_EQ(set.GetNumberOfAssets(), 1);
    EXPECT_EQ(set.GetAssetDictURL(0).toLocalFile(), first) << "an input item is taken as it stands";

    // A URL list skips picks of other kinds, which still count in the progress total.
    std::vector<std::pair<int, int>> calls;
    ASSERT_TRUE(set.InitWithPicks({QUrl::fromLocalFile(first), dict, QUrl::fromLocalFile(second)},
                                  [&](int handled, int total) { calls.emplace_back(handled, total); }));
    EXPECT_EQ(set.GetNumberOfAssets(), 2);
    EXPECT_EQ(calls, (std::vector<std::pair<int, int>>{{1, 3}, {2, 3}}));

    // An empty list, or one of nothing usable, gives an empty set.
    EXPECT_FALSE(set.InitWithPicks({}));
    EXPECT_TRUE(set.IsEmpty());
}

TEST_F(KwMediaImport, InMemoryPicturesAndTheNewestLibraryItem)
{
    KwMediaAssets set;
    EXPECT_FALSE(set.InitWithImage(KwImage()));
    EXPECT_EQ(set.GetInitDate(), 0) << "no picture: the set is left empty without init date";
    ASSERT_TRUE(set.InitWithImage(KwImage(Picture(20, 10))));
    EXPECT_TRUE(set.IsPhoto(0));
    EXPECT_EQ(set.GetAssetDict(0)->originalImage.GetSize().w, 20);

    QTemporaryDir library(place.path() + QStringLiteral("/library-XXXXXX"));
    KwMediaLibrary::SetRootPath(KwFilePath(library.path()));
    EXPECT_FALSE(set.InitWithMostRecentOne()) << "an empty library has no newest item";
    QDir(library.path()).mkpath(QStringLiteral("Album"));
    ASSERT_TRUE(QFile::copy(first, library.path() + QStringLiteral("/old.jpg")));
    ASSERT_TRUE(QFile::copy(clip, library.path() + QStringLiteral("/Album/new.mp4")));
    ASSERT_TRUE(KwFileSetDate(KwFilePath(library.path() + QStringLiteral("/old.jpg")),
                              KwGetReferenceTime() - 3600, 'M'));
    ASSERT_TRUE(set.InitWithMostRecentOne());
    EXPECT_EQ(set.GetPHAsset(0), KwStr("Album/new.mp4"));
    EXPECT_EQ(set.GetAssetDict(0)->mediaType, KwStr(kUTTypeImage)) << "the newest item counts as a photo";
    KwMediaLibrary::SetRootPath(KwFilePath());
}

TEST_F(KwMediaImport, LibraryItemsAndPickerResults)
{
    QTemporaryDir library(place.path() + QStringLiteral("/library-XXXXXX"));
    KwMediaLibrary::SetRootPath(KwFilePath(library.path()));
    ASSERT_TRUE(QFile::copy(first, library.path() + QStringLiteral("/lib.jpg")));
    ASSERT_TRUE(QFile::copy(clip, library.path() + QStringLiteral("/lib.mp4")));

    KwMediaAssets set;
    ASSERT_TRUE(
        set.InitWithPicks({KwMediaLibraryAsset{KwStr("lib.jpg")}, QUrl::fromLocalFile(second),
                           KwMediaLibraryAsset{KwStr("lib.mp4")}, KwMediaLibraryAsset{KwStr("../x.jpg")}}));
    ASSERT_EQ(set.GetNumberOfAssets(), 2) << "the URL and the id outside the library are skipped";
    EXPECT_EQ(set.GetPHAsset(0), KwStr("lib.jpg"));
    EXPECT_TRUE(set.IsPhoto(0));
    EXPECT_TRUE(set.IsVideo(1));
    EXPECT_EQ(set.GetAssetDictURL(0).toLocalFile(), library.path() + QStringLiteral("/lib.jpg"));

    // Picker results: a library file stays a library item; another file is copied with its own type.
    EXPECT_EQ(KwMediaAssets::FindPHAssetById(KwStr("lib.jpg")), KwStr("lib.jpg"));
    EXPECT_TRUE(KwMediaAssets::FindPHAssetById(KwStr("gone.jpg")).IsEmpty());
    ASSERT_TRUE(set.InitWithPicks({KwMediaPickerResult{KwStr("lib.jpg"), QUrl()},
                                   KwMediaPickerResult{KwStr(), QUrl::fromLocalFile(second)},
                                   KwMediaPickerResult{KwStr(), QUrl::fromLocalFile(text)}}));
    ASSERT_EQ(set.GetNumberOfAssets(), 2);
    EXPECT_EQ(set.GetPHAsset(0), KwStr("lib.jpg"));
    EXPECT_EQ(set.GetAssetDict(0)->mediaType, KwStr(kUTTypeImage));
    const KwMediaAssetDict copied = *set.GetAssetDict(1);
    EXPECT_EQ(copied.mediaType, KwStr(kUTTypeJPEG));
    EXPECT_TRUE(copied.imageURL.toLocalFile().endsWith(QStringLiteral("/Imported/_a.jpg/a.jpg")));
    EXPECT_EQ(ReadBytes(copied.imageURL.toLocalFile()), ReadBytes(second));
    KwMediaLibrary::SetRootPath(KwFilePath());
}

// ---- The companion program's batch list

TEST_F(KwMediaImport, BatchListStandsForTheFilesItNames)
{
    const QString list = WriteBatchList(BatchRecord(first) + BatchRecord(second) + BatchRecord(clip) +
                                        BatchRecord(QString()) + BatchRecord(text));
    std::vector<std::pair<int, int>> calls;
    KwMediaAssets set;
    ASSERT_TRUE(set.InitWithFile(QUrl::fromLocalFile(list)));
    EXPECT_EQ(set.GetNumberOfAssets(), 3) << "the list ends at its end mark";
    ASSERT_TRUE(set.InitWithPicks(UrlPicks({WriteBatchList(BatchRecord(first) + BatchRecord(second) +
                                                           BatchRecord(clip) + BatchRecord(QString()))}),
                                  [&](int handled, int total) { calls.emplace_back(handled, total); }));
    ASSERT_EQ(set.GetNumberOfAssets(), 3);
    EXPECT_EQ(calls, (std::vector<std::pair<int, int>>{{1, 3}, {2, 3}, {3, 3}}));
    EXPECT_EQ(ReadBytes(ItemFiles(set)[1]), ReadBytes(second));
    EXPECT_FALSE(QFileInfo::exists(BatchFolder())) << "the companion's folder goes after the import";
}

TEST_F(KwMediaImport, BatchListFaultsEndCleanly)
{
    const QByteArray two = BatchRecord(first) + BatchRecord(second);
    const struct
    {
        const char* name;
        QByteArray bytes;
        int items;
    } cases[] = {
        {"empty first record", BatchRecord(QString()) + BatchRecord(first), 0},
        {"no end mark", two, 2},
        {"cut short", two + BatchRecord(clip).left(14), 2},
        {"wrong version", two + QByteArray::fromHex("EDFEBAAB00007A44") + QByteArray(8, '\x01'), 2},
        {"huge length", two + QByteArray::fromHex("EDFEBAAB0000C842FFFFFF7F"), 2},
        {"bare old version",
         QByteArray::fromHex("64000000") + BatchRecord(first).mid(8) + BatchRecord(QString()), 1},
        {"empty file", QByteArray(), 0},
    };
    for (const auto& c : cases) {
        KwMediaAssets set;
        set.InitWithFile(QUrl::fromLocalFile(WriteBatchList(c.bytes)));
        EXPECT_EQ(set.GetNumberOfAssets(), c.items) << c.name;
        EXPECT_FALSE(QFileInfo::exists(BatchFolder())) << c.name;
    }
}

TEST_F(KwMediaImport, OnlyTheCompanionsOwnListIsRead)
{
    const QByteArray list = BatchRecord(first) + BatchRecord(QString());
    // Lists of another name, or named "batch" elsewhere, are ordinary files (no photos: no items), and the
    // companion's folder stays.
    const QString elsewhere = place.path() + QStringLiteral("/batch");
    ASSERT_TRUE(WriteBytes(elsewhere, list));
    const QString other = WriteBatchList(list, QStringLiteral("Batch"));
    const QString withExt = WriteBatchList(list, QStringLiteral("batch.txt"));
    for (const QString& path : {elsewhere, other, withExt}) {
        KwMediaAssets set;
        EXPECT_FALSE(set.InitWithFile(QUrl::fromLocalFile(path))) << path.toStdString();
        EXPECT_TRUE(QFileInfo::exists(other)) << path.toStdString();
    }
}

// A photo's date is the capture date its metadata tells, in whichever form its file carries it; without
// one, and from a PNG whose metadata lies, it is the file's date, read fast and in little memory.
TEST_F(KwMediaImport, APhotosDateIsTheCaptureDateItCarries)
{
    const double taken =
        double(QDateTime(QDate(2021, 7, 4), QTime(10, 30), Qt::UTC).toSecsSinceEpoch()) - 978307200.0;
    const double fileDate = KwGetReferenceTime() - 86400 * 400;
    const QByteArray png = EncodeImage(Picture(30, 20), "PNG");

    // EXIF written by another tool: into a PNG's eXIf chunk, into a JPEG.
    const auto tagged = [&](const QString& name, const QByteArray& bytes, const QStringList& tags) {
        const QString path = place.path() + '/' + name;
        EXPECT_TRUE(WriteBytes(path, bytes) && WriteWithExifTool(path, tags));
        return ReadBytes(path);
    };
    const QByteArray exifPng = tagged("exif.png", png, {"-EXIF:DateTimeOriginal=2021:07:04 10:30:00"});
    const QByteArray exif = PngChunkData(exifPng, "eXIf");
    ASSERT_FALSE(exif.isEmpty());
    // The same EXIF as the text dump of older writers ("Raw profile type exif"): a compressed one, one
    // whose length claims 4 GB, and one that inflates to 64 MB.
    const QByteArray dump = QByteArray("Exif\0\0", 6) + exif;
    QByteArray profile = "\nexif\n" + QByteArray::number(dump.size()).rightJustified(8) + '\n';
    const QByteArray hex = dump.toHex();
    for (qsizetype at = 0; at < hex.size(); at += 72) profile += hex.mid(at, 72) + '\n';
    const auto rawProfile = [&](const char* type, const QByteArray& text) {
        return WithPngChunks(png, PngChunk(type, QByteArray("Raw profile type exif\0", 22) + text));
    };

    struct Case
    {
        const char* name;
        QByteArray bytes;
        bool dated;
    };
    const Case cases[] = {
        {"exif.png", exifPng, true},
        {"exif.jpg",
         tagged("exif.jpg", EncodeImage(Picture(30, 20), "JPEG"), {"-DateTimeOriginal=2021:07:04 10:30:00"}),
         true},
        {"digitised.png", tagged("digitised.png", png, {"-EXIF:CreateDate=2021:07:04 10:30:00"}), true},
        {"profile.png", rawProfile("zTXt", QByteArray(1, '\0') + qCompress(profile).mid(4)), true},
        {"plain.png", png, false},
        {"lying-length.png", rawProfile("tEXt", "\nexif\n4000000000\n" + hex + '\n'), false},
        {"lying-inflation.png",
         rawProfile("zTXt",
                    QByteArray(1, '\0') + DeflatedRun("\nexif\n67108864\n", '0', qsizetype(64) << 20)),
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = place.path() + QStringLiteral("/import-") + c.name;
        ASSERT_TRUE(WriteBytes(path, c.bytes));
        ASSERT_TRUE(KwFileSetDate(KwFilePath(path), fileDate, 'M'));
        QElapsedTimer clock;
        clock.start();
        AllocationProbe probe;
        KwMediaAssets set;
        ASSERT_TRUE(set.InitWithPicks(UrlPicks({path})));
        const JobResult job = Prepare(set, 0);
        ASSERT_EQ(job.code, 0) << job.message.toStdString();
        EXPECT_EQ(set.GetDimensions(0).w, 30);
        EXPECT_NEAR(set.GetDate(0), c.dated ? taken : fileDate, 1);
        if (AllocationProbe::Available()) {
            EXPECT_LT(probe.Largest(), size_t(16) << 20);
        }
        EXPECT_LT(clock.elapsed(), 5000);
    }
}

// ---- Names, damaged files and the copies' life

namespace {

// A file named by the file system's bytes (a name that need not be UTF-8) and its file URL.
QUrl WriteRawNamed(const QString& folder, const QByteArray& name, const QByteArray& bytes)
{
    const QByteArray path = QFile::encodeName(folder) + '/' + name;
    FILE* file = std::fopen(path.constData(), "wb");
    if (!file) return QUrl();
    const bool written =
        std::fwrite(bytes.constData(), 1, size_t(bytes.size()), file) == size_t(bytes.size());
    std::fclose(file);
    return written ? QUrl::fromEncoded("file://" + path.toPercentEncoding("/")) : QUrl();
}

// The entries left in the temporary folder's "Imported/".
QStringList ImportedEntries()
{
    return QDir(KwFilePath::GetTempPath(KwStr("Imported/")).GetQString())
        .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
}

} // namespace

// Every name that Linux allows imports and prepares from the copy the import made, and the item keeps the
// name the user knows it by.
TEST_F(KwMediaImport, EveryNameLinuxAllowsImportsAndPrepares)
{
    const QByteArray jpeg = EncodeImage(Picture(48, 32), "JPEG");
    const struct
    {
        QByteArray name; // as the file system holds it
        QString shown;   // as the item names it
    } cases[] = {
        {"50% off.jpg", QStringLiteral("50% off.jpg")},
        {"IMG%201234.jpg", QStringLiteral("IMG%201234.jpg")},
        {"what?.jpg", QStringLiteral("what?.jpg")},
        {"a|b.jpg", QStringLiteral("a|b.jpg")},
        {"line\nbreak.jpg", QStringLiteral("line\nbreak.jpg")},
        {"tab\there.jpg", QStringLiteral("tab\there.jpg")},
        {"<\"quoted\"> *.jpg", QStringLiteral("<\"quoted\"> *.jpg")},
        {QByteArray(200, 'n') + ".jpg", QString(200, QLatin1Char('n')) + QStringLiteral(".jpg")},
        {QByteArray(120, 'x') + "\xc3\xa9.jpg",
         QString(120, QLatin1Char('x')) + QString::fromUtf8("\xc3\xa9.jpg")},
        // Bytes that are no UTF-8 (an old Latin-1 name) read as Latin-1.
        {"caf\xe9.jpg", QString::fromUtf8("caf\xc3\xa9.jpg")},
        {QByteArray(250, '\xe9') + ".jpg", QString(250, QChar(0xE9)) + QStringLiteral(".jpg")},
    };
    std::vector<KwMediaPick> picks;
    std::vector<QByteArray> written;
    for (const auto& c : cases) {
        const QUrl url = WriteRawNamed(place.path(), c.name, jpeg);
        ASSERT_FALSE(url.isEmpty()) << c.name.toStdString();
        picks.emplace_back(url);
        written.push_back(QFile::encodeName(place.path()) + '/' + c.name);
    }
    // Names that are no UTF-8 are removed by their bytes (the place's clean-up goes by text).
    const auto removeWritten = qScopeGuard([&] {
        for (const QByteArray& path : written) ::unlink(path.constData());
    });
    KwMediaAssets set;
    ASSERT_TRUE(set.InitWithPicks(picks));
    ASSERT_EQ(set.GetNumberOfAssets(), int(std::size(cases)));
    for (int i = 0; i < set.GetNumberOfAssets(); ++i) {
        SCOPED_TRACE(cases[i].name.toStdString());
        EXPECT_EQ(set.GetAssetDictFileName(i), cases[i].shown);
        // Asking for the item's path before the preparation changes nothing.
        if (i % 2) {
            EXPECT_TRUE(KwFileExists(set.GetFilePath(i)));
        }
        const JobResult job = Prepare(set, i);
        ASSERT_TRUE(job.called);
        EXPECT_EQ(job.code, 0) << job.message.toStdString();
        EXPECT_FALSE(job.preview.isEmpty());
        EXPECT_TRUE(set.IsAssetReady(i));
        EXPECT_EQ(set.GetDimensions(i).w, 48);
        EXPECT_EQ(set.GetFileName(i).GetQString(), cases[i].shown);
        EXPECT_EQ(ReadBytes(set.GetFilePath(i).GetQString()), jpeg);
        // Prepared again, the item is still ready: its file was kept.
        EXPECT_EQ(Prepare(set, i).code, 0);
        EXPECT_TRUE(QFileInfo::exists(set.GetFilePath(i).GetQString()));
    }
}

// An empty, cut or fake photo fails its preparation with a clear message, whatever was asked about it
// before, and is never taken as ready.
TEST_F(KwMediaImport, ADamagedPhotoIsDamagedWhateverWasAskedBefore)
{
    const QByteArray jpeg = EncodeImage(Picture(64, 48), "JPEG");
    const QString files[] = {place.path() + QStringLiteral("/empty.jpg"),
                             place.path() + QStringLiteral("/cut.jpg"),
                             place.path() + QStringLiteral("/fake.jpg")};
    ASSERT_TRUE(WriteBytes(files[0], QByteArray()));
    ASSERT_TRUE(WriteBytes(files[1], jpeg.left(jpeg.size() / 3)));
    ASSERT_TRUE(WriteBytes(files[2], "this is no photo\n"));
    const std::pair<const char*, std::function<void(KwMediaAssets&)>> asks[] = {
        {"nothing", [](KwMediaAssets&) {}},
        {"path", [](KwMediaAssets& set) { (void)set.GetFilePath(0); }},
        {"thumbnail", [](KwMediaAssets& set) { (void)set.GetThumbnail(0); }},
        {"type", [](KwMediaAssets& set) { (void)set.GetType(0); }},
    };
    for (const QString& file : files) {
        for (const auto& [ask, askFirst] : asks) {
            SCOPED_TRACE(file.toStdString() + " after asking for " + ask);
            // As the import places a file, whichever road brought it.
            KwMediaAssets set;
            ASSERT_TRUE(set.InitWithAssetDicts({DictOf(Import(file), kUTTypeImage)}));
            askFirst(set);
            const JobResult job = Prepare(set, 0);
            ASSERT_TRUE(job.called);
            EXPECT_NE(job.code, 0);
            EXPECT_TRUE(job.message.contains(QFileInfo(file).fileName())) << job.message.toStdString();
            EXPECT_TRUE(job.preview.isEmpty());
            EXPECT_FALSE(set.IsAssetReady(0));
            EXPECT_EQ(set.GetDimensions(0).w, 0);
        }
    }
}

// A large photo's size is read from its header, turned by its EXIF orientation, and the picture is
// decoded once, reduced, for the preview: its preparation never asks for a frame of the whole photo.
TEST_F(KwMediaImport, ALargePhotosSizeComesFromItsHeaderWithoutAFullDecode)
{
    QImage picture(4096, 3072, QImage::Format_RGB32);
    picture.fill(QColor(40, 120, 200));
    const QByteArray jpeg = EncodeImage(picture, "JPEG");
    const size_t fullFrame = size_t(4096) * 3072 * 4;
    const struct
    {
        const char* name;
        const char* orientation; // EXIF value, none when empty
        int width, height;       // as shown
    } cases[] = {
        {"upright.jpg", "", 4096, 3072},
        {"turned 50% off.jpg", "6", 3072, 4096},
        {"mirrored.jpg", "2", 4096, 3072},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = place.path() + '/' + c.name;
        ASSERT_TRUE(WriteBytes(path, jpeg));
        if (*c.orientation) {
            ASSERT_TRUE(WriteWithExifTool(path, {QStringLiteral("-Orientation#=") + c.orientation}));
        }
        KwMediaAssets set;
        ASSERT_TRUE(set.InitWithPicks(UrlPicks({path})));
        AllocationProbe probe;
        const JobResult job = Prepare(set, 0);
        ASSERT_EQ(job.code, 0) << job.message.toStdString();
        EXPECT_TRUE(job.hadPreviewImage);
        EXPECT_EQ(set.GetDimensions(0).w, c.width);
        EXPECT_EQ(set.GetDimensions(0).h, c.height);
        if (AllocationProbe::Available()) {
            EXPECT_LT(probe.Largest(), fullFrame / 2);
        }
    }
}

// Freeing a set removes the copies of all its items at once, prepared or not.
TEST_F(KwMediaImport, FreeingASetRemovesEveryCopy)
{
    QStringList files;
    for (int i = 0; i < 6; ++i) files << Save(QStringLiteral("one/p%1.jpg").arg(i), Picture(20, 16));
    {
        KwMediaAssets set;
        ASSERT_TRUE(set.InitWithPicks(UrlPicks(files)));
        ASSERT_EQ(ImportedEntries().size(), 6);
        EXPECT_EQ(Prepare(set, 2).code, 0);
        set.Free();
        EXPECT_EQ(ImportedEntries(), QStringList());
        ASSERT_TRUE(set.InitWithPicks(UrlPicks(files)));
        EXPECT_EQ(ImportedEntries().size(), 6);
    }
    EXPECT_EQ(ImportedEntries(), QStringList()) << "the set's end frees it";

    // Items handed to another set stay with it.
    KwMediaAssets kept;
    ASSERT_TRUE(kept.InitWithPicks(UrlPicks(files.mid(0, 2))));
    {
        KwMediaAssets more;
        ASSERT_TRUE(more.InitWithPicks(UrlPicks(files.mid(2, 2))));
        EXPECT_EQ(kept.AppendWithAssets(&more), 2);
    }
    EXPECT_EQ(ImportedEntries().size(), 4);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(Prepare(kept, i).code, 0);
}

// A file of sound alone is refused with a message that names the application, not with the keyword
// read as a format.
TEST_F(KwMediaImport, TheSoundOnlyMessageNamesTheApplication)
{
    const QString wav = place.path() + QStringLiteral("/voice memo.wav");
    ASSERT_TRUE(WriteBytes(wav, WavBytes()));
    KwStatus status;
    EXPECT_FALSE(KwMediaAssets::IsImportableFile(KwFilePath(wav), &status));
    KwMediaAssets set;
    ASSERT_TRUE(set.InitWithPicks(UrlPicks({wav})));
    const JobResult job = Prepare(set, 0);
    for (const QString& message : {status.GetMessage(), job.message}) {
        SCOPED_TRACE(message.toStdString());
        EXPECT_TRUE(message.contains(QStringLiteral("\"voice memo.wav\" holds only sound")));
        EXPECT_TRUE(message.contains(QStringLiteral("%APP_NAME watermarks")))
            << "the keyword that the display resolves";
    }
}

// The copies of an import are working copies in the private temporary folder (the user's files stay
// where they are): nothing waits for the disk, and each copy holds its file's bytes.
TEST_F(KwMediaImport, AnImportWaitsForNoFlush)
{
    QStringList files;
    for (int i = 0; i < 24; ++i) files << Save(QStringLiteral("one/f%1.jpg").arg(i), Picture(8, 8));
    KwMediaAssets set;
    tFlushes = 0;
    ASSERT_TRUE(set.InitWithPicks(UrlPicks(files)));
    EXPECT_EQ(set.GetNumberOfAssets(), 24);
    EXPECT_EQ(tFlushes, 0);
    for (int i = 0; i < 24; ++i)
        EXPECT_EQ(ReadBytes(set.GetAssetDictURL(i).toLocalFile()), ReadBytes(files[i]));
}
