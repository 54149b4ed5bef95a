// The video re-encoder on clips made here: every frame passes the callback, audio is copied or
// re-encoded, the rotation stays, and a cancelled or failed run leaves nothing at the destination.
#include "media/KwVideoTranscoder.h"

#include "support/TestClip.h"

#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtGui/QPainter>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// The wide margins let a pure red survive the colour conversion and lossy encoding. A pixel that
// comes back as (230, 30, 25) still counts, while one blended half with blue does not, as its red
// falls below 200.
bool IsRed(QRgb pixel)
{
    return qRed(pixel) > 200 && qGreen(pixel) < 70 && qBlue(pixel) < 70;
}

// Clips and outputs live in one temporary folder, and the callbacks that Painting installs write
// what they saw into the members at the end. GoogleTest builds a new fixture for each test, so
// these start empty there, but several runs inside one test add to the same rotations list.
class KwVideoTranscoderTest : public ::testing::Test
{
protected:
    // A fatal failure here makes GoogleTest skip the test body, so no clip is written to a bad
    // path.
    void SetUp() override { ASSERT_TRUE(folder.isValid()); }

    // A failed build is recorded without stopping the test, and the path is returned either way.
    QString MakeClip(const QString& name, TestClipOptions options)
    {
        const QString path = folder.filePath(name);
        std::string error;
        EXPECT_TRUE(MakeTestClip(path, options, &error)) << error;
        return path;
    }

    // Six frames of 96 x 64.
    QString MakeSmallClip()
    {
        // The sides are even, so the output keeps the source's size and ExpectRedOnlyIn can
        // compare the two pixel by pixel.
        TestClipOptions clip;
        clip.width = 96;
        clip.height = 64;
        clip.frames = 6;
        return MakeClip("clip.mov", clip);
    }

    // Options that paint a red block into the top-left corner of every stored frame.
    KwVideoTranscoder::Options Painting(const QString& source, const QString& output)
    {
        KwVideoTranscoder::Options options;
        options.sourcePath = source;
        options.outputPath = output;
        // The prepared size is left unset, which selects drawing into the stored frames. The
        // lambdas hold the fixture's pointer, so the options must not outlive it.
        options.begin = [this](QSize upright, QSize*, QString*) {
            uprightSize = upright;
            return true;
        };
        options.frame = [this](QImage& frame, QPoint origin, int rotation, QString*) {
            // The image may be only a part of the frame, starting at origin. Subtracting origin
            // keeps the block at the frame's corner: with origin (4, 6) it is drawn at (-4, -6),
            // and 12 x 10 pixels of it remain visible.
            QPainter(&frame).fillRect(QRect(-origin, QSize(16, 16)), Qt::red);
            // One entry is added per call, so the list's size also serves as the count of frames
            // drawn, which the cancel test relies on.
            rotations.push_back(rotation);
            return true;
        };
        return options;
    }

    // Each output frame beside its source frame: red well inside the rectangle, and as decoded (within a
    // re-encoding's difference) well outside it.
    void ExpectRedOnlyIn(const QString& source, const QString& output, const QRect& rect)
    {
        // The assertions below leave only this helper, not the calling test. Both files must hold
        // frames of the same size, since one pair of coordinates reads both images.
        TestClipInfo in, out;
        ASSERT_TRUE(ReadTestClip(source, &in));
        ASSERT_TRUE(ReadTestClip(output, &out));
        ASSERT_EQ(out.frames.size(), in.frames.size());
        for (size_t i = 0; i < out.frames.size(); ++i) {
            SCOPED_TRACE(i);
            // Counting the bad pixels gives at most two failure messages per frame instead of one
            // for each pixel.
            int outside = 0, wrong = 0;
            for (int y = 0; y < in.frames[i].height(); ++y)
                for (int x = 0; x < in.frames[i].width(); ++x) {
                    const QRgb a = in.frames[i].pixel(x, y), b = out.frames[i].pixel(x, y);
                    // A band of two pixels on each side of the edge is not judged, because chroma
                    // samples cover 2 x 2 pixels and the encoder smears sharp edges. For a
                    // rectangle at (4, 6) of 24 x 14, red is required for x from 6 to 25, and the
                    // source's grey for x below 2 or above 29.
                    if (rect.adjusted(2, 2, -2, -2).contains(x, y)) wrong += !IsRed(b);
                    if (!rect.adjusted(-2, -2, 2, 2).contains(x, y))
                        outside += std::abs(qGray(a) - qGray(b)) > 40;
                }
            EXPECT_EQ(wrong, 0);
            EXPECT_EQ(outside, 0);
        }
    }

    // The folder's entries besides the listed ones (left-over temporary files).
    QStringList Others(const QStringList& expected) const
    {
        // Hidden and system entries are listed too, so a temporary file whose name starts with a
        // dot is also found.
        QStringList names = QDir(folder.path()).entryList(QDir::Files | QDir::Hidden | QDir::System);
        for (const QString& name : expected) names.removeAll(name);
        return names;
    }

    QTemporaryDir folder;
    // Written by Painting's begin callback; a test that replaces that callback leaves it invalid.
    QSize uprightSize;
    // The rotation handed to each call of Painting's frame callback, in call order.
    std::vector<int> rotations;
};

TEST_F(KwVideoTranscoderTest, EveryFrameIsDrawnIntoAndTheRotationAndAudioStay)
{
    TestClipOptions clip;
    clip.width = 66;
    clip.height = 42;
    clip.frames = 12;
    clip.audio = true;
    // These four values form a quarter turn, so the 66 x 42 stored frame is shown as 42 x 66.
    clip.transform[0] = 0, clip.transform[1] = 1, clip.transform[2] = -1, clip.transform[3] = 0;
    const QString source = MakeClip("portrait.mov", clip);
    const QString output = folder.filePath("out.mov");

    const KwVideoTranscoder::Result result = KwVideoTranscoder::Run(Painting(source, output));
    ASSERT_EQ(result.outcome, KwVideoTranscoder::Outcome::Success) << result.error.toStdString();
    EXPECT_EQ(result.frames, 12);
    EXPECT_TRUE(result.audioCopied);
    EXPECT_EQ(Others({"portrait.mov", "out.mov"}), QStringList());

    TestClipInfo in, out;
    ASSERT_TRUE(ReadTestClip(source, &in));
    ASSERT_TRUE(ReadTestClip(output, &out));
    EXPECT_EQ(out.videoCodec, "h264");
    EXPECT_EQ(out.audioCodec, "aac");
    EXPECT_TRUE(out.hasDisplayMatrix);
    EXPECT_EQ(out.rotation, in.rotation);
    // Without this, the equality above would also hold if both files had lost their turn.
    EXPECT_NE(in.rotation, 0);
    EXPECT_EQ(uprightSize, QSize(42, 66)); // shown turned
    EXPECT_EQ(rotations.front(), in.rotation);
    EXPECT_NEAR(out.duration, in.duration, 0.15);
    ASSERT_EQ(out.frames.size(), 12u);
    // The turn stays in the display matrix, so the stored frames keep 66 x 42 and the block is
    // looked for at their own top-left corner. (6, 6) lies well inside its 16 x 16 pixels and (50,
    // 30) far outside.
    for (const QImage& frame : out.frames) {
        EXPECT_EQ(frame.size(), QSize(66, 42));
        EXPECT_TRUE(IsRed(frame.pixel(6, 6)));
        EXPECT_FALSE(IsRed(frame.pixel(50, 30)));
    }
}

TEST_F(KwVideoTranscoderTest, OnlyTheRegionIsDrawnIntoAndTheRestOfEachFrameStaysAsDecoded)
{
    const QString source = MakeSmallClip();
    const QString output = folder.filePath("out.mov");
    KwVideoTranscoder::Options options = Painting(source, output);
    QSize drawn;
    QPoint at;
    // The region spans x 5 to 27 and y 7 to 19. Growing it outwards to even borders gives x 4 to
    // 27 and y 6 to 19, hence the origin (4, 6) and the size 24 x 14 expected below.
    options.region = [](QSize, int) { return QRect(5, 7, 23, 13); };
    // This replaces Painting's callback, so rotations stays empty here. The two locals keep the
    // values of the last call.
    options.frame = [&](QImage& pixels, QPoint origin, int, QString*) {
        drawn = pixels.size();
        at = origin;
        // Filling the whole image makes its true extent visible: pixels handed over beyond the
        // region would turn red in the output and be counted as outside.
        pixels.fill(qRgb(255, 0, 0));
        return true;
    };
    const KwVideoTranscoder::Result result = KwVideoTranscoder::Run(options);
    ASSERT_EQ(result.outcome, KwVideoTranscoder::Outcome::Success) << result.error.toStdString();
    EXPECT_EQ(at, QPoint(4, 6)); // whole chroma samples
    EXPECT_EQ(drawn, QSize(24, 14));
    ExpectRedOnlyIn(source, output, QRect(at, drawn));
}

// A constant picture is composed into the decoded frames in their own format: the frame callback is never
// asked, each frame is announced before its work, the picture shows on every frame and the rest of each
// frame stays as decoded.
TEST_F(KwVideoTranscoderTest, AConstantPictureIsComposedIntoEveryFrameAndTheRestStaysAsDecoded)
{
    const QString source = MakeSmallClip();
    const QString output = folder.filePath("out.mov");
    KwVideoTranscoder::Options options = Painting(source, output);
    int drawn = 0;
    std::vector<int> announced;
    const QRect covered(5, 7, 23, 13);
    // Returns true while counting, so a wrong call would not end the run but show up in the count
    // below.
    options.frame = [&](QImage&, QPoint, int, QString*) { return ++drawn > 0; };
    options.beforeFrame = [&](int frame) { announced.push_back(frame); };
    options.overlay = [&](QSize stored, int, QPoint* origin) {
        EXPECT_EQ(stored, QSize(96, 64));
        *origin = covered.topLeft();
        QImage picture(covered.size(), QImage::Format_ARGB32_Premultiplied);
        // qRgb sets alpha to 255, so the picture is opaque and its premultiplied values equal the
        // plain ones.
        picture.fill(qRgb(255, 0, 0));
        return picture;
    };
    const KwVideoTranscoder::Result result = KwVideoTranscoder::Run(options);
    ASSERT_EQ(result.outcome, KwVideoTranscoder::Outcome::Success) << result.error.toStdString();
    EXPECT_EQ(drawn, 0);
    // The numbers start at 0 and come once per frame, in order.
    EXPECT_EQ(announced, (std::vector<int>{0, 1, 2, 3, 4, 5}));
    // The odd rectangle is passed as it is. Any effect on the chroma blocks along its border,
    // which start at (4, 6), falls into the band that the helper does not judge.
    ExpectRedOnlyIn(source, output, covered);
}

TEST_F(KwVideoTranscoderTest, AudioThatTheContainerRefusesIsReencodedAsAacAndOddSizesLoseOneLine)
{
    TestClipOptions clip;
    clip.width = 67;
    clip.height = 41;
    clip.frames = 8;
    clip.audio = true;
    // The MP4 output does not take this PCM track as it is, which forces the path that encodes the
    // audio.
    clip.pcmAudio = true;
    const QString source = MakeClip("pcm.mov", clip);
    const QString output = folder.filePath("out.mp4");

    const KwVideoTranscoder::Result result = KwVideoTranscoder::Run(Painting(source, output));
    ASSERT_EQ(result.outcome, KwVideoTranscoder::Outcome::Success) << result.error.toStdString();
    EXPECT_TRUE(result.audioEncoded);
    TestClipInfo in, out;
    ASSERT_TRUE(ReadTestClip(source, &in));
    ASSERT_TRUE(ReadTestClip(output, &out));
    EXPECT_EQ(in.audioCodec, "pcm_s16le");
    EXPECT_EQ(out.audioCodec, "aac");
    EXPECT_EQ(out.audioSampleRate, 44100);
    EXPECT_NEAR(out.duration, in.duration, 0.15);
    ASSERT_EQ(out.frames.size(), 8u);
    // 4:2:0 video needs even sides, so 67 x 41 is cut to 66 x 40.
    EXPECT_EQ(out.frames[0].size(), QSize(66, 40));
    EXPECT_EQ(uprightSize, QSize(67, 41)); // the callback saw the whole frame
}

TEST_F(KwVideoTranscoderTest, PreparedFramesArriveUprightAndAreWrittenAtTheirSizeWithoutATurn)
{
    // Stored 66 x 42 with a red left half, shown turned.
    QImage stored(66, 42, QImage::Format_RGB32);
    // A new QImage has undefined pixels, so the fill must come before the red half is painted.
    stored.fill(Qt::blue);
    // Two different halves make a turn visible: stored, the colours meet at a vertical line, while
    // upright they meet at a horizontal one.
    QPainter(&stored).fillRect(0, 0, 33, 42, Qt::red);
    TestClipOptions clip;
    clip.width = 66;
    clip.height = 42;
    clip.frames = 6;
    clip.picture = stored;
    clip.transform[0] = 0, clip.transform[1] = 1, clip.transform[2] = -1, clip.transform[3] = 0;
    const QString source = MakeClip("portrait.mov", clip);
    const QString output = folder.filePath("out.mp4");
    KwVideoTranscoder::Options options = Painting(source, output);
    options.begin = [](QSize upright, QSize* prepared, QString*) {
        EXPECT_EQ(upright, QSize(42, 66));
        *prepared = QSize(25, 33); // odd: rounded down
        return true;
    };
    std::vector<QImage> uprights;
    options.prepare = [&](const QImage& upright, QImage& out, QString*) {
        // The deep copy keeps the pixels readable after the callback has returned, even if the
        // image's buffer is used again for the next frame.
        uprights.push_back(upright.copy());
        EXPECT_EQ(out.size(), QSize(24, 32));
        // The painter is a temporary that ends with this statement, so drawing is finished before
        // the callback returns. The upright 42 x 66 picture is scaled to fill the 24 x 32 one.
        QPainter(&out).drawImage(out.rect(), upright);
        return true;
    };
    const KwVideoTranscoder::Result result = KwVideoTranscoder::Run(options);
    ASSERT_EQ(result.outcome, KwVideoTranscoder::Outcome::Success) << result.error.toStdString();
    EXPECT_TRUE(rotations.empty()); // the stored frames' callback is not asked

    TestClipInfo in, out;
    ASSERT_TRUE(ReadTestClip(source, &in));
    ASSERT_TRUE(ReadTestClip(output, &out));
    ASSERT_EQ(uprights.size(), 6u);
    ASSERT_EQ(out.frames.size(), 6u);
    // The pixels are already upright, so a matrix in the output would turn them a second time.
    EXPECT_FALSE(out.hasDisplayMatrix);
    const QImage shown = UprightFrame(in.frames[0], in.rotation);
    // Fatal, because the points below are read from both images and must lie inside each.
    ASSERT_EQ(uprights[0].size(), shown.size());
    // One point near each corner, two in each half of the upright picture, so a wrong turn changes
    // at least one answer.
    for (const QPoint& p : {QPoint(5, 5), QPoint(36, 5), QPoint(5, 55), QPoint(36, 55)}) {
        SCOPED_TRACE(p.x() * 100 + p.y());
        EXPECT_EQ(IsRed(uprights[0].pixel(p)), IsRed(shown.pixel(p)));
        // The same place in the smaller output: (36, 55) becomes (20, 26) by integer division.
        const QPoint scaled(p.x() * 24 / 42, p.y() * 32 / 66);
        EXPECT_EQ(IsRed(out.frames[3].pixel(scaled)), IsRed(shown.pixel(p)));
    }
    EXPECT_EQ(out.frames[3].size(), QSize(24, 32));
}

TEST_F(KwVideoTranscoderTest, TheVideoEndsWithItsFirstFrameAtOrAfterTheStopTime)
{
    TestClipOptions clip;
    clip.frames = 20; // 0.0 s to 1.9 s
    clip.audio = true;
    const QString source = MakeClip("clip.mov", clip);
    // Frames are 0.1 s apart and the first one at or after the stop is still written. A stop of
    // 0.95 therefore ends with frame 10 at 1.0 s, giving 11 frames, and 0.05 gives 2. Zero means
    // no stop, and 5 lies past the end, so both keep all 20.
    const struct
    {
        double stop;
        int frames;
    } cases[] = {{0, 20}, {1.0, 11}, {0.95, 11}, {0.05, 2}, {5, 20}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stop);
        // The rows share one output name, so every run after the first also replaces an existing
        // file.
        const QString output = folder.filePath("out.mov");
        KwVideoTranscoder::Options options = Painting(source, output);
        options.stopAtSeconds = c.stop;
        const KwVideoTranscoder::Result result = KwVideoTranscoder::Run(options);
        ASSERT_EQ(result.outcome, KwVideoTranscoder::Outcome::Success) << result.error.toStdString();
        EXPECT_EQ(result.frames, c.frames);
        TestClipInfo out;
        ASSERT_TRUE(ReadTestClip(output, &out));
        EXPECT_EQ(int(out.frames.size()), c.frames);
        // The bound also covers the sound: the two-frame row allows less than 0.4 s, which a file
        // still as long as the 2 s source would exceed.
        EXPECT_LT(out.duration, c.frames / 10.0 + 0.2);
    }
}

TEST_F(KwVideoTranscoderTest, ACancelMidwayLeavesTheDestinationAsItWas)
{
    TestClipOptions clip;
    clip.frames = 30;
    clip.audio = true;
    const QString source = MakeClip("clip.mp4", clip);
    const QString output = folder.filePath("out.mp4");
    {
        // The inner scope closes the file, so its text is on disk before the run starts.
        QFile old(output);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("an earlier export");
    }
    KwVideoTranscoder::Options options = Painting(source, output);
    // The answer turns true once ten frames have been drawn. The exact count below shows that it
    // is asked again before an eleventh of the 30 frames is drawn.
    options.isCancelled = [this] { return rotations.size() >= 10; };

    const KwVideoTranscoder::Result result = KwVideoTranscoder::Run(options);
    EXPECT_EQ(result.outcome, KwVideoTranscoder::Outcome::Cancelled);
    EXPECT_EQ(rotations.size(), 10u);
    QFile old(output);
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), QByteArray("an earlier export"));
    EXPECT_EQ(Others({"clip.mp4", "out.mp4"}), QStringList());
}

TEST_F(KwVideoTranscoderTest, BadSourcesFailClearlyAndFastWithoutAFile)
{
    TestClipOptions clip;
    clip.frames = 10;
    const QString good = MakeClip("good.mp4", clip);
    QFile file(good);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // The local file is closed on return, so the data is complete when the path is used.
    auto write = [this](const QString& name, const QByteArray& data) {
        QFile out(folder.filePath(name));
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(data);
        return folder.filePath(name);
    };
    QByteArray scrambled = bytes;
    // The first 64 bytes stay intact, then every third byte is altered. XOR with a value other
    // than zero changes each byte it touches.
    for (qsizetype i = 64; i < scrambled.size(); i += 3) scrambled[i] = char(scrambled[i] ^ 0x5a);
    const QString fifo = folder.filePath("pipe.mp4");
    // Opening a pipe for reading normally waits for a writer, and none comes here, so this case
    // would hang a run that simply opened its source.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    TestClipOptions soundOnly;
    soundOnly.video = false;
    soundOnly.audio = true;

    struct Case
    {
        const char* what;
        QString path;
        // True requires the result to blame the source; false leaves that flag unchecked.
        bool unreadable;
    };
    // The initialisers write the damaged files and the sound clip, so all sources exist before the
    // first run.
    const Case cases[] = {
        {"missing", folder.filePath("none.mp4"), true},
        {"not a video", write("text.mp4", "just some text, not a video"), true},
        {"cut short", write("short.mp4", bytes.left(bytes.size() / 2)), true},
        {"scrambled", write("scrambled.mp4", scrambled), false},
        {"named pipe", fifo, true},
        {"no video track", MakeClip("sound.m4a", soundOnly), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString output = folder.filePath("out.mp4");
        QElapsedTimer timer;
        timer.start();
        const KwVideoTranscoder::Result result = KwVideoTranscoder::Run(Painting(c.path, output));
        EXPECT_LT(timer.elapsed(), 5000);
        EXPECT_EQ(result.outcome, KwVideoTranscoder::Outcome::Failure);
        EXPECT_FALSE(result.error.isEmpty());
        if (c.unreadable) {
            EXPECT_TRUE(result.sourceUnreadable) << result.error.toStdString();
        }
        EXPECT_FALSE(QFile::exists(output));
    }
    // The folder is full of source files by now, so only names with the temporary marker are
    // looked for.
    EXPECT_TRUE(QDir(folder.path()).entryList({"*.part*"}, QDir::Files | QDir::Hidden).isEmpty());
}

TEST_F(KwVideoTranscoderTest, RotationOfDisplayMatrices)
{
    // A null matrix counts as no turn.
    EXPECT_EQ(KwVideoTranscoder::RotationOf(nullptr), 0);
    // In a display matrix the first two columns are 16.16 fixed point and the last is 2.30, so
    // both constants stand for 1.0.
    const int32_t one = 1 << 16, w = 1 << 30;
    const int32_t identity[9] = {one, 0, 0, 0, one, 0, 0, 0, w};
    const int32_t turned[9] = {-one, 0, 0, 0, -one, 0, 0, 0, w};
    const int32_t portrait[9] = {0, one, 0, -one, 0, 0, 0, 0, w};
    const int32_t other[9] = {0, -one, 0, one, 0, 0, 0, 0, w};
    EXPECT_EQ(KwVideoTranscoder::RotationOf(identity), 0);
    EXPECT_EQ(KwVideoTranscoder::RotationOf(turned), 180);
    // The two quarter turns are opposite, so their angles add up to a full circle; the sum leaves
    // open which of them is which.
    EXPECT_EQ(KwVideoTranscoder::RotationOf(portrait) + KwVideoTranscoder::RotationOf(other), 360);
}

} // namespace
