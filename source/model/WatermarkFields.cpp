#include "WatermarkFields.h"

#include <initializer_list>

namespace {

using F = WatermarkField;
using W = Watermark;

constexpr F::Kinds Kinds(std::initializer_list<int32_t> types)
{
    F::Kinds kinds = 0;
    for (int32_t type : types) kinds |= F::Kind(type);
    return kinds;
}

constexpr F::Kinds kAll = F::kAllKinds;
// Placed kinds write their position block; every kind but hidden text, metadata and export options reads it.
constexpr F::Kinds kPlacedWrite = Kinds({1, 2, 3, 4, 5, 6, 7, 13, 14});
constexpr F::Kinds kPlacedRead = kAll & ~Kinds({8, 9, 10});
constexpr F::Kinds kPictures = Kinds({3, 4, 5, 6, 7});
constexpr F::Kinds kText = Kinds({1});
constexpr F::Kinds kArc = Kinds({2});
constexpr F::Kinds kTexts = Kinds({1, 2});
constexpr F::Kinds kTextKeys = Kinds({1, 2, 6, 8});
constexpr F::Kinds kVector = Kinds({4});
constexpr F::Kinds kBorder = Kinds({5});
constexpr F::Kinds kQR = Kinds({6});
constexpr F::Kinds kSignature = Kinds({7});
constexpr F::Kinds kStego = Kinds({8});
constexpr F::Kinds kMetadata = Kinds({9});
constexpr F::Kinds kExport = Kinds({10});
constexpr F::Kinds kCrop = Kinds({11});
constexpr F::Kinds kFilter = Kinds({12});
constexpr F::Kinds kLines = Kinds({13});
constexpr F::Kinds kCover = Kinds({14});

constexpr uint32_t kCompared = F::kCompared;

constexpr F Row(const char* key, F::Member member, F::Kinds kinds, double missing, uint32_t flags = kCompared)
{
    return F{key, member, kinds, kinds, missing, "", nullptr, flags, nullptr};
}

constexpr F Text(const char* key, KwStr W::*member, F::Kinds kinds, const char* missing = "",
                 uint32_t flags = kCompared)
{
    return F{key, member, kinds, kinds, 0, missing, nullptr, flags, nullptr};
}

// A field of the position block: written by placed kinds, read by every kind that has a position.
constexpr F Placed(const char* key, F::Member member, double missing)
{
    return F{key, member, kPlacedWrite, kPlacedRead, missing, "", nullptr, kCompared, nullptr};
}

constexpr F Derived(const char* key, F::Kinds kinds, const char* (*derive)(const Watermark&))
{
    return F{key, std::monostate{}, kinds, kinds, 0, "", nullptr, F::kReadByHand, derive};
}

const char* AutoCoverFaces(const Watermark& w)
{
    return w.coverPlacement != 0 ? "true" : "false";
}

const char* CoverTarget(const Watermark& w)
{
    return w.coverPlacement == 2 ? "1" : "0";
}

const F kFields[] = {
    Row("type", &W::type, kAll, 0, kCompared | F::kReadByHand | F::kKindName),
    Text("name", &W::name, kAll, "", kCompared | F::kReadByHand),
    Row("id", &W::id, kAll, 0, F::kReadByHand),
    Row("default", &W::isDefault, kAll, 1, F::kNone),
    Row("selected", &W::selected, kAll, 0, F::kNone),
    Row("isSelectionLocked", &W::isSelectionLocked, kAll, 0),
    Row("isPositionLocked", &W::isPositionLocked, kAll, 0),
    Row("timeCreated", &W::timeCreated, kAll, 0, F::kNone),
    Row("timeModified", &W::timeModified, kAll, 0, F::kNone),
    // Hidden text.
    Text("hiddenTextPassword", &W::hiddenTextPassword, kStego),
    Row("stegoForceJpegExport", &W::stegoForceJpegExport, kStego, 1),
    // Lines.
    Row("linesType", &W::linesType, kLines, 0),
    Row("linesSize", &W::linesSize, kLines, 0),
    Row("linesWidth", &W::linesWidth, kLines, 0),
    Row("linesCorners", &W::linesCorners, kLines, 0),
    // Covers; the placement and shape are read with the older keys they replace.
    Row("coverPlacement", &W::coverPlacement, kCover, 0, kCompared | F::kReadByHand),
    Row("coverFillMode", &W::coverFillMode, kCover, 0),
    Row("coverShape", &W::coverShape, kCover, 0, kCompared | F::kReadByHand),
    Derived("autoCoverFaces", kCover, AutoCoverFaces),
    Derived("coverTarget", kCover, CoverTarget),
    Row("imageScale", &W::imageScale, kCover, 1),
    Row("coverWidth", &W::coverWidth, kCover, 0.35),
    Row("coverHeight", &W::coverHeight, kCover, 0.12),
    Row("coverCorners", &W::coverCorners, kCover, 0.08),
    Row("coverStrength", &W::coverStrength, kCover, 0.5),
    // The position block.
    Placed("x", &W::x, 0),
    Placed("y", &W::y, 0),
    Placed("horPosPin", &W::horPosPin, 0),
    Placed("verPosPin", &W::verPosPin, 0),
    Placed("horPinAuto", &W::horPinAuto, 0),
    Placed("verPinAuto", &W::verPinAuto, 0),
    Placed("angle", &W::angle, 0),
    Placed("opacity", &W::opacity, 0.75),
    Placed("colorR", &W::colorR, 1),
    Placed("colorG", &W::colorG, 0),
    Placed("colorB", &W::colorB, 0),
    Placed("colorR2", &W::colorR2, 1),
    Placed("colorG2", &W::colorG2, 1),
    Placed("colorB2", &W::colorB2, 1),
    Placed("opacity2", &W::opacity2, 0),
    Placed("shadow", &W::shadow, 0),
    Placed("shadowR", &W::shadowR, 0),
    Placed("shadowG", &W::shadowG, 0),
    Placed("shadowB", &W::shadowB, 0),
    Placed("shadowK", &W::shadowK, 0.5),
    Placed("fx3d", &W::fx3d, 0),
    Placed("fxTransparent", &W::fxTransparent, 0),
    Text("text", &W::text, kTextKeys),
    Row("filterBlendLevel", &W::filterBlendLevel, kFilter, 1),
    Row("blendMode", &W::blendMode, kAll, 0),
    // Crop.
    Row("sizeMode", &W::sizeMode, kCrop, 0),
    Row("imageWidth", &W::imageWidth, kCrop, 0),
    Row("imageHeight", &W::imageHeight, kCrop, 0),
    Row("sizeDx", &W::sizeDx, kCrop, 0),
    Row("sizeDy", &W::sizeDy, kCrop, 0),
    Row("sizeZoom", &W::sizeZoom, kCrop, 0),
    Row("opacity", &W::opacity, kCrop, 1, kCompared | F::kPlacement),
    // Metadata.
    Text("authorTag", &W::authorTag, kMetadata),
    Text("copyrightTag", &W::copyrightTag, kMetadata),
    Text("keywordsTag", &W::keywordsTag, kMetadata),
    Text("commentsTag", &W::commentsTag, kMetadata),
    Row("useCaptionAsTitle", &W::useCaptionAsTitle, kMetadata, 0),
    // Export options.
    Text("exportPhotoFileType", &W::exportPhotoFileType, kExport),
    Text("exportVideoFileType", &W::exportVideoFileType, kExport),
    Row("exportPhotoQuality", &W::exportPhotoQuality, kExport, 0.924),
    Row("exportVideoQuality", &W::exportVideoQuality, kExport, 0),
    Row("exportStripAllMetadata", &W::exportStripAllMetadata, kExport, 0),
    Row("exportStripGPSMetadata", &W::exportStripGPSMetadata, kExport, 0),
    Row("exportKeepCreatedDate", &W::exportKeepCreatedDate, kExport, 1),
    Row("exportKeepModifiedDate", &W::exportKeepModifiedDate, kExport, 0),
    Text("exportCustomAlbumName", &W::exportCustomAlbumName, kExport),
    // Text and arc text.
    Text("textFontName", &W::textFontName, kText, "Helvetica Neue"),
    Text("textFontName", &W::textFontName, kArc, "Helvetica", kCompared | F::kPlacement),
    Row("textFontSize", &W::textFontSize, kTexts, 0.1),
    Row("textFontBold", &W::textFontBold, kTexts, 0),
    Row("textFontItalic", &W::textFontItalic, kTexts, 0),
    Row("textOutlined", &W::textOutlined, kTexts, 0),
    Row("textAlignment", &W::textAlignment, kTexts, 0),
    Row("textArcSpacing", &W::textArcSpacing, kTexts, 1),
    Row("textVSpacing", &W::textVSpacing, kTexts, 1),
    Row("textArcRadius", &W::textArcRadius, kArc, 0.2),
    Row("textArcAngle0", &W::textArcAngle0, kArc, 0),
    Row("textArcOutward", &W::textArcOutward, kArc, 0),
    Row("textArcSizeToFit", &W::textArcSizeToFit, kArc, 0),
    Row("colorR3", &W::colorR3, kArc, 1),
    Row("colorG3", &W::colorG3, kArc, 1),
    Row("colorB3", &W::colorB3, kArc, 1),
    Row("opacity3", &W::opacity3, kArc, 0),
    // Pictures.
    Text("imageFileName", &W::imageFileName, kPictures, "", kCompared | F::kReadByHand),
    Row("imageWidth", &W::imageWidth, kPictures, 0, kCompared | F::kPlacement),
    Row("imageHeight", &W::imageHeight, kPictures, 0, kCompared | F::kPlacement),
    Row("imageScale", &W::imageScale, kPictures, 0.4, kCompared | F::kPlacement),
    Row("imageStretch", &W::imageStretch, kPictures, 0),
    Row("imageTinted", &W::imageTinted, kPictures, 0),
    Row("imageTintK", &W::imageTintK, kPictures, 0),
    Row("imageIsOpaque", &W::imageIsOpaque, kPictures, 0),
    Row("imageWasImportedFromJPEG", &W::imageWasImportedFromJPEG, kPictures, 0),
    Row("imageTransparencyWarning", &W::imageTransparencyWarning, kPictures, 0),
    Row("imageNoResolutionWarning", &W::imageNoResolutionWarning, kPictures, 0),
    Row("qrBorderSize", &W::qrBorderSize, kQR, 0),
    Row("signatureMode", &W::signatureMode, kSignature, 2),
    Row("signatureBrushSize", &W::signatureBrushSize, kSignature, 10),
    Row("signatureHideHint", &W::signatureHideHint, kSignature, 0),
    Row("scanContrast", &W::scanContrast, kSignature, 0),
    Row("scanEmpty", &W::scanEmpty, kSignature, 0),
    // Vector clip art and borders.
    Row("clipArtId", &W::clipArtId, kVector, 0, kCompared | F::kWriteIfNonZero),
    Row("colorR3", &W::colorR3, kVector, 0.984314, kCompared | F::kPlacement),
    Row("colorG3", &W::colorG3, kVector, 0.67451, kCompared | F::kPlacement),
    Row("colorB3", &W::colorB3, kVector, 0.00784314, kCompared | F::kPlacement),
    Row("opacity3", &W::opacity3, kVector, 0, kCompared | F::kPlacement),
    Row("clipArtId", &W::clipArtId, kBorder, 0, kCompared | F::kPlacement | F::kWriteIfNonZero),
    Row("borderInset", &W::borderInset, kBorder, 0),
    Row("borderShadowRadius", &W::borderShadowRadius, kBorder, -1, kCompared | F::kWriteIfNotNegative),
    // Every kind.
    Row("sizeInPixels", &W::sizeInPixels, kAll, 0, kCompared | F::kOneIsTrue),
    Row("hFlip", &W::hFlip, kAll, 0),
    Row("vFlip", &W::vFlip, kAll, 0),
    Row("tile", &W::tile, kAll, 0),
    Row("tileX0", &W::tileX0, kAll, 0.1),
    Row("tileY0", &W::tileY0, kAll, 0.1),
    Row("tileGap", &W::tileGap, kAll, 0),
    F{"tileGapX", &W::tileGapX, kAll, kAll, 0, "", &W::tileGap, kCompared, nullptr},
    F{"tileGapY", &W::tileGapY, kAll, kAll, 0, "", &W::tileGap, kCompared, nullptr},
    // Kept elsewhere: the filter in its own file, the list's flash in memory.
    F{nullptr, &W::filter, kFilter, 0, 0, "", nullptr, kCompared | F::kNotStored, nullptr},
    F{nullptr, &W::isFlashPending, 0, 0, 0, "", nullptr, F::kNotStored, nullptr},
};

} // namespace

std::span<const WatermarkField> GetWatermarkFields()
{
    return kFields;
}
