#pragma once

#include "PhotoFilter.h"

#include "core/KwStr.h"

#include <QtCore/QString>

#include <cstdint>
#include <vector>

// Radians in a degree of a record's angle, as the canvas and the export turn it.
inline constexpr double kRadiansPerDegree = 0.017453292519944444;

// One watermark of any of the fourteen kinds: one plain record that holds the fields of every kind
// side by side; each kind uses its own subset. The store (WatermarkStore) owns all records; everybody
// else keeps a record's id and looks the record up each time. Records are values: a copy owns copies of
// its strings and of its filter.
//
// Colours and opacities are components from 0 to 1, positions and sizes fractions of the photo unless a
// field says otherwise, times seconds since 1 January 2001.
class Watermark
{
public:
    enum Type : int32_t
    {
        TYPE_NONE = 0,
        TYPE_TEXT = 1,
        TYPE_ARC_TEXT = 2,
        TYPE_GRAPHIC = 3,
        TYPE_VECTOR = 4,
        TYPE_BORDER = 5,
        TYPE_QRCODE = 6,
        TYPE_SIGNATURE = 7,
        TYPE_STEGO = 8,
        TYPE_METADATA = 9,
        TYPE_EXPORT_OPS = 10,
        TYPE_CROP = 11,
        TYPE_FILTER = 12,
        TYPE_LINES = 13,
        TYPE_COVER = 14,
    };

    int32_t type = TYPE_NONE;
    double id = 0;          // a random positive number, unique in the store; names the watermark's folder
    KwStr name;             // shown in the list
    double timeCreated = 0; // 0: unset
    double timeModified = 0;
    bool isDefault = false;               // built-in sample ("default" in the store file)
    bool selected = false;                // active: drawn over the photo and applied on export
    bool isFlashPending = false;          // not stored: the list flashes the row once
    bool isSelectionLocked = false;       // pinned in the list
    bool isPositionLocked = false;        // the canvas refuses to move, scale or rotate it
    float x = 0, y = 0;                   // from the pinned edge of each axis; kind 14: the cover's top-left
    int32_t horPosPin = 0, verPosPin = 0; // 1 far edge, 2 centred, 3 near edge
    bool horPinAuto = false, verPinAuto = false;
    float angle = 0; // degrees
    bool hFlip = false, vFlip = false;
    bool tile = false;
    float tileX0 = 0, tileY0 = 0;
    float tileGap = 0;
    float tileGapX = 0, tileGapY = 0;
    int32_t sizeInPixels = 0; // unit of the editors' numbers: 1 pixels, 0 fractions; 0 after loading
    float opacity = 0;
    float colorR = 0, colorG = 0, colorB = 0;
    bool shadow = false;
    float shadowR = 0, shadowG = 0, shadowB = 0;
    float shadowK = 0;
    float colorR2 = 0, colorG2 = 0, colorB2 = 0, opacity2 = 0;
    float colorR3 = 0, colorG3 = 0, colorB3 = 0, opacity3 = 0;
    int32_t fx3d = 0; // 0 none, 1 and 2 edge effects, 3 and 4 relief effects
    bool fxTransparent = false;
    KwStr hiddenTextPassword; // empty: the default password of hidden text
    bool stegoForceJpegExport = false;
    float scanContrast = 0;
    bool scanEmpty = false;
    int32_t signatureMode = 0; // 2: drawing by hand
    float signatureBrushSize = 0;
    bool signatureHideHint = false;
    double clipArtId = 0; // the CRC-32 of the clip-art item's name
    float borderInset = 0;
    float borderShadowRadius = 0; // negative: none given
    float qrBorderSize = 0;
    KwStr text;
    KwStr textFontName;
    float textFontSize = 0; // fraction of the shorter side of the photo, 0 to 10
    bool textFontBold = false, textFontItalic = false, textOutlined = false;
    int32_t textAlignment = 0; // 0 natural, 1 left, 2 right, 3 centred
    float textArcSpacing = 0;  // 0 reads as 1
    float textVSpacing = 0;    // 0 reads as 1
    float textArcRadius = 0;
    float textArcAngle0 = 0;
    bool textArcOutward = false, textArcSizeToFit = false;
    KwStr imageFileName; // a plain file name in the folder, a bundle resource of a sample, or a clip-art name
    float imageWidth = 0, imageHeight = 0; // picture pixels; kind 11: the output size
    float imageScale = 0;
    bool imageStretch = false;
    bool imageTinted = false;
    float imageTintK = 0;
    bool imageIsOpaque = false, imageWasImportedFromJPEG = false, imageTransparencyWarning = false,
         imageNoResolutionWarning = false;
    KwStr authorTag, copyrightTag, keywordsTag, commentsTag;
    bool useCaptionAsTitle = false;
    KwStr exportPhotoFileType, exportVideoFileType;
    float exportPhotoQuality = 0;
    int32_t exportVideoQuality = 0;
    bool exportStripAllMetadata = false, exportStripGPSMetadata = false, exportKeepCreatedDate = false,
         exportKeepModifiedDate = false;
    KwStr exportCustomAlbumName;
    KwStr exportFileNamePattern;  // chosen on the pattern page; kept while the program runs, never stored
    int32_t sizeMode = 0;         // 0 square of imageWidth; 2 imageWidth by imageHeight
    float sizeDx = 0, sizeDy = 0; // -1 to 1
    float sizeZoom = 0;           // -10 to 10
    int32_t blendMode = 0;        // 1 to 3: the look depends on the pixels beneath
    PhotoFilter filter;
    float filterBlendLevel = 0;
    int32_t linesType = 0;
    float linesSize = 0, linesWidth = 0;
    bool linesCorners = false;
    int32_t coverFillMode = 0;  // 0 solid bar, 1 blur, 2 pixelate, 3 sunglasses
    int32_t coverShape = 0;     // 0 rounded bar, 1 rectangle, 2 oval
    int32_t coverPlacement = 0; // 0 manual, 1 eyes of each face, 2 each whole face
    float coverWidth = 0, coverHeight = 0;
    float coverCorners = 0;
    float coverStrength = 0;

    // Copies copy every field, id, selection, sample flag and times included; strings and the filter
    // are deep copies.
    Watermark() = default;
    Watermark(const Watermark&) = default;
    Watermark(Watermark&&) noexcept = default;
    Watermark& operator=(const Watermark&) = default;
    Watermark& operator=(Watermark&&) noexcept = default;
    ~Watermark() = default;

    // True when both describe the same watermark: every field but id, the times, isDefault, selected
    // and isFlashPending; names compare case-sensitively and numbers exactly.
    bool IsEqual(const Watermark& other) const;

    // Keeps a picture of its own (the kind descriptor's question, model/WatermarkKind.h).
    bool HasPicture() const;

    // The longest text a text field of a record holds (its name, its text, a tag, a password ...), in
    // characters as Qt counts them (UTF-16 units). The store's reader cuts longer texts of the store file
    // and of packages to it, the editors take no more, and a text made ready for drawing (its tokens
    // expanded) is cut to it as well, so that no text layout grows without bound.
    static constexpr int kMaxTextLength = 10000;
    // The text cut to kMaxTextLength characters (never inside a surrogate pair); the same text when it
    // is not longer.
    static QString CutText(const QString& text);
    static KwStr CutText(const KwStr& text);

    // The store-file name of a kind ("TEXT" ... "COVER"; "INVALID" for any other value), and the kind
    // of a name compared ignoring case (TYPE_NONE for an unknown one).
    static const char* GetTypeName(int32_t type);
    static int32_t GetTypeByName(const char* name);

    // Sets the values every new record of the kind starts with (the record's kind must be set and the
    // rest zero). Kinds 5, 7, 11 and 12 ask the services of WatermarkServices.h; filterName is the
    // store's default filter name.
    void SetNewDefaults(const KwStr& filterName);

    // The intensity of a cover: 12 + 24 x strength (strength clamped to 0..1 first), and its scale
    // (imageScale when above 0.0001, else 1).
    float GetCoverIntensity() const;
    float GetCoverScale() const;
    // Brings a cover's choices into their ranges, so that every drawing path reads them alike: an
    // unknown fill mode becomes solid (0), an unknown shape the rounded bar (0), sunglasses over the full
    // face (placement 2) sit on the eyes (placement 1); sizes, corners and strength that are not finite
    // numbers take the values of a record that lacks them (0.35, 0.12, 0.08, 0.5), and so does a position
    // or angle (0).
    void NormalizeCover();
};

// The localised default names of the kinds: one row {kind, key, text} per registered kind in kind order,
// the key from the kind's descriptor (defaultNameKey) and its text read from the string tables on first
// use and kept; and the text of one kind (the empty text for a number that is no kind). Any thread.
struct WatermarkDefaultName
{
    int32_t type;
    const char* key;
    QString text;
};
std::vector<WatermarkDefaultName> GetDefaultWatermarkNames();
QString GetDefaultWatermarkName(int32_t type);
