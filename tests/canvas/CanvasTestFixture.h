#pragma once

#include "support/FakeWatermarkItemServices.h"
#include "support/StoreTestFixture.h"

#include "canvas/CanvasLayerKinds.h"
#include "canvas/CanvasMainPage.h"
#include "canvas/CanvasPendingIds.h"
#include "canvas/CanvasView.h"
#include "core/KwAsyncQueue.h"
#include "core/KwRichStr.h"
#include "platform/KwLayerRenderer.h"

#include <QtCore/QSignalBlocker>
#include <QtGui/QPainter>

#include <memory>

// The main page as the canvas tests need it.
class FakeCanvasMainPage : public CanvasMainPage
{
public:
    FakeCanvasMainPage() { CanvasMainPage_Install(this); }
    ~FakeCanvasMainPage() override { CanvasMainPage_Install(nullptr); }

    bool video = false;
    bool loadingPhoto = false;
    KwGSize realSize{0, 0};
    double liveId = 0;
    QString previewPath;
    QWidget* mainView = nullptr;
    float glassZoom = 3;
    int pinIconUpdates = 0, pinIconPops = 0, uiUpdates = 0;

    bool DidPickVideo() override { return video; }
    bool IsLoadingPhoto() override { return loadingPhoto; }
    KwGSize GetRealImageSize() override { return realSize; }
    double GetInspectorLiveWatermarkId() override { return liveId; }
    QString GetPreviewImageFilePath() override { return previewPath; }
    void UpdatePinIcon(bool pop) override
    {
        ++pinIconUpdates;
        pinIconPops += pop;
    }
    void UpdateUI() override { ++uiUpdates; }
    QWidget* GetView() override { return mainView; }
    float GetMagnifyingGlassZoomLevel() override { return glassZoom; }
};

// A text layer that fills its bounds with its text's colour: each character is half the font size wide,
// one line is the font size high.
class BlockTextLayer : public KwLayer
{
public:
    QColor colour;
    int updates = 0;
    void Draw(QPainter& painter) const override { painter.fillRect(GetBounds(), colour); }
};

inline const CanvasLayerKind kBlockTextKind{
    [](double) -> KwLayerRef { return KwLayer::Make<BlockTextLayer>(); },
    [](KwLayer& layer, const KwRichStr& text, int, const Watermark&) {
        auto& block = static_cast<BlockTextLayer&>(layer);
        block.colour = text.GetAttribute(QString::fromLatin1(KW_FOREGROUND_COLOR_ATTRIBUTE)).value<QColor>();
        const double size = text.GetFontSize();
        return QSizeF(0.5 * size * text.GetNSString().size(), size);
    },
    [](KwLayer& layer) { ++static_cast<BlockTextLayer&>(layer).updates; },
    nullptr,
};

// A store, a canvas of 800 x 600 points whose image fills it, fake services and the block text layer.
class CanvasTest : public StoreTest
{
protected:
    void SetUp() override
    {
        StoreTest::SetUp();
        CanvasPendingIds::Clear();
        items.retina = false;
        items.canvasSize = KwGSize{800, 600};
        services.imageWidth = 800;
        services.imageHeight = 600;
        canvas = std::make_unique<CanvasView>();
        canvas->resize(800, 600);
        canvas->Init();
        canvas->GetImageLayer()->SetFrame(QRectF(0, 0, 800, 600));
        previousText = CanvasLayerKinds_Find(Watermark::TYPE_TEXT);
        CanvasLayerKinds_Register(Watermark::TYPE_TEXT, &kBlockTextKind);
    }
    void TearDown() override
    {
        WaitForCanvas();
        CanvasLayerKinds_Register(Watermark::TYPE_TEXT, previousText);
        canvas.reset();
        CanvasPendingIds::Clear();
        StoreTest::TearDown();
    }

    // Turns the event loop until the canvas's pictures and tiles have arrived.
    static void WaitForCanvas()
    {
        _KwAsyncYieldWhile([] { return CanvasView::DoWatermarksLoadStill(); });
    }

    // A new active record of the kind (the store puts it first in its list and in no particular place
    // in the active-id list; the canvas's sync appends it). The store's signals are held back while it is
    // made, so the canvas meets the record, with the fields the test gives it, at the test's own sync.
    Watermark* Add(int32_t type)
    {
        const QSignalBlocker quiet(store.get());
        Watermark* record = store->NewWatermark(type);
        record->selected = true;
        return record;
    }
    double AddText(const char* text, float fontSize = 0.1f)
    {
        Watermark* record = Add(Watermark::TYPE_TEXT);
        record->text = text;
        record->textFontSize = fontSize;
        record->tile = false;
        return record->id;
    }

    // The canvas's ids from bottom to top.
    std::vector<double> Stack() const
    {
        std::vector<double> ids;
        for (const CanvasWatermark& entry : canvas->GetCanvasWatermarks()) ids.push_back(entry.watermarkId);
        return ids;
    }
    std::vector<double> ActiveIds() const
    {
        std::vector<double> ids;
        for (int i = 0; i < store->activeWatermarkIds.numberOfItems; ++i)
            ids.push_back(store->activeWatermarkIds.items[i]);
        return ids;
    }
    // The order in which the root layer draws the watermarks' visible layers.
    std::vector<double> DrawnOrder() const
    {
        std::vector<double> ids;
        for (const KwLayerRef& layer : canvas->GetRootLayer()->GetSublayers())
            for (const CanvasWatermark& entry : canvas->GetCanvasWatermarks())
                if (entry.layer == layer || entry.tilesLayer == layer) ids.push_back(entry.watermarkId);
        return ids;
    }
    QImage Render() const
    {
        QImage image(800, 600, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::black);
        QPainter painter(&image);
        painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
        KwLayerRenderer::Render(painter, *canvas->GetRootLayer());
        painter.end();
        return image;
    }

    FakeWatermarkItemServices items;
    FakeCanvasMainPage mainPage;
    std::unique_ptr<CanvasView> canvas;
    const CanvasLayerKind* previousText = nullptr;
};
