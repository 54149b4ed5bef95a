#pragma once

#include "core/KwStr.h"

#include <cstdint>
#include <span>

class Watermark;

// What a watermark of a kind puts on an exported photo.
enum class WatermarkDrawing : int32_t
{
    Text,       // a line or block of text
    ArcText,    // text along an arc
    Picture,    // a picture of its own folder (image, QR code, signature)
    ClipArt,    // a piece of clip art of the catalogue
    Border,     // a frame of clip-art pieces around the photo
    Lines,      // guide lines over the photo
    Cover,      // covers over regions or faces
    HiddenText, // text hidden in the pixels; nothing visible
    Crop,       // changes the photo's frame
    Filter,     // changes the photo's colours
    Nothing,    // writes metadata or export options only
};

// One kind of watermark described once: the store's name, the names and icon the list shows, what it
// draws, whether one record of the kind may be active at a time, and the values a new record starts with.
// The canvas layers and the editor pages register against these kinds (WatermarkKindRegistry) instead of
// switching over the kind number.
struct WatermarkKind
{
    int32_t type;
    const char* storeName;   // the name in the store file ("TEXT" ...)
    const char* genericName; // the base of new records' names ("My Text Watermark"); null: the localised name
    const char* defaultNameKey; // the string-table key of the kind's localised default name
    const char* iconName;       // the list icon
    WatermarkDrawing drawing;
    bool hasPicture;             // keeps a picture file in its folder (kinds 3 to 7)
    bool hasPlacement;           // placed on the photo and shown by a canvas layer (not kinds 8 to 12)
    bool singleActiveOnCreate;   // creating one deactivates the others of the kind
    bool singleActiveOnActivate; // activating one from the list deactivates the others of the kind
    // Sets the values a new record of the kind starts with, after the values every kind starts with.
    void (*setNewDefaults)(Watermark& record, const KwStr& filterName);
};

// The kinds 1 to 14 in kind order; the descriptor of a kind, null for any other value.
std::span<const WatermarkKind> GetWatermarkKinds();
const WatermarkKind* GetWatermarkKind(int32_t type);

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
    Entry entries[15] = {};
};
