#include "CanvasTestFixture.h"

#include "support/WatermarkPixelProbe.h"

#include "canvas/FXTextLayer.h"

#include <gtest/gtest.h>

namespace {} // namespace

// A text at the top-left, a logo pinned to the bottom-right and a solid frame over an 800 x 600 photo.
TEST_F(CanvasTest, TextLogoAndBorderLandWhereTheirRecordsSay)
{
    const QColor photo(40, 40, 40);
    QImage pixels(800, 600, QImage::Format_ARGB32_Premultiplied);
    pixels.fill(photo);
    canvas->GetImageLayer()->SetContents(pixels);

    Watermark* text = Add(Watermark::TYPE_TEXT);
    MakePlain(text);
    text->text = "Hi";
    text->textFontSize = 0.1f; // 60 points: the block layer is 60 x 62
    text->colorR = 1;
    text->colorG = text->colorB = 0;
    text->opacity2 = 0;
    text->horPosPin = text->verPosPin = 3;
    text->x = 0.05f; // 40
    text->y = 0.05f; // 30
    const double textId = text->id;

    Watermark* logo = Add(Watermark::TYPE_GRAPHIC);
    MakePlain(logo);
    logo->imageScale = 0.5f; // 300 x 150
    logo->imageTinted = false;
    logo->horPosPin = logo->verPosPin = 1;
    logo->x = 0.05f; // left 800 - (40 + 300) = 460
    logo->y = 0.05f; // top 600 - (30 + 150) = 420
    const double logoId = logo->id;
    ASSERT_TRUE(SetBlueLogo(*store, logoId));

    Watermark* border = Add(Watermark::TYPE_BORDER);
    MakePlain(border);
    MakeGreenSolidFrame(border);
    const double borderId = border->id;

    services.editedId = 0;
    canvas->SyncWatermarks();
    canvas->UpdateAllWatermarks(); // as the photo display does once its photo is set
    WaitForCanvas();

    const auto frameOf = [&](double id) {
        const QRectF frame = canvas->GetCanvasWatermark(id)->layer->GetFrame();
        return QRect(qRound(frame.x()), qRound(frame.y()), qRound(frame.width()), qRound(frame.height()));
    };
    EXPECT_EQ(frameOf(textId), QRect(40, 30, 60, 62));
    EXPECT_EQ(frameOf(logoId), QRect(460, 420, 300, 150));
    EXPECT_EQ(frameOf(borderId), QRect(0, 0, 800, 600));

    const QImage image = Render();
    if (const QByteArray dir = qgetenv("TESSARO_CANVAS_PNG_DIR"); !dir.isEmpty())
        image.save(QString::fromLocal8Bit(dir) + "/canvas-text-logo-border.png");
    EXPECT_TRUE(IsNearColour(image.pixel(70, 60), QColor(255, 0, 0)));   // the text
    EXPECT_TRUE(IsNearColour(image.pixel(30, 20), photo));               // beside it
    EXPECT_TRUE(IsNearColour(image.pixel(600, 500), QColor(0, 0, 255))); // the logo
    EXPECT_TRUE(IsNearColour(image.pixel(450, 500), photo));
    EXPECT_TRUE(IsNearColour(image.pixel(2, 300), QColor(0, 255, 0))); // the frame
    EXPECT_TRUE(IsNearColour(image.pixel(400, 300), photo));
}

// The text layer of the library, placed by the layout: its glyphs lie inside its frame.
TEST_F(CanvasTest, TheEffectsTextLayerDrawsInsideItsFrame)
{
    CanvasLayerKinds_Register(Watermark::TYPE_TEXT, previousText);
    Watermark* text = Add(Watermark::TYPE_TEXT);
    MakeRedText(text, "Hello");
    text->x = text->y = 0.1f;
    const double id = text->id;
    canvas->SyncWatermarks();
    WaitForCanvas();

    const QRectF frame = canvas->GetCanvasWatermark(id)->layer->GetFrame();
    EXPECT_NEAR(frame.x(), 80, 0.01);
    EXPECT_NEAR(frame.y(), 60, 0.01);
    EXPECT_GT(frame.width(), 120); // five letters of a 60-point font
    EXPECT_GT(frame.height(), 60);

    const QImage image = Render();
    if (const QByteArray dir = qgetenv("TESSARO_CANVAS_PNG_DIR"); !dir.isEmpty())
        image.save(QString::fromLocal8Bit(dir) + "/canvas-fx-text.png");
    const QRect inside = frame.toAlignedRect().adjusted(-2, -2, 2, 2);
    int red = 0, outside = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            if (qRed(pixel) < 160 || qGreen(pixel) > 60) continue;
            ++(inside.contains(x, y) ? red : outside);
        }
    EXPECT_GT(red, 500);
    EXPECT_EQ(outside, 0);
}

// Many texts met at once (a reset of the store, a package's import) are laid out together ahead of their
// layers; each layer comes out as when its text is laid out alone: the same outline, frame, backdrop
// corners and pixels.
TEST_F(CanvasTest, TextsMetTogetherAreDrawnAsTextsMetOneByOne)
{
    CanvasLayerKinds_Register(Watermark::TYPE_TEXT, previousText);
    const char* const words[] = {"Plain", "Two\nlines, right", "On green", "Raised", "Sun \xE2\x98\x80 ok"};
    std::vector<double> ids;
    for (int i = 0; i < 20; ++i) {
        Watermark* text = Add(Watermark::TYPE_TEXT);
        MakeRedText(text, words[i % 5]);
        text->textFontSize = 0.03f;
        text->x = float(i % 4) * 0.25f;
        text->y = float(i / 4) * 0.2f;
        text->textFontBold = i % 5 == 1;
        text->textAlignment = i % 5 == 1 ? 2 : 0;
        text->textFontItalic = i % 5 == 2;
        if (i % 5 == 2) {
            text->colorG2 = 1;
            text->opacity2 = 0.8f;
        }
        text->fx3d = i % 5 == 3 ? 1 : 0;
        ids.push_back(text->id);
    }
    struct Drawn
    {
        QRectF frame;
        qreal cornerRadius = 0;
        QPainterPath path;
        std::vector<QRectF> sublayers; // the effects and the characters drawn as text, where they lie
    };
    const auto drawn = [&] {
        std::vector<Drawn> layers;
        for (const double id : ids) {
            const CanvasWatermark* entry = canvas->GetCanvasWatermark(id);
            auto* layer = entry ? dynamic_cast<FXTextLayer*>(entry->layer.get()) : nullptr;
            if (!layer) return std::vector<Drawn>();
            std::vector<QRectF> sublayers;
            for (const auto& sublayer : layer->GetSublayers()) sublayers.push_back(sublayer->GetFrame());
            layers.push_back({layer->GetFrame(), layer->GetCornerRadius(), layer->GetPath(), sublayers});
        }
        return layers;
    };

    canvas->SyncWatermarks(); // all twenty at once
    WaitForCanvas();
    const std::vector<Drawn> together = drawn();
    const QImage togetherImage = Render();
    ASSERT_EQ(together.size(), ids.size());

    for (const double id : ids) store->FindWatermark(id)->selected = false;
    canvas->SyncWatermarks();
    ASSERT_TRUE(canvas->GetCanvasWatermarks().empty());
    for (const double id : ids) { // one at a time
        store->FindWatermark(id)->selected = true;
        canvas->SyncWatermarks();
    }
    WaitForCanvas();
    const std::vector<Drawn> alone = drawn();
    ASSERT_EQ(alone.size(), ids.size());
    for (size_t i = 0; i < ids.size(); ++i) {
        EXPECT_EQ(together[i].frame, alone[i].frame) << i;
        EXPECT_EQ(together[i].cornerRadius, alone[i].cornerRadius) << i;
        EXPECT_EQ(together[i].path, alone[i].path) << i;
        EXPECT_EQ(together[i].sublayers, alone[i].sublayers) << i;
        EXPECT_FALSE(alone[i].path.isEmpty()) << i;
    }
    const QImage aloneImage = Render();
    if (const QByteArray dir = qgetenv("TESSARO_CANVAS_PNG_DIR"); !dir.isEmpty())
        togetherImage.save(QString::fromLocal8Bit(dir) + "/canvas-texts-together.png");
    EXPECT_EQ(togetherImage, aloneImage);
}
