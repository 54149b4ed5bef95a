// The editing command run as users and scripts run it: the program itself in a process of its own, on
// files named as Linux allows, with the store of the shared data root that this test writes.
#include "ShellTestUtil.h"

#include "shell/PhotoExtWarningPanel.h"

#include "support/ExifTool.h"
#include "support/HeicTestUtil.h"
#include "support/StoreTestFixture.h"
#include "support/TestClip.h"
#include "support/WatermarkPixelProbe.h"

#include "core/KwChildProgram.h"
#include "core/KwFilePath.h"
#include "core/KwSettings.h"
#include "imaging/KwImageDecoder.h"
#include "imaging/KwImageEncoder.h"
#include "media/KwMediaLibrary.h"
#include "platform/PlatformBundle.h"
#include "shell/ExportDestinations.h"
#include "shell/MainPanel.h"

#include <QtCore/QDir>
#include <QtCore/QDirIterator>
#include <QtCore/QFile>
#include <QtCore/QSettings>
#include <QtCore/QTemporaryDir>
#include <QtGui/QPainter>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <map>

namespace {

struct RunResult
{
    int exitCode = -1;
    QString errors;
};

// The program with the arguments after "--edit"; the child shares this process's data root. Arguments
// may also be given as bytes (names that are no UTF-8), after the text ones.
RunResult RunEdit(const QStringList& arguments, const QList<QByteArray>& byteArguments = {})
{
    KwChildProgram program;
    program.program = QStringLiteral(TESSARO_PROGRAM_PATH);
    program.arguments = QStringList{QStringLiteral("--edit")} + arguments;
    program.byteArguments = byteArguments;
    program.environment = QStringList{
        QStringLiteral("QT_QPA_PLATFORM=offscreen"),
        // The program's shared data root is this process's.
        QStringLiteral("TESSARO_TEST_APP_GROUP_PATH=") + KwFilePath::GetAppGroupPath().GetQString(),
        // The program keeps its stores for the whole process; its leaks are not this test's subject.
        QStringLiteral("ASAN_OPTIONS=") + qEnvironmentVariable("ASAN_OPTIONS") +
            QStringLiteral(":detect_leaks=0")};
    program.timeoutMs = 180000;
    const KwChildProgramResult ran = program.Run();
    RunResult result;
    if (!ran.finished) {
        result.errors = QStringLiteral("the program did not end");
        return result;
    }
    result.exitCode = ran.exitCode;
    result.errors = QString::fromLocal8Bit(ran.errors);
    return result;
}

// A grey photo, no red in it.
QImage GreyPicture(int width, int height)
{
    QImage pixels(width, height, QImage::Format_RGB32);
    pixels.fill(QColor(110, 110, 110));
    return pixels;
}

bool SaveJpeg(const QImage& pixels, const QString& path)
{
    return KwImageEncoder::SaveImage(KwImage(pixels), KwFilePath(path), 0.08f, KwStr(kUTTypeJPEG), nullptr,
                                     nullptr);
}

int RedPixels(const QImage& image)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (IsNearColour(image.pixel(x, y), QColor(255, 0, 0), 60)) ++count;
    return count;
}

// The upright picture of a file (HEIC through libheif).
QImage Read(const QString& path)
{
    return KwImageDecoder::DecodeFile(path, 1).GetUprightQImage();
}

// Files of the folder, hidden ones too (a temporary file left behind would show here).
QStringList Entries(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

// Saves an output as PNG where a person can look at it, when TESSARO_SHELL_PNG_DIR names a folder.
void Keep(const QString& path)
{
    const QString folder = qEnvironmentVariable("TESSARO_SHELL_PNG_DIR");
    if (!folder.isEmpty()) Read(path).save(folder + "/edit-" + QFileInfo(path).fileName() + ".png");
}

// The program's size choice settings: its name and version with 1 (reduce) or 2 (don't show again).
QByteArray SizeSetting(int which)
{
    return QStringLiteral("%1_%2_%3")
        .arg(PlatformBundle::ExecutableName(), PlatformBundle::Version())
        .arg(which)
        .toUtf8();
}

// The store of the data root with one red text active, written to its file for the program to read.
class PhotoEditExtTest : public StoreTest
{
protected:
    void SetUp() override
    {
        StoreTest::SetUp();
        ASSERT_TRUE(folder.isValid());
        Watermark* text = store->NewWatermark(Watermark::TYPE_TEXT);
        MakeRedText(text, "SAMPLE");
        text->textFontSize = 0.2f;
        text->selected = true;
        store->Save();
        ASSERT_TRUE(store->FlushPendingSave());
        for (int which : {1, 2}) ASSERT_TRUE(KwFileDeleteSetting(SizeSetting(which).constData()));
    }
    void TearDown() override
    {
        for (int which : {1, 2}) (void)KwFileDeleteSetting(SizeSetting(which).constData());
        StoreTest::TearDown();
    }

    QTemporaryDir folder;
};

} // namespace

// A JPEG named with a per cent sign and blanks, and a HEIC (a PNG where libheif cannot encode), come out
// with the text drawn in, at their own size, and nothing else is left in the folder.
TEST_F(PhotoEditExtTest, PhotosComeOutWatermarked)
{
    const QString jpeg = folder.filePath("50% off.jpg");
    ASSERT_TRUE(SaveJpeg(GreyPicture(800, 600), jpeg));
    const QString jpegOut = folder.filePath("50% off – marked.jpg");

    QString other = folder.filePath("IMG 0001.heic");
    QString otherOut = folder.filePath("IMG 0001 marked.heic");
    const QByteArray heic = EncodeHeic(GreyPicture(640, 480));
    if (heic.isEmpty()) {
        other = folder.filePath("IMG 0001.png");
        otherOut = folder.filePath("IMG 0001 marked.png");
        ASSERT_TRUE(GreyPicture(640, 480).save(other, "PNG"));
    } else {
        QFile file(other);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(heic), heic.size());
    }

    for (const auto& [input, output, size] :
         {std::tuple{jpeg, jpegOut, QSize(800, 600)}, std::tuple{other, otherOut, QSize(640, 480)}}) {
        SCOPED_TRACE(input.toStdString());
        const RunResult run = RunEdit({input, output});
        EXPECT_EQ(run.exitCode, 0) << run.errors.toStdString();
        const QImage written = Read(output);
        ASSERT_FALSE(written.isNull());
        EXPECT_EQ(written.size(), size);
        EXPECT_EQ(RedPixels(Read(input)), 0);
        EXPECT_GT(RedPixels(written), size.width() * size.height() / 200);
        Keep(output);
    }
    EXPECT_EQ(Entries(folder.path()).size(), 4) << Entries(folder.path()).join(", ").toStdString();
}

// A damaged photo, a missing one, a named pipe, a photo whose header claims more pixels than can be
// watermarked (told as too large, not as damaged) and an output in a missing folder fail at once with a
// message and write nothing; a good file already at the output stays as
// it was.
TEST_F(PhotoEditExtTest, FailuresLeaveNoOutput)
{
    const QString good = folder.filePath("good.jpg");
    ASSERT_TRUE(SaveJpeg(GreyPicture(400, 300), good));
    QFile goodFile(good);
    ASSERT_TRUE(goodFile.open(QIODevice::ReadOnly));
    const QByteArray goodBytes = goodFile.readAll();
    const QString damaged = folder.filePath("damaged.jpg");
    {
        QFile file(damaged);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(goodBytes.left(goodBytes.size() / 2));
    }
    const QString existing = folder.filePath("existing.jpg");
    ASSERT_TRUE(QFile::copy(good, existing));
    // A named pipe that no one writes to: reading it would wait for ever.
    const QString pipe = folder.filePath("pipe.jpg");
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    // A photo whose header claims 60000 x 60000 pixels over the few bytes of a small one.
    const QString huge = folder.filePath("huge.jpg");
    {
        QByteArray bytes = goodBytes;
        const qsizetype frame = bytes.indexOf(QByteArray("\xFF\xC0", 2));
        ASSERT_GT(frame, 0);
        for (const qsizetype at : {frame + 5, frame + 7}) {
            bytes[at] = char(60000 >> 8);
            bytes[at + 1] = char(60000 & 0xFF);
        }
        QFile file(huge);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(bytes), bytes.size());
    }

    struct Case
    {
        QString input, output, message;
    };
    const Case cases[] = {
        {damaged, folder.filePath("damaged out.jpg"), "damaged"},
        {damaged, existing, "damaged"},
        {folder.filePath("missing.jpg"), folder.filePath("missing out.jpg"), "does not exist"},
        {good, folder.filePath("no such folder/out.jpg"), "does not exist"},
        {pipe, folder.filePath("pipe out.jpg"), "not a regular file"},
        {huge, folder.filePath("huge out.jpg"), "too large"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.output.toStdString());
        const RunResult run = RunEdit({c.input, c.output});
        EXPECT_NE(run.exitCode, 0);
        EXPECT_TRUE(run.errors.contains(c.message)) << run.errors.toStdString();
        EXPECT_TRUE(run.errors.contains(c.input)) << run.errors.toStdString();
        if (c.output != existing) {
            EXPECT_FALSE(QFile::exists(c.output));
        }
    }
    QFile kept(existing);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), goodBytes);
    EXPECT_FALSE(QDir(folder.filePath("no such folder")).exists());
    EXPECT_EQ(Entries(folder.path()), (QStringList{"damaged.jpg", "existing.jpg", "good.jpg", "huge.jpg"}));
}

// With a hidden-text watermark active, a JPEG output is refused with the export's own words (the hidden
// text cannot be written in this build) and nothing is left behind, whatever the case of the extension; a
// good file already at the output stays. A PNG output is written, without the hidden text.
TEST_F(PhotoEditExtTest, HiddenTextIsRefusedForAJpegOutput)
{
    Watermark* hidden = store->NewWatermark(Watermark::TYPE_STEGO);
    ASSERT_TRUE(hidden);
    hidden->text = "only for the owner";
    hidden->selected = true;
    store->Save();
    ASSERT_TRUE(store->FlushPendingSave());

    const QString input = folder.filePath("50% off.jpg");
    ASSERT_TRUE(SaveJpeg(GreyPicture(400, 300), input));
    const QString existing = folder.filePath("kept.jpg");
    ASSERT_TRUE(QFile::copy(input, existing));
    const QStringList before = Entries(folder.path());

    for (const QString& name :
         {QStringLiteral("marked.jpg"), QStringLiteral("MARKED 2.JPEG"), QStringLiteral("kept.jpg")}) {
        SCOPED_TRACE(name.toStdString());
        const RunResult run = RunEdit({input, folder.filePath(name)});
        EXPECT_EQ(run.exitCode, 1) << run.errors.toStdString();
        EXPECT_TRUE(run.errors.contains(input)) << run.errors.toStdString();
        EXPECT_TRUE(run.errors.contains("Veilprint export is not available in this build"))
            << run.errors.toStdString();
        EXPECT_TRUE(run.errors.contains("Deselect the Veilprint watermark")) << run.errors.toStdString();
        EXPECT_EQ(Entries(folder.path()), before);
    }
    QFile input0(input), kept(existing);
    ASSERT_TRUE(input0.open(QIODevice::ReadOnly));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), input0.readAll());

    const QString png = folder.filePath("marked.png");
    const RunResult run = RunEdit({input, png});
    EXPECT_EQ(run.exitCode, 0) << run.errors.toStdString();
    EXPECT_EQ(Read(png).size(), QSize(400, 300));
    EXPECT_GT(RedPixels(Read(png)), 400 * 300 / 200);
}

// Several photos into a folder: each good one is written under its own name, the damaged one is
// reported and the exit status says that one failed. A photo over the size limit is reduced by the
// editing rule, and the choice to reduce is kept for the next edit.
TEST_F(PhotoEditExtTest, SeveralPhotosIntoAFolderWithTheSizeRule)
{
    const QString small = folder.filePath("small.jpg");
    ASSERT_TRUE(SaveJpeg(GreyPicture(400, 300), small));
    const QString large = folder.filePath("large.jpg");
    ASSERT_TRUE(SaveJpeg(GreyPicture(4000, 3000), large));
    const QString damaged = folder.filePath("damaged.jpg");
    {
        QFile file(damaged);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("\xFF\xD8\xFF\xE0 not a photo");
    }
    const QString out = folder.filePath("out");
    ASSERT_TRUE(QDir().mkpath(out));

    const QString missing = folder.filePath("missing.jpg");
    // The photos are written several at once; what the command says comes in the inputs' order.
    const RunResult run = RunEdit({small, damaged, large, missing, out});
    EXPECT_EQ(run.exitCode, 1) << run.errors.toStdString();
    EXPECT_TRUE(run.errors.contains(damaged)) << run.errors.toStdString();
    const qsizetype damagedLine = run.errors.indexOf(damaged + ": "),
                    reducedLine = run.errors.indexOf(large + ": reduced"),
                    missingLine = run.errors.indexOf(missing + ": ");
    EXPECT_TRUE(damagedLine >= 0 && damagedLine < reducedLine && reducedLine < missingLine)
        << run.errors.toStdString();
    EXPECT_EQ(Entries(out), (QStringList{"large.jpg", "small.jpg"}));
    EXPECT_EQ(Read(out + "/small.jpg").size(), QSize(400, 300));
    // 4000 x 4 x 3000 bytes is over the limit: four steps of 0.95.
    EXPECT_EQ(Read(out + "/large.jpg").size(), QSize(3259, 2444));
    EXPECT_GT(RedPixels(Read(out + "/large.jpg")), 3259 * 2444 / 200);
    EXPECT_EQ(KwFileLoadNumSetting(SizeSetting(1).constData(), -1), 1);
    EXPECT_EQ(KwFileLoadNumSetting(SizeSetting(2).constData(), -1), 0);

    // An edit that leaves the choice as it was does not write its settings again (each write is flushed
    // to the disk): the files stay the very same.
    const auto inode = [](int which) {
        struct stat info = {};
        const QString path =
            KwFilePath::GetSettingsPath(KwStr(QStringLiteral(".") + QString::fromUtf8(SizeSetting(which))))
                .GetQString();
        return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_ino : ino_t(0);
    };
    const ino_t reduce = inode(1), noAgain = inode(2);
    ASSERT_NE(reduce, ino_t(0));
    ASSERT_TRUE(QFile::remove(out + "/small.jpg"));
    EXPECT_EQ(RunEdit({small, out}).exitCode, 0);
    EXPECT_EQ(inode(1), reduce);
    EXPECT_EQ(inode(2), noAgain);

    // Two inputs of the same name would be written over each other.
    ASSERT_TRUE(QDir().mkpath(folder.filePath("other")));
    ASSERT_TRUE(QFile::copy(small, folder.filePath("other/small.jpg")));
    const RunResult clash = RunEdit({small, folder.filePath("other/small.jpg"), folder.filePath("out2")});
    EXPECT_NE(clash.exitCode, 0);
    ASSERT_TRUE(QDir().mkpath(folder.filePath("out3")));
    const RunResult clash2 = RunEdit({small, folder.filePath("other/small.jpg"), folder.filePath("out3")});
    EXPECT_EQ(clash2.exitCode, 2) << clash2.errors.toStdString();
    EXPECT_TRUE(Entries(folder.filePath("out3")).isEmpty());
}

// A video comes out watermarked on every frame, in a container that holds its H.264 video: a WebM
// output is written as MP4 and a line says so, a QuickTime one stays QuickTime, beside a photo into a
// folder. A damaged clip fails with a message and leaves nothing.
TEST_F(PhotoEditExtTest, VideosComeOutWatermarkedInAContainerThatHoldsThem)
{
    TestClipOptions clip;
    clip.width = 160;
    clip.height = 120;
    clip.videoEncoder = "libvpx-vp9";
    clip.audio = true;
    clip.audioEncoder = "libopus";
    clip.picture = GreyPicture(160, 120);
    std::string error;
    const QString webm = folder.filePath("sea 50%.webm");
    ASSERT_TRUE(MakeTestClip(webm, clip, &error)) << error;

    const RunResult run = RunEdit({webm, folder.filePath("marked.webm")});
    EXPECT_EQ(run.exitCode, 0) << run.errors.toStdString();
    EXPECT_TRUE(run.errors.contains("written as " + folder.filePath("marked.mp4")))
        << run.errors.toStdString();
    EXPECT_FALSE(QFile::exists(folder.filePath("marked.webm")));
    TestClipInfo out;
    ASSERT_TRUE(ReadTestClip(folder.filePath("marked.mp4"), &out, &error)) << error;
    EXPECT_EQ(out.videoCodec, "h264");
    EXPECT_EQ(out.audioCodec, "aac");
    ASSERT_EQ(out.frames.size(), 10u);
    for (const QImage& frame : {out.frames.front(), out.frames.back()}) {
        EXPECT_EQ(frame.size(), QSize(160, 120));
        EXPECT_GT(RedPixels(frame), 160 * 120 / 200);
    }

    // Into a folder beside a photo; a QuickTime clip keeps its container.
    clip.videoEncoder.clear();
    clip.audioEncoder.clear();
    const QString mov = folder.filePath("home.mov");
    ASSERT_TRUE(MakeTestClip(mov, clip, &error)) << error;
    const QString photo = folder.filePath("photo.jpg");
    ASSERT_TRUE(SaveJpeg(GreyPicture(400, 300), photo));
    QFile damaged(folder.filePath("cut.mp4"));
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    damaged.write(QByteArray("\0\0\0\x20"
                             "ftypisom",
                             12) +
                  QByteArray(200, 'x'));
    damaged.close();
    const QString out2 = folder.filePath("out");
    ASSERT_TRUE(QDir().mkpath(out2));
    const RunResult several = RunEdit({mov, photo, damaged.fileName(), out2});
    EXPECT_EQ(several.exitCode, 1) << several.errors.toStdString();
    EXPECT_TRUE(several.errors.contains(damaged.fileName())) << several.errors.toStdString();
    EXPECT_EQ(Entries(out2), (QStringList{"home.mov", "photo.jpg"}));
    ASSERT_TRUE(ReadTestClip(out2 + "/home.mov", &out, &error)) << error;
    EXPECT_EQ(out.videoCodec, "h264");
    ASSERT_EQ(out.frames.size(), 10u);
    EXPECT_GT(RedPixels(out.frames[5]), 160 * 120 / 200);
}

// Names that are no UTF-8 (a byte of another system's code page), as the shell hands them over: the
// photo is read by its bytes and written under the name asked for, byte for byte, into a file or into a
// folder whose own name is no UTF-8.
TEST_F(PhotoEditExtTest, NamesThatAreNoUtf8AreReadAsBytes)
{
    const QByteArray base = QFile::encodeName(folder.path());
    const QByteArray input = base + "/caf\xe9.jpg";
    ASSERT_TRUE(SaveJpeg(GreyPicture(400, 300), folder.filePath("plain.jpg")));
    ASSERT_EQ(::rename(QFile::encodeName(folder.filePath("plain.jpg")).constData(), input.constData()), 0);
    const QByteArray output = base + "/caf\xe9 marked.jpg";
    const QByteArray outFolder = base + "/Sommer-M\xfcnchen";
    ASSERT_EQ(::mkdir(outFolder.constData(), 0700), 0);

    RunResult run = RunEdit({}, {input, output});
    EXPECT_EQ(run.exitCode, 0) << run.errors.toStdString();
    run = RunEdit({}, {input, outFolder});
    EXPECT_EQ(run.exitCode, 0) << run.errors.toStdString();

    // The files by their bytes, nothing else beside them.
    const auto names = [](const QByteArray& dir) {
        QList<QByteArray> found;
        if (DIR* d = ::opendir(dir.constData())) {
            while (dirent* e = ::readdir(d))
                if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) found << e->d_name;
            ::closedir(d);
        }
        std::sort(found.begin(), found.end());
        return found;
    };
    EXPECT_EQ(names(base), (QList<QByteArray>{"Sommer-M\xfcnchen", "caf\xe9 marked.jpg", "caf\xe9.jpg"}));
    EXPECT_EQ(names(outFolder), QList<QByteArray>{"caf\xe9.jpg"});
    // Read through a link of a name this test can open.
    for (const QByteArray& written : {output, outFolder + "/caf\xe9.jpg"}) {
        const QString link = folder.filePath("look.jpg");
        QFile::remove(link);
        ASSERT_EQ(::symlink(written.constData(), QFile::encodeName(link).constData()), 0);
        EXPECT_GT(RedPixels(Read(link)), 400 * 300 / 200);
    }
    // Names the temporary folder's clean-up cannot take.
    for (const QByteArray& written : {input, output, outFolder + "/caf\xe9.jpg"})
        ::unlink(written.constData());
    ::rmdir(outFolder.constData());
}

namespace {

// Pixels whose colour is near the one given.
int PixelsNear(const QImage& image, QColor colour)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (IsNearColour(image.pixel(x, y), colour, 60)) ++count;
    return count;
}

} // namespace

// A PNG and a HEIC stored on their side (orientation 6: shown turned a quarter clockwise) come out upright
// and tagged upright from every road, as a JPEG does, the PNG with its own text: the window's export to a
// file, the batch into the library and the editing command write the same picture.
TEST_F(PhotoEditExtTest, TurnedPhotosComeOutUprightAndTheSameFromEveryRoad)
{
    // The text without its shadow, as the editors store that (the program reads the shadow off its
    // strength).
    for (Watermark& record : store->watermarks) record.shadowK = 0;
    store->Save();
    ASSERT_TRUE(store->FlushPendingSave());
    // Stored 96 x 72: green left, blue right; shown 72 x 96, green above blue.
    QImage stored(96, 72, QImage::Format_RGB32);
    stored.fill(QColor(0, 160, 0));
    QPainter(&stored).fillRect(QRect(48, 0, 48, 72), QColor(0, 0, 200));
    QStringList sources;
    const QString jpeg = folder.filePath("turned.jpg");
    ASSERT_TRUE(stored.save(jpeg, "JPEG", 95));
    ASSERT_TRUE(WriteWithExifTool(jpeg, {"-Orientation#=6"}));
    sources << jpeg;
    // The PNG with text of its own, which every road keeps.
    const QString png = folder.filePath("turned.png");
    ASSERT_TRUE(stored.save(png, "PNG"));
    ASSERT_TRUE(
        WriteWithExifTool(png, {"-Orientation#=6", "-PNG:Title=Harbour", QStringLiteral("-PNG:Author=Zoë")}));
    sources << png;
    const QByteArray heic = EncodeHeic(stored, 6);
    if (!heic.isEmpty()) {
        QFile file(folder.filePath("turned.heic"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(heic), heic.size());
        sources << file.fileName();
    }

    // The window: each photo exported to a file through the save panel, then the whole tray as a batch.
    QTemporaryDir saves, library;
    ASSERT_TRUE(saves.isValid() && library.isValid());
    KwMediaLibrary::SetRootPath(KwFilePath(library.path() + "/"));
    (void)KwFileSaveNumSetting("suppress-warning-no-active-watermarks", 1);
    QSettings().setValue("Export/LastOutputFolder", saves.path());
    ExportDestinations::SetSavePanel(
        [](QWidget*, const QString& dir, const QString& name, std::function<void(const QString&)> done) {
            done(QDir(dir).filePath(name));
        });
    auto page = std::make_unique<MainPanel>();
    page->resize(900, 700);
    page->show();
    QList<QUrl> urls;
    for (const QString& source : sources) urls << QUrl::fromLocalFile(source);
    ASSERT_TRUE(OpenIntoTray(page.get(), urls));
    // The written files by their type (the extension, "jpg" read as "jpeg").
    const auto kind = [](const QString& path) {
        const QString suffix = QFileInfo(path).suffix().toLower();
        return suffix == QLatin1String("jpg") ? QStringLiteral("jpeg") : suffix;
    };
    std::map<QString, QString> fromWindow, fromBatch, fromEdit;
    for (int i = 0; i < int(sources.size()); ++i) {
        page->CatalystSelectPhotoTrayItem(i);
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                return page->currPhotoIndex == i && page->HasPhotoToWatermark() && !page->IsLoadingPhoto();
            },
            20000));
        page->OnExportPhoto();
        ASSERT_TRUE(QTest::qWaitFor([&] { return QDir(saves.path()).entryList(QDir::Files).size() == i + 1; },
                                    30000));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !page->IsWatermarking(); }, 30000));
    }
    for (const QString& name : QDir(saves.path()).entryList(QDir::Files))
        fromWindow[kind(name)] = saves.filePath(name);
    page->OnCatalystBatchProcessPhotos();
    const auto libraryFiles = [&] {
        QStringList paths;
        QDirIterator it(library.path(), QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) paths << it.next();
        return paths;
    };
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return libraryFiles().size() == sources.size() && !page->IsBatchWatermarking(); }, 60000));
    for (const QString& path : libraryFiles()) fromBatch[kind(path)] = path;
    page.reset();
    KwMediaLibrary::SetRootPath(KwFilePath());
    ExportDestinations::SetSavePanel(nullptr);
    (void)KwFileDeleteSetting("suppress-warning-no-active-watermarks");

    // The editing command.
    for (const QString& source : sources) {
        const QString out = folder.filePath("edited." + QFileInfo(source).suffix());
        const RunResult run = RunEdit({source, out});
        ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();
        fromEdit[kind(out)] = out;
    }

    for (const QString& source : sources) {
        const QString type = kind(source);
        SCOPED_TRACE(type.toStdString());
        ASSERT_TRUE(fromWindow.count(type) && fromBatch.count(type) && fromEdit.count(type));
        const QImage window = Read(fromWindow[type]), batch = Read(fromBatch[type]),
                     edit = Read(fromEdit[type]);
        ASSERT_EQ(window.size(), QSize(72, 96));
        // Upright: green above, blue below (the red text between does not reach the probes).
        EXPECT_TRUE(IsNearColour(window.pixel(66, 30), QColor(0, 160, 0), 60));
        EXPECT_TRUE(IsNearColour(window.pixel(36, 88), QColor(0, 0, 200), 60));
        EXPECT_GT(PixelsNear(window, QColor(0, 160, 0)), 72 * 96 / 4);
        EXPECT_TRUE(window == batch) << "the batch wrote another picture";
        EXPECT_TRUE(window == edit) << "the editing command wrote another picture";
        for (const QString& written : {fromWindow[type], fromBatch[type], fromEdit[type]}) {
            const QJsonObject tags = ReadWithExifTool(written);
            const QJsonValue orientation = tags.value("EXIF:Orientation");
            EXPECT_TRUE(orientation.isUndefined() || orientation.toInt() == 1) << written.toStdString();
            if (type == QLatin1String("png")) {
                EXPECT_EQ(tags.value("PNG:Title").toString(), "Harbour") << written.toStdString();
                EXPECT_EQ(tags.value("PNG:Author").toString(), QStringLiteral("Zoë"))
                    << written.toStdString();
            }
        }
        Keep(fromWindow[type]);
    }
}

// The size rule itself: 4000 x 3000 shrinks to 3259 x 2444 when reducing; 2000 x 1500 fits; without
// reducing nothing changes.
TEST(PhotoExtWarningPanelTest, FinalSize)
{
    PhotoExtWarningPanel::reducePhotoSize = true;
    EXPECT_EQ(PhotoExtWarningPanel::GetFinalPhotoSize(4000, 3000), QSize(3259, 2444));
    EXPECT_EQ(PhotoExtWarningPanel::GetFinalPhotoSize(2000, 1500), QSize(2000, 1500));
    PhotoExtWarningPanel::reducePhotoSize = false;
    EXPECT_EQ(PhotoExtWarningPanel::GetFinalPhotoSize(4000, 3000), QSize(4000, 3000));
    PhotoExtWarningPanel::reducePhotoSize = true;
}
