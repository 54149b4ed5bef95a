#include "CanvasTestFixture.h"

#include "canvas/StillPhotoLayerBuilder.h"
#include "core/KwAppIcon.h"
#include "core/KwLocalize.h"
#include "imaging/KwBitmap.h"
#include "model/WatermarkKind.h"

#include "support/WatermarkPixelProbe.h"

#include <gtest/gtest.h>

#include <QtGui/QFontDatabase>

#include <algorithm>
#include <thread>

namespace {

// Runs the work on a thread of its own (the export's), as the export does, and waits for it.
template <typename Work>
void OnWorker(Work work)
{
    std::thread worker(work);
    worker.join();
}

class StillPhotoLayerBuilderTest : public CanvasTest
{
protected:
    void SetUp() override
    {
        CanvasTest::SetUp();
        CanvasLayerKinds_Register(Watermark::TYPE_TEXT, previousText); // the real text layer
        services.editedId = 0;
    }

    // A red text at the top-left turned by 10 degrees, a blue logo pinned to the bottom-right, a green
    // solid frame and the lines watermark.
    void AddWatermarks()
    {
        Watermark* text = Add(Watermark::TYPE_TEXT);
        MakeRedText(text, "Hello");
        text->x = text->y = 0.1f;
        text->angle = 10;
        textId = text->id;

        Watermark* logo = Add(Watermark::TYPE_GRAPHIC);
        MakePlain(logo);
        logo->imageScale = 0.5f;
        logo->imageTinted = false;
        logo->horPosPin = logo->verPosPin = 1;
        logo->x = logo->y = 0.05f;
        logoId = logo->id;
        ASSERT_TRUE(SetBlueLogo(*store, logoId));

        Watermark* border = Add(Watermark::TYPE_BORDER);
        MakePlain(border);
        MakeGreenSolidFrame(border);
        borderId = border->id;

        canvas->SyncWatermarks();
        canvas->UpdateAllWatermarks();
        WaitForCanvas();
    }

    double textId = 0, logoId = 0, borderId = 0;
};

} // namespace

// The export's layers for a photo of the canvas's size are the canvas's layers: same frames, same turn,
// same order, built on another thread without touching the store's records.
TEST_F(StillPhotoLayerBuilderTest, AtTheCanvasSizeTheLayersMatchTheCanvas)
{
    AddWatermarks();
    const StillPhotoSnapshot snapshot = StillPhotoLayerBuilder_TakeSnapshot();
    ASSERT_EQ(snapshot.stackingIds, Stack());
    const std::vector<Watermark> before(store->watermarks.begin(), store->watermarks.end());

    std::vector<StillPhotoLayer> layers;
    OnWorker([&] { layers = StillPhotoLayerBuilder_Build(snapshot, QSizeF(800, 600)); });

    ASSERT_EQ(layers.size(), 3u);
    std::vector<double> built;
    for (const StillPhotoLayer& layer : layers) built.push_back(layer.record->id);
    EXPECT_EQ(built, Stack());
    for (const StillPhotoLayer& entry : layers) {
        const KwLayerRef& screen = canvas->GetCanvasWatermark(entry.record->id)->layer;
        const QRectF a = entry.layer->GetFrame(), b = screen->GetFrame();
        EXPECT_NEAR(a.x(), b.x(), 0.5) << entry.record->type;
        EXPECT_NEAR(a.y(), b.y(), 0.5) << entry.record->type;
        EXPECT_NEAR(a.width(), b.width(), 0.5) << entry.record->type;
        EXPECT_NEAR(a.height(), b.height(), 0.5) << entry.record->type;
        EXPECT_EQ(entry.layer->GetTransform(), screen->GetTransform()) << entry.record->type;
        EXPECT_FALSE(entry.layer->GetContents().isNull() && entry.record->type != Watermark::TYPE_TEXT);
    }
    ASSERT_EQ(before.size(), size_t(store->watermarks.numberOfItems));
    for (size_t i = 0; i < before.size(); ++i) EXPECT_EQ(before[i].x, store->watermarks.items[i].x);
}

// Rendered over a photo of twice the size on a worker: every watermark lands where the canvas shows it,
// scaled with the photo; the pictures are loaded at the photo's resolution.
TEST_F(StillPhotoLayerBuilderTest, RenderedOverAFullSizePhoto)
{
    AddWatermarks();
    StillPhotoSnapshot snapshot = StillPhotoLayerBuilder_TakeSnapshot();
    const QColor grey(40, 40, 40);
    QImage picture;
    OnWorker([&] {
        KwBitmap photo;
        ASSERT_TRUE(photo.Init(KwGSize{1600, 1200}, BITMAP_ARGB32 | BITMAP_SCALE_1));
        QImage pixels(photo.pixels, photo.width, photo.height, photo.bytesPerRow,
                      KwBitmap::GetQImageFormat(photo.flags));
        pixels.fill(grey);
        const StillPhotoResult result =
            StillPhotoRenderer::RenderPhoto(snapshot, photo, false, &StillPhotoLayerBuilder_Build);
        picture = result.picture.GetQImage().copy();
    });
    ASSERT_EQ(picture.size(), QSize(1600, 1200));
    if (const QByteArray dir = qgetenv("TESSARO_CANVAS_PNG_DIR"); !dir.isEmpty())
        picture.save(QString::fromLocal8Bit(dir) + "/export-layers-1600.png");

    // The logo: 600 x 300 with its bottom-right corner 80, 60 from the photo's.
    EXPECT_TRUE(IsNearColour(picture.pixel(1300, 1000), QColor(0, 0, 255)));
    EXPECT_TRUE(IsNearColour(picture.pixel(880, 1000), grey));
    // The frame along the edges, the photo inside.
    EXPECT_TRUE(IsNearColour(picture.pixel(3, 600), QColor(0, 255, 0)));
    EXPECT_TRUE(IsNearColour(picture.pixel(800, 600), grey));
    // The text's red glyphs, about 160, 120 onwards, none outside its turned frame's area.
    int red = 0;
    for (int y = 100; y < 450; ++y)
        for (int x = 100; x < 900; ++x)
            if (const QRgb p = picture.pixel(x, y); qRed(p) > 160 && qGreen(p) < 60) ++red;
    EXPECT_GT(red, 2000);
}

// Kinds without a layer, inactive records and burned-in covers make no layer; an empty size none at all.
TEST_F(StillPhotoLayerBuilderTest, OnlyDrawnWatermarksGetLayers)
{
    StillPhotoSnapshot snapshot;
    Watermark text;
    text.type = Watermark::TYPE_TEXT;
    text.id = 1;
    text.selected = true;
    text.text = "A";
    Watermark off = text;
    off.id = 2;
    off.selected = false;
    Watermark options;
    options.type = Watermark::TYPE_EXPORT_OPS;
    options.id = 3;
    options.selected = true;
    Watermark cover;
    cover.type = Watermark::TYPE_COVER;
    cover.id = 4;
    cover.selected = true;
    cover.coverPlacement = 1; // automatic: burned into the pixels
    snapshot.records = {text, off, options, cover};
    snapshot.finalTexts = {{1, QStringLiteral("A")}};
    const auto layers = StillPhotoLayerBuilder_Build(snapshot, QSizeF(400, 300));
    ASSERT_EQ(layers.size(), 1u);
    EXPECT_EQ(layers[0].record->id, 1);
    EXPECT_TRUE(StillPhotoLayerBuilder_Build(snapshot, QSizeF(0, 0)).empty());

    // A picture watermark whose picture is gone is left out, and the export says which.
    Watermark logo;
    logo.type = Watermark::TYPE_GRAPHIC;
    logo.id = 5;
    logo.selected = true;
    logo.name = "Lost logo";
    logo.imageFileName = "gone.png";
    logo.imageWidth = 100;
    logo.imageHeight = 50;
    logo.imageScale = 0.3f;
    snapshot.records = {logo};
    testing::internal::CaptureStderr();
    EXPECT_TRUE(StillPhotoLayerBuilder_Build(snapshot, QSizeF(400, 300)).empty());
    const std::string told = testing::internal::GetCapturedStderr();
    EXPECT_NE(told.find("Lost logo» cannot be drawn"), std::string::npos) << told;
}

// A colour emoji in a text watermark draws in its colours, on the canvas and in the exported photo.
TEST_F(StillPhotoLayerBuilderTest, ColourEmojiInATextShowOnTheCanvasAndInTheExport)
{
    if (!QFontDatabase::families().contains(QStringLiteral("Noto Color Emoji")))
        GTEST_SKIP() << "no colour emoji font";
    Watermark* text = Add(Watermark::TYPE_TEXT);
    // A unicorn face: only the colour emoji font has it (a blue and pink picture, the text is red).
    MakeRedText(text, "A\xF0\x9F\xA6\x84");
    text->x = text->y = 0.1f;
    textId = text->id;
    canvas->SyncWatermarks();
    canvas->UpdateAllWatermarks();
    WaitForCanvas();

    // Pixels that are neither the red text nor grey: the emoji's own colours.
    const auto emojiPixels = [](const QImage& image, const QRect& box) {
        int count = 0;
        for (int y = std::max(0, box.top()); y <= std::min(image.height() - 1, box.bottom()); ++y)
            for (int x = std::max(0, box.left()); x <= std::min(image.width() - 1, box.right()); ++x) {
                const QColor c = image.pixelColor(x, y);
                if (c.alpha() > 128 && c.blue() > 100 && c.blue() - c.green() > 40) ++count;
            }
        return count;
    };
    const KwLayerRef& screen = canvas->GetCanvasWatermark(textId)->layer;
    const QImage shown = KwLayerRenderer::RenderToImage(*screen, 2);
    EXPECT_GT(emojiPixels(shown, shown.rect()), 100);

    const StillPhotoSnapshot snapshot = StillPhotoLayerBuilder_TakeSnapshot();
    QImage picture;
    OnWorker([&] {
        KwBitmap photo;
        ASSERT_TRUE(photo.Init(KwGSize{1600, 1200}, BITMAP_ARGB32 | BITMAP_SCALE_1));
        QImage pixels(photo.pixels, photo.width, photo.height, photo.bytesPerRow,
                      KwBitmap::GetQImageFormat(photo.flags));
        pixels.fill(QColor(40, 40, 40));
        const StillPhotoResult result =
            StillPhotoRenderer::RenderPhoto(snapshot, photo, false, &StillPhotoLayerBuilder_Build);
        picture = result.picture.GetQImage().copy();
    });
    ASSERT_EQ(picture.size(), QSize(1600, 1200));
    if (const QByteArray dir = qgetenv("TESSARO_CANVAS_PNG_DIR"); !dir.isEmpty()) {
        shown.save(QString::fromLocal8Bit(dir) + "/emoji-canvas.png");
        picture.save(QString::fromLocal8Bit(dir) + "/emoji-export.png");
    }
    // In the text's box, scaled with the photo.
    const QRect box = QTransform::fromScale(2, 2).mapRect(screen->GetFrame()).toAlignedRect();
    EXPECT_GT(emojiPixels(picture, box), 400);
}

namespace {

// A kind that exists only through its descriptor: a picture of its own, pinned and turned like a logo.
// No layer kind and no editor is registered for it.
void StampDefaults(Watermark& record, const KwStr&)
{
    record.imageScale = 0.25f;
    record.opacity = 1;
}

const WatermarkKind kStampKind{
    .type = 20,
    .storeName = "STAMP",
    .genericName = "My Stamp Watermark",
    .defaultNameKey = "WATERMARK > DEFAULT-NAME > BITMAP",
    .iconName = "GraphicWatermark",
    .drawing = WatermarkDrawing::Picture,
    .picture = WatermarkPictureSource::OwnFile,
    .hasPlacement = true,
    .layout = WatermarkLayout::Picture,
    .fixedOnPhoto = false,
    .pinch = WatermarkPinch::PictureScale,
    .listShowsPicture = true,
    .singleActiveOnCreate = false,
    .singleActiveOnActivate = false,
    .setNewDefaults = StampDefaults,
};

} // namespace

// A kind added through the descriptor alone is laid out by the canvas and by the export's layer builder
// with the same frame, turn and picture, and shows in the exported pixels where the canvas shows it.
TEST_F(StillPhotoLayerBuilderTest, AKindAddedThroughItsDescriptorIsLaidOutAlikeOnScreenAndInTheExport)
{
    ASSERT_TRUE(AddWatermarkKind(kStampKind));
    struct Remove
    {
        ~Remove() { RemoveWatermarkKind(kStampKind.type); }
    } remove;
    ASSERT_FALSE(AddWatermarkKind(kStampKind)); // a number is taken once

    Watermark* stamp = Add(kStampKind.type);
    ASSERT_NE(stamp, nullptr);
    EXPECT_EQ(stamp->imageScale, 0.25f); // the kind's new-record values
    // The list's icon (shown until the stamp has a picture) and the kind's default name come from the
    // descriptor too.
    const QImage icon = KwApp_GetIcon(KwStr(kStampKind.iconName), KwGSize{0, 0});
    ASSERT_FALSE(icon.isNull());
    EXPECT_EQ(store->GetWatermarkThumbnail(stamp->id, 40, 40).GetQImage(), icon);
    EXPECT_EQ(GetDefaultWatermarkName(kStampKind.type),
              KwLocalize(QString::fromLatin1(kStampKind.defaultNameKey)));
    EXPECT_FALSE(GetDefaultWatermarkName(kStampKind.type).isEmpty());
    MakePlain(stamp);
    stamp->imageScale = 0.5f;
    stamp->imageTinted = false;
    stamp->horPosPin = stamp->verPosPin = 1;
    stamp->x = stamp->y = 0.05f;
    stamp->angle = 30;
    const double stampId = stamp->id;
    ASSERT_TRUE(SetBlueLogo(*store, stampId));
    canvas->SyncWatermarks();
    canvas->UpdateAllWatermarks();
    WaitForCanvas();

    const CanvasWatermark* onScreen = canvas->GetCanvasWatermark(stampId);
    ASSERT_NE(onScreen, nullptr);
    ASSERT_FALSE(onScreen->layer->GetContents().isNull());
    const StillPhotoSnapshot snapshot = StillPhotoLayerBuilder_TakeSnapshot();
    std::vector<StillPhotoLayer> layers;
    OnWorker([&] { layers = StillPhotoLayerBuilder_Build(snapshot, QSizeF(800, 600)); });
    ASSERT_EQ(layers.size(), 1u);
    const KwLayer& exported = *layers[0].layer;
    const QRectF a = exported.GetFrame(), b = onScreen->layer->GetFrame();
    EXPECT_NEAR(a.x(), b.x(), 0.5);
    EXPECT_NEAR(a.y(), b.y(), 0.5);
    EXPECT_NEAR(a.width(), b.width(), 0.5);
    EXPECT_NEAR(a.height(), b.height(), 0.5);
    // 300 x 150 (as a logo of that scale), 40 x 30 from the bottom-right corner before its turn about its
    // centre.
    EXPECT_NEAR(onScreen->layer->GetBounds().width(), 300, 0.5);
    EXPECT_NEAR(onScreen->layer->GetBounds().height(), 150, 0.5);
    EXPECT_NEAR(b.center().x(), 610, 0.5);
    EXPECT_NEAR(b.center().y(), 495, 0.5);
    EXPECT_EQ(exported.GetTransform(), onScreen->layer->GetTransform());
    EXPECT_FALSE(exported.GetTransform().isIdentity());
    EXPECT_FALSE(exported.GetContents().isNull());

    // The same pixels: the canvas's layer tree and the export's layer drawn over the same grey photo.
    const QColor grey(40, 40, 40);
    QImage screen(800, 600, QImage::Format_ARGB32_Premultiplied), photo = screen;
    screen.fill(grey);
    photo.fill(grey);
    {
        QPainter painter(&screen);
        KwLayerRenderer::Render(painter, *onScreen->layer);
    }
    {
        QPainter painter(&photo);
        KwLayerRenderer::Render(painter, exported);
    }
    if (const QByteArray dir = qgetenv("TESSARO_CANVAS_PNG_DIR"); !dir.isEmpty()) {
        screen.save(QString::fromLocal8Bit(dir) + "/stamp-kind-screen.png");
        photo.save(QString::fromLocal8Bit(dir) + "/stamp-kind-export.png");
    }
    const QPointF centre = b.center();
    EXPECT_TRUE(IsNearColour(screen.pixel(centre.toPoint()), QColor(0, 0, 255)));
    int differing = 0;
    for (int y = 0; y < 600; y += 4)
        for (int x = 0; x < 800; x += 4)
            if (!IsNearColour(screen.pixel(x, y), QColor::fromRgb(photo.pixel(x, y)))) ++differing;
    EXPECT_LE(differing, 40); // only anti-aliased edge pixels may differ
}
