// The editing command run as users and scripts run it: the program itself in a process of its own, on
// files named as Linux allows, with the store of the shared data root that this test writes.
#include "shell/PhotoExtWarningPanel.h"

#include "support/HeicTestUtil.h"
#include "support/StoreTestFixture.h"
#include "support/WatermarkPixelProbe.h"

#include "core/KwChildProgram.h"
#include "core/KwFilePath.h"
#include "core/KwSettings.h"
#include "imaging/KwImageDecoder.h"
#include "imaging/KwImageEncoder.h"
#include "platform/PlatformBundle.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

struct RunResult
{
    int exitCode = -1;
    QString errors;
};

// The program with the arguments after "--edit"; the child shares this process's data root.
RunResult RunEdit(const QStringList& arguments)
{
    KwChildProgram program;
    program.program = QStringLiteral(TESSARO_PROGRAM_PATH);
    program.arguments = QStringList{QStringLiteral("--edit")} + arguments;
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
