/*
 * Describes the fields of a watermark record in one table and answers questions about them by
 * walking it. A row usually ties a store key to a record member, the kinds that write and read it,
 * its value when missing and its flags, and may add a range, a label and a new-record value. Small
 * constexpr builders make the rows and wrap one another. Watermark::IsEqual, the defaults of new
 * records and the range repair all follow the rows, so a new member needs a row here to take part.
 * Table order counts, since a lookup returns the first match.
 */
#include "WatermarkFields.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <type_traits>
#include <variant>

namespace {

using F = WatermarkField;
using W = Watermark;

constexpr F::Kinds Kinds(std::initializer_list<int32_t> types)
{
    return WatermarkKindSet::Of(types).Bits();
}

constexpr F::Kinds kAll = F::kAllKinds;
// The kinds placed on the photo write their position block (the kinds whose descriptor has a placement);
// every kind but hidden text, metadata and export options reads it.
constexpr F::Kinds kPlacedWrite =
    Kinds({W::TYPE_TEXT, W::TYPE_ARC_TEXT, W::TYPE_GRAPHIC, W::TYPE_VECTOR, W::TYPE_BORDER, W::TYPE_QRCODE,
           W::TYPE_SIGNATURE, W::TYPE_LINES, W::TYPE_COVER});
// Crop and filter records are in this set but not in kPlacedWrite: the position rows are read for
// them but not written.
constexpr F::Kinds kPlacedRead = kAll & ~Kinds({W::TYPE_STEGO, W::TYPE_METADATA, W::TYPE_EXPORT_OPS});
// The kinds that keep a picture of their own (the descriptor's HasPicture).
constexpr F::Kinds kPictures =
    Kinds({W::TYPE_GRAPHIC, W::TYPE_VECTOR, W::TYPE_BORDER, W::TYPE_QRCODE, W::TYPE_SIGNATURE});
// Masks for single kinds let a member have a different missing value per kind: textFontName falls
// back to Helvetica Neue under kText and to Helvetica under kArc.
constexpr F::Kinds kText = Kinds({W::TYPE_TEXT});
constexpr F::Kinds kArc = Kinds({W::TYPE_ARC_TEXT});
constexpr F::Kinds kTexts = Kinds({W::TYPE_TEXT, W::TYPE_ARC_TEXT});
// The kinds that keep a text: the texts, the QR code's contents and the hidden text.
constexpr F::Kinds kTextKeys = Kinds({W::TYPE_TEXT, W::TYPE_ARC_TEXT, W::TYPE_QRCODE, W::TYPE_STEGO});
constexpr F::Kinds kVector = Kinds({W::TYPE_VECTOR});
constexpr F::Kinds kBorder = Kinds({W::TYPE_BORDER});
constexpr F::Kinds kQR = Kinds({W::TYPE_QRCODE});
constexpr F::Kinds kSignature = Kinds({W::TYPE_SIGNATURE});
constexpr F::Kinds kStego = Kinds({W::TYPE_STEGO});
constexpr F::Kinds kMetadata = Kinds({W::TYPE_METADATA});
constexpr F::Kinds kExport = Kinds({W::TYPE_EXPORT_OPS});
constexpr F::Kinds kCrop = Kinds({W::TYPE_CROP});
constexpr F::Kinds kFilter = Kinds({W::TYPE_FILTER});
constexpr F::Kinds kLines = Kinds({W::TYPE_LINES});
constexpr F::Kinds kCover = Kinds({W::TYPE_COVER});

// The default flag of Row and Text: a member takes part in IsEqual unless its row passes other
// flags, as the times do with kNone.
constexpr uint32_t kCompared = F::kCompared;

constexpr F Row(const char* key, F::Member member, F::Kinds kinds, double missing, uint32_t flags = kCompared)
{
    // The two masks are the kinds that write and the kinds that read, in that order; here they are
    // the same. The missing value is a double for every numeric type, so a bool uses 0 or 1.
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
    // Takes no flags, so these fields are always compared. The kPlacement flag is not set here: it
    // marks further rows of a member, not the position block.
    return F{key, member, kPlacedWrite, kPlacedRead, missing, "", nullptr, kCompared, nullptr};
}

constexpr F Derived(const char* key, F::Kinds kinds, const char* (*derive)(const Watermark&))
{
    // The monostate stands for no member. Without kCompared the row is skipped by IsEqual, and its
    // value comes from calling derive on the record.
    return F{key, std::monostate{}, kinds, kinds, 0, "", nullptr, F::kReadByHand, derive};
}

// A row with the range of its values.
constexpr F Range(F row, double minimum, double maximum)
{
    // The row comes in by value and goes back changed, which lets builders nest:
    // New(Unit(Placed(...)), 0.6) sets the range 0 to 1 first and the new value after. Both bounds
    // belong to the range, and the minimum must not exceed the maximum, because the repair passes
    // them to std::clamp.
    row.minimum = minimum;
    row.maximum = maximum;
    return row;
}

// A number of 0 to 1 (colours, opacities, strengths).
constexpr F Unit(F row)
{
    return Range(row, 0, 1);
}

// A row with the string-table key of its label.
constexpr F Label(F row, const char* key)
{
    row.labelKey = key;
    return row;
}

// A row with the value every new record starts with.
constexpr F New(F row, double value)
{
    // Separate from the missing value: a new record starts with opacity 0.6, while a stored one of
    // a placed kind without the key reads 0.75.
    row.newValue = value;
    return row;
}

// The spans of the ranges that only keep a number usable: seconds of reference time (some 30000 years),
// offsets in photo widths or heights, sizes that may be pixels, and the CRC-32 of a clip-art name.
constexpr double kTimeSpan = 1e12;
constexpr double kOffsetSpan = 10000;
constexpr double kPixelSpan = 1000000;
// The largest unsigned 32-bit number. clipArtId is a double, which holds every such integer
// exactly; a float or int32_t could not.
constexpr double kCrcSpan = 4294967295.0;

const char* AutoCoverFaces(const Watermark& w)
{
    // Placements 1 and 2 both give true, and CoverTarget tells them apart: placements 0, 1 and 2
    // give false with 0, true with 0, and true with 1.
    return w.coverPlacement != 0 ? "true" : "false";
}

const char* CoverTarget(const Watermark& w)
{
    return w.coverPlacement == 2 ? "1" : "0";
}

// A member may have several rows, such as imageScale with missing value 1 for covers and 0.4 for
// picture kinds. The first goes without kPlacement and the later ones carry it, or IsEqual would
// compare the member more than once. The last two rows have no key; the filter row is there so
// that filters still take part in the comparison.
const F kFields[] = {
    Row("type", &W::type, kAll, 0, kCompared | F::kReadByHand | F::kKindName),
    Text("name", &W::name, kAll, "", kCompared | F::kReadByHand),
    Row("id", &W::id, kAll, 0, F::kReadByHand),
    Row("default", &W::isDefault, kAll, 1, F::kNone),
    Row("selected", &W::selected, kAll, 0, F::kNone),
    Row("isSelectionLocked", &W::isSelectionLocked, kAll, 0),
    Row("isPositionLocked", &W::isPositionLocked, kAll, 0),
    Range(Row("timeCreated", &W::timeCreated, kAll, 0, F::kNone), -kTimeSpan, kTimeSpan),
    Range(Row("timeModified", &W::timeModified, kAll, 0, F::kNone), -kTimeSpan, kTimeSpan),
    // Hidden text.
    Text("hiddenTextPassword", &W::hiddenTextPassword, kStego),
    Row("stegoForceJpegExport", &W::stegoForceJpegExport, kStego, 1),
    // Lines.
    Row("linesType", &W::linesType, kLines, 0),
    Range(Row("linesSize", &W::linesSize, kLines, 0), 0, 10),
    Range(Row("linesWidth", &W::linesWidth, kLines, 0), 0, 10),
    Row("linesCorners", &W::linesCorners, kLines, 0),
    // Covers; the placement and shape are read with the older keys they replace.
    Row("coverPlacement", &W::coverPlacement, kCover, 0, kCompared | F::kReadByHand),
    Range(Row("coverFillMode", &W::coverFillMode, kCover, 0), 0, 3),
    Range(Row("coverShape", &W::coverShape, kCover, 0, kCompared | F::kReadByHand), 0, 2),
    Derived("autoCoverFaces", kCover, AutoCoverFaces),
    Derived("coverTarget", kCover, CoverTarget),
    Range(Row("imageScale", &W::imageScale, kCover, 1), 0, 100),
    Range(Row("coverWidth", &W::coverWidth, kCover, 0.35), 0, 10),
    Range(Row("coverHeight", &W::coverHeight, kCover, 0.12), 0, 10),
    Range(Row("coverCorners", &W::coverCorners, kCover, 0.08), 0, 10),
    Unit(Row("coverStrength", &W::coverStrength, kCover, 0.5)),
    // The position block.
    New(Range(Placed("x", &W::x, 0), -kOffsetSpan, kOffsetSpan), 0.09375),
    New(Range(Placed("y", &W::y, 0), -kOffsetSpan, kOffsetSpan), 0.09375),
    New(Placed("horPosPin", &W::horPosPin, 0), 3),
    New(Placed("verPosPin", &W::verPosPin, 0), 3),
    New(Placed("horPinAuto", &W::horPinAuto, 0), 1),
    New(Placed("verPinAuto", &W::verPinAuto, 0), 1),
    New(Range(Placed("angle", &W::angle, 0), -360, 360), 0),
    New(Unit(Placed("opacity", &W::opacity, 0.75)), 0.6),
    Unit(Placed("colorR", &W::colorR, 1)),
    Unit(Placed("colorG", &W::colorG, 0)),
    Unit(Placed("colorB", &W::colorB, 0)),
    Unit(Placed("colorR2", &W::colorR2, 1)),
    Unit(Placed("colorG2", &W::colorG2, 1)),
    Unit(Placed("colorB2", &W::colorB2, 1)),
    Unit(Placed("opacity2", &W::opacity2, 0)),
    New(Placed("shadow", &W::shadow, 0), 0),
    New(Label(Unit(Placed("shadowR", &W::shadowR, 0)), "WATERMARK > SHADOW-COLOR"), 0.5),
    New(Label(Unit(Placed("shadowG", &W::shadowG, 0)), "WATERMARK > SHADOW-COLOR"), 0.5),
    New(Label(Unit(Placed("shadowB", &W::shadowB, 0)), "WATERMARK > SHADOW-COLOR"), 0.5),
    New(Unit(Placed("shadowK", &W::shadowK, 0.5)), 0.5),
    Placed("fx3d", &W::fx3d, 0),
    New(Placed("fxTransparent", &W::fxTransparent, 0), 1),
    Text("text", &W::text, kTextKeys),
    Unit(Row("filterBlendLevel", &W::filterBlendLevel, kFilter, 1)),
    Row("blendMode", &W::blendMode, kAll, 0),
    // Crop.
    Row("sizeMode", &W::sizeMode, kCrop, 0),
    Range(Row("imageWidth", &W::imageWidth, kCrop, 0), 0, kPixelSpan),
    Range(Row("imageHeight", &W::imageHeight, kCrop, 0), 0, kPixelSpan),
    Range(Row("sizeDx", &W::sizeDx, kCrop, 0), -1, 1),
    Range(Row("sizeDy", &W::sizeDy, kCrop, 0), -1, 1),
    Range(Row("sizeZoom", &W::sizeZoom, kCrop, 0), -10, 10),
    Unit(Row("opacity", &W::opacity, kCrop, 1, kCompared | F::kPlacement)),
    // Metadata.
    Text("authorTag", &W::authorTag, kMetadata),
    Text("copyrightTag", &W::copyrightTag, kMetadata),
    Text("keywordsTag", &W::keywordsTag, kMetadata),
    Text("commentsTag", &W::commentsTag, kMetadata),
    Row("useCaptionAsTitle", &W::useCaptionAsTitle, kMetadata, 0),
    // Export options.
    Text("exportPhotoFileType", &W::exportPhotoFileType, kExport),
    Text("exportVideoFileType", &W::exportVideoFileType, kExport),
    Unit(Row("exportPhotoQuality", &W::exportPhotoQuality, kExport, 0.924)),
    Row("exportVideoQuality", &W::exportVideoQuality, kExport, 0),
    Row("exportStripAllMetadata", &W::exportStripAllMetadata, kExport, 0),
    Row("exportStripGPSMetadata", &W::exportStripGPSMetadata, kExport, 0),
    Row("exportKeepCreatedDate", &W::exportKeepCreatedDate, kExport, 1),
    Row("exportKeepModifiedDate", &W::exportKeepModifiedDate, kExport, 0),
    Text("exportCustomAlbumName", &W::exportCustomAlbumName, kExport),
    // Text and arc text.
    Text("textFontName", &W::textFontName, kText, "Helvetica Neue"),
    Text("textFontName", &W::textFontName, kArc, "Helvetica", kCompared | F::kPlacement),
    Range(Row("textFontSize", &W::textFontSize, kTexts, 0.1, kCompared | F::kOutsideIsMissing), 0, 10),
    Row("textFontBold", &W::textFontBold, kTexts, 0),
    Row("textFontItalic", &W::textFontItalic, kTexts, 0),
    Row("textOutlined", &W::textOutlined, kTexts, 0),
    Row("textAlignment", &W::textAlignment, kTexts, 0),
    New(Range(Row("textArcSpacing", &W::textArcSpacing, kTexts, 1), 0, 10), 1),
    New(Range(Row("textVSpacing", &W::textVSpacing, kTexts, 1), 0, 10), 1),
    Range(Row("textArcRadius", &W::textArcRadius, kArc, 0.2), 0, kPixelSpan),
    Range(Row("textArcAngle0", &W::textArcAngle0, kArc, 0), -360, 360),
    Row("textArcOutward", &W::textArcOutward, kArc, 0),
    Row("textArcSizeToFit", &W::textArcSizeToFit, kArc, 0),
    Label(Unit(Row("colorR3", &W::colorR3, kArc, 1)), "WATERMARK > INNER-CIRCLE-COLOR"),
    Label(Unit(Row("colorG3", &W::colorG3, kArc, 1)), "WATERMARK > INNER-CIRCLE-COLOR"),
    Label(Unit(Row("colorB3", &W::colorB3, kArc, 1)), "WATERMARK > INNER-CIRCLE-COLOR"),
    Unit(Row("opacity3", &W::opacity3, kArc, 0)),
    // Pictures.
    Text("imageFileName", &W::imageFileName, kPictures, "", kCompared | F::kReadByHand),
    Range(Row("imageWidth", &W::imageWidth, kPictures, 0, kCompared | F::kPlacement), 0, kPixelSpan),
    Range(Row("imageHeight", &W::imageHeight, kPictures, 0, kCompared | F::kPlacement), 0, kPixelSpan),
    Range(Row("imageScale", &W::imageScale, kPictures, 0.4, kCompared | F::kPlacement), 0, kPixelSpan),
    Row("imageStretch", &W::imageStretch, kPictures, 0),
    Row("imageTinted", &W::imageTinted, kPictures, 0),
    Unit(Row("imageTintK", &W::imageTintK, kPictures, 0)),
    Row("imageIsOpaque", &W::imageIsOpaque, kPictures, 0),
    Row("imageWasImportedFromJPEG", &W::imageWasImportedFromJPEG, kPictures, 0),
    Row("imageTransparencyWarning", &W::imageTransparencyWarning, kPictures, 0),
    Row("imageNoResolutionWarning", &W::imageNoResolutionWarning, kPictures, 0),
    Range(Row("qrBorderSize", &W::qrBorderSize, kQR, 0), 0, 10),
    Row("signatureMode", &W::signatureMode, kSignature, 2),
    Range(Row("signatureBrushSize", &W::signatureBrushSize, kSignature, 10), 0, 1000),
    Row("signatureHideHint", &W::signatureHideHint, kSignature, 0),
    Unit(Row("scanContrast", &W::scanContrast, kSignature, 0)),
    Row("scanEmpty", &W::scanEmpty, kSignature, 0),
    // Vector clip art and borders.
    Range(Row("clipArtId", &W::clipArtId, kVector, 0, kCompared | F::kWriteIfNonZero), 0, kCrcSpan),
    Unit(Row("colorR3", &W::colorR3, kVector, 0.984314, kCompared | F::kPlacement)),
    Unit(Row("colorG3", &W::colorG3, kVector, 0.67451, kCompared | F::kPlacement)),
    Unit(Row("colorB3", &W::colorB3, kVector, 0.00784314, kCompared | F::kPlacement)),
    Unit(Row("opacity3", &W::opacity3, kVector, 0, kCompared | F::kPlacement)),
    Range(Row("clipArtId", &W::clipArtId, kBorder, 0, kCompared | F::kPlacement | F::kWriteIfNonZero), 0,
          kCrcSpan),
    Range(Row("borderInset", &W::borderInset, kBorder, 0), -kPixelSpan, kPixelSpan),
    Range(Row("borderShadowRadius", &W::borderShadowRadius, kBorder, -1, kCompared | F::kWriteIfNotNegative),
          -1, 100),
    // Every kind.
    Row("sizeInPixels", &W::sizeInPixels, kAll, 0, kCompared | F::kOneIsTrue),
    Row("hFlip", &W::hFlip, kAll, 0),
    Row("vFlip", &W::vFlip, kAll, 0),
    New(Row("tile", &W::tile, kAll, 0), 0),
    New(Range(Row("tileX0", &W::tileX0, kAll, 0.1), -10, 10), 0.1),
    New(Range(Row("tileY0", &W::tileY0, kAll, 0.1), -10, 10), 0.1),
    New(Range(Row("tileGap", &W::tileGap, kAll, 0), -0.5, 10), 0.1),
    New(Range(F{"tileGapX", &W::tileGapX, kAll, kAll, 0, "", &W::tileGap, kCompared, nullptr}, -0.5, 10),
        0.1),
    New(Range(F{"tileGapY", &W::tileGapY, kAll, kAll, 0, "", &W::tileGap, kCompared, nullptr}, -0.5, 10),
        0.1),
    // Kept elsewhere: the filter in its own file, the list's flash in memory.
    F{nullptr, &W::filter, kFilter, 0, 0, "", nullptr, kCompared | F::kNotStored, nullptr},
    F{nullptr, &W::isFlashPending, 0, 0, 0, "", nullptr, F::kNotStored, nullptr},
};

} // namespace

std::span<const WatermarkField> GetWatermarkFields()
{
    return kFields;
}

const WatermarkField* FindWatermarkField(WatermarkField::Member member, int32_t type)
{
    // The row must hold the same member and read the kind: colorR3 gives the row with missing
    // value 1 for kind 2 and the one with 0.984314 for kind 4. The first match wins, which matters
    // for the opacity of a crop, since the Placed row reads that kind too and stands earlier. A
    // member the kind does not read, such as qrBorderSize for a text, gives null.
    for (const WatermarkField& field : kFields)
        if (field.member == member && field.Reads(type)) return &field;
    return nullptr;
}

void ApplyWatermarkFieldNewValues(Watermark& record)
{
    for (const WatermarkField& field : kFields) {
        // The record's type is not asked: every kind gets these values, used or not, and
        // Watermark::SetNewDefaults lets the kind overrule them afterwards. Members without a new
        // value keep what they hold.
        if (!field.HasNewValue() || field.Has(F::kPlacement)) continue;
        const double value = field.newValue;
        std::visit(
            [&](auto member) {
                using M = decltype(member);
                // The branch is picked by member type at compile time: 1 becomes true for
                // horPinAuto, 3 stays 3 for horPosPin, and 0.09375 becomes a float for x. Text,
                // filter and memberless rows match no branch and are left alone.
                if constexpr (std::is_same_v<M, bool W::*>)
                    record.*member = value != 0;
                else if constexpr (std::is_same_v<M, int32_t W::*>)
                    record.*member = int32_t(value);
                else if constexpr (std::is_same_v<M, float W::*>)
                    record.*member = float(value);
                else if constexpr (std::is_same_v<M, double W::*>)
                    record.*member = value;
            },
            field.member);
    }
}

bool RepairWatermarkFieldRanges(Watermark& record)
{
    bool changed = false;
    const auto repair = [&](const WatermarkField& field, auto& value) {
        const double old = double(value);
        // This goes first because std::clamp would let NaN through. An infinite coverWidth becomes
        // 0.35, not the bound 10.
        double fixed = std::isfinite(old) ? old : field.missingNumber;
        // With this flag a textFontSize of 12 becomes 0.1, not the bound 10; a coverWidth of 12,
        // whose row lacks the flag, becomes 10.
        if (field.Has(F::kOutsideIsMissing) && !(fixed >= field.minimum && fixed <= field.maximum))
            fixed = field.missingNumber;
        // A coverFillMode of 7 becomes 3 here, while Watermark::NormalizeCover turns 7 into 0, so
        // the result depends on which runs first.
        fixed = std::clamp(fixed, field.minimum, field.maximum);
        using V = std::remove_reference_t<decltype(value)>;
        // Writes only on a change, so a record already in range is reported as unchanged. The
        // bounds in use are exact in their member's type; an upper bound of 0.1 on a float would
        // be rounded up when stored and reported as a change on every run.
        if (fixed != old || !std::isfinite(old)) {
            value = V(fixed);
            changed = true;
        }
    };
    for (const WatermarkField& field : kFields) {
        // The kind decides which limits hold: imageScale may reach 100 in a cover but 1000000 in a
        // picture kind, so walking the rows of all kinds would cut a picture's scale of 500 to
        // 100. Fields the kind does not read stay as they are, even when NaN.
        if (!field.HasRange() || !field.Reads(record.type)) continue;
        std::visit(
            [&](auto member) {
                using M = decltype(member);
                // The repair needs a value that converts to double, which a text or a filter does
                // not; bools are left out as well.
                if constexpr (std::is_same_v<M, int32_t W::*> || std::is_same_v<M, float W::*> ||
                              std::is_same_v<M, double W::*>)
                    repair(field, record.*member);
            },
            field.member);
    }
    return changed;
}
