// Per-item getters of the picked-media set: names, paths, temporary folders, dates, sizes and
// pictures, and the selection record.
#include "KwMediaAssets.h"
#include "KwMediaAssetsInternal.h"
#include "KwMediaLibrary.h"

#include "core/KwAsyncQueue.h"
#include "core/KwFile.h"
#include "core/KwFileAttr.h"
#include "core/KwFileDir.h"
#include "core/KwFileType.h"
#include "core/KwLocalize.h"
#include "core/KwReadBuffer.h"
#include "core/KwStrFormat.h"
#include "core/KwWriteBuffer.h"
#include "imaging/KwAVMetadata.h"
#include "imaging/KwBitmap.h"
#include "imaging/KwExivAdapter.h"
#include "imaging/KwImageMetadata.h"
#include "imaging/KwMetadataKeys.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>

#include <atomic>
#include <cmath>

namespace {

// Largest width or height that an item may have.
constexpr float kMaxDimension = 128000;
// A library item whose creation date lies this close to the set's making was just taken.
constexpr double kJustTakenSeconds = 3;

std::atomic<bool> gTempDirCleared{false};

// Calls of GetFileName in progress on this thread: a nested call answers no name.
thread_local int tFileNameDepth = 0;

struct DepthScope
{
    DepthScope() { ++tFileNameDepth; }
    ~DepthScope() { --tFileNameDepth; }
};

} // namespace

// ---- Names and paths

KwStr KwMediaAssets::ComputeFileName(KwMediaAssetInfo* info)
{
    DepthScope depth;
    if (tFileNameDepth > 1) return KwStr();
    if (!info->busy && !info->fileName.IsEmpty()) return info->fileName;
    const int index = info->index;
    KwStr name;
    const KwStr item = GetPHAsset(index);
    const QUrl url = GetAssetDictURL(index);
    if (!item.IsEmpty()) {
        KwQuickPHAssetInfo quick;
        if (GetQuickPHAssetInfo(item, &quick)) {
            name = quick.fileName;
            info->altFileName = quick.altFileName;
            if (info->typeUTI.IsEmpty()) info->typeUTI = quick.typeUTI;
        }
    } else if (url.isValid()) {
        const QString last = GetAssetDictFileName(index);
        // A name that is no file name ("", ".", "..") cannot name the item's copy.
        if (last != QLatin1String(".") && last != QLatin1String("..")) name = KwStr(last);
        info->typeUTI = KwFileGetType(KwFilePath(url));
    }
    if (name.IsEmpty() && item.IsEmpty()) {
        // A picture without a file (a pasted one) is kept as JPEG when it is opaque, else as PNG: the type
        // the item has before its file exists, and one that every part of the application reads.
        const KwImage& image = assets[size_t(index)].GetImage();
        const bool opaque = image.IsNull() || KwBitmap::IsOpaque(image, true);
        name = KwStr(opaque ? "%@ [%s].jpg" : "%@ [%s].png",
                     KwLocalize(QStringLiteral("MEDIA-ASSETS > DEFAULT-FILENAME")),
                     KwStrFormatDateTag(KwGetReferenceTime()));
        info->typeUTI = KwStr(opaque ? kUTTypeJPEG : kUTTypePNG);
    }
    info->fileName = name;
    return name;
}

KwStr KwMediaAssets::GetFileName(int i)
{
    std::lock_guard guard(lock);
    KwMediaAssetInfo* info = GetCurrentAssetInfo(i);
    return info ? ComputeFileName(info) : KwStr();
}

KwStr KwMediaAssets::GetFileAltName(int i)
{
    std::lock_guard guard(lock);
    KwMediaAssetInfo* info = GetCurrentAssetInfo(i);
    if (!info) return KwStr();
    if (info->altFileName.IsEmpty()) ComputeFileName(info);
    return info->altFileName;
}

KwFilePath KwMediaAssets::TempDirPathOf(KwMediaAssetInfo* info)
{
    KwStr id = GetPHAsset(info->index);
    if (id.IsEmpty()) {
        // An imported copy lies in a folder of its own (Imported/_NAME/, Imported/_NAME-2/ ...), which is
        // the item's folder.
        const QString folder = KwMedia_ItemImportFolderOf(GetAssetDictURL(info->index));
        if (!folder.isEmpty() && QFileInfo(folder).isDir()) return KwFilePath(folder);
        id = info->fileName;
    }
    if (id.IsEmpty()) return KwFilePath();
    KwFilePath::FixInvalidFileName(&id);
    const KwFilePath folder = KwFilePath::GetTempPath(KwStr("Imported/_%@/", id));
    if (!KwFileEnsureDirExists(folder)) return KwFilePath();
    return folder;
}

KwFilePath KwMediaAssets::GetTempDirPath(int i)
{
    std::lock_guard guard(lock);
    KwMediaAssetInfo* info = GetCurrentAssetInfo(i);
    return info ? TempDirPathOf(info) : KwFilePath();
}

KwFilePath KwMediaAssets::FilePathOf(KwMediaAssetInfo* info)
{
    if (!info->busy && !info->localPath.IsEmpty())
        return KwFilePath(QDir::cleanPath(info->localPath.GetQString()));
    // An imported copy is the item's file, also where its name had to differ from the name shown.
    const QUrl url = GetAssetDictURL(info->index);
    if (GetPHAsset(info->index).IsEmpty() && !KwMedia_ItemImportFolderOf(url).isEmpty()) {
        (void)ComputeFileName(info);
        const KwFilePath path(QDir::cleanPath(url.toLocalFile()));
        if (KwFileExists(path)) info->localPath = path;
        return path;
    }
    const KwStr name = ComputeFileName(info);
    const KwFilePath folder = TempDirPathOf(info);
    if (name.IsEmpty() || folder.IsPathEmpty()) return INVALID_FILE_PATH;
    const KwFilePath path = folder.GetPathTo(name);
    if (KwFileExists(path)) info->localPath = path;
    return path;
}

KwFilePath KwMediaAssets::GetFilePath(int i)
{
    std::lock_guard guard(lock);
    KwMediaAssetInfo* info = GetCurrentAssetInfo(i);
    return info ? FilePathOf(info) : INVALID_FILE_PATH;
}

QUrl KwMediaAssets::GetPreviewImageUrl(int i)
{
    std::lock_guard guard(lock);
    KwMediaAssetInfo* info = GetCurrentAssetInfo(i);
    if (!info || info->busy || info->previewPath.IsEmpty()) return QUrl();
    return QUrl::fromLocalFile(info->previewPath.GetQString());
}

void KwMediaAssets::ClearCurrentTempDir()
{
    {
        std::lock_guard guard(lock);
        if (currAssetIndex >= 0 && size_t(currAssetIndex) < assetInfos.size()) {
            KwMediaAssetInfo& info = assetInfos[size_t(currAssetIndex)];
            for (KwStr* path : {&info.localPath, &info.previewPath}) {
                if (!path->IsEmpty())
                    (void)KwFileEnsureDeleted(
                        KwFilePath(*path)); // left behind, it goes with the temporary folder
                *path = KwStr();
            }
        }
    }
    ClearTempDir(true);
}

bool KwMediaAssets::ClearTempDir(bool onlyOnce)
{
    if (onlyOnce && gTempDirCleared.exchange(true)) return true;
    const KwFilePath folder = KwFilePath::GetTempPath(KwStr("Imported/"));
    const bool existed = KwFileDirExists(folder);
    if (existed) (void)KwFileDeleteDir(folder); // what stays is cleared at the next start
    return existed;
}

// ---- Facts

std::optional<KwPropDict> KwMediaAssets::GetMetadata(int i)
{
    std::lock_guard guard(lock);
    KwMediaAssetInfo* info = GetCurrentAssetInfo(i);
    if (!info || info->busy) return std::nullopt;
    return info->metadata;
}

std::optional<KwPropDict> KwMediaAssets::GetMetadataFromImageData(const QByteArray& data)
{
    KwPropDict properties;
    if (data.isEmpty() || !KwExivReadProperties(data, &properties)) return std::nullopt;
    return properties;
}

double KwMediaAssets::GetDate(int i, char type)
{
    std::lock_guard guard(lock);
    KwMediaAssetInfo* info = GetCurrentAssetInfo(i);
    if (!info) return 0;
    if (type == 'M') {
        const KwStr item = GetPHAsset(i);
        const double changed = item.IsEmpty() ? 0 : KwFileGetDate(KwMediaLibrary::GetItemPath(item), 'M');
        return changed != 0 ? changed : KwFileGetDate(FilePathOf(info), 'M');
    }
    // A prepared photo's capture date as its own metadata tells it. The file's dates tell only when the
    // file was written or copied, and the file system keeps no creation date that the import could set.
    if (!info->busy && info->metadata && !IsVideo(i)) {
        KwImageMetadata metadata;
        // Metadata that cannot be read has no date: the file's dates serve.
        (void)metadata.Init(&*info->metadata);
        double taken = metadata.GetDateOf('C');
        if (taken == 0) taken = metadata.GetDateOf('M');
        if (taken != 0) return taken;
    }
    // A prepared video's recording date, read from its container by the preparation.
    if (!info->busy && info->date != 0 && IsVideo(i) && !info->localPath.IsEmpty()) return info->date;
    const KwStr item = GetPHAsset(i);
    if (!item.IsEmpty()) {
        const double created = KwFileGetDate(KwMediaLibrary::GetItemPath(item), 'C');
        if (created != 0 && std::fabs(created - initDate) >= kJustTakenSeconds) return created;
    }
    return KwFileGetDate(FilePathOf(info), 'M');
}

int64_t KwMediaAssets::GetDataSize(int i)
{
    std::lock_guard guard(lock);
    KwMediaAssetInfo* info = GetCurrentAssetInfo(i);
    if (!info) return 0;
    if (!info->busy && info->dataSize != 0) return info->dataSize;
    info->dataSize = std::max<int64_t>(0, KwFileGetSize(FilePathOf(info), 'F'));
    if (info->dataSize == 0) {
        const KwGSize size = GetDimensions(i);
        info->dataSize = int64_t(size.w) * 4 * int64_t(size.h);
    }
    return info->dataSize;
}

double KwMediaAssets::GetVideoDuration(int i)
{
    std::lock_guard guard(lock);
    KwMediaAssetInfo* info = GetCurrentAssetInfo(i);
    if (!info || info->busy) return 0;
    return info->duration > 0 ? info->duration : 0;
}

KwOptLocation KwMediaAssets::GetGPSLocation(int i)
{
    std::lock_guard guard(lock);
    KwMediaAssetInfo* info = GetCurrentAssetInfo(i);
    if (!info) return std::nullopt;
    if (IsVideo(i)) {
        const KwFilePath path = FilePathOf(info);
        if (!KwFileExists(path)) return std::nullopt;
        KwAVMetadata video(path);
        if (video.IsEmpty()) return std::nullopt;
        return KwAVMetadata::ParseLocationStr(
            video.GetTag(KwStr(AVMetadataKeySpaceCommon), KwStr(AVMetadataCommonKeyLocation)));
    }
    // The location of a library photo is the one its file carries.
    const KwStr item = GetPHAsset(i);
    if (item.IsEmpty()) return std::nullopt;
    const KwImageMetadata metadata(KwMediaLibrary::GetItemPath(item));
    return metadata.GetLocation();
}

KwGSize KwMediaAssets::GetDimensions(int i)
{
    std::lock_guard guard(lock);
    KwMediaAssetInfo* info = GetCurrentAssetInfo(i);
    if (!info || info->busy) return KwGSize{0, 0};
    const auto usable = [](float v) { return v != float(KW_UNSET) && v > 0 && v <= kMaxDimension; };
    if (!usable(info->dimensions.w) || !usable(info->dimensions.h)) return KwGSize{0, 0};
    return info->dimensions;
}

int64_t KwMediaAssets::GetOrientation(int i)
{
    std::lock_guard guard(lock);
    KwMediaAssetInfo* info = GetCurrentAssetInfo(i);
    return !info || info->busy ? -1 : info->orientation;
}

bool KwMediaAssets::IsFromCloud(int i)
{
    std::lock_guard guard(lock);
    KwMediaAssetInfo* info = GetCurrentAssetInfo(i);
    return info && !info->busy && info->cloudState != 0 && info->cloudState != -1;
}

KwStr KwMediaAssets::GetTypeUTI(int i)
{
    std::lock_guard guard(lock);
    KwMediaAssetInfo* info = GetCurrentAssetInfo(i);
    return info ? info->typeUTI : KwStr();
}

// ---- Pictures

KwImage KwMediaAssets::GetImage(int i)
{
    // Decodes the local file (not for videos), else the preview file. *found tells whether the item
    // exists, *busy whether it is being prepared.
    const auto tryDecode = [this, i](bool* found, bool* busy) -> KwImage {
        std::lock_guard guard(lock);
        KwMediaAssetInfo* info = GetCurrentAssetInfo(i);
        *found = info != nullptr;
        *busy = info && info->busy;
        if (!info || info->busy) return KwImage();
        KwImage image;
        if (!IsVideo(i)) {
            const KwFilePath path = FilePathOf(info);
            if (KwFileExists(path)) image = KwBitmap::LoadImage(path, 0);
        }
        if (image.IsNull() && !info->previewPath.IsEmpty())
            image = KwBitmap::LoadImage(KwFilePath(info->previewPath), 0);
        return image;
    };
    const auto isBusy = [this, i] {
        std::lock_guard guard(lock);
        return size_t(i) < assetInfos.size() && assetInfos[size_t(i)].busy;
    };
    bool found = false, busy = false;
    KwImage image = tryDecode(&found, &busy);
    if (!found) return KwImage();
    if (image.IsNull() && !busy) ReadyNextAsset(i, 0, nullptr);
    _KwAsyncYieldWhile(isBusy);
    while (image.IsNull()) {
        image = tryDecode(&found, &busy);
        if (!found) return KwImage();
        if (!busy) return image;
        _KwAsyncYieldWhile(isBusy);
    }
    return image;
}

KwImage KwMediaAssets::GetThumbnail(int i)
{
    if (IsPhoto(i)) return GetImage(i);
    return ExtractVideoFrame(GetFilePath(i), KW_UNSET, true);
}

KwImage KwMediaAssets::GetVideoFrame(int i, double frameTime, bool highQuality)
{
    // Live Photos do not exist in the folder library; other items than videos have no frames.
    if (!IsVideo(i)) return KwImage();
    return ExtractVideoFrame(GetFilePath(i), frameTime, highQuality);
}

// ---- Selection record

bool KwMediaAssets::Save(KwWriteBuffer* buffer)
{
    std::lock_guard guard(lock);
    buffer->WriteVersion(100.0f);
    buffer->WriteBool(ContainsVideo());
    buffer->WriteInt(GetNumberOfAssets());
    for (int i = 0; i < GetNumberOfAssets(); ++i) {
        const QUrl url = GetAssetDictURL(i);
        const QString path = url.isLocalFile() ? QDir::cleanPath(url.toLocalFile()) : url.path();
        if (!url.isValid() || path.size() <= 7) throw KwStatus(KW_ERR_MALFORMED);
        buffer->WriteNSStr(path);
        const KwStr item = GetPHAsset(i);
        if (item.IsEmpty()) {
            buffer->WriteNSStr(QStringLiteral("??"));
            throw KwStatus(KW_ERR_MALFORMED);
        }
        buffer->WriteNSStr(QStringLiteral("PH") + item.GetQString());
    }
    return true;
}

bool KwMediaAssets::Load(KwReadBuffer* /*buffer*/)
{
    // No selection is ever restored: the record names items that may no longer exist.
    Free();
    return false;
}
