/*
 * Drives WatermarkStore::GenerateQRImage through the picture file it leaves in a record's folder.
 * Tests make a record with NewCode, generate, then judge the file by its pixels, by a reference
 * symbol from libqrencode, or by what zbarimg reads back. The record carries the inputs (text,
 * border, two colours) and receives the picture's name and size, so tests look it up again by id
 * after generating. Generation comes before any reading, since Picture and Decode see just what is
 * on disk.
 */
#include "support/FakeWatermarkItemServices.h"
#include "support/StoreTestFixture.h"

#include "core/KwChildProgram.h"
#include "core/KwFile.h"

#include <QtCore/QFile>
#include <QtGui/QImage>

#include <gtest/gtest.h>

#include <qrencode.h>

namespace {

class QRCodeTest : public StoreTest
{
protected:
    // A QR-code watermark with the text, black on white unless told otherwise.
    double NewCode(const QString& text, float border)
    {
        Watermark* w = store->NewWatermark(Watermark::TYPE_QRCODE);
        w->text = text;
        w->qrBorderSize = border;
        // The first colour paints the dark modules, the second the light ones and the quiet zone.
        w->colorR = w->colorG = w->colorB = 0;
        w->colorR2 = w->colorG2 = w->colorB2 = 1;
        return w->id;
    }
    KwFilePath PicturePath(double id)
    {
        return KwFilePath(WatermarkStore::GetWatermarkDirPath(store->FindWatermark(id)), "image.png");
    }
    QImage Picture(double id)
    {
        // RGB32 pixels read back with full alpha, so they compare equal to qRgb values whatever
        // format the file has. A file that cannot be read gives a null image.
        return QImage(PicturePath(id).GetQString()).convertToFormat(QImage::Format_RGB32);
    }

    // What zbarimg reads from the picture file; empty when it reads nothing.
    static QByteArray Decode(const KwFilePath& path)
    {
        KwChildProgram zbar;
        zbar.program = QStringLiteral("zbarimg");
        // The order counts: every symbology is switched off before QR is switched on. Binary mode
        // keeps zbarimg from converting the bytes, which the UTF-8 comparison relies on.
        zbar.arguments =
            QStringList{"--raw", "-q", "-Sdisable", "-Sqrcode.enable", "-Sbinary", path.GetQString()};
        const KwChildProgramResult read = zbar.Run();
        if (!read.finished) return QByteArray();
        QByteArray text = read.output;
        // Drops one newline at most, so further trailing newlines would still show up as a
        // difference.
        if (text.endsWith('\n')) text.chop(1);
        return text;
    }

    FakeWatermarkItemServices items;
};

TEST_F(QRCodeTest, PictureSizeFollowsModulesAndQuietZone)
{
    // The side is 4 * modules + 8 * q pixels, q being the quiet zone in modules on each side: 4 *
    // 25 + 8 * 10 = 180.
    struct Case
    {
        const char* text;
        float border;
        int modules;
        int side;
    } cases[] = {
        {"HELLO", 0.2f, 21, 92},              // q = 1
        {"HELLO", 0, 21, 84},                 // q = 0
        {"twenty bytes of text", 1, 25, 180}, // q = 10
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const double id = NewCode(c.text, c.border);
        store->GenerateQRImage(id);
        const QImage picture = Picture(id);
        ASSERT_FALSE(picture.isNull());
        EXPECT_EQ(picture.size(), QSize(c.side, c.side));
        const Watermark* w = store->FindWatermark(id);
        EXPECT_EQ(w->imageWidth, c.side);
        EXPECT_STREQ(w->imageFileName, "image.png");
        EXPECT_TRUE(w->imageIsOpaque || w->imageTransparencyWarning);
        // Solves the side for q: (92 - 84) / 8 = 1.
        const int q = (c.side - 4 * c.modules) / 8;
        // Every module is a 4 by 4 block of its colour; the quiet zone is light.
        QRcode* code = QRcode_encodeString(c.text, 0, QR_ECLEVEL_L, QR_MODE_8, 1);
        ASSERT_NE(code, nullptr);
        // Guards the indexing below, which takes c.modules as the row length of code->data.
        ASSERT_EQ(code->width, c.modules);
        for (int y = 0; y < c.modules; ++y)
            for (int x = 0; x < c.modules; ++x) {
                // Only the lowest bit tells dark from light; the other bits describe the module's
                // role.
                const QRgb expected =
                    (code->data[y * c.modules + x] & 1) ? qRgb(0, 0, 0) : qRgb(255, 255, 255);
                // p walks the block row by row: p = 6 is column 2, row 1.
                for (int p = 0; p < 16; ++p)
                    ASSERT_EQ(picture.pixel(4 * (q + x) + p % 4, 4 * (q + y) + p / 4), expected)
                        << x << "," << y;
            }
        QRcode_free(code);
        // Probes the left and bottom margins along the middle lines; with q = 0 there is nothing
        // to probe.
        for (int i = 0; i < 4 * q; ++i) {
            EXPECT_EQ(picture.pixel(i, c.side / 2), qRgb(255, 255, 255));
            EXPECT_EQ(picture.pixel(c.side / 2, c.side - 1 - i), qRgb(255, 255, 255));
        }
    }
}

TEST_F(QRCodeTest, ZbarReadsTheExactText)
{
    const QString texts[] = {
        "https://example.com/photos?id=42&owner=Ada",
        QString::fromUtf8("Fotó © Zoë Ångström — 東京 🌸"),
    };
    for (const QString& text : texts) {
        SCOPED_TRACE(text.toStdString());
        const double id = NewCode(text, 1);
        store->GenerateQRImage(id);
        EXPECT_EQ(Decode(PicturePath(id)), text.toUtf8());
    }
}

TEST_F(QRCodeTest, ColoursAndCase)
{
    const double id = NewCode("Case", 0.5f);
    store->GenerateQRImage(id);
    const QImage normal = Picture(id);
    Watermark* w = store->FindWatermark(id);
    w->colorR = 1;
    w->colorG = 0.5f;
    w->colorB = 0;
    w->colorR2 = 0;
    w->colorG2 = 0;
    w->colorB2 = 0.25f;
    store->GenerateQRImage(id);
    const QImage coloured = Picture(id);
    ASSERT_EQ(coloured.size(), normal.size());
    // Steps of 2 still sample each 4 by 4 block four times. Channels are truncated, not rounded:
    // 0.5 * 255 = 127.5 gives 127, and 0.25 * 255 = 63.75 gives 63.
    for (int y = 0; y < normal.height(); y += 2)
        for (int x = 0; x < normal.width(); x += 2)
            ASSERT_EQ(coloured.pixel(x, y),
                      normal.pixel(x, y) == qRgb(0, 0, 0) ? qRgb(255, 127, 0) : qRgb(0, 0, 63));

    // Colours and border stay as they were, so a difference can come only from the modules: the
    // letters' case must reach the symbol.
    store->FindWatermark(id)->text = "CASE";
    store->GenerateQRImage(id);
    EXPECT_NE(Picture(id), coloured);
}

TEST_F(QRCodeTest, TextTooLongKeepsTheOldPicture)
{
    const double id = NewCode("short", 0.2f);
    store->GenerateQRImage(id);
    QFile file(PicturePath(id).GetQString());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray before = file.readAll();
    file.close();
    // Taken after the good run, so the failed one must leave the time as well as the file
    // untouched.
    const double modified = store->FindWatermark(id)->timeModified;
    store->FindWatermark(id)->text = QString(3000, QLatin1Char('x')); // beyond version 40 at level L
    store->GenerateQRImage(id);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), before);
    EXPECT_EQ(store->FindWatermark(id)->timeModified, modified);
    EXPECT_EQ(Decode(PicturePath(id)), QByteArray("short"));

    store->GenerateQRImage(98765); // no such record: nothing happens

    // The encoder makes no symbol of the empty text either: no picture, no change.
    const double empty = NewCode("", 0.2f);
    store->GenerateQRImage(empty);
    EXPECT_FALSE(KwFileExists(PicturePath(empty)));
}

TEST_F(QRCodeTest, DamagedQuietZoneIsBounded)
{
    // NaN fails every ordered comparison and 1e30 fits no int, so a plain cast could give any
    // size. The lower bound, 84, is 21 modules of 4 pixels with no quiet zone.
    for (float border : {-3.0f, std::numeric_limits<float>::quiet_NaN(), 1e30f}) {
        const double id = NewCode("HELLO", border);
        store->GenerateQRImage(id);
        const QImage picture = Picture(id);
        ASSERT_FALSE(picture.isNull());
        EXPECT_GE(picture.width(), 84);
        EXPECT_LE(picture.width(), 4096);
    }
}

} // namespace
