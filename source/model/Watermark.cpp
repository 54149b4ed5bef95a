#include "Watermark.h"

#include "WatermarkServices.h"

#include "core/KwStringTable.h"

#include <QtCore/QByteArray>

#include <algorithm>
#include <cmath>
#include <mutex>

namespace {

const char* const kTypeNames[] = {"TEXT",   "ARC_TEXT",  "GRAPHIC", "VECTOR",   "BORDER",
                                  "QRCODE", "SIGNATURE", "STEGO",   "METADATA", "EXPORT_OPS",
                                  "CROP",   "FILTER",    "LINES",   "COVER"};

// The default-name rows in their fixed order, ended by a row of kind 0.
WatermarkDefaultName defaultWatermarkNames[] = {
    {Watermark::TYPE_TEXT, "WATERMARK > DEFAULT-NAME > TEXT", {}},
    {Watermark::TYPE_ARC_TEXT, "WATERMARK > DEFAULT-NAME > ARC-TEXT", {}},
    {Watermark::TYPE_GRAPHIC, "WATERMARK > DEFAULT-NAME > BITMAP", {}},
    {Watermark::TYPE_QRCODE, "WATERMARK > DEFAULT-NAME > QR-CODE", {}},
    {Watermark::TYPE_SIGNATURE, "WATERMARK > DEFAULT-NAME > SIGNATURE", {}},
    {Watermark::TYPE_BORDER, "WATERMARK > DEFAULT-NAME > BORDER", {}},
    {Watermark::TYPE_VECTOR, "WATERMARK > DEFAULT-NAME > VECTOR", {}},
    {Watermark::TYPE_CROP, "WATERMARK > DEFAULT-NAME > SIZE", {}},
    {Watermark::TYPE_FILTER, "WATERMARK > DEFAULT-NAME > FILTER", {}},
    {Watermark::TYPE_LINES, "WATERMARK > DEFAULT-NAME > LINES", {}},
    {Watermark::TYPE_STEGO, "WATERMARK > DEFAULT-NAME > VEIL-PRINT", {}},
    {Watermark::TYPE_METADATA, "WATERMARK > DEFAULT-NAME > METADATA", {}},
    {Watermark::TYPE_EXPORT_OPS, "WATERMARK > DEFAULT-NAME > EXPORT-OPS", {}},
    {Watermark::TYPE_COVER, "WATERMARK > DEFAULT-NAME > CENSOR", {}},
    {Watermark::TYPE_NONE, nullptr, {}},
};
constexpr int kDefaultNameCount = int(sizeof(defaultWatermarkNames) / sizeof(defaultWatermarkNames[0])) - 1;

} // namespace

const WatermarkDefaultName* GetDefaultWatermarkNames(int* count)
{
    static std::once_flag once;
    std::call_once(once, [] {
        for (int i = 0; i < kDefaultNameCount; ++i)
            defaultWatermarkNames[i].text = KwLocalize(QString::fromLatin1(defaultWatermarkNames[i].key));
    });
    if (count) *count = kDefaultNameCount;
    return defaultWatermarkNames;
}

QString GetDefaultWatermarkName(int32_t type)
{
    int count = 0;
    const WatermarkDefaultName* rows = GetDefaultWatermarkNames(&count);
    for (int i = 0; i < count; ++i)
        if (rows[i].type == type) return rows[i].text;
    return QString();
}

const char* Watermark::GetTypeName(int32_t type)
{
    return IsValidType(type) ? kTypeNames[type - 1] : "INVALID";
}

int32_t Watermark::GetTypeByName(const char* name)
{
    if (!name || !*name) return TYPE_NONE;
    for (int i = 0; i < 14; ++i)
        if (qstricmp(name, kTypeNames[i]) == 0) return i + 1;
    return TYPE_NONE;
}

bool Watermark::IsEqual(const Watermark& o) const
{
    // In the order of the comparison: the first difference ends it.
    if (!name.IsEqual(o.name) || type != o.type) return false;
    if (x != o.x || y != o.y || sizeInPixels != o.sizeInPixels) return false;
    if (horPosPin != o.horPosPin || verPosPin != o.verPosPin || horPinAuto != o.horPinAuto ||
        verPinAuto != o.verPinAuto)
        return false;
    if (isSelectionLocked != o.isSelectionLocked || isPositionLocked != o.isPositionLocked) return false;
    if (angle != o.angle || hFlip != o.hFlip || vFlip != o.vFlip) return false;
    if (tile != o.tile || tileX0 != o.tileX0 || tileY0 != o.tileY0 || tileGap != o.tileGap ||
        tileGapX != o.tileGapX || tileGapY != o.tileGapY)
        return false;
    if (opacity != o.opacity || colorR != o.colorR || colorG != o.colorG || colorB != o.colorB) return false;
    if (colorR2 != o.colorR2 || colorG2 != o.colorG2 || colorB2 != o.colorB2 || opacity2 != o.opacity2)
        return false;
    if (colorR3 != o.colorR3 || colorG3 != o.colorG3 || colorB3 != o.colorB3 || opacity3 != o.opacity3)
        return false;
    if (shadow != o.shadow || shadowR != o.shadowR || shadowG != o.shadowG || shadowB != o.shadowB ||
        shadowK != o.shadowK)
        return false;
    if (fx3d != o.fx3d || fxTransparent != o.fxTransparent) return false;
    if (scanContrast != o.scanContrast || scanEmpty != o.scanEmpty || signatureMode != o.signatureMode ||
        signatureBrushSize != o.signatureBrushSize || signatureHideHint != o.signatureHideHint)
        return false;
    if (clipArtId != o.clipArtId || borderInset != o.borderInset ||
        borderShadowRadius != o.borderShadowRadius || qrBorderSize != o.qrBorderSize)
        return false;
    if (!text.IsEqual(o.text) || !textFontName.IsEqual(o.textFontName)) return false;
    if (textFontSize != o.textFontSize || textFontBold != o.textFontBold ||
        textFontItalic != o.textFontItalic || textOutlined != o.textOutlined ||
        textAlignment != o.textAlignment || textArcSpacing != o.textArcSpacing ||
        textVSpacing != o.textVSpacing || textArcRadius != o.textArcRadius ||
        textArcAngle0 != o.textArcAngle0 || textArcOutward != o.textArcOutward ||
        textArcSizeToFit != o.textArcSizeToFit)
        return false;
    if (imageWidth != o.imageWidth || imageHeight != o.imageHeight || imageScale != o.imageScale)
        return false;
    if (imageStretch != o.imageStretch || imageTinted != o.imageTinted || imageIsOpaque != o.imageIsOpaque ||
        imageWasImportedFromJPEG != o.imageWasImportedFromJPEG ||
        imageTransparencyWarning != o.imageTransparencyWarning ||
        imageNoResolutionWarning != o.imageNoResolutionWarning || imageTintK != o.imageTintK)
        return false;
    if (!imageFileName.IsEqual(o.imageFileName)) return false;
    if (!authorTag.IsEqual(o.authorTag) || !copyrightTag.IsEqual(o.copyrightTag) ||
        !keywordsTag.IsEqual(o.keywordsTag) || !commentsTag.IsEqual(o.commentsTag) ||
        useCaptionAsTitle != o.useCaptionAsTitle)
        return false;
    if (sizeMode != o.sizeMode || sizeDx != o.sizeDx || sizeDy != o.sizeDy || sizeZoom != o.sizeZoom)
        return false;
    if (blendMode != o.blendMode || !filter.IsEqual(o.filter) || filterBlendLevel != o.filterBlendLevel)
        return false;
    if (!exportPhotoFileType.IsEqual(o.exportPhotoFileType) ||
        !exportVideoFileType.IsEqual(o.exportVideoFileType) || exportPhotoQuality != o.exportPhotoQuality ||
        exportVideoQuality != o.exportVideoQuality || exportStripAllMetadata != o.exportStripAllMetadata ||
        exportStripGPSMetadata != o.exportStripGPSMetadata ||
        exportKeepCreatedDate != o.exportKeepCreatedDate ||
        exportKeepModifiedDate != o.exportKeepModifiedDate ||
        !exportCustomAlbumName.IsEqual(o.exportCustomAlbumName))
        return false;
    if (!hiddenTextPassword.IsEqual(o.hiddenTextPassword) || stegoForceJpegExport != o.stegoForceJpegExport)
        return false;
    if (linesType != o.linesType || linesSize != o.linesSize || linesWidth != o.linesWidth ||
        linesCorners != o.linesCorners)
        return false;
    return coverFillMode == o.coverFillMode && coverShape == o.coverShape &&
           coverPlacement == o.coverPlacement && coverWidth == o.coverWidth && coverHeight == o.coverHeight &&
           coverCorners == o.coverCorners && coverStrength == o.coverStrength;
}

void Watermark::SetNewDefaults(const KwStr& filterName)
{
    WatermarkServices& services = GetWatermarkServices();
    selected = true;
    x = y = 0.09375f;
    horPosPin = verPosPin = 3;
    horPinAuto = verPinAuto = true;
    angle = 0;
    opacity = 0.6f;
    shadow = false;
    shadowR = shadowG = shadowB = shadowK = 0.5f;
    tile = false;
    tileX0 = tileY0 = tileGap = tileGapX = tileGapY = 0.1f;
    textArcSpacing = textVSpacing = 1;
    fxTransparent = true;

    auto setColor = [](float* rgb[3], float r, float g, float b) {
        *rgb[0] = r;
        *rgb[1] = g;
        *rgb[2] = b;
    };
    float* color1[3] = {&colorR, &colorG, &colorB};
    float* color2[3] = {&colorR2, &colorG2, &colorB2};
    float* color3[3] = {&colorR3, &colorG3, &colorB3};
    float* shadowColor[3] = {&shadowR, &shadowG, &shadowB};

    switch (type) {
    case TYPE_TEXT:
        textFontName = "Helvetica Neue";
        textFontSize = 0.1f;
        shadow = true;
        setColor(shadowColor, 0.7f, 0.7f, 0.7f);
        shadowK = 0.8f;
        opacity = 1;
        setColor(color1, 1, 0.4f, 0.4f);
        setColor(color2, 1, 1, 1);
        opacity2 = 0;
        break;
    case TYPE_ARC_TEXT:
        textFontName = "Helvetica";
        textFontSize = 0.04f;
        textArcRadius = 0.8f;
        textArcAngle0 = 0;
        setColor(color2, 1, 1, 1);
        opacity2 = 0;
        setColor(color3, 1, 1, 0);
        opacity3 = 0;
        opacity = 1;
        setColor(color1, 1, 0, 0);
        break;
    case TYPE_GRAPHIC:
        imageScale = 0.3f;
        imageTinted = true;
        imageTintK = 0;
        opacity = 1;
        setColor(color1, 1, 0, 0);
        break;
    case TYPE_VECTOR:
        opacity = 1;
        setColor(color1, 1, 0, 0);
        setColor(color3, 251 / 255.0f, 172 / 255.0f, 2 / 255.0f);
        opacity3 = 0;
        break;
    case TYPE_BORDER: {
        borderShadowRadius = -1;
        WatermarkServices::ClipArtFacts item;
        if (services.FindClipArtById(2065965660.0, &item) && item.scale0 > 0) {
            clipArtId = 2065965660.0;
            imageWidth = item.pieceWidth;
            imageHeight = item.pieceHeight;
            imageScale = 0.08f / item.scale0;
            opacity = 0.6f;
            setColor(color1, 0.5f, 0.5f, 0.5f);
            opacity2 = 0;
            borderInset = 0.1f;
            borderShadowRadius = 0;
            shadow = false;
            shadowK = 0;
        }
        break;
    }
    case TYPE_QRCODE:
        qrBorderSize = 0.2f;
        opacity = 1;
        imageScale = 0.15f;
        imageTinted = false;
        setColor(color2, 1, 1, 1);
        opacity2 = 0;
        setColor(color1, 0, 0, 0);
        break;
    case TYPE_SIGNATURE:
        imageScale = 0.3f;
        imageTinted = true;
        imageTintK = 0.75f;
        opacity = 1;
        setColor(color1, 0, 0, 0);
        signatureMode = 2;
        signatureBrushSize = 10;
        scanContrast = services.GetSignatureScanContrast();
        signatureHideHint = false;
        scanEmpty = false;
        break;
    case TYPE_STEGO: stegoForceJpegExport = true; break;
    case TYPE_METADATA: break;
    case TYPE_EXPORT_OPS:
        exportPhotoQuality = 0.924f;
        exportVideoQuality = 0;
        exportKeepCreatedDate = true;
        exportStripAllMetadata = exportStripGPSMetadata = exportKeepModifiedDate = false;
        break;
    case TYPE_CROP: {
        sizeMode = 0;
        // Asked while the new record is still inactive, so that the answer is the photo's own size.
        const bool wasSelected = selected;
        selected = false;
        const float width = services.GetImageWidth(), height = services.GetImageHeight();
        selected = wasSelected;
        float side = std::min(width, height);
        float w = side, h = side;
        if (!(side > 0)) {
            w = width;
            h = height;
        }
        w = std::max(w, 64.0f);
        h = std::max(h, 64.0f);
        imageWidth = imageHeight = std::min(std::max(w, h), 6400.0f);
        opacity = 1;
        setColor(color1, 0, 0, 0);
        sizeInPixels = 0;
        break;
    }
    case TYPE_FILTER: {
        PhotoFilter systemFilter;
        if (services.GetSystemFilter(filterName, &systemFilter)) filter = systemFilter.Clone();
        filterBlendLevel = 1;
        break;
    }
    case TYPE_LINES:
        linesType = 2;
        linesSize = 0.9f;
        linesWidth = 0.13f;
        linesCorners = false;
        break;
    case TYPE_COVER:
        coverPlacement = 0;
        coverFillMode = 0;
        coverShape = 1;
        coverWidth = 0.35f;
        coverHeight = 0.15f;
        coverCorners = 0;
        coverStrength = 0.5f;
        x = 0.325f;
        y = 0.425f;
        imageScale = 1;
        angle = 0;
        opacity = 1;
        setColor(color1, 0, 0, 0);
        break;
    default: break;
    }
}

float Watermark::GetCoverIntensity() const
{
    const float strength = std::clamp(coverStrength, 0.0f, 1.0f);
    return 12 + 24 * strength;
}

float Watermark::GetCoverScale() const
{
    return imageScale > 0.0001f ? imageScale : 1.0f;
}

void Watermark::NormalizeCover()
{
    if (coverFillMode < 0 || coverFillMode > 3) coverFillMode = 0;
    if (coverShape < 0 || coverShape > 2) coverShape = 0;
    if (coverFillMode == 3 && coverPlacement == 2) coverPlacement = 1;
    auto finiteOr = [](float& value, float missing) {
        if (!std::isfinite(value)) value = missing;
    };
    finiteOr(coverWidth, 0.35f);
    finiteOr(coverHeight, 0.12f);
    finiteOr(coverCorners, 0.08f);
    finiteOr(coverStrength, 0.5f);
    finiteOr(x, 0);
    finiteOr(y, 0);
    finiteOr(angle, 0);
}
