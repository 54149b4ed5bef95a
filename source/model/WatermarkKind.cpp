/*
 * Describes the built-in watermark kinds as rows of a table, each with a function that fills in a
 * new record's starting values, and answers questions about a kind by its number. The rows are
 * copied on first use into one shared table, where an index array turns a kind number into a row
 * position. Adding or removing a kind changes the rows and then rebuilds that index. The named
 * questions go through the lookup, so an unknown number gets a neutral answer. Lookups take no
 * lock, so the table must not change while other threads read it.
 */
#include "WatermarkKind.h"

#include "ClipArtStore.h"
#include "SystemPhotoFilters.h"
#include "Watermark.h"
#include "WatermarkServices.h"

#include "core/KwMainThread.h"

#include <algorithm>
#include <array>
#include <vector>

namespace {

using W = Watermark;

// Takes three references because a record keeps each colour as loose float members, not as one
// value. Channels run from 0 to 1.
void SetColor(float& r, float& g, float& b, float red, float green, float blue)
{
    r = red;
    g = green;
    b = blue;
}

// Like the other default functions, this runs after the field table's values: what it assigns
// wins, and what it leaves out keeps the table's value. The unnamed second parameter is there only
// to fit the setNewDefaults signature.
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

// The second and third colours get definite values, white and yellow, although opacity2 and
// opacity3 start at 0.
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
    // Arc text has no relief or hollow letters (a load takes them off): a new record starts without them,
    // so that it reads back as it was written.
    w.fx3d = 0;
    w.fxTransparent = false;
}

// The tint starts switched on but with imageTintK at 0, whereas a signature starts with 0.75.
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
    // Byte channels brought into the 0 to 1 range: 251, 172 and 2 become about 0.984, 0.675 and
    // 0.008. The f suffix matters, because an integer division would give 0 for all three.
    SetColor(w.colorR3, w.colorG3, w.colorB3, 251 / 255.0f, 172 / 255.0f, 2 / 255.0f);
    w.opacity3 = 0;
}

void BorderDefaults(W& w, const KwStr&)
{
    // Set before the catalogue is asked, so a record that leaves through the early return below
    // keeps -1. When a frame is found, this becomes 0 further down.
    w.borderShadowRadius = -1;
    // The catalogue's default frame; a catalogue without it gives its first frame, so that a new border
    // always has one to draw.
    ClipArtStore& catalogue = GetClipArtStore();
    const ClipArt* item = catalogue.FindItem(2065965660.0);
    if (!item) item = catalogue.FindFirstBorderFrame();
    // scale0 is a divisor below, so a zero or negative one has to stop here. The negated
    // comparison also catches a NaN, which a test for scale0 <= 0 would let through. After this
    // return the record has no frame, size or colour from this function.
    if (!item || !(item->scale0 > 0)) return;
    w.clipArtId = item->id;
    const KwGSize piece = item->pieceSize.Get();
    w.imageWidth = piece.w;
    w.imageHeight = piece.h;
    // Makes imageScale times scale0 come to 0.08 whichever frame was chosen: a scale0 of 0.5 gives
    // 0.16, and a scale0 of 2 gives 0.04.
    w.imageScale = 0.08f / item->scale0;
    w.opacity = 0.6f;
    SetColor(w.colorR, w.colorG, w.colorB, 0.5f, 0.5f, 0.5f);
    w.opacity2 = 0;
    w.borderInset = 0.1f;
    w.borderShadowRadius = 0;
    w.shadow = false;
    w.shadowK = 0;
}

// A QR code keeps a picture file as bitmaps and signatures do, but starts untinted and at half
// their scale, 0.15 against 0.3.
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
    // Asked from the services rather than fixed here, so the starting contrast depends on what
    // they answer at the moment the record is made.
    w.scanContrast = GetWatermarkServices().GetSignatureScanContrast();
    w.signatureHideHint = false;
    w.scanEmpty = false;
}

void StegoDefaults(W& w, const KwStr&)
{
    w.stegoForceJpegExport = true;
}

// Does nothing, but the row still needs a function: AddWatermarkKind refuses a kind whose
// setNewDefaults is null, so registered kinds can be expected to have one.
void MetadataDefaults(W&, const KwStr&) {}

void ExportOpsDefaults(W& w, const KwStr&)
{
    w.exportPhotoQuality = 0.924f;
    w.exportVideoQuality = 0;
    w.exportKeepCreatedDate = true;
    // The chain stores false in all three switches: a new record strips no metadata, and of the
    // two dates it keeps only the creation date.
    w.exportStripAllMetadata = w.exportStripGPSMetadata = w.exportKeepModifiedDate = false;
}

void CropDefaults(W& w, const KwStr&)
{
    w.sizeMode = 0;
    // Asked while the new record is still inactive, so that the answer is the photo's own size.
    const bool wasSelected = w.selected;
    // The flag is put back right after the two size questions, so the caller's state survives.
    // Code added in between must not return early, or the record would stay inactive.
    w.selected = false;
    WatermarkServices& services = GetWatermarkServices();
    const float width = services.GetImageWidth(), height = services.GetImageHeight();
    w.selected = wasSelected;
    const float side = std::min(width, height);
    float sideW = side, sideH = side;
    // Normally the crop is a square on the shorter side: 4000 by 3000 gives 3000. When that side
    // is not above 0, the two sizes are kept apart so that one known size still counts: 0 by 800
    // goes on as 0 and 800 and ends as 800.
    if (!(side > 0)) {
        sideW = width;
        sideH = height;
    }
    sideW = std::max(sideW, 64.0f);
    sideH = std::max(sideH, 64.0f);
    // Both members get the same number, so the result is square, from 64 to 6400. A photo of 8000
    // by 7000 gives 6400, one of 40 by 30 gives 64, and so does a size of 0 by 0.
    w.imageWidth = w.imageHeight = std::min(std::max(sideW, sideH), 6400.0f);
    w.opacity = 1;
    SetColor(w.colorR, w.colorG, w.colorB, 0, 0, 0);
    w.sizeInPixels = 0;
}

void FilterDefaults(W& w, const KwStr& filterName)
{
    // The one default function that uses the filter name. A name without a system filter leaves
    // w.filter as it was, while the blend level is set either way. The record takes a clone, so
    // that editing it does not touch the shared system filter.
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
    // Centres the cover: (1 - 0.35) / 2 is 0.325 and (1 - 0.15) / 2 is 0.425. Changing coverWidth
    // or coverHeight above calls for new values here.
    w.x = 0.325f;
    w.y = 0.425f;
    w.imageScale = 1;
    w.angle = 0;
    w.opacity = 1;
    SetColor(w.colorR, w.colorG, w.colorB, 0, 0, 0);
}

using D = WatermarkDrawing;
using L = WatermarkLayout;
using P = WatermarkPictureSource;
using Pinch = WatermarkPinch;

// Every kind, in kind order. A new kind is one row here, its canvas layer and its editor page.
const WatermarkKind kKinds[] = {
    {.type = W::TYPE_TEXT,
     .storeName = "TEXT",
     .genericName = "My Text Watermark",
     .defaultNameKey = "WATERMARK > DEFAULT-NAME > TEXT",
     .iconName = "TextWatermark",
     .drawing = D::Text,
     .picture = P::None,
     .hasPlacement = true,
     .layout = L::Text,
     .fixedOnPhoto = false,
     .pinch = Pinch::FontSize,
     .listShowsPicture = false,
     .singleActiveOnCreate = false,
     .singleActiveOnActivate = false,
     .setNewDefaults = TextDefaults,
     .editorPage = "TextWatermarkPanel",
     .editorOlderPage = nullptr,
     .helpTopic = 5},
    {.type = W::TYPE_ARC_TEXT,
     .storeName = "ARC_TEXT",
     .genericName = "My Arc-Text Watermark",
     .defaultNameKey = "WATERMARK > DEFAULT-NAME > ARC-TEXT",
     .iconName = "ArcTextWatermark",
     .drawing = D::ArcText,
     .picture = P::None,
     .hasPlacement = true,
     .layout = L::Text,
     .fixedOnPhoto = false,
     .pinch = Pinch::ArcRadius,
     .listShowsPicture = false,
     .singleActiveOnCreate = false,
     .singleActiveOnActivate = false,
     .setNewDefaults = ArcTextDefaults,
     .editorPage = "ArcTextWatermarkPanel",
     .editorOlderPage = nullptr,
     .helpTopic = 6},
    {.type = W::TYPE_GRAPHIC,
     .storeName = "GRAPHIC",
     .genericName = "My Bitmap Watermark",
     .defaultNameKey = "WATERMARK > DEFAULT-NAME > BITMAP",
     .iconName = "GraphicWatermark",
     .drawing = D::Picture,
     .picture = P::OwnFile,
     .hasPlacement = true,
     .layout = L::Picture,
     .fixedOnPhoto = false,
     .pinch = Pinch::PictureScale,
     .listShowsPicture = true,
     .singleActiveOnCreate = false,
     .singleActiveOnActivate = false,
     .setNewDefaults = GraphicDefaults,
     .editorPage = "ImageWatermarkPanel",
     .editorOlderPage = nullptr,
     .helpTopic = 7},
    {.type = W::TYPE_VECTOR,
     .storeName = "VECTOR",
     .genericName = "My Vector Watermark",
     .defaultNameKey = "WATERMARK > DEFAULT-NAME > VECTOR",
     .iconName = "StickerWatermark",
     .drawing = D::ClipArt,
     .picture = P::ClipArt,
     .hasPlacement = true,
     .layout = L::Picture,
     .fixedOnPhoto = false,
     .pinch = Pinch::PictureScale,
     .listShowsPicture = true,
     .singleActiveOnCreate = false,
     .singleActiveOnActivate = false,
     .setNewDefaults = VectorDefaults,
     .editorPage = "VectorWatermarkPanel",
     .editorOlderPage = nullptr,
     .helpTopic = 10},
    {.type = W::TYPE_BORDER,
     .storeName = "BORDER",
     .genericName = "My Border Watermark",
     .defaultNameKey = "WATERMARK > DEFAULT-NAME > BORDER",
     .iconName = "BorderWatermark",
     .drawing = D::Border,
     .picture = P::ClipArt,
     .hasPlacement = true,
     .layout = L::FrameInsideCrop,
     .fixedOnPhoto = true,
     .pinch = Pinch::PictureScale,
     .listShowsPicture = true,
     .singleActiveOnCreate = true,
     .singleActiveOnActivate = true,
     .setNewDefaults = BorderDefaults,
     .editorPage = "BorderWatermarkPanel",
     .editorOlderPage = nullptr,
     .helpTopic = 11},
    {.type = W::TYPE_QRCODE,
     .storeName = "QRCODE",
     .genericName = "My QR-Code Watermark",
     .defaultNameKey = "WATERMARK > DEFAULT-NAME > QR-CODE",
     .iconName = "QRCodeWatermark",
     .drawing = D::QRCode,
     .picture = P::OwnFile,
     .hasPlacement = true,
     .layout = L::Picture,
     .fixedOnPhoto = false,
     .pinch = Pinch::PictureScale,
     .listShowsPicture = false,
     .singleActiveOnCreate = false,
     .singleActiveOnActivate = false,
     .setNewDefaults = QRCodeDefaults,
     .editorPage = "QRCodeWatermarkPanel",
     .editorOlderPage = nullptr,
     .helpTopic = 8},
    {.type = W::TYPE_SIGNATURE,
     .storeName = "SIGNATURE",
     .genericName = "My Signature Watermark",
     .defaultNameKey = "WATERMARK > DEFAULT-NAME > SIGNATURE",
     .iconName = "SignatureWatermark",
     .drawing = D::Signature,
     .picture = P::OwnFile,
     .hasPlacement = true,
     .layout = L::Picture,
     .fixedOnPhoto = false,
     .pinch = Pinch::PictureScale,
     .listShowsPicture = true,
     .singleActiveOnCreate = false,
     .singleActiveOnActivate = false,
     .setNewDefaults = SignatureDefaults,
     .editorPage = "SignatureWatermarkPage",
     .editorOlderPage = nullptr,
     .helpTopic = 9},
    {.type = W::TYPE_STEGO,
     .storeName = "STEGO",
     .genericName = "My Veilprint Watermark",
     .defaultNameKey = "WATERMARK > DEFAULT-NAME > VEIL-PRINT",
     .iconName = "HiddenTextWatermark",
     .drawing = D::HiddenText,
     .picture = P::None,
     .hasPlacement = false,
     .layout = L::None,
     .fixedOnPhoto = false,
     .pinch = Pinch::None,
     .listShowsPicture = false,
     .singleActiveOnCreate = true,
     .singleActiveOnActivate = true,
     .setNewDefaults = StegoDefaults,
     .editorPage = "HiddenTextWatermarkPanel",
     .editorOlderPage = nullptr,
     .helpTopic = 14},
    {.type = W::TYPE_METADATA,
     .storeName = "METADATA",
     .genericName = nullptr,
     .defaultNameKey = "WATERMARK > DEFAULT-NAME > METADATA",
     .iconName = "PhotoTagsWatermark",
     .drawing = D::Metadata,
     .picture = P::None,
     .hasPlacement = false,
     .layout = L::None,
     .fixedOnPhoto = false,
     .pinch = Pinch::None,
     .listShowsPicture = false,
     .singleActiveOnCreate = true,
     .singleActiveOnActivate = true,
     .setNewDefaults = MetadataDefaults,
     .editorPage = "MetadataWatermarkPanel",
     .editorOlderPage = nullptr,
     .helpTopic = 13},
    {.type = W::TYPE_EXPORT_OPS,
     .storeName = "EXPORT_OPS",
     .genericName = nullptr,
     .defaultNameKey = "WATERMARK > DEFAULT-NAME > EXPORT-OPS",
     .iconName = "ExportOpsWatermark",
     .drawing = D::ExportOptions,
     .picture = P::None,
     .hasPlacement = false,
     .layout = L::None,
     .fixedOnPhoto = false,
     .pinch = Pinch::None,
     .listShowsPicture = false,
     .singleActiveOnCreate = true,
     .singleActiveOnActivate = true,
     .setNewDefaults = ExportOpsDefaults,
     .editorPage = "ExportOpsWatermarkPage",
     .editorOlderPage = nullptr,
     .helpTopic = 15},
    {.type = W::TYPE_CROP,
     .storeName = "CROP",
     .genericName = nullptr,
     .defaultNameKey = "WATERMARK > DEFAULT-NAME > SIZE",
     .iconName = "CropWatermark",
     .drawing = D::Crop,
     .picture = P::None,
     .hasPlacement = false,
     .layout = L::None,
     .fixedOnPhoto = false,
     .pinch = Pinch::None,
     .listShowsPicture = false,
     .singleActiveOnCreate = true,
     .singleActiveOnActivate = true,
     .setNewDefaults = CropDefaults,
     .editorPage = "PhotoCropWatermarkPanel",
     .editorOlderPage = nullptr,
     .helpTopic = 16},
    {.type = W::TYPE_FILTER,
     .storeName = "FILTER",
     .genericName = nullptr,
     .defaultNameKey = "WATERMARK > DEFAULT-NAME > FILTER",
     .iconName = "FilterWatermark",
     .drawing = D::Filter,
     .picture = P::None,
     .hasPlacement = false,
     .layout = L::None,
     .fixedOnPhoto = false,
     .pinch = Pinch::None,
     .listShowsPicture = false,
     .singleActiveOnCreate = true,
     .singleActiveOnActivate = false,
     .setNewDefaults = FilterDefaults,
     .editorPage = "FilterWatermarkPage",
     .editorOlderPage = "PhotoFilterWatermarkPanel",
     .helpTopic = 17},
    {.type = W::TYPE_LINES,
     .storeName = "LINES",
     .genericName = "My Lines Watermark",
     .defaultNameKey = "WATERMARK > DEFAULT-NAME > LINES",
     .iconName = "LinesWatermark",
     .drawing = D::Lines,
     .picture = P::DrawnByLayer,
     .hasPlacement = true,
     .layout = L::OverPhoto,
     .fixedOnPhoto = true,
     .pinch = Pinch::PictureScale,
     .listShowsPicture = false,
     .singleActiveOnCreate = false,
     .singleActiveOnActivate = true,
     .setNewDefaults = LinesDefaults,
     .editorPage = "LinesWatermarkPage",
     .editorOlderPage = "LinesWatermarkPanel",
     .helpTopic = 12},
    {.type = W::TYPE_COVER,
     .storeName = "COVER",
     .genericName = nullptr,
     .defaultNameKey = "WATERMARK > DEFAULT-NAME > CENSOR",
     .iconName = "CensorWatermark",
     .drawing = D::Cover,
     .picture = P::None,
     .hasPlacement = true,
     .layout = L::RegionsOverPhoto,
     .fixedOnPhoto = false,
     .pinch = Pinch::CoverScale,
     .listShowsPicture = false,
     .singleActiveOnCreate = false,
     .singleActiveOnActivate = false,
     .setNewDefaults = CoverDefaults,
     .editorPage = "CensorWatermarkPage",
     .editorOlderPage = nullptr,
     .helpTopic = 4},
};

// The registered kinds: the built-in rows, then the added ones; and the descriptor by kind number.
struct KindTable
{
    // Rows stay in rising kind order and the built-in ones are never removed, so back() exists and
    // holds the highest number. Adding or removing a row can move the others, which invalidates
    // pointers and spans given out earlier.
    std::vector<WatermarkKind> kinds;
    // Position in kinds for each kind number, -1 where none is registered: with kinds 1 to 14,
    // number 1 holds 0, number 14 holds 13 and number 0 holds -1.
    std::array<int, kMaxWatermarkKind + 1> indexOf{};

    KindTable() : kinds(std::begin(kKinds), std::end(kKinds)) { Reindex(); }
    // Rebuilds everything, because an erased row shifts the later ones down. Clearing first also
    // returns a removed number to -1. Types are used as subscripts unchecked, so they must already
    // lie within 0 to kMaxWatermarkKind.
    void Reindex()
    {
        indexOf.fill(-1);
        for (size_t i = 0; i < kinds.size(); ++i) indexOf[size_t(kinds[i].type)] = int(i);
    }
};

// Built on the first call, so it is ready even for callers that run while other global objects are
// being constructed. The language makes other threads wait for that construction, but does not
// guard later changes.
KindTable& Table()
{
    static KindTable table;
    return table;
}

} // namespace

// The span looks straight into the table's vector, so take a new one after a kind is added or
// removed.
std::span<const WatermarkKind> GetWatermarkKinds()
{
    return Table().kinds;
}

const WatermarkKind* GetWatermarkKind(int32_t type)
{
    // Must come before the subscript: a negative number cast to size_t would become a huge index.
    if (type < 0 || type > kMaxWatermarkKind) return nullptr;
    const KindTable& table = Table();
    const int index = table.indexOf[size_t(type)];
    // Points into the vector, so the descriptor should not be kept across an add or a remove.
    return index < 0 ? nullptr : &table.kinds[size_t(index)];
}

bool AddWatermarkKind(const WatermarkKind& kind)
{
    KW_ASSERT_MAIN_THREAD();
    KindTable& table = Table();
    // Comparing with the last row both refuses duplicates and keeps the rows sorted. After 14,
    // number 20 is accepted, and 17 is then refused although it is free.
    if (kind.type <= table.kinds.back().type || kind.type > kMaxWatermarkKind || !kind.storeName ||
        !kind.setNewDefaults)
        return false;
    // Copies the descriptor but not its texts, which are plain pointers: the strings must live as
    // long as the kind stays registered, as literals do.
    table.kinds.push_back(kind);
    table.Reindex();
    return true;
}

void RemoveWatermarkKind(int32_t type)
{
    KW_ASSERT_MAIN_THREAD();
    KindTable& table = Table();
    // Works because the built-in kinds are numbered from 1 without gaps, so their count, 14, is
    // also their highest number. Zero and negative numbers stop here too.
    if (type <= int32_t(std::size(kKinds))) return; // the built-in kinds stay
    // A number that was never added matches no row, and the table stays as it was.
    std::erase_if(table.kinds, [type](const WatermarkKind& kind) { return kind.type == type; });
    table.Reindex();
}

namespace WatermarkKinds {

bool IsKind(int32_t type)
{
    return GetWatermarkKind(type) != nullptr;
}

// Lines answer false: their layer draws the picture, with no file or clip art behind it.
bool HasPicture(int32_t type)
{
    const WatermarkKind* kind = GetWatermarkKind(type);
    return kind && kind->HasPicture();
}

// Not the plain opposite of hasPlacement: an unknown number must answer false here too, so the
// kind's existence is tested first.
bool IsPlacementFree(int32_t type)
{
    const WatermarkKind* kind = GetWatermarkKind(type);
    return kind && !kind->hasPlacement;
}

// Reads the activation flag only. It differs from the creation flag for two built-in kinds:
// filters are single on creation but not on activation, and lines the other way round.
bool IsSingleActive(int32_t type)
{
    const WatermarkKind* kind = GetWatermarkKind(type);
    return kind && kind->singleActiveOnActivate;
}

bool IsFixedOnPhoto(int32_t type)
{
    const WatermarkKind* kind = GetWatermarkKind(type);
    return kind && kind->fixedOnPhoto;
}

// Decided by layout, so an added kind needs no change here. Borders are left out by their frame
// layout, and an unknown number by the None that Layout returns for it.
bool IsTiledAsPattern(int32_t type)
{
    const WatermarkLayout layout = Layout(type);
    return layout != WatermarkLayout::None && layout != WatermarkLayout::FrameInsideCrop;
}

// Goes by what the kind draws, so an added kind that crops, filters or covers counts as well.
// Hidden text answers false.
bool ChangesPhoto(int32_t type)
{
    const WatermarkKind* kind = GetWatermarkKind(type);
    return kind && (kind->drawing == WatermarkDrawing::Crop || kind->drawing == WatermarkDrawing::Filter ||
                    kind->drawing == WatermarkDrawing::Cover);
}

WatermarkLayout Layout(int32_t type)
{
    const WatermarkKind* kind = GetWatermarkKind(type);
    return kind ? kind->layout : WatermarkLayout::None;
}

WatermarkDrawing Drawing(int32_t type)
{
    const WatermarkKind* kind = GetWatermarkKind(type);
    return kind ? kind->drawing : WatermarkDrawing::Nothing;
}

// Differs from comparing the result of Drawing: for an unknown number Drawing returns Nothing, yet
// asking here whether it draws Nothing gives false.
bool Draws(int32_t type, WatermarkDrawing drawing)
{
    const WatermarkKind* kind = GetWatermarkKind(type);
    return kind && kind->drawing == drawing;
}

// When several kinds share a drawing the lowest number wins, so a built-in kind comes before an
// added one.
int32_t KindDrawing(WatermarkDrawing drawing)
{
    for (const WatermarkKind& kind : GetWatermarkKinds())
        if (kind.drawing == drawing) return kind.type;
    // Cannot be mistaken for a kind, since the built-in numbers start at 1 and added ones lie
    // above them.
    return 0;
}

// None is the answer both for a kind without a picture and for an unknown number; IsKind tells the
// two apart.
WatermarkPictureSource PictureSource(int32_t type)
{
    const WatermarkKind* kind = GetWatermarkKind(type);
    return kind ? kind->picture : WatermarkPictureSource::None;
}

// An unknown number gets None, the same answer as a kind that a pinch does not scale, so callers
// need no check of their own.
WatermarkPinch Pinch(int32_t type)
{
    const WatermarkKind* kind = GetWatermarkKind(type);
    return kind ? kind->pinch : WatermarkPinch::None;
}

} // namespace WatermarkKinds
