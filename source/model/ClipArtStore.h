#pragma once

#include "core/KwArray.h"
#include "core/KwFilePath.h"
#include "core/KwGeometry.h"
#include "core/KwStr.h"
#include "imaging/KwImage.h"

#include <QtGui/QColor>

#include <atomic>
#include <cstdint>
#include <mutex>

class KwBitmap;
class Watermark;
class KwIniFile;

// The remembered size in points of an item's one-piece picture (0 by 0 until known). A composition on any
// thread writes it while the main thread reads it (a new border's picture size, the pickers), so width and
// height are one atomic word: a reader never sees one composition's width with another's height.
class ClipArtPieceSize
{
public:
    ClipArtPieceSize() = default;
    ClipArtPieceSize(const ClipArtPieceSize& other) : bits(other.bits.load()) {}
    ClipArtPieceSize& operator=(const ClipArtPieceSize& other)
    {
        bits = other.bits.load();
        return *this;
    }

    KwGSize Get() const;
    void Set(KwGSize size);

private:
    std::atomic<uint64_t> bits{0};
};

// One item of the clip-art catalogue: a piece of vector or bitmap art, or a frame. Its id is the
// CRC-32 of its file-name text (the clipArtId of vector and border watermarks).
struct ClipArt
{
    enum SourceFormat : int32_t
    {
        VECTOR = 0, // ".bsvg" pieces
        BITMAP = 1, // ".png" pieces
    };
    enum OutputScheme : int32_t
    {
        SOLID_COLOR_FRAME = 0,
        SIMPLE_ONE_PIECE = 1,
        CORNER_AND_SOLE_BARS = 2,
        CORNER_AND_TILED_BARS = 3,
    };

    double id = 0;       // CRC-32 of the file name text; 0 for an empty name
    double folderId = 0; // -1 no folder (borders); 0 a folder named but not declared before the item
    int32_t sourceFormat = VECTOR;
    int32_t outputScheme = SOLID_COLOR_FRAME;
    KwStr fileName; // base name of the pieces, without extension
    float scale0 = 0;
    float minScale = 0;
    float maxScale = 0;
    float iniScale = 0;
    float largeThumbScaleK = 0;
    float smallThumbScaleK = 0;
    ClipArtPieceSize pieceSize; // remembered when a one-piece picture is composed or a bitmap piece measured
    bool isMonochrome = false;
    bool isPreviewedInBlack = false;
    float r = -1, g = -1, b = -1, a = -1; // the item's own colour; -1: none

    bool HasOwnColor() const { return r != -1; }
};

// A folder of the catalogue; its id is the CRC-32 of its name.
struct ClipArtFolder
{
    KwStr name;
    double id = 0;
    double thumbnailId = 0; // the item that represents the folder; -1 none
    int32_t itemCount = 0;
    float thumbScale = 0;
    float iniScale = 0; // replaces the items' iniScale when not 0
    float minScale = 0; // replaces the items' minScale when not 0
    bool isPreviewedInBlack = false;
    float shadowLevel = 0;
    float r = -1, g = -1, b = -1, a = -1;
    bool isMonochrome = false;
};

// The clip-art catalogue that ships with the application: "ClipArt.ini" in the resources, with piece
// files and list files beside it, read once into folders and items; the pictures of its items
// (vector art, bitmap art and frames) and their thumbnail cache.
//
// "ClipArt.ini": a first section (conventionally [CLIP_ART]: fileFormatVersion 0..104, bundleVersion),
// then folder sections (names beginning with "FOLDER", any case) and item sections in file order.
// Folder keys: name, thumbnail, thumbScale, iniScale, minScale, isPreviewedInBlack, shadowLevel, r, g, b,
// a, isMonochrome, extListFile and the item scale keys for its list items. Item keys: fileName (".svg"
// VECTOR, ".png" BITMAP, none), folder ("Borders" or empty: none), outputScheme, sourceFormat,
// fileFormatVersion (105 and up dropped), scale0, minScale, maxScale, iniScale, largeThumbScaleK,
// smallThumbScaleK, isMonochrome, isPreviewedInBlack. List files: one item per line, "<monochrome>",
// "<colored>", "<r>" "<g>" "<b>" "<a>" colour tags, ";" comments, empty lines resetting the colour; the
// list ends at a line beginning with ".".
//
// Pieces: "<fileName>.bsvg" or ".png" (one piece), "_c" corner, "_h" and "_v" bar tiles, "_b" sole bar.
// They are read from copies in "Clip-Art/" of the shared data root, made from the resources on first
// use. Thumbnails are cached as PNG files in "clip-art-thumbnails/" of the temporary folder, named by
// item, width, kind and colour; the cache is emptied when the catalogue's bundleVersion rises above the
// setting WatermarkSettingsTable::kClipArtBundleVersion.
//
// The catalogue does not change after Load (apart from the remembered piece sizes, which are atomic), so
// any thread may read it. Compositions (GetImage) are serialised by one mutex.
class ClipArtStore
{
public:
    KwArray<ClipArt> items;
    KwArray<ClipArtFolder> folders;
    KwFilePath sharedFolderPath;

    ClipArtStore() = default;
    ClipArtStore(const ClipArtStore&) = delete;
    ClipArtStore& operator=(const ClipArtStore&) = delete;

    // ---- Catalogue

    // Reads "ClipArt.ini" of the application's resources. Call once on a fresh store.
    void Load();
    // Reads the catalogue file at the path; bare list-file names are looked up beside it first.
    void Load(const KwFilePath& catalogue);
    bool IsLoaded() const { return loadDone.load(); }

    // The readable path of a piece file (name with extension): its copy in the shared folder, made
    // from the application's resources when missing; empty when the piece exists nowhere.
    KwFilePath GetPieceFilePath(const KwStr& name);

    // Linear look-ups, the first match winning; null when none.
    ClipArt* FindItem(double id);
    ClipArtFolder* FindFolder(double id);
    // The first item whose file name equals the name ignoring case.
    ClipArt* FindItemByName(const KwStr& name);
    // The first border frame (an item outside every folder).
    ClipArt* FindFirstBorderFrame();

    // The CRC-32 of the text's UTF-8 bytes as written; 0 for the empty text.
    static double GetNameId(const char* text);

    // ---- Pictures

    // The size of the item: when it does not know it yet, it renders itself once at 64 by 64 and keeps
    // the rendered image's size. False when there is no such item or no image.
    bool GetItemSize(double id, KwGSize* size);

    // The composed picture of the item at width x height points: the one piece, or the frame of its
    // scheme with the corner size from the scale, inset by insetK x half the shorter side. Colours
    // are 0..1 components; the second colour applies when its alpha is not 0. Null when there is no
    // item or no picture.
    KwImage GetImage(double id, float width, float height, uint32_t flags, float scale, float insetK,
                     float red, float green, float blue, float strength, float red2, float green2,
                     float blue2, float alpha2);
    // Draws one piece (letter 0: the whole picture) of the item into the bitmap.
    void LoadPieceBitmap(KwBitmap* bitmap, ClipArt* item, char letter, float width, float height,
                         uint32_t flags, const QColor& colour, float strength, const QColor& colour2);

    // The picture of a vector or border watermark (of gWatermarkStore) for the canvas and the export (at the
    // screen scale unless an export renders or the retina setting is off: WatermarkItemServices);
    // null for other kinds and unknown ids.
    KwImage GetCanvasImage(double watermarkId, float width, float height);
    // The same for a copy of the record (any thread: reads no record of the store).
    KwImage GetCanvasImage(const Watermark& record, float width, float height);

    // ---- Thumbnails

    // The thumbnail of kind 's', 'S', 'B' or another letter, from the cache or newly rendered (then
    // written to the cache on "AUTO-QUEUE"). Null for id 0 or an unknown id.
    KwImage GetThumbnail(double id, float width, float height, char kind);
    // The cached thumbnail when its file exists; never renders.
    KwImage HasThumbnailReady(double id, float width, float height, char kind);
    // The thumbnail of the folder's representative item, or the icon "ClipArtFolder".
    KwImage GetFolderThumbnail(double folderId, float width, float height);
    // The cache file of a thumbnail: "<fileName>_<width>_<kind>_<colour>_thumb.png"; empty for an
    // unknown id. The colour part is the colour the kind renders with at this moment (white flag
    // included), so one colour's thumbnail is never served for another.
    KwFilePath GetThumbnailFilePath(double id, float width, char kind);
    // The cache folder, created when missing.
    static KwFilePath GetThumbnailsFolderPath();

private:
    void ReadFolder(KwIniFile& ini, int index, const KwFilePath& catalogue);
    void ReadItem(KwIniFile& ini, int index);
    void ReadListFile(ClipArtFolder& folder, KwIniFile& ini, const KwFilePath& path);
    void ReadScales(KwIniFile& ini, ClipArt& item);
    // The colour of a thumbnail kind for the item; consumes the white flag when asked to.
    QColor ThumbnailColor(const ClipArt& item, char kind, bool consume);

    std::atomic<bool> loadDone{false};
    std::mutex compositionLock; // one composition at a time
};

// The process-wide catalogue: made and loaded by the first caller (thread-safe), never freed.
ClipArtStore& GetClipArtStore();

// Set by a caller just before asking for one thumbnail (the watermark list, for each row): the next
// rendering of kind 's' or 'S' of an item that is not a solid frame consumes it, and renders
// monochrome vector art without its own colour in white.
extern std::atomic<bool> forceWhiteClipArtThumbnail;
