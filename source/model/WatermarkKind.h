#pragma once

#include "core/KwStr.h"

#include <cstdint>
#include <initializer_list>
#include <span>

class Watermark;

// What a watermark of a kind puts on an exported photo.
enum class WatermarkDrawing : int32_t
{
    Text,          // a line or block of text
    ArcText,       // text along an arc
    Picture,       // a picture file of its own folder
    QRCode,        // a QR code made from its text (a picture of its own folder)
    Signature,     // a signature drawn or scanned by the user (a picture of its own folder)
    ClipArt,       // a piece of clip art of the catalogue
    Border,        // a frame of clip-art pieces around the photo
    Lines,         // guide lines over the photo
    Cover,         // covers over regions or faces
    HiddenText,    // text hidden in the pixels; nothing visible
    Crop,          // changes the photo's frame
    Filter,        // changes the photo's colours
    Metadata,      // writes the exported file's metadata only
    ExportOptions, // sets the export's options only
    Nothing,       // changes nothing in an export
};

// How the canvas and an export lay a kind's layer out over the photo (CanvasWatermarkLayout::LayOutKind,
// one function for both).
enum class WatermarkLayout : int32_t
{
    None,             // no layer: changes the photo or the export only
    Text,             // sized by its text, placed by its pins, turned and flipped by its layer
    Picture,          // sized by its picture and scale, placed by its pins, turned and flipped by its layer
    FrameInsideCrop,  // over the photo (inside an active crop), upright, at its opacity and shadow
    OverPhoto,        // over the whole photo, upright, at its opacity and shadow
    RegionsOverPhoto, // over the whole photo, opaque; the layer places the record's regions itself
};

// Where a kind's picture comes from.
enum class WatermarkPictureSource : int32_t
{
    None,
    OwnFile,      // a picture file in the watermark's folder
    ClipArt,      // a piece of the clip-art catalogue
    DrawnByLayer, // drawn by the kind's layer in the picture pass (no file)
};

// What a pinch on the canvas scales.
enum class WatermarkPinch : int32_t
{
    None,
    FontSize,     // the text's font size, within the photo's clamps
    ArcRadius,    // the arc's radius (its automatic fit ends)
    CoverScale,   // the covers' scale
    PictureScale, // the picture's scale
};

// One kind of watermark described once: the store's name, the names and icon the list shows, what it
// draws, how it is laid out and handled on the canvas, whether one record of the kind may be active at a
// time, and the values a new record starts with. The canvas layers and the editor pages register against
// these kinds (WatermarkKindRegistry) and ask the named sets below instead of switching over kind numbers.
struct WatermarkKind
{
    int32_t type;
    const char* storeName;   // the name in the store file ("TEXT" ...)
    const char* genericName; // the base of new records' names ("My Text Watermark"); null: the localised name
    const char* defaultNameKey; // the string-table key of the kind's localised default name
    const char* iconName;       // the list icon
    WatermarkDrawing drawing;
    WatermarkPictureSource picture;
    bool hasPlacement; // placed on the photo and shown by a canvas layer (not the placement-free kinds)
    WatermarkLayout layout;
    bool fixedOnPhoto; // never dragged, pinched or turned on the canvas; a touch on it flashes it
    WatermarkPinch pinch;
    bool listShowsPicture;       // the list shows its picture as its thumbnail (else its icon)
    bool singleActiveOnCreate;   // creating one deactivates the others of the kind
    bool singleActiveOnActivate; // activating one from the list deactivates the others of the kind
    // Sets the values a new record of the kind starts with, after the field table's new-record values.
    void (*setNewDefaults)(Watermark& record, const KwStr& filterName);
    // The kind's editor page: its page id, an older id still accepted for it (null: none), and the help
    // topic its help button opens (0: the general one).
    const char* editorPage = nullptr;
    const char* editorOlderPage = nullptr;
    int32_t helpTopic = 0;

    // Keeps a picture of its own (a file in its folder, or a piece of clip art).
    bool HasPicture() const
    {
        return picture == WatermarkPictureSource::OwnFile || picture == WatermarkPictureSource::ClipArt;
    }
};

// The highest kind number a descriptor may have (the kind sets are bits over 0 to this).
constexpr int32_t kMaxWatermarkKind = 31;

// The registered kinds in kind order (1 to 14, then any added by AddWatermarkKind); the descriptor of a
// kind, null for any other value. Any thread.
std::span<const WatermarkKind> GetWatermarkKinds();
const WatermarkKind* GetWatermarkKind(int32_t type);

// Adds a kind described in full (its number above every registered one, at most kMaxWatermarkKind), on
// the main thread before any other thread asks for kinds; false when the number is taken or out of range.
// RemoveWatermarkKind takes an added kind away again (tests).
[[nodiscard]] bool AddWatermarkKind(const WatermarkKind& kind);
void RemoveWatermarkKind(int32_t type);

// A set of kinds, as bits over the kind numbers.
class WatermarkKindSet
{
public:
    constexpr WatermarkKindSet() = default;
    static constexpr WatermarkKindSet Of(std::initializer_list<int32_t> types)
    {
        WatermarkKindSet set;
        for (int32_t type : types)
            if (type >= 0 && type <= kMaxWatermarkKind) set.bits |= uint32_t(1) << type;
        return set;
    }
    static constexpr WatermarkKindSet All() { return FromBits(~uint32_t(0)); }
    static constexpr WatermarkKindSet FromBits(uint32_t bits)
    {
        WatermarkKindSet set;
        set.bits = bits;
        return set;
    }
    // The registered kinds whose descriptor answers true.
    template <class Test>
    static WatermarkKindSet Where(Test test)
    {
        WatermarkKindSet set;
        for (const WatermarkKind& kind : GetWatermarkKinds())
            if (test(kind)) set.bits |= uint32_t(1) << kind.type;
        return set;
    }
    constexpr bool Contains(int32_t type) const
    {
        return type >= 0 && type <= kMaxWatermarkKind && ((bits >> type) & 1u) != 0;
    }
    constexpr WatermarkKindSet operator|(WatermarkKindSet other) const { return FromBits(bits | other.bits); }
    constexpr WatermarkKindSet operator-(WatermarkKindSet other) const
    {
        return FromBits(bits & ~other.bits);
    }
    constexpr bool operator==(const WatermarkKindSet&) const = default;
    constexpr uint32_t Bits() const { return bits; }

private:
    uint32_t bits = 0;
};

// The named questions about a kind; every one answers false for a number that is no kind.
namespace WatermarkKinds {
bool IsKind(int32_t type);
bool HasPicture(int32_t type);          // keeps a picture of its own
bool IsPlacementFree(int32_t type);     // no position and no canvas layer
bool IsSingleActive(int32_t type);      // activating one deactivates the others of the kind
bool IsFixedOnPhoto(int32_t type);      // not moved, pinched or turned on the canvas
bool IsTiledAsPattern(int32_t type);    // its tile flag repeats it over the photo
bool ChangesPhoto(int32_t type);        // changes the photo's own pixels (crops, filters, covers)
WatermarkLayout Layout(int32_t type);   // None for a number that is no kind
WatermarkDrawing Drawing(int32_t type); // Nothing for a number that is no kind
bool Draws(int32_t type, WatermarkDrawing drawing);
// The first registered kind that draws this (in kind order); 0 when none does.
int32_t KindDrawing(WatermarkDrawing drawing);
WatermarkPictureSource PictureSource(int32_t type);
WatermarkPinch Pinch(int32_t type);
} // namespace WatermarkKinds

// A table that an upper library fills with one entry per kind (a canvas layer's factory, an editor page's
// factory): Register on the main thread at start-up, Find afterwards. MissingKinds names the kinds without
// an entry, for the registering library's own check.
template <class Entry>
class WatermarkKindRegistry
{
public:
    void Register(int32_t type, Entry entry)
    {
        if (GetWatermarkKind(type)) entries[type] = entry;
    }
    const Entry* Find(int32_t type) const
    {
        return GetWatermarkKind(type) && entries[type] ? &entries[type] : nullptr;
    }
    template <class Visit>
    void ForEachMissingKind(Visit visit) const
    {
        for (const WatermarkKind& kind : GetWatermarkKinds())
            if (!entries[kind.type]) visit(kind);
    }

private:
    Entry entries[kMaxWatermarkKind + 1] = {};
};
