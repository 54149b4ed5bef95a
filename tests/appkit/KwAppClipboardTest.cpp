/*
 * Checks which clipboard contents yield a picture, and that damaged ones yield none. Reading has
 * two steps: the pictures are first taken from the mime data, then decoded. The first test runs
 * both steps directly on mime data it builds, while the later ones put data on the application
 * clipboard and use the asynchronous load, which hands its result over on the main thread. The
 * quick question whether there is an image is checked separately, since it may differ from what
 * decoding finds.
 */
#include "appkit/KwAppClipboard.h"
#include "core/KwAsyncQueue.h"
#include "support/AllocationProbe.h"

#include <gtest/gtest.h>

#include <QtCore/QBuffer>
#include <QtCore/QDir>
#include <QtCore/QMimeData>
#include <QtCore/QTemporaryDir>
#include <QtCore/QThread>
#include <QtCore/QUrl>
#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <QtGui/QImageWriter>

namespace {

// PNG keeps colours exactly and the image has a single colour, so a test can compare one pixel
// with the colour it asked for.
QByteArray PngBytes(QColor color)
{
    QImage image(3, 2, QImage::Format_RGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

} // namespace

TEST(KwAppClipboard, ImagesComeFromEveryForm)
{
    QTemporaryDir dir;
    const QString png = dir.filePath(QStringLiteral("copied photo.png"));
    QFile file(png);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(PngBytes(Qt::blue));
    file.close();
    // The next two entries have the ending of a picture without being one: a text file here, and a
    // folder below.
    const QString liar = dir.filePath(QStringLiteral("notes.png"));
    QFile text(liar);
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("not a picture");
    text.close();
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("folder.png")));

    struct Case
    {
        const char* name;
        std::function<void(QMimeData*)> fill;
        // Kept apart from the colour because the two answers can differ. Corrupt data counts as an
        // image but decodes to nothing, while a picture embedded in HTML is not announced and yet
        // decodes.
        bool has;
        QColor color; // invalid: no image
    };
    const QString dataUrl =
        QStringLiteral("data:image/png;base64,") + QString::fromLatin1(PngBytes(Qt::green).toBase64());
    const Case cases[] = {
        {"picture",
         [](QMimeData* d) {
             QImage i(2, 2, QImage::Format_RGB32);
             i.fill(Qt::red);
             d->setImageData(i);
         },
         true, Qt::red},
        {"image data", [](QMimeData* d) { d->setData("image/png", PngBytes(Qt::yellow)); }, true, Qt::yellow},
        {"corrupt image data", [](QMimeData* d) { d->setData("image/png", "garbage"); }, true, {}},
        {"image file", [&](QMimeData* d) { d->setUrls({QUrl::fromLocalFile(png)}); }, true, Qt::blue},
        {"file that lies", [&](QMimeData* d) { d->setUrls({QUrl::fromLocalFile(liar)}); }, true, {}},
        {"folder",
         [&](QMimeData* d) { d->setUrls({QUrl::fromLocalFile(dir.filePath("folder.png"))}); },
         true,
         {}},
        {"web picture", [&](QMimeData* d) { d->setHtml("<p>x</p><img alt='a' src='" + dataUrl + "'>"); },
         false, Qt::green},
        {"web page with style sheets only",
         [](QMimeData* d) {
             // The page does hold a base64 data URL, but in a style sheet link, so the search must
             // not take just any data URL for a picture.
             d->setHtml("<link rel='stylesheet' href='data:text/css;base64,Ym9keXt9'><p>x</p>");
         },
         false,
         {}},
        {"remote picture is never fetched",
         [](QMimeData* d) { d->setHtml("<img src='https://example.org/a.png'>"); },
         false,
         {}},
        {"plain text", [](QMimeData* d) { d->setText("hello"); }, false, {}},
    };
    for (const Case& c : cases) {
        QMimeData data;
        c.fill(&data);
        EXPECT_EQ(KwApp_MimeDataHasImage(&data), c.has) << c.name;
        // Decoding works on what was taken and no longer needs the mime data itself.
        const QImage image = KwApp_DecodeClipboardPictures(KwApp_TakeClipboardPictures(&data));
        EXPECT_EQ(image.isNull(), !c.color.isValid()) << c.name;
        if (!image.isNull()) {
            EXPECT_EQ(image.pixelColor(0, 0), c.color) << c.name;
        }
    }
    // Null mime data passes through both steps and ends as a null image.
    EXPECT_TRUE(KwApp_DecodeClipboardPictures(KwApp_TakeClipboardPictures(nullptr)).isNull());
}

namespace {

// The clipboard's image as the paste gets it: decoded off the main thread, handed over on it.
QImage LoadClipboardImage()
{
    bool done = false;
    QImage result;
    KwApp_LoadClipboardImage([&](const QImage& image) {
        EXPECT_EQ(QThread::currentThread(), QCoreApplication::instance()->thread());
        result = image;
        done = true;
    });
    // The callback writes to local variables by reference, so this function must not return before
    // it has run. Yielding instead of blocking lets the main thread deliver that callback.
    _KwAsyncYieldWhile([&] { return !done; });
    return result;
}

// The varied pattern keeps the file from compressing to almost nothing, so that cutting it short
// removes real picture data. `progressive` decides which frame marker the file contains.
QByteArray JpegBytes(int width, int height, bool progressive)
{
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgb((x * 37 + y * 11) & 255, (x * y) & 255, y & 255));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setProgressiveScanWrite(progressive);
    writer.write(image);
    return bytes;
}

} // namespace

TEST(KwAppClipboard, ReadsTheApplicationClipboard)
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    auto* data = new QMimeData;
    data->setData("image/png", PngBytes(Qt::cyan));
    // The clipboard takes ownership of the mime data, so the test does not delete it.
    clipboard->setMimeData(data);
    EXPECT_TRUE(KwApp_ClipboardHasImage());
    EXPECT_EQ(LoadClipboardImage().pixelColor(1, 1), QColor(Qt::cyan));
    clipboard->setText(QStringLiteral("words"));
    EXPECT_FALSE(KwApp_ClipboardHasImage());
    EXPECT_TRUE(LoadClipboardImage().isNull());
}

// Copied pictures pass the image decoder's checks: a truncated JPEG is no picture (never a grey one),
// and a 4 KB JPEG that claims 134 megapixels is refused without its picture's memory.
TEST(KwAppClipboard, DamagedAndForgedPicturesAreRefused)
{
    const QByteArray whole = JpegBytes(64, 48, false);
    QByteArray forged = JpegBytes(256, 256, true);
    // FF C2 starts the frame header of a progressive JPEG. After the marker come two bytes of
    // length and one of precision, which puts the height at offset 5 and the width at offset 7.
    const qsizetype sof = forged.indexOf(QByteArray("\xFF\xC2", 2));
    ASSERT_GT(sof, 0);
    for (int i : {5, 7}) {
        // Both sizes are stored with the high byte first: 11585 is 0x2D41, written as 2D and then
        // 41. At four bytes a pixel, 11585 x 11585 would need about 537 MB.
        forged[sof + i] = char(11585 >> 8);
        forged[sof + i + 1] = char(11585 & 0xFF);
    }
    forged.truncate(4096);
    const struct
    {
        const char* name;
        QByteArray bytes;
        bool picture;
    } cases[] = {
        {"whole", whole, true},
        {"truncated", whole.left(whole.size() * 2 / 3), false},
        {"forged", forged, false},
    };
    QClipboard* clipboard = QGuiApplication::clipboard();
    for (const auto& c : cases) {
        auto* data = new QMimeData;
        data->setData("image/jpeg", c.bytes);
        clipboard->setMimeData(data);
        // Created after the clipboard is filled, so that the measurement covers the load. The
        // limit is checked only where the probe can measure.
        AllocationProbe probe;
        const QImage image = LoadClipboardImage();
        EXPECT_EQ(!image.isNull(), c.picture) << c.name;
        if (AllocationProbe::Available()) {
            EXPECT_LT(probe.Largest(), AllocationProbe::kLargeBlock) << c.name;
        }
    }
    // Leaves no forged picture behind for whatever reads the clipboard next.
    clipboard->clear();
}
