// The ink scanner of the signature editor over photos the tests make: the ink test and margin, the crop,
// a page of handwriting on noisy, unevenly lit paper, blank and black sheets, and photo files that are
// huge, damaged or not files at all.
#include "pickers/SignatureScanner.h"

#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtGui/QImageWriter>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <random>

namespace {

QImage Sheet(int w, int h, QColor paper)
{
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    image.fill(paper);
    return image;
}

int OpaqueCount(const QImage& image)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) count += qAlpha(image.pixel(x, y)) == 255;
    return count;
}

bool AllTransparent(const QImage& image)
{
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) != 0) return false;
    return true;
}

// A page photographed in poor light: paper from bright (upper left) to shaded (lower right), grain
// noise, and a handwritten name in dark blue ink.
QImage HandwritingPhoto(QRect* inkBox)
{
    const int w = 900, h = 600;
    QImage photo(w, h, QImage::Format_RGB32);
    std::mt19937 random(7);
    std::uniform_int_distribution<int> grain(-9, 9);
    for (int y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<QRgb*>(photo.scanLine(y));
        for (int x = 0; x < w; ++x) {
            const double light = 1.0 - 0.28 * (double(x) / w * 0.6 + double(y) / h * 0.4);
            const int base = int(250 * light);
            const int v = std::clamp(base + grain(random), 0, 255);
            row[x] = qRgb(v, v, std::min(255, v + 3));
        }
    }
    QPainter painter(&photo);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(25, 30, 70), 7, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    QPainterPath path(QPointF(200, 330));
    path.cubicTo(250, 180, 300, 420, 360, 300);
    path.cubicTo(420, 190, 470, 420, 540, 310);
    path.cubicTo(600, 220, 650, 380, 700, 300);
    painter.drawPath(path);
    painter.end();
    *inkBox = path.boundingRect().adjusted(-4, -4, 4, 4).toRect();
    return photo;
}

TEST(SignatureScanner, InkTestMarginAndCrop)
{
    // The component sum against the contrast: 740 is ink at 0.74, 741 is not; transparency never is.
    EXPECT_TRUE(SignatureScanner::IsInk(qRgb(247, 247, 246), 0.74f));
    EXPECT_FALSE(SignatureScanner::IsInk(qRgb(247, 247, 247), 0.74f));
    EXPECT_TRUE(SignatureScanner::IsInk(qRgb(0, 0, 0), 0.0f));
    EXPECT_FALSE(SignatureScanner::IsInk(qRgb(0, 0, 1), 0.0f));
    EXPECT_FALSE(SignatureScanner::IsInk(0x00000000u, 1.0f));

    const struct
    {
        const char* name;
        QSize photo;
        QRect ink;
        float contrast;
        QSize crop;
        bool empty;
        int opaque; // -1: not checked
    } cases[] = {
        // A block of ink: the crop is the block, every pixel opaque black.
        {"block", {400, 300}, {150, 130, 100, 40}, 0.74f, {100, 40}, false, 100 * 40},
        // A blank sheet: the top-left 16 x 16, transparent, and the scan is empty.
        {"blank", {400, 300}, {}, 0.74f, {16, 16}, true, 0},
        // Ink in the margin (5 % of the width, 20 pixels) is left out.
        {"margin", {400, 300}, {2, 100, 17, 60}, 0.74f, {16, 16}, true, 0},
        // A photo of 19 pixels has no margin: ink at its edge is found.
        {"narrow", {19, 40}, {0, 0, 19, 20}, 0.74f, {19, 20}, false, 19 * 20},
        // A blank photo smaller than the minimum crop: the crop stays inside it.
        {"tiny", {8, 6}, {}, 0.74f, {8, 6}, true, 0},
        // At 0.77 the paper is ink too: the crop is the whole searched area.
        {"all paper", {400, 300}, {}, 0.77f, {360, 260}, false, 360 * 260},
    };
    for (const auto& c : cases) {
        QImage photo = Sheet(c.photo.width(), c.photo.height(), QColor(250, 250, 250));
        if (!c.ink.isNull()) QPainter(&photo).fillRect(c.ink, Qt::black);
        const SignatureScanner::Result result = SignatureScanner::Scan(photo, c.contrast);
        ASSERT_TRUE(result.scanned) << c.name;
        EXPECT_EQ(result.picture.size(), c.crop) << c.name;
        EXPECT_EQ(result.scanEmpty, c.empty) << c.name;
        if (c.opaque >= 0) {
            EXPECT_EQ(OpaqueCount(result.picture), c.opaque) << c.name;
        }
    }
    // A picture of no pixels gives no result.
    EXPECT_FALSE(SignatureScanner::Scan(QImage(), 0.74f).scanned);
}

// A signature flatter than the 16-pixel minimum keeps its place: the crop grows about the ink, where the
// top-left corner of the photo would have nothing to do with it.
TEST(SignatureScanner, AFlatSignatureIsCroppedAroundItsInk)
{
    QImage photo = Sheet(800, 300, Qt::white);
    QPainter(&photo).fillRect(QRect(150, 200, 500, 10), Qt::black);
    const SignatureScanner::Result result = SignatureScanner::Scan(photo, 0.74f);
    EXPECT_FALSE(result.scanEmpty);
    ASSERT_EQ(result.picture.size(), QSize(500, 16));
    // The ink's ten rows lie in the middle of the sixteen: three empty rows above and below.
    EXPECT_EQ(OpaqueCount(result.picture), 500 * 10);
    EXPECT_EQ(qAlpha(result.picture.pixel(10, 2)), 0);
    EXPECT_EQ(qAlpha(result.picture.pixel(10, 3)), 255);
    EXPECT_EQ(qAlpha(result.picture.pixel(10, 12)), 255);
    EXPECT_EQ(qAlpha(result.picture.pixel(10, 13)), 0);
    // Near the photo's edge the crop stays inside the photo.
    QImage edge = Sheet(400, 300, Qt::white);
    QPainter(&edge).fillRect(QRect(100, 275, 200, 4), Qt::black);
    const SignatureScanner::Result low = SignatureScanner::Scan(edge, 0.74f);
    EXPECT_EQ(low.picture.size(), QSize(200, 16));
    EXPECT_EQ(OpaqueCount(low.picture), 200 * 4);
}

// Handwriting on a noisy page that is darker towards one corner: at a contrast below the shaded paper
// the result is the writing alone, on transparency, cropped to it.
TEST(SignatureScanner, HandwritingOnUnevenlyLitPaperComesOutClean)
{
    QRect inkBox;
    const QImage photo = HandwritingPhoto(&inkBox);
    const SignatureScanner::Result result = SignatureScanner::Scan(photo, 0.45f);
    ASSERT_TRUE(result.scanned);
    EXPECT_FALSE(result.scanEmpty);
    const QImage& out = result.picture;
    // Cropped to the writing (antialiased edges may fall either side of the threshold).
    EXPECT_NEAR(out.width(), inkBox.width(), 12);
    EXPECT_NEAR(out.height(), inkBox.height(), 12);
    // Opaque pixels are ink-dark, everything else fully transparent: no paper survives.
    int ink = 0;
    for (int y = 0; y < out.height(); ++y)
        for (int x = 0; x < out.width(); ++x) {
            const QRgb p = out.pixel(x, y);
            if (qAlpha(p) == 0) continue;
            ASSERT_EQ(qAlpha(p), 255);
            ASSERT_LE(qRed(p) + qGreen(p) + qBlue(p), 450) << x << "," << y;
            ++ink;
        }
    EXPECT_GT(ink, 2000);
    // A transparent border around the strokes: the corners of the crop are paper.
    EXPECT_EQ(qAlpha(out.pixel(0, 0)), 0);
    EXPECT_EQ(qAlpha(out.pixel(out.width() - 1, 0)), 0);
    // At the preset contrast the shaded paper itself counts as ink: the contrast slider is the cure.
    const SignatureScanner::Result preset = SignatureScanner::Scan(photo, 0.74f);
    EXPECT_GT(preset.picture.width(), 700);
}

// A sheet of black: every searched pixel is ink, an opaque picture of the searched area.
TEST(SignatureScanner, ABlackSheetGivesAnOpaqueArea)
{
    const SignatureScanner::Result result = SignatureScanner::Scan(Sheet(200, 100, Qt::black), 0.74f);
    EXPECT_FALSE(result.scanEmpty);
    EXPECT_EQ(result.picture.size(), QSize(180, 80));
    EXPECT_EQ(OpaqueCount(result.picture), 180 * 80);
    // And a white one at contrast 0: nothing.
    const SignatureScanner::Result none = SignatureScanner::Scan(Sheet(200, 100, Qt::white), 0.0f);
    EXPECT_TRUE(none.scanEmpty);
    EXPECT_TRUE(AllTransparent(none.picture));
}

// Photo files: a 100-megapixel JPEG is read at a reduced size within 1500 pixels; a 100-megapixel PNG,
// which would have to be read whole, is refused with a message before a pixel is read; damaged files,
// files that are not pictures and named pipes get a message at once.
TEST(SignatureScanner, PhotoFilesAreReadWithinBounds)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    {
        QImage huge(10000, 10000, QImage::Format_Grayscale8);
        huge.fill(245);
        QPainter(&huge).fillRect(QRect(3000, 4500, 4000, 800), Qt::black);
        QImageWriter jpeg(folder.filePath(QStringLiteral("scan 100 MP (1).jpg")), "jpeg");
        jpeg.setQuality(60);
        ASSERT_TRUE(jpeg.write(huge));
        QImageWriter png(folder.filePath(QStringLiteral("scan 100 MP.png")), "png");
        png.setCompression(1);
        ASSERT_TRUE(png.write(huge));
    }
    const SignatureScanner::Photo big =
        SignatureScanner::LoadPhoto(folder.filePath(QStringLiteral("scan 100 MP (1).jpg")));
    ASSERT_FALSE(big.image.isNull()) << big.problem.toStdString();
    EXPECT_EQ(big.image.width(), 1500);
    EXPECT_EQ(big.image.height(), 1500);
    const SignatureScanner::Result scanned = SignatureScanner::Scan(big.image, 0.5f);
    EXPECT_NEAR(scanned.picture.width(), 600, 4);
    EXPECT_NEAR(scanned.picture.height(), 120, 4);

    const SignatureScanner::Photo refused =
        SignatureScanner::LoadPhoto(folder.filePath(QStringLiteral("scan 100 MP.png")));
    EXPECT_TRUE(refused.image.isNull());
    EXPECT_FALSE(refused.problem.isEmpty());

    QFile damaged(folder.filePath(QStringLiteral("half.jpg")));
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    QFile whole(folder.filePath(QStringLiteral("scan 100 MP (1).jpg")));
    ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
    damaged.write(whole.read(600));
    damaged.close();
    QFile text(folder.filePath(QStringLiteral("notes.jpg")));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("not a photo at all\n");
    text.close();
    const QString pipe = folder.filePath(QStringLiteral("pipe.jpg"));
    ASSERT_EQ(mkfifo(pipe.toLocal8Bit().constData(), 0600), 0);
    for (const QString& name : {QStringLiteral("half.jpg"), QStringLiteral("notes.jpg"),
                                QStringLiteral("pipe.jpg"), QStringLiteral("missing.jpg")}) {
        const SignatureScanner::Photo photo = SignatureScanner::LoadPhoto(folder.filePath(name));
        EXPECT_TRUE(photo.image.isNull()) << name.toStdString();
        EXPECT_FALSE(photo.problem.isEmpty()) << name.toStdString();
    }
}

} // namespace
