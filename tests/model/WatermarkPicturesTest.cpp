/*
 * Tests how the watermark store keeps pictures. A test creates a record through the fixture, hands
 * the store an image made in memory, then checks two things side by side: the fields of the record
 * and the files in the record's folder. Failures are provoked either by real obstacles on disk or
 * through the global hook in WatermarkStoreFaults, which the fixture clears after each test. The
 * icon provider, the list of watermark kinds and the clip art catalogue are also reached through
 * globals, so a test that changes the first two must put them back.
 */
#include "support/FakeWatermarkItemServices.h"
#include "support/StoreTestFixture.h"

#include "core/KwAppIcon.h"
#include "core/KwFile.h"
#include "core/KwFileDir.h"
#include "imaging/KwBitmap.h"
#include "imaging/KwImageDecoder.h"
#include "imaging/KwImageEncoder.h"
#include "model/ClipArtStore.h"
#include "model/WatermarkKind.h"
#include "model/WatermarkStoreFaults.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtGui/QImage>
#include <QtGui/QPainter>

#include "core/KwAppIcon.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Fills the whole picture first and then, if asked, clears the columns from 0 to width / 2 - 1.
// For a width of 40 that makes x = 5 transparent and leaves x = 30 in the given colour, which the
// tint test relies on.
KwImage Picture(int width, int height, QColor colour, bool transparentHalf = false)
{
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(colour);
    if (transparentHalf) {
        QPainter painter(&image);
        // Clear mode is needed here: with the painter's normal source-over mode, filling with a
        // transparent colour would leave the picture unchanged.
        painter.setCompositionMode(QPainter::CompositionMode_Clear);
        painter.fillRect(0, 0, width / 2, height, Qt::transparent);
    }
    return KwImage(image, 1.0f);
}

// A varied photo: a gradient with a pattern, so that a lossy encoder's quality shows.
KwImage Photo(int width, int height)
{
    // The format has no alpha channel, so the photo is opaque by construction.
    QImage image(width, height, QImage::Format_RGB32);
    // Red grows with x and green with y, while blue jumps between 40 and 220 in squares of 8
    // pixels: (0, 0) gives 40, (8, 0) gives 220 and (8, 8) gives 40 again. The hard edges are what
    // a strong JPEG compression damages visibly.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgb((x * 255) / width, (y * 255) / height, ((x ^ y) & 8) ? 220 : 40));
    return KwImage(image, 1.0f);
}

// The icon loader of the test of re-entry: it asks the store for a thumbnail while the store asks it for
// an icon.
struct Reentry
{
    // Borrowed from the fixture, not owned. It must be set before the provider is installed,
    // because the provider uses it without a check.
    WatermarkStore* store;
    double id;
    KwImage inner;
    int calls;
} gReentry{};

// Runs while the store is in the middle of a thumbnail request and makes a second request from
// there, keeping the answer in gReentry.inner. It then ignores the requested name and returns the
// default provider's text watermark icon, so that the outer request can still finish with a
// picture.
QImage ReenteringIconProvider(const KwStr& name, KwGSize size, uint32_t flags)
{
    ++gReentry.calls;
    gReentry.inner = gReentry.store->GetWatermarkThumbnail(gReentry.id, 50, 50);
    return gAppIconProvider.GetDefault()(KwStr("TextWatermark"), size, flags);
}

// Fills the setNewDefaults slot of the test kind without touching the new record.
void NoDefaults(Watermark&, const KwStr&) {}

// A kind whose list icon no other test loads.
const WatermarkKind kReentryKind{
    .type = 21,
    .storeName = "REENTRY",
    .genericName = "My Reentry Watermark",
    .defaultNameKey = "WATERMARK > DEFAULT-NAME > TEXT",
    .iconName = "ReentryTestIcon",
    .drawing = WatermarkDrawing::Nothing,
    .picture = WatermarkPictureSource::None,
    .hasPlacement = false,
    .layout = WatermarkLayout::None,
    .fixedOnPhoto = true,
    .pinch = WatermarkPinch::None,
    .listShowsPicture = false,
    .singleActiveOnCreate = false,
    .singleActiveOnActivate = false,
    .setNewDefaults = NoDefaults,
};

// Adds short helpers that work on ids instead of record pointers, so a test can look at the
// current record and folder again after each store operation.
class PicturesTest : public StoreTest
{
protected:
    void TearDown() override
    {
        // The hook outlives a single test. An ASSERT that fails leaves the test body early, so the
        // reset has to be here and not only at the end of a test; it comes before the base class
        // cleans up so that no injected failure reaches that step.
        WatermarkStoreFaults::inject = nullptr;
        StoreTest::TearDown();
    }
    double New(int32_t type)
    {
        Watermark* w = store->NewWatermark(type);
        // EXPECT is used because ASSERT cannot be used in a function that returns a value. After a
        // failure the id 0 is returned.
        EXPECT_NE(w, nullptr);
        return w ? w->id : 0;
    }
    // Folder, Has and Read depend on this lookup and do not check for null themselves, so they are
    // meant for ids the store knows.
    Watermark* Record(double id) { return store->FindWatermark(id); }
    static void LoadClipArt()
    {
        // The catalogue is reached through a global, so an earlier test may have loaded it
        // already. The ASSERT below returns only from this helper; the calling test goes on.
        if (!GetClipArtStore().IsLoaded()) GetClipArtStore().Load();
        ASSERT_TRUE(GetClipArtStore().IsLoaded());
    }
    KwFilePath Folder(double id) { return WatermarkStore::GetWatermarkDirPath(Record(id)); }
    bool Has(double id, const char* name) { return KwFileExists(KwFilePath(Folder(id), name)); }
    // A missing or unreadable file gives a null image of size 0 x 0, so a size comparison on the
    // result fails cleanly.
    QImage Read(double id, const char* name) { return QImage(KwFilePath(Folder(id), name).GetQString()); }

    // Tests steer the store through these fakes (canvas size, retina, exporting) and count its
    // error sounds. The test framework builds a new fixture for each test, so the counts start
    // afresh.
    FakeWatermarkItemServices items;
};

// The stored name keeps the base name, drops the directory and takes the extension png:
// "/elsewhere/art.webp" becomes "art.png". That the picture came from a JPEG survives only as a
// flag, and the check covers both "JPEG" and "jpg".
TEST_F(PicturesTest, StoredNamesFollowTheGivenName)
{
    struct Case
    {
        const char* previous; // stored first under this name (null: nothing before)
        const char* given;
        const char* stored;
        bool fromJPEG;
    } cases[] = {
        {nullptr, "", "image.png", false},       {nullptr, "logo.JPEG", "logo.png", true},
        {nullptr, "shot.jpg", "shot.png", true}, {nullptr, "/elsewhere/art.webp", "art.png", false},
        {"old.png", ".png", "old.png", false}, // only an extension: the old base name stays
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.given);
        // A new record for each case, so that the name stored by one case cannot serve as the
        // previous name in the next.
        const double id = New(Watermark::TYPE_GRAPHIC);
        if (c.previous) {
            // The first picture is 8 x 8 and the second 30 x 20. In the ".png" case both go to
            // "old.png", so only the size read back proves that the second one replaced the first.
            ASSERT_TRUE(store->SetWatermarkImage(id, Picture(8, 8, Qt::red), c.previous));
        }
        ASSERT_TRUE(store->SetWatermarkImage(id, Picture(30, 20, Qt::blue), c.given));
        const Watermark* w = Record(id);
        EXPECT_STREQ(w->imageFileName, c.stored);
        EXPECT_EQ(w->imageWasImportedFromJPEG, c.fromJPEG);
        EXPECT_EQ(w->imageWidth, 30);
        EXPECT_EQ(w->imageHeight, 20);
        EXPECT_FALSE(w->isDefault);
        EXPECT_EQ(Read(id, c.stored).size(), QSize(30, 20));
    }
}

TEST_F(PicturesTest, ReplacingDeletesTheOldFileOnlyWhenTheNameChanges)
{
    const double id = New(Watermark::TYPE_GRAPHIC);
    ASSERT_TRUE(store->SetWatermarkImage(id, Picture(10, 10, Qt::red), "a.png"));
    ASSERT_TRUE(store->SetWatermarkImage(id, Picture(12, 12, Qt::green), "a.png"));
    EXPECT_EQ(Read(id, "a.png").size(), QSize(12, 12));
    // One byte is enough, as only the presence of the file is checked. A thumbnail of the old
    // picture must not survive the new one, or later requests could be answered with it.
    ASSERT_TRUE(KwFileSave(KwFilePath(Folder(id), "thumb.jpg"), "x", 1));
    ASSERT_TRUE(store->SetWatermarkImage(id, Picture(14, 14, Qt::blue), "b.png"));
    EXPECT_FALSE(Has(id, "a.png"));
    EXPECT_FALSE(Has(id, "thumb.jpg"));
    EXPECT_TRUE(Has(id, "b.png"));
    // The text of the store is compared only after the pending save has been waited for.
    WaitForSave();
    EXPECT_TRUE(StoreText().contains("imageFileName=b.png"));
}

TEST_F(PicturesTest, NullPictureRemovesFilesAndFactsButKeepsTheName)
{
    const double id = New(Watermark::TYPE_QRCODE);
    ASSERT_TRUE(store->SetWatermarkImage(id, Picture(10, 10, Qt::black), ""));
    // QR codes show their kind's icon.
    ASSERT_EQ(store->GetWatermarkThumbnail(id, 10, 10).GetQImage(),
              KwApp_GetIcon(KwStr(GetWatermarkKind(Watermark::TYPE_QRCODE)->iconName), KwGSize{0, 0}));
    // The thumbnail just shown was the kind's icon, so the test places a thumb.png itself to have
    // something to be deleted.
    ASSERT_TRUE(KwFileSave(KwFilePath(Folder(id), "thumb.png"), "x", 1));
    // A null image is a request to remove the picture, and carrying it out counts as success.
    EXPECT_TRUE(store->SetWatermarkImage(id, KwImage(), ""));
    const Watermark* w = Record(id);
    EXPECT_FALSE(Has(id, "image.png"));
    EXPECT_FALSE(Has(id, "thumb.png"));
    // The name stays although its file is gone, so a file name in the record does not prove that
    // there is a picture; the width of 0 shows the difference.
    EXPECT_STREQ(w->imageFileName, "image.png");
    EXPECT_EQ(w->imageWidth, 0);
    EXPECT_FALSE(w->imageIsOpaque);
    EXPECT_GT(w->timeModified, 0);
}

TEST_F(PicturesTest, TransparencyFacts)
{
    const double id = New(Watermark::TYPE_GRAPHIC);
    // An opaque photo on a large white backdrop: a warning, not "opaque".
    QImage backdrop(60, 60, QImage::Format_RGB32);
    backdrop.fill(Qt::white);
    // The patch covers 225 of 3600 pixels, so about 94 percent stays white. The painter is a
    // temporary that ends with this statement, which completes the drawing before the image is
    // handed to the store.
    QPainter(&backdrop).fillRect(20, 20, 15, 15, QColor(200, 30, 90));
    ASSERT_TRUE(store->SetWatermarkImage(id, KwImage(backdrop), "photo.jpg"));
    EXPECT_TRUE(Record(id)->imageTransparencyWarning);
    EXPECT_FALSE(Record(id)->imageIsOpaque);

    // The same file name again, so both flags must be worked out anew from the pixels and not kept
    // from the previous picture.
    ASSERT_TRUE(store->SetWatermarkImage(id, Photo(60, 60), "photo.jpg"));
    EXPECT_TRUE(Record(id)->imageIsOpaque);
    EXPECT_FALSE(Record(id)->imageTransparencyWarning);

    // With real transparency neither flag is set: the picture is not opaque, and there is nothing
    // to warn about.
    ASSERT_TRUE(store->SetWatermarkImage(id, Picture(60, 60, Qt::red, true), "logo.png"));
    EXPECT_FALSE(Record(id)->imageIsOpaque);
    EXPECT_FALSE(Record(id)->imageTransparencyWarning);
}

TEST_F(PicturesTest, AFailedWriteKeepsThePreviousPicture)
{
    const double id = New(Watermark::TYPE_GRAPHIC);
    ASSERT_TRUE(store->SetWatermarkImage(id, Picture(10, 10, Qt::red), "a.png"));
    const int writes = WatermarkStore::GetWriteCount();
    // A folder stands where the new picture must go: its write fails.
    ASSERT_TRUE(QDir().mkpath(KwFilePath(Folder(id), "b.png").GetQString() + "/inside"));
    EXPECT_FALSE(store->SetWatermarkImage(id, Picture(20, 20, Qt::blue), "b.png"));
    const Watermark* w = Record(id);
    EXPECT_EQ(items.errorSounds, 1);
    EXPECT_TRUE(Has(id, "a.png"));
    EXPECT_STREQ(w->imageFileName, "a.png");
    EXPECT_EQ(w->imageWidth, 0); // read again from the picture that stayed
    // The size is filled in on demand: the width goes from 0 back to the 10 pixels of "a.png".
    EXPECT_TRUE(store->AssureWatermarkImageSize(id));
    EXPECT_EQ(Record(id)->imageWidth, 10);
    EXPECT_FALSE(store->GetWatermarkImage(id, 100, 100, true).IsNull());
    WaitForSave(); // the store is saved all the same
    EXPECT_GT(WatermarkStore::GetWriteCount(), writes);
}

// Covers a kind without a picture, an id that no record has, and the id 0.
TEST_F(PicturesTest, OperationsRefuseOtherKindsAndMissingRecords)
{
    const double text = New(Watermark::TYPE_TEXT);
    EXPECT_FALSE(store->SetWatermarkImage(text, Picture(4, 4, Qt::red), ""));
    EXPECT_FALSE(store->SetWatermarkImage(12345, Picture(4, 4, Qt::red), ""));
    EXPECT_FALSE(store->SetWatermarkImage(0, Picture(4, 4, Qt::red), ""));
    EXPECT_TRUE(store->GetWatermarkImage(12345, 10, 10, false).IsNull());
    // True does not promise a known size: a missing record and a text watermark both answer true,
    // whereas a clip art record with an unknown item answers false in SizesOfEachKind.
    EXPECT_TRUE(store->AssureWatermarkImageSize(12345));
    EXPECT_TRUE(store->AssureWatermarkImageSize(text));
    EXPECT_FALSE(store->GetWatermarkImage0(text, nullptr));
    // Refusals are silent; a write that fails does play the sound, as the test of the failed write
    // shows.
    EXPECT_EQ(items.errorSounds, 0);
}

TEST_F(PicturesTest, FittedPictures)
{
    const double id = New(Watermark::TYPE_GRAPHIC);
    ASSERT_TRUE(store->SetWatermarkImage(id, Picture(3000, 2000, Qt::blue), "logo.png"));
    items.SetExporting(true); // an export: scale 1
    // The smaller of the two ratios decides: 300 / 3000 = 0.1 against 300 / 2000 = 0.15, which
    // gives 300 x 200.
    KwImage image = store->GetWatermarkImage(id, 300, 300, false);
    EXPECT_EQ(image.GetSize().width, 300);
    EXPECT_EQ(image.GetSize().height, 200);
    // Pictures are reduced but not enlarged, so a box of 5000 returns the stored 3000 x 2000.
    image = store->GetWatermarkImage(id, 5000, 5000, false);
    EXPECT_EQ(image.GetSize().width, 3000);
    EXPECT_EQ(image.GetSize().height, 2000);

    const double border = New(Watermark::TYPE_BORDER);
    // A file name in the record is not enough to give a border a picture from its folder.
    Record(border)->imageFileName = "logo.png";
    EXPECT_TRUE(store->GetWatermarkImage(border, 100, 100, false).IsNull());
}

TEST_F(PicturesTest, TintedPictures)
{
    const double id = New(Watermark::TYPE_SIGNATURE);
    ASSERT_TRUE(store->SetWatermarkImage(id, Picture(40, 40, Qt::black, true), "sig.png"));
    Watermark* w = Record(id);
    // Full-strength red over black ink makes the effect easy to measure: tinted ink must turn red,
    // untinted ink must stay dark.
    w->imageTinted = true;
    w->imageTintK = 1;
    w->colorR = 1;
    w->colorG = w->colorB = 0;
    // Retina is switched off so that a request for 40 x 40 gives 40 pixels a side. The sampled
    // columns 5 and 30 then lie on either side of the transparent edge at 20.
    items.retina = false;
    const QImage tinted = store->GetWatermarkImage(id, 40, 40, false).GetUprightQImage();
    // The last argument set to true asks for the picture without its tint, although the record is
    // marked as tinted.
    const QImage plain = store->GetWatermarkImage(id, 40, 40, true).GetUprightQImage();
    ASSERT_FALSE(tinted.isNull());
    ASSERT_FALSE(plain.isNull());
    const QColor inked = tinted.pixelColor(30, 20), untouched = plain.pixelColor(30, 20);
    EXPECT_GT(inked.red(), 200);
    EXPECT_LT(inked.green(), 50);
    EXPECT_LT(untouched.red(), 50);
    EXPECT_EQ(tinted.pixelColor(5, 20).alpha(), 0); // transparent stays transparent
}

TEST_F(PicturesTest, SizesOfEachKind)
{
    items.canvasSize = {640, 480};
    const double border = New(Watermark::TYPE_BORDER), lines = New(Watermark::TYPE_LINES);
    // A width of 0 marks the size as unknown, so the next call has to work it out.
    Record(border)->imageWidth = 0;
    Record(lines)->imageWidth = 0;
    EXPECT_TRUE(store->AssureWatermarkImageSize(border));
    // Outside an export the border takes the size of the canvas; during the export below, the
    // lines take the size of the photo, 4000 x 3000.
    EXPECT_EQ(Record(border)->imageWidth, 640);
    items.SetExporting(true);
    services.imageWidth = 4000;
    services.imageHeight = 3000;
    EXPECT_TRUE(store->AssureWatermarkImageSize(lines));
    EXPECT_EQ(Record(lines)->imageHeight, 3000);

    const double vector = New(Watermark::TYPE_VECTOR);
    Record(vector)->imageWidth = 0;
    Record(vector)->clipArtId = 77; // no item of the catalogue
    EXPECT_FALSE(store->AssureWatermarkImageSize(vector));
    // An item of the catalogue: its own size.
    LoadClipArt();
    const double arrow = ClipArtStore::GetNameId("Arrow");
    KwGSize arrowSize{0, 0};
    ASSERT_TRUE(GetClipArtStore().GetItemSize(arrow, &arrowSize));
    EXPECT_GT(arrowSize.width, arrowSize.height); // 2 : 1
    Record(vector)->clipArtId = arrow;
    EXPECT_TRUE(store->AssureWatermarkImageSize(vector));
    EXPECT_EQ(Record(vector)->imageWidth, arrowSize.width);
    EXPECT_EQ(Record(vector)->imageHeight, arrowSize.height);

    const double graphic = New(Watermark::TYPE_GRAPHIC);
    // Without a file name there is nothing to measure, and for this kind that is reported as
    // false.
    Record(graphic)->imageFileName = KwStr();
    EXPECT_FALSE(store->AssureWatermarkImageSize(graphic));
}

TEST_F(PicturesTest, SignatureSourcePhoto)
{
    const double id = New(Watermark::TYPE_SIGNATURE);
    EXPECT_FALSE(store->GetWatermarkImage0(id, nullptr)); // neither file
    ASSERT_TRUE(store->SetWatermarkImage(id, Picture(16, 16, Qt::black), ""));
    KwBitmap bitmap;
    // With "image.png" present but no source photo, the call creates "image0.jpg" and also fills
    // the bitmap.
    EXPECT_TRUE(store->GetWatermarkImage0(id, &bitmap)); // made from "image.png"
    EXPECT_TRUE(Has(id, "image0.jpg"));
    EXPECT_EQ(bitmap.width, 16);

    // Kept as a JPEG of high quality: the photo comes back nearly unchanged.
    const KwImage photo = Photo(96, 96);
    store->SetWatermarkImage0(id, photo);
    QFile file(KwFilePath(Folder(id), "image0.jpg").GetQString());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.read(3) == QByteArray("\xFF\xD8\xFF", 3));
    // Averages the absolute difference over the three channels of 96 x 96 pixels, 27648 values in
    // total. Both images are converted to RGB32 before they are passed in.
    const auto meanError = [&](const QImage& back) {
        double error = 0;
        for (int y = 0; y < 96; ++y)
            for (int x = 0; x < 96; ++x) {
                const QRgb a = photo.GetQImage().pixel(x, y), b = back.pixel(x, y);
                error += std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) +
                         std::abs(qBlue(a) - qBlue(b));
            }
        return error / (96 * 96 * 3);
    };
    // Compared with the same photo at the quality 0.055: far closer.
    const KwFilePath low = KwFilePath(Folder(id), "low.jpg");
    // The encoder takes the amount of compression, not the quality: 1 - 0.945 = 0.055.
    ASSERT_TRUE(KwImageEncoder::SaveImage(photo, low, 0.945f, KwStr(kUTTypeJPEG), nullptr, nullptr));
    const double stored = meanError(Read(id, "image0.jpg").convertToFormat(QImage::Format_RGB32));
    const double poor = meanError(QImage(low.GetQString()).convertToFormat(QImage::Format_RGB32));
    // A relative limit is used: the stored photo must have less than half the error of the poor
    // one, which avoids a fixed threshold tied to one encoder.
    EXPECT_LT(stored * 2, poor);

    store->SetWatermarkImage0(id, KwImage());
    EXPECT_FALSE(Has(id, "image0.jpg"));
    const double graphic = New(Watermark::TYPE_GRAPHIC);
    // Only the absence of the file shows the refusal here; the call's result is not looked at.
    store->SetWatermarkImage0(graphic, photo);
    EXPECT_FALSE(Has(graphic, "image0.jpg"));
}

TEST_F(PicturesTest, UndoRestoresTheFolder)
{
    const double id = New(Watermark::TYPE_GRAPHIC);
    ASSERT_TRUE(store->SetWatermarkImage(id, Picture(10, 10, Qt::red), "a.png"));
    const KwFilePath folder = Folder(id);
    // The copy lives beside the record's folder, not inside it, so it is not touched when a
    // picture in the folder is replaced.
    const QString undo = folder.GetQString() + "_undo";

    // Without a copy nothing happens.
    store->UndoWatermarkImage(id);
    EXPECT_TRUE(Has(id, "a.png"));

    store->SaveUndoWatermarkImage(id);
    EXPECT_TRUE(QFile::exists(undo + "/a.png"));
    ASSERT_TRUE(store->SetWatermarkImage(id, Picture(20, 20, Qt::blue), "b.png"));
    // Undo brings back the folder as a whole: "a.png" returns, "b.png" disappears, and the copy is
    // used up. The file name in the record is not part of this, so it has to be restored
    // separately.
    store->UndoWatermarkImage(id);
    EXPECT_TRUE(Has(id, "a.png"));
    EXPECT_FALSE(Has(id, "b.png"));
    EXPECT_FALSE(QDir(undo).exists());
    Record(id)->imageFileName = "a.png"; // the editor restores its copy of the record

    // A newer copy replaces the older one.
    store->SaveUndoWatermarkImage(id);
    ASSERT_TRUE(store->SetWatermarkImage(id, Picture(20, 20, Qt::blue), "b.png"));
    // The folder now holds "b.png", so the new copy must contain that file and nothing left from
    // the earlier copy.
    store->SaveUndoWatermarkImage(id);
    EXPECT_TRUE(QFile::exists(undo + "/b.png"));
    EXPECT_FALSE(QFile::exists(undo + "/a.png"));
}

TEST_F(PicturesTest, AFailedUndoStepLeavesAPicture)
{
    const double id = New(Watermark::TYPE_GRAPHIC);
    ASSERT_TRUE(store->SetWatermarkImage(id, Picture(10, 10, Qt::red), "a.png"));
    const QString undo = Folder(id).GetQString() + "_undo";
    store->SaveUndoWatermarkImage(id);
    ASSERT_TRUE(store->SetWatermarkImage(id, Picture(20, 20, Qt::blue), "b.png"));

    // A failed undo has to leave both the folder and its copy as they were. That is also why the
    // second round can start from the same state as the first.
    for (const char* step : {"rename-folder", "rename-copy"}) {
        SCOPED_TRACE(step);
        // Returning true makes the named step fail; other steps see false and run normally.
        WatermarkStoreFaults::inject = [step](const char* s) { return strcmp(s, step) == 0; };
        store->UndoWatermarkImage(id);
        EXPECT_TRUE(Has(id, "b.png"));    // the current picture is still in place
        EXPECT_TRUE(QDir(undo).exists()); // and the copy is kept for another try
        EXPECT_TRUE(QFile::exists(undo + "/a.png"));
    }
    // A failed new copy keeps the old one.
    WatermarkStoreFaults::inject = [](const char* s) { return strcmp(s, "copy-undo") == 0; };
    // The folder holds "b.png" at this point, so finding "a.png" in the copy proves that the older
    // copy was kept.
    store->SaveUndoWatermarkImage(id);
    EXPECT_TRUE(QFile::exists(undo + "/a.png"));

    WatermarkStoreFaults::inject = nullptr;
    // With the hook cleared, the copy that outlasted the three failures is still complete enough
    // to be restored.
    store->UndoWatermarkImage(id);
    EXPECT_TRUE(Has(id, "a.png"));
    EXPECT_FALSE(QDir(undo).exists());
}

TEST_F(PicturesTest, EveryKindHasItsIconAndKindsWithoutPictureShowIt)
{
    for (const WatermarkKind& kind : GetWatermarkKinds()) {
        const QImage icon = KwApp_GetIcon(KwStr(kind.iconName), KwGSize{0, 0});
        // ASSERT stops here on a missing icon, since the checks below read pixels from it.
        ASSERT_FALSE(icon.isNull()) << kind.iconName;
        EXPECT_GE(icon.width(), 32) << kind.iconName;
        // Drawn on a tile: the middle is opaque, the corners are not.
        EXPECT_EQ(qAlpha(icon.pixel(icon.width() / 2, icon.height() - 8)), 255) << kind.iconName;
        EXPECT_EQ(qAlpha(icon.pixel(0, 0)), 0) << kind.iconName;
        // A new watermark of every kind shows its icon: picture and signature watermarks too, until
        // they have a picture, and clip art until it has an item of the catalogue (a new border takes
        // the catalogue's first frame and shows that).
        const double id = New(kind.type);
        const KwImage thumbnail = store->GetWatermarkThumbnail(id, 40, 40);
        ASSERT_FALSE(thumbnail.IsNull()) << kind.iconName;
        // The expected picture depends on the record: clip art is expected only when the kind uses
        // it, an id is set and the catalogue knows the item. This test does not load the catalogue
        // itself, so the last condition is asked and not assumed.
        const double clipArt = Record(id)->clipArtId;
        if (kind.picture == WatermarkPictureSource::ClipArt && clipArt != 0 &&
            GetClipArtStore().FindItem(clipArt)) {
            EXPECT_EQ(thumbnail.GetQImage(),
                      GetClipArtStore()
                          .GetThumbnail(clipArt, 40, 40,
                                        kind.layout == WatermarkLayout::FrameInsideCrop ? 'B' : 'S')
                          .GetQImage())
                << kind.iconName;
        } else {
            // The icon comes back at its own size, not scaled to the 40 x 40 that was requested.
            EXPECT_EQ(thumbnail.GetQImage(), icon) << kind.iconName;
        }
    }
}

TEST_F(PicturesTest, Thumbnails)
{
    const double id = New(Watermark::TYPE_GRAPHIC);
    ASSERT_TRUE(store->SetWatermarkImage(id, Picture(200, 100, Qt::blue), "logo.png"));
    // 200 x 100 is scaled by 0.25 to fit the box, giving 50 x 25. The result is stored as
    // "thumb.png", so the first request decides the size that later ones receive.
    const KwImage first = store->GetWatermarkThumbnail(id, 50, 50);
    ASSERT_FALSE(first.IsNull());
    EXPECT_EQ(first.GetSize().width, 50);
    EXPECT_EQ(first.GetSize().height, 25);
    EXPECT_TRUE(Has(id, "thumb.png"));
    // Later requests of any size get the stored one.
    EXPECT_EQ(store->GetWatermarkThumbnail(id, 100, 100).GetSize().width, 50);

    // A record whose picture file is gone falls back to the folder's "image.png", by its plain name.
    const double other = New(Watermark::TYPE_SIGNATURE);
    ASSERT_TRUE(store->SetWatermarkImage(other, Picture(20, 20, Qt::black), ""));
    // Only the record is changed; "image.png" is still in the folder. No thumbnail of this record
    // has been requested yet, so the call must look for the picture and correct the name on the
    // way.
    Record(other)->imageFileName = "gone.png";
    EXPECT_FALSE(store->GetWatermarkThumbnail(other, 10, 10).IsNull());
    EXPECT_STREQ(Record(other)->imageFileName, "image.png");

    // Clip art comes from the catalogue, with its kind letter: a frame's detail ('B'), a single piece ('S').
    LoadClipArt();
    const double border = New(Watermark::TYPE_BORDER), vector = New(Watermark::TYPE_VECTOR);
    Record(border)->clipArtId = ClipArtStore::GetNameId("Classic Frame");
    Record(vector)->clipArtId = ClipArtStore::GetNameId("Arrow");
    const KwImage frame = store->GetWatermarkThumbnail(border, 40, 40);
    ASSERT_FALSE(frame.IsNull());
    EXPECT_EQ(frame.GetQImage(),
              GetClipArtStore().GetThumbnail(Record(border)->clipArtId, 40, 40, 'B').GetQImage());
    const KwImage arrow = store->GetWatermarkThumbnail(vector, 40, 40);
    ASSERT_FALSE(arrow.IsNull());
    EXPECT_EQ(arrow.GetQImage(),
              GetClipArtStore().GetThumbnail(Record(vector)->clipArtId, 40, 40, 'S').GetQImage());

    // A caller that comes while another is inside (here: from the icons' loader) gets nothing.
    ASSERT_TRUE(AddWatermarkKind(kReentryKind));
    // Undoes both global changes when the test ends, including an early exit through a failed
    // ASSERT. It is declared after the kind has been added, so there is something to remove
    // whenever it runs.
    struct Restore
    {
        ~Restore()
        {
            gAppIconProvider.Install(nullptr);
            RemoveWatermarkKind(kReentryKind.type);
        }
    } restore;
    // The inner request uses the graphic whose thumbnail is already stored. A null answer can
    // therefore only come from the refusal, not from a missing picture.
    gReentry = {store.get(), id, KwImage(), 0};
    gAppIconProvider.Install(&ReenteringIconProvider);
    EXPECT_FALSE(store->GetWatermarkThumbnail(New(kReentryKind.type), 40, 40).IsNull());
    // Proves that the loader really ran. Without this check a null gReentry.inner would mean
    // nothing, since it also starts out null.
    EXPECT_EQ(gReentry.calls, 1);
    EXPECT_TRUE(gReentry.inner.IsNull());
    EXPECT_FALSE(store->GetWatermarkThumbnail(id, 50, 50).IsNull()); // free again
}

} // namespace
