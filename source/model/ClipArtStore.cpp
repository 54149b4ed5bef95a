/*
 * Builds the catalogue and finds things in it. Load walks the sections of the ini file in order
 * and passes each one to ReadFolder or ReadItem; a folder may bring in further items from its list
 * file. Because items take scales, counts and ids from folders already read, a folder section has
 * to come before the items that name it. The drawing code then uses the look-ups and
 * GetPieceFilePath, which supplies the files. GetClipArtStore runs the load once and hands out the
 * finished store.
 */
#include "ClipArtStore.h"
#include "WatermarkSettingsTable.h"

#include "core/KwAsyncQueue.h"
#include "core/KwCNumber.h"
#include "core/KwFile.h"
#include "core/KwFileDir.h"
#include "core/KwIniFile.h"
#include "core/KwPrint.h"

#include <zlib.h>

#include <QtCore/QElapsedTimer>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>

std::atomic<bool> forceWhiteClipArtThumbnail{false};

namespace {
// Set when a catalogue load has ended (process-wide); the deferred store of the bundle version waits
// for it.
std::atomic<bool> anyLoadDone{false};
} // namespace

namespace {

constexpr const char* kCatalogueName = "ClipArt.ini";
// An exclusive limit: a catalogue with this many sections after the first is not read at all.
constexpr int kMaxSections = 4096;
// A longer line is not dropped; its remainder is read as the next line.
constexpr size_t kMaxListLine = 131071;

// Item defaults.
constexpr float kScale0 = 1, kMinScale = 0.06f, kMaxScale = 1, kIniScale = 0.23f, kLargeThumbScaleK = 1,
                kSmallThumbScaleK = 0.64f;

// Reads from the section that Load has selected, so it is of use only after SelectSectionAt.
float Float(KwIniFile& ini, const char* key, float defaultValue)
{
    return float(ini.GetFloat(nullptr, key, defaultValue));
}

// A colour component: a value above 1 is on the 0..255 scale.
float Component(double value)
{
    // 128 becomes about 0.5, while 1 stays 1 and means full strength. The marker -1 for "no
    // colour" passes through unchanged.
    return float(value > 1 ? value / 255 : value);
}

// The extension of the last path component without its dot ("" when none), and the text before it.
std::string SplitExt(const std::string& text, std::string* base)
{
    const size_t slash = text.find_last_of('/');
    const size_t start = slash == std::string::npos ? 0 : slash + 1;
    const size_t dot = text.find_last_of('.');
    // A dot counts only inside the last component and not as its first character. "art/rose.svg"
    // gives "svg" and "art/rose"; "v1.2/rose" and ".png" have no extension and come back whole in
    // base.
    if (dot == std::string::npos || dot <= start) {
        if (base) *base = text;
        return std::string();
    }
    if (base) *base = text.substr(0, dot);
    return text.substr(dot + 1);
}

bool EqualsNoCase(const std::string& a, const char* b)
{
    const size_t n = std::strlen(b);
    if (a.size() != n) return false;
    // The casts matter: tolower is undefined for negative char values, which UTF-8 bytes can be.
    for (size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

std::string LastComponent(const std::string& text)
{
    const size_t slash = text.find_last_of('/');
    return slash == std::string::npos ? text : text.substr(slash + 1);
}

} // namespace

double ClipArtStore::GetNameId(const char* text)
{
    if (!text || !*text) return 0;
    // A double holds each 32-bit value exactly, so ids can be compared with ==. A CRC is never
    // negative, which leaves -1 free as the marker for "none". Upper and lower case give different
    // ids.
    return double(crc32(0, reinterpret_cast<const Bytef*>(text), uInt(std::strlen(text))));
}

ClipArt* ClipArtStore::FindItem(double id)
{
    for (ClipArt& item : items)
        if (item.id == id) return &item;
    return nullptr;
}

ClipArtFolder* ClipArtStore::FindFolder(double id)
{
    for (ClipArtFolder& folder : folders)
        if (folder.id == id) return &folder;
    return nullptr;
}

void ClipArtStore::Load()
{
    Load(KwFilePath::GetAppPath(kCatalogueName));
}

void ClipArtStore::Load(const KwFilePath& catalogue)
{
    QElapsedTimer timer;
    timer.start();
    items.RemoveAll();

    KwIniFile ini;
    (void)ini.Load(catalogue); // a catalogue that cannot be read lists nothing
    const double formatVersion = ini.GetFloat("CLIP_ART", "fileFormatVersion", 0);
    // An unsupported version gives an empty item list but still counts as loaded, so nothing waits
    // for it forever. Written as a negated range so that a value that is not a number fails too.
    if (!(formatVersion >= 0 && formatVersion <= 104)) {
        loadDone = true;
        anyLoadDone = true;
        return;
    }

    sharedFolderPath = KwFilePath::GetAppGroupPath("Clip-Art/");
    (void)KwFileEnsureDirExists(sharedFolderPath); // the copies into it fail and are handled

    const float bundleVersion = float(ini.GetFloat("CLIP_ART", "bundleVersion", 0));
    // The new version number is stored later than the cache is emptied. If the process ends in
    // between, the old number remains and the cache is simply emptied again at the next start.
    if (WatermarkSettingsTable::kClipArtBundleVersion.Get() < bundleVersion) {
        // A newer bundle: the cached thumbnails may show old art.
        (void)KwFileDeleteDir(GetThumbnailsFolderPath()); // thumbnails that stay are made again below
        // Called for its side effect: it creates the folder that was just deleted.
        GetThumbnailsFolderPath();
        _KwAsyncCreateTask("ClipArtStore::SaveBundleVersion", __FILE__, __LINE__, "MAIN-QUEUE", 3.0, false,
                           true, [bundleVersion] {
                               // Waits for the end of a load. The task captures just the number,
                               // not the store, so it does not depend on the store's lifetime.
                               _KwAsyncYieldWhile([] { return !anyLoadDone.load(); });
                               (void)WatermarkSettingsTable::kClipArtBundleVersion.Set(bundleVersion);
                           });
    }

    // The first section is the header and is not counted. With no section at all the count is -1,
    // and the load ends here with nothing listed.
    const int sectionCount = ini.GetSectionCount() - 1;
    if (sectionCount < 0 || sectionCount >= kMaxSections) {
        loadDone = true;
        anyLoadDone = true;
        return;
    }

    for (int index = 1; index <= sectionCount; ++index) {
        // The upper-case copy serves the prefix test alone, so "Folder Roses" is a folder too.
        std::string name = ini.GetSectionName(index);
        for (char& c : name) c = char(std::toupper(static_cast<unsigned char>(c)));
        // The readers below take their keys from the selected section, so the selection must come
        // first.
        ini.SelectSectionAt(index);
        if (name.rfind("FOLDER", 0) == 0)
            ReadFolder(ini, index, catalogue);
        else
            ReadItem(ini, index);
    }
    ini.SelectSectionAt(-1);

    loadDone = true;
    anyLoadDone = true;
    KwPrint("[Ts+ Perf] ClipArtStore::Load end: %.0f ms, %d items in %d folders",
            double(timer.nsecsElapsed()) / 1e6, items.numberOfItems, folders.numberOfItems);
}

// For an item of a list file the selected section is that of its folder, so all items of one list
// start with the same scales. The callers apply the folder's factors afterwards.
void ClipArtStore::ReadScales(KwIniFile& ini, ClipArt& item)
{
    item.scale0 = Float(ini, "scale0", kScale0);
    item.minScale = Float(ini, "minScale", kMinScale);
    item.maxScale = Float(ini, "maxScale", kMaxScale);
    item.iniScale = Float(ini, "iniScale", kIniScale);
    item.largeThumbScaleK = Float(ini, "largeThumbScaleK", kLargeThumbScaleK);
    item.smallThumbScaleK = Float(ini, "smallThumbScaleK", kSmallThumbScaleK);
}

void ClipArtStore::ReadFolder(KwIniFile& ini, int, const KwFilePath& catalogue)
{
    ClipArtFolder* folder = folders.NewItem(folders.numberOfItems);
    if (KwArray<ClipArtFolder>::IsScratchItem(folder)) return;
    folder->name = ini.GetStr("name", "");
    folder->id = GetNameId(folder->name);
    const KwStr thumbnail = ini.GetStr("thumbnail", "");
    // With no thumbnail named, -1 lets the first item added to the folder take the place.
    folder->thumbnailId = thumbnail.IsEmpty() ? -1 : GetNameId(thumbnail);
    folder->thumbScale = Float(ini, "thumbScale", 1);
    folder->iniScale = Float(ini, "iniScale", 0);
    folder->minScale = Float(ini, "minScale", 0);
    folder->isPreviewedInBlack = ini.GetBool(nullptr, "isPreviewedInBlack", true);
    folder->shadowLevel = Float(ini, "shadowLevel", 0.9f);
    // A missing key gives -1, which Component leaves alone.
    folder->r = Component(ini.GetFloat(nullptr, "r", -1));
    folder->g = Component(ini.GetFloat(nullptr, "g", -1));
    folder->b = Component(ini.GetFloat(nullptr, "b", -1));
    folder->a = Component(ini.GetFloat(nullptr, "a", -1));
    folder->isMonochrome = ini.GetBool(nullptr, "isMonochrome", true);

    KwStr listName = ini.GetStr("extListFile", "");
    if (listName.IsEmpty()) return;
    KwFilePath listPath(listName);
    if (!std::strchr(listName, '/')) {
        // A bare name: beside the catalogue (the application's resources), else resolved as usual.
        const KwFilePath beside = catalogue.GetPathTo(listName);
        listPath = KwFileExists(beside) ? beside : KwFilePath(listName);
        if (!KwFileExists(listPath)) listPath.EnsurePath();
    }
    // Must run while the folder's section is still selected, since each listed item reads its
    // scales from it.
    ReadListFile(*folder, ini, listPath);
}

// Appends one item for each file line. Tag lines change a running state, the colour and the
// monochrome switch, which applies to the items after them. The loaded block belongs to this
// function and is freed on both ways out.
void ClipArtStore::ReadListFile(ClipArtFolder& folder, KwIniFile& ini, const KwFilePath& path)
{
    char* block = nullptr;
    const int size = KwFileLoad(path, &block);
    if (size <= 0 || !block) {
        std::free(block);
        return;
    }
    bool monochrome = folder.isMonochrome;
    float colour[4] = {-1, -1, -1, -1};

    const char* p = block;
    const char* end = block + size;
    // A zero byte ends the list as well as the end of the block.
    while (p < end && *p) {
        // One line: up to a break or the longest line.
        const char* start = p;
        while (p < end && *p && *p != '\n' && *p != '\r' && size_t(p - start) < kMaxListLine) ++p;
        const std::string line(start, p);
        if (p < end && (*p == '\n' || *p == '\r')) {
            const char first = *p++;
            // Only two different break characters form one break. Two equal ones, as in "\n\n",
            // leave an empty line between them, which resets the colour.
            if (p < end && (*p == '\n' || *p == '\r') && *p != first) ++p; // CR LF or LF CR
        }
        if (!line.empty() && (line[0] == '.' || static_cast<unsigned char>(line[0]) == 0xC1)) break;

        if (line.empty()) {
            // Only the colour is reset; the monochrome switch keeps its value.
            colour[0] = colour[1] = colour[2] = colour[3] = -1;
            continue;
        }
        if (line[0] == ';') continue;
        if (line == "<monochrome>") {
            monochrome = true;
            continue;
        }
        if (line == "<colored>") {
            monochrome = false;
            continue;
        }
        static const char* const kTags[4] = {"<r>", "<g>", "<b>", "<a>"};
        bool tagged = false;
        for (int c = 0; c < 4 && !tagged; ++c) {
            if (line.rfind(kTags[c], 0) == 0) {
                // Skips the three characters of the tag: "<r>255" sets red to 1.
                colour[c] = Component(KwCStrToDouble(line.c_str() + 3, nullptr));
                tagged = true;
            }
        }
        if (tagged) continue;

        // An item of this folder.
        ClipArt* item = items.NewItem(items.numberOfItems);
        if (KwArray<ClipArt>::IsScratchItem(item)) break;
        ++folder.itemCount;
        item->r = item->g = item->b = item->a = -1;
        item->outputScheme = ClipArt::SIMPLE_ONE_PIECE;
        std::string base;
        const std::string ext = SplitExt(line, &base);
        // Anything but "png" counts as vector art, a line without an extension included.
        item->sourceFormat = EqualsNoCase(ext, "png") ? ClipArt::BITMAP : ClipArt::VECTOR;
        // An "svg" line takes the running colour even when it is not monochrome. Other vector
        // lines get it at the end of the loop body, and only if they are monochrome and red is
        // set.
        if (EqualsNoCase(ext, "svg")) {
            item->r = colour[0];
            item->g = colour[1];
            item->b = colour[2];
            item->a = colour[3];
        }
        // The folder part is dropped because GetPieceFilePath refuses names with a slash. The id
        // comes from the name without its extension, whereas ReadItem hashes the text as written.
        item->fileName = LastComponent(base).c_str();
        item->id = GetNameId(item->fileName);
        item->folderId = folder.id;
        ReadScales(ini, *item);
        // The order matters: the folder's thumbScale multiplies first, then a folder iniScale
        // other than 0 replaces the result. 0.23 with thumbScale 2 gives 0.46, but a folder
        // iniScale of 0.3 gives 0.3.
        item->iniScale *= folder.thumbScale;
        if (folder.iniScale != 0) item->iniScale = folder.iniScale;
        if (folder.minScale != 0) item->minScale = folder.minScale;
        item->isPreviewedInBlack = folder.isPreviewedInBlack;
        item->isMonochrome = monochrome;
        if (folder.thumbnailId == -1) folder.thumbnailId = item->id;
        if (item->sourceFormat == ClipArt::VECTOR && item->isMonochrome && colour[0] != -1) {
            item->r = colour[0];
            item->g = colour[1];
            item->b = colour[2];
            item->a = colour[3];
        }
    }
    std::free(block);
}

void ClipArtStore::ReadItem(KwIniFile& ini, int)
{
    // Filled as a local and added at the very end, so each early return drops the section without
    // leaving a half-read item or changing a folder's count.
    ClipArt item;
    const KwStr written = ini.GetStr("fileName", "");
    // Hashes the name with its extension, before base is split off below.
    item.id = GetNameId(written);

    const KwStr folderText = ini.GetStr("folder", "");
    const std::string folderName = folderText.IsEmpty() ? std::string() : std::string(folderText);
    ClipArtFolder* folder = nullptr;
    if (folderName.empty() || EqualsNoCase(folderName, "Borders")) {
        item.folderId = -1;
    } else {
        // Finds only folders declared earlier in the file; for a later one the item gets folder 0
        // and none of that folder's scales.
        folder = FindFolder(GetNameId(folderName.c_str()));
        item.folderId = folder ? folder->id : 0;
    }
    item.isMonochrome = ini.GetBool(nullptr, "isMonochrome", true);
    item.isPreviewedInBlack = ini.GetBool(nullptr, "isPreviewedInBlack", true);
    item.r = item.g = item.b = item.a = -1;

    const std::string scheme = std::string(ini.GetStr("outputScheme", "SIMPLE_ONE_PIECE"));
    static const char* const kSchemes[4] = {"SOLID_COLOR_FRAME", "SIMPLE_ONE_PIECE", "CORNER_AND_SOLE_BARS",
                                            "CORNER_AND_TILED_BARS"};
    item.outputScheme = -1;
    for (int s = 0; s < 4; ++s)
        if (EqualsNoCase(scheme, kSchemes[s])) item.outputScheme = s;
    // An unknown scheme drops the item.
    if (item.outputScheme < 0) return;

    std::string base;
    const std::string ext = SplitExt(std::string(written.IsEmpty() ? "" : (const char*)written), &base);
    // A written extension decides the format and the sourceFormat key is not read. Without one, a
    // solid frame counts as vector, as it draws no piece file, and other schemes use the key. An
    // unknown extension or format drops the item.
    if (!ext.empty()) {
        if (EqualsNoCase(ext, "svg"))
            item.sourceFormat = ClipArt::VECTOR;
        else if (EqualsNoCase(ext, "png"))
            item.sourceFormat = ClipArt::BITMAP;
        else
            return;
    } else if (item.outputScheme == ClipArt::SOLID_COLOR_FRAME) {
        item.sourceFormat = ClipArt::VECTOR;
    } else {
        const KwStr format = ini.GetStr("sourceFormat", "VECTOR");
        if (std::strcmp(format, "VECTOR") == 0)
            item.sourceFormat = ClipArt::VECTOR;
        else if (std::strcmp(format, "BITMAP") == 0)
            item.sourceFormat = ClipArt::BITMAP;
        else
            return;
    }
    if (ini.GetFloat(nullptr, "fileFormatVersion", 0) >= 105) return;

    ReadScales(ini, item);
    item.fileName = base.c_str();
    // The same order of scales as for list items. The count and the thumbnail are updated only
    // here, once nothing can reject the item any more.
    if (folder) {
        item.iniScale *= folder->thumbScale;
        if (folder->iniScale != 0) item.iniScale = folder->iniScale;
        if (folder->minScale != 0) item.minScale = folder->minScale;
        ++folder->itemCount;
        if (folder->thumbnailId == -1) folder->thumbnailId = item.id;
    }
    items.NewItem(items.numberOfItems, &item);
}

KwFilePath ClipArtStore::GetPieceFilePath(const KwStr& name)
{
    // A slash is refused, so a name cannot lead out of the two folders searched.
    if (name.IsEmpty() || std::strchr(name, '/') || std::strlen(name) > 639) return KwFilePath();
    // Set here when Load ended before it reached the shared folder.
    if (sharedFolderPath.IsEmpty()) sharedFolderPath = KwFilePath::GetAppGroupPath("Clip-Art/");
    const KwFilePath shared(sharedFolderPath, name);
    // An existing copy is used without comparing it with the resources. This is why
    // LoadPieceBitmap deletes a damaged copy: the next call then makes it again.
    if (KwFileExists(shared)) return shared;
    const KwFilePath bundled(KwFilePath::GetAppPath(), name);
    if (!KwFileExists(bundled)) return KwFilePath();
    (void)KwFileEnsureDirExists(sharedFolderPath); // the copy below fails without it
    if (!KwFileCopy(bundled, shared)) return KwFilePath();
    return shared;
}

ClipArt* ClipArtStore::FindItemByName(const KwStr& name)
{
    for (ClipArt& item : items)
        if (item.fileName.IsEqualNoCase(name)) return &item;
    return nullptr;
}

ClipArt* ClipArtStore::FindFirstBorderFrame()
{
    // Only -1 counts. An item whose folder was not found has 0 and is passed over.
    for (ClipArt& item : items)
        if (item.folderId == -1) return &item;
    return nullptr;
}

ClipArtStore& GetClipArtStore()
{
    static ClipArtStore* store = nullptr;
    static std::once_flag once;
    // Callers that arrive during the load wait here, and the pointer is set after Load, so none of
    // them sees a half-filled catalogue. Load must not call this function itself, since
    // re-entering the same once flag would deadlock.
    std::call_once(once, [] {
        auto* fresh = new ClipArtStore();
        fresh->Load();
        store = fresh;
    });
    return *store;
}
