#include "WatermarkKind.h"

#include "ClipArtStore.h"
#include "SystemPhotoFilters.h"
#include "Watermark.h"
#include "WatermarkServices.h"

#include <algorithm>

namespace {

using W = Watermark;

void SetColor(float& r, float& g, float& b, float red, float green, float blue)
{
    r = red;
    g = green;
    b = blue;
}

void TextDefaults(W& w, const KwStr&)
{
    w.textFontName = "Helvetica Neue";
    w.textFontSize = 0.1f;
    w.shadow = true;
    SetColor(w.shadowR, w.shadowG, w.shadowB, 0.7f, 0.7f, 0.7f);
    w.shadowK = 0.8f;
    w.opacity = 1;
    SetColor(w.colorR, w.colorG, w.colorB, 1, 0.4f, 0.4f);
    SetColor(w.colorR2, w.colorG2, w.colorB2, 1, 1, 1);
    w.opacity2 = 0;
}

void ArcTextDefaults(W& w, const KwStr&)
{
    w.textFontName = "Helvetica";
    w.textFontSize = 0.04f;
    w.textArcRadius = 0.8f;
    w.textArcAngle0 = 0;
    SetColor(w.colorR2, w.colorG2, w.colorB2, 1, 1, 1);
    w.opacity2 = 0;
    SetColor(w.colorR3, w.colorG3, w.colorB3, 1, 1, 0);
    w.opacity3 = 0;
    w.opacity = 1;
    SetColor(w.colorR, w.colorG, w.colorB, 1, 0, 0);
}

void GraphicDefaults(W& w, const KwStr&)
{
    w.imageScale = 0.3f;
    w.imageTinted = true;
    w.imageTintK = 0;
    w.opacity = 1;
    SetColor(w.colorR, w.colorG, w.colorB, 1, 0, 0);
}

void VectorDefaults(W& w, const KwStr&)
{
    w.opacity = 1;
    SetColor(w.colorR, w.colorG, w.colorB, 1, 0, 0);
    SetColor(w.colorR3, w.colorG3, w.colorB3, 251 / 255.0f, 172 / 255.0f, 2 / 255.0f);
    w.opacity3 = 0;
}

void BorderDefaults(W& w, const KwStr&)
{
    w.borderShadowRadius = -1;
    // The catalogue's default frame; a catalogue without it gives its first frame, so that a new border
    // always has one to draw.
    ClipArtStore& catalogue = GetClipArtStore();
    const ClipArt* item = catalogue.FindItem(2065965660.0);
    if (!item) item = catalogue.FindFirstBorderFrame();
    if (!item || !(item->scale0 > 0)) return;
    w.clipArtId = item->id;
    w.imageWidth = item->pieceWidth;
    w.imageHeight = item->pieceHeight;
    w.imageScale = 0.08f / item->scale0;
    w.opacity = 0.6f;
    SetColor(w.colorR, w.colorG, w.colorB, 0.5f, 0.5f, 0.5f);
    w.opacity2 = 0;
    w.borderInset = 0.1f;
    w.borderShadowRadius = 0;
    w.shadow = false;
    w.shadowK = 0;
}

void QRCodeDefaults(W& w, const KwStr&)
{
    w.qrBorderSize = 0.2f;
    w.opacity = 1;
    w.imageScale = 0.15f;
    w.imageTinted = false;
    SetColor(w.colorR2, w.colorG2, w.colorB2, 1, 1, 1);
    w.opacity2 = 0;
    SetColor(w.colorR, w.colorG, w.colorB, 0, 0, 0);
}

void SignatureDefaults(W& w, const KwStr&)
{
    w.imageScale = 0.3f;
    w.imageTinted = true;
    w.imageTintK = 0.75f;
    w.opacity = 1;
    SetColor(w.colorR, w.colorG, w.colorB, 0, 0, 0);
    w.signatureMode = 2;
    w.signatureBrushSize = 10;
    w.scanContrast = GetWatermarkServices().GetSignatureScanContrast();
    w.signatureHideHint = false;
    w.scanEmpty = false;
}

void StegoDefaults(W& w, const KwStr&)
{
    w.stegoForceJpegExport = true;
}

void MetadataDefaults(W&, const KwStr&) {}

void ExportOpsDefaults(W& w, const KwStr&)
{
    w.exportPhotoQuality = 0.924f;
    w.exportVideoQuality = 0;
    w.exportKeepCreatedDate = true;
    w.exportStripAllMetadata = w.exportStripGPSMetadata = w.exportKeepModifiedDate = false;
}

void CropDefaults(W& w, const KwStr&)
{
    w.sizeMode = 0;
    // Asked while the new record is still inactive, so that the answer is the photo's own size.
    const bool wasSelected = w.selected;
    w.selected = false;
    WatermarkServices& services = GetWatermarkServices();
    const float width = services.GetImageWidth(), height = services.GetImageHeight();
    w.selected = wasSelected;
    const float side = std::min(width, height);
    float sideW = side, sideH = side;
    if (!(side > 0)) {
        sideW = width;
        sideH = height;
    }
    sideW = std::max(sideW, 64.0f);
    sideH = std::max(sideH, 64.0f);
    w.imageWidth = w.imageHeight = std::min(std::max(sideW, sideH), 6400.0f);
    w.opacity = 1;
    SetColor(w.colorR, w.colorG, w.colorB, 0, 0, 0);
    w.sizeInPixels = 0;
}

void FilterDefaults(W& w, const KwStr& filterName)
{
    if (const PhotoFilter* systemFilter = GetSystemPhotoFilters().GetFilter(filterName))
        w.filter = systemFilter->Clone();
    w.filterBlendLevel = 1;
}

void LinesDefaults(W& w, const KwStr&)
{
    w.linesType = 2;
    w.linesSize = 0.9f;
    w.linesWidth = 0.13f;
    w.linesCorners = false;
}

void CoverDefaults(W& w, const KwStr&)
{
    w.coverPlacement = 0;
    w.coverFillMode = 0;
    w.coverShape = 1;
    w.coverWidth = 0.35f;
    w.coverHeight = 0.15f;
    w.coverCorners = 0;
    w.coverStrength = 0.5f;
    w.x = 0.325f;
    w.y = 0.425f;
    w.imageScale = 1;
    w.angle = 0;
    w.opacity = 1;
    SetColor(w.colorR, w.colorG, w.colorB, 0, 0, 0);
}

using D = WatermarkDrawing;

// type, store name, generic name, default-name key, icon, drawing, picture, placement, single-active on
// creation and on activation, new defaults.
const WatermarkKind kKinds[] = {
    {W::TYPE_TEXT, "TEXT", "My Text Watermark", "WATERMARK > DEFAULT-NAME > TEXT", "TextWatermark", D::Text,
     false, true, false, false, TextDefaults},
    {W::TYPE_ARC_TEXT, "ARC_TEXT", "My Arc-Text Watermark", "WATERMARK > DEFAULT-NAME > ARC-TEXT",
     "ArcTextWatermark", D::ArcText, false, true, false, false, ArcTextDefaults},
    {W::TYPE_GRAPHIC, "GRAPHIC", "My Bitmap Watermark", "WATERMARK > DEFAULT-NAME > BITMAP",
     "GraphicWatermark", D::Picture, true, true, false, false, GraphicDefaults},
    {W::TYPE_VECTOR, "VECTOR", "My Vector Watermark", "WATERMARK > DEFAULT-NAME > VECTOR", "StickerWatermark",
     D::ClipArt, true, true, false, false, VectorDefaults},
    {W::TYPE_BORDER, "BORDER", "My Border Watermark", "WATERMARK > DEFAULT-NAME > BORDER", "BorderWatermark",
     D::Border, true, true, true, true, BorderDefaults},
    {W::TYPE_QRCODE, "QRCODE", "My QR-Code Watermark", "WATERMARK > DEFAULT-NAME > QR-CODE",
     "QRCodeWatermark", D::Picture, true, true, false, false, QRCodeDefaults},
    {W::TYPE_SIGNATURE, "SIGNATURE", "My Signature Watermark", "WATERMARK > DEFAULT-NAME > SIGNATURE",
     "SignatureWatermark", D::Picture, true, true, false, false, SignatureDefaults},
    {W::TYPE_STEGO, "STEGO", "My Veilprint Watermark", "WATERMARK > DEFAULT-NAME > VEIL-PRINT",
     "HiddenTextWatermark", D::HiddenText, false, false, true, true, StegoDefaults},
    {W::TYPE_METADATA, "METADATA", nullptr, "WATERMARK > DEFAULT-NAME > METADATA", "PhotoTagsWatermark",
     D::Nothing, false, false, true, true, MetadataDefaults},
    {W::TYPE_EXPORT_OPS, "EXPORT_OPS", nullptr, "WATERMARK > DEFAULT-NAME > EXPORT-OPS", "ExportOpsWatermark",
     D::Nothing, false, false, true, true, ExportOpsDefaults},
    {W::TYPE_CROP, "CROP", nullptr, "WATERMARK > DEFAULT-NAME > SIZE", "CropWatermark", D::Crop, false, false,
     true, true, CropDefaults},
    {W::TYPE_FILTER, "FILTER", nullptr, "WATERMARK > DEFAULT-NAME > FILTER", "FilterWatermark", D::Filter,
     false, false, true, false, FilterDefaults},
    {W::TYPE_LINES, "LINES", "My Lines Watermark", "WATERMARK > DEFAULT-NAME > LINES", "LinesWatermark",
     D::Lines, false, true, false, true, LinesDefaults},
    {W::TYPE_COVER, "COVER", nullptr, "WATERMARK > DEFAULT-NAME > CENSOR", "CensorWatermark", D::Cover, false,
     true, false, false, CoverDefaults},
};

} // namespace

std::span<const WatermarkKind> GetWatermarkKinds()
{
    return kKinds;
}

const WatermarkKind* GetWatermarkKind(int32_t type)
{
    return Watermark::IsValidType(type) ? &kKinds[type - 1] : nullptr;
}
