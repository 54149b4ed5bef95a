// Item preparation: the ready test, the file path and the library path that bring an item's file into
// its temporary folder, the facts and the preview, and the job on the main queue.
#include "KwMediaAssets.h"
#include "KwMediaAssetsInternal.h"
#include "KwMediaLibrary.h"

#include "core/KwAsyncQueue.h"
#include "core/KwDispatchQueue.h"
#include "core/KwFile.h"
#include "core/KwFileAttr.h"
#include "core/KwFileDir.h"
#include "core/KwFileType.h"
#include "core/KwLocalize.h"
#include "imaging/KwAVMetadata.h"
#include "imaging/KwBitmap.h"
#include "imaging/KwImageDecoder.h"
#include "imaging/KwImageMetadata.h"
#include "model/WatermarkItemServices.h"

#include <QtCore/QFileInfo>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <mutex>

namespace {

// A preparation start of the largest float makes the duration that value too.
constexpr double kLargestFloat = 3.4028234663852886e38;
// The preview of a photo is written at the lower quality above this side (points).
constexpr float kLargePreviewSide = 2048;
// The preview side when the framework has not told the screen's size.
constexpr float kDefaultScreenSide = 1920;

std::atomic<int32_t> gNextRequestId{0};

std::mutex gLibraryLock;
double gLibraryTimeout = 20; // guarded by gLibraryLock
KwMediaAssets::LibraryCopier gLibraryCopier;
KwMediaAssets::PreviewHook gPreviewHook; // guarded by gLibraryLock

double Elapsed(double start)
{
    return start == kLargestFloat ? kLargestFloat : KwGetReferenceTime() - start;
}

// A preparation starts: the item is busy from now, without an error of an earlier one.
void BeginBusy(KwMediaAssetInfo* info)
{
    info->cloudState = 0;
    info->busy = true;
    info->requestId = 0;
    info->error = KwStatus();
    info->prepStart = KwGetReferenceTime();
    info->prepDuration = 0;
}

void EndBusy(KwMediaAssetInfo* info)
{
    info->prepDuration = Elapsed(info->prepStart);
    info->prepStart = 0;
    info->busy = false;
}

// The size a photo file shows (its header's size, turned by its orientation), read without decoding
// the picture: the picture is decoded once, reduced, for the preview. False for a file whose header no
// decoder takes.
bool ReadShownSize(const KwFilePath& path, KwGSize* size)
{
    QByteArray bytes;
    KwImageDecoder::Info header;
    if (!KwImageDecoder::ReadFile(path.GetQString(), &bytes) ||
        !KwImageDecoder::ReadInfo(reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size()),
                                  &header) ||
        header.width <= 0 || header.height <= 0)
        return false;
    *size = KwImage::IsQuarterTurn(header.orientation) ? KwGSize{float(header.height), float(header.width)}
                                                       : KwGSize{float(header.width), float(header.height)};
    return true;
}

float PreviewSide()
{
    const float side = std::max(gScreenWidth.load(), gScreenHeight.load());
    return side > 0 ? side : kDefaultScreenSide;
}

bool CopyLibraryFile(const KwFilePath& from, const KwFilePath& to, KwStatus* status)
{
    KwMediaAssets::LibraryCopier copier;
    {
        std::lock_guard guard(gLibraryLock);
        copier = gLibraryCopier;
    }
    return copier ? copier(from, to, status) : KwFileCopy(from, to, status);
}

} // namespace

void KwMediaAssets::SetLibraryTimeout(double seconds)
{
    std::lock_guard guard(gLibraryLock);
    gLibraryTimeout = seconds;
}

void KwMediaAssets::SetLibraryCopier(LibraryCopier copier)
{
    std::lock_guard guard(gLibraryLock);
    gLibraryCopier = std::move(copier);
}

void KwMediaAssets::SetPreviewHook(PreviewHook hook)
{
    std::lock_guard guard(gLibraryLock);
    gPreviewHook = std::move(hook);
}

void KwMediaAssets::RecordError(KwMediaAssetInfo* info, int code, const QString& message)
{
    info->error = KwStatus(code);
    if (!message.isEmpty()) info->error.SetRelatedNSObj(QString::fromLatin1(KW_KEY_FAILURE_MESSAGE), message);
}

bool KwMediaAssets::IsAssetReady(int i)
{
    std::lock_guard guard(lock);
    KwMediaAssetInfo* info = GetCurrentAssetInfo(i);
    // An item whose last preparation failed is not ready, whatever file it has: a damaged photo
    // stays damaged.
    if (!info || info->busy || info->localPath.IsEmpty() || info->HasError()) return false;
    if (KwFileExists(KwFilePath(info->localPath), true)) return true;
    info->localPath = KwStr();
    info->previewPath = KwStr();
    return false;
}

bool KwMediaAssets::ReadyNextAsset(int i, double frameTime, AssetReadyJob job)
{
    if (frameTime == -1.0 || frameTime == KW_UNSET) frameTime = 0;
    std::lock_guard guard(lock);
    KwMediaAssetInfo* info = GetCurrentAssetInfo(i);
    if (!info || info->busy) return false;
    info->cloudState = -1;
    // Any name that Linux allows is a name of a ready file: the file-name rules of names that the
    // system makes itself do not apply to the names of the user's files.
    const KwFilePath local(info->localPath);
    const bool ready = !local.IsPathEmpty() && local.HasPathDirs() && !local.IsDirPath() &&
                       KwFileExists(local, false) && IsRegularFile(local);
    if (!ready) {
        if (!info->localPath.IsEmpty()) {
            // A file left behind goes with the temporary folder.
            (void)KwFileEnsureDeleted(local);
            info->localPath = KwStr();
        }
        info->metadata = assets[size_t(i)].metadata;
        info->type = KwMediaAssetType();
        (void)GetType(i);
        info->libraryAsset = GetPHAsset(i);
        if (!info->libraryAsset.IsEmpty())
            ReadyPHAsset(info, frameTime, std::move(job));
        else
            ReadyNonPHAsset(info, frameTime, std::move(job));
        return true;
    }

    const bool isVideo = IsVideo(i);
    info->error = KwStatus();
    if (!info->metadata || (info->dimensions.w == 0 && info->dimensions.h == 0)) ReadFacts(info, isVideo);
    // A photo whose size its file cannot tell is damaged (an empty, cut or fake file), also when a
    // getter found the file before the preparation did.
    if (!info->HasError() && !isVideo && info->dimensions.w == 0 && info->dimensions.h == 0)
        RecordError(info, KW_ERR_FAILED,
                    KwMedia_MessageWithName("MEDIA-ASSETS > UNREADABLE", info->fileName.GetQString()));
    if (!info->HasError() && !isVideo) {
        // A photo's preview is decoded and written on a worker; the item is ready, and its job runs,
        // once it is.
        if (info->prepStart != 0) EndBusy(info);
        StartPhotoPreview(info, std::move(job));
        return true;
    }
    if (!info->HasError()) WriteVideoPreview(info, frameTime);
    if (info->prepStart != 0) EndBusy(info);
    ScheduleJob(i, std::move(job));
    return true;
}

void KwMediaAssets::StartPhotoPreview(KwMediaAssetInfo* info, AssetReadyJob job)
{
    ClearPreview(info);
    const int index = info->index;
    const int32_t requestId = ++gNextRequestId;
    // Busy until the preview is written: the getters wait for it, and the item is not prepared twice.
    info->requestId = requestId;
    info->busy = true;
    const KwFilePath local(info->localPath);
    const KwFilePath folder = TempDirPathOf(info);
    const float side = PreviewSide();
    const float retinaQuality = GetWatermarkItemServices().IsRetinaMode() ? 0.6f : 0.7f;
    std::weak_ptr<int> alive = life;
    std::shared_ptr<std::recursive_mutex> mutex = mutexHolder;
    const std::shared_ptr<PreviewWrites> writes = previewWrites;
    uint64_t generation;
    {
        const std::lock_guard writing(writes->lock);
        generation = writes->generation;
    }
    // Straight on the shared pool: a task queue's least delay (0.01 s) would add to the wait for the
    // photo's first picture.
    KwDispatchQueue::Concurrent()->Async(0, [this, alive, mutex, writes, generation, index, requestId, local,
                                             folder, side, retinaQuality, job](bool run) {
        if (!run || !alive.lock()) return;
        const KwFilePath path = folder.IsPathEmpty() ? KwFilePath() : folder.GetPathTo(KwStr("Preview.KAP"));
        bool written = false;
        const KwImage picture =
            MakePhotoPreview(local, path, side, retinaQuality, *writes, generation, &written);
        _KwAsyncCreateTask("KwMediaAssets preview answer", __FILE__, __LINE__, "MAIN-QUEUE", 0, false, true,
                           [this, alive, mutex, index, requestId, picture, path, written, job] {
                               std::lock_guard guard(*mutex);
                               if (!alive.lock()) return;
                               FinishPhotoPreview(index, requestId, picture, written ? path : KwFilePath(),
                                                  job);
                           });
    });
}

KwImage KwMediaAssets::MakePhotoPreview(const KwFilePath& local, const KwFilePath& path, float side,
                                        float retinaQuality, PreviewWrites& writes, uint64_t generation,
                                        bool* written)
{
    *written = false;
    const KwImage picture = KwBitmap::LoadImage(local, KwGSize{side, side}, 0);
    PreviewHook hook;
    {
        std::lock_guard guard(gLibraryLock);
        hook = gPreviewHook;
    }
    if (hook) hook(local);
    if (picture.IsNull() || path.IsPathEmpty()) return picture;
    const KwGSize size = picture.GetSize();
    float quality = retinaQuality;
    if (size.w <= kLargePreviewSide && size.h <= kLargePreviewSide && !KwBitmap::IsOpaque(picture, true))
        quality = 0.0f;
    // Without a type the encoder writes JPEG for an opaque picture and PNG otherwise. A preview that
    // cannot be written leaves the item without one, still ready.
    // Not into the folder of records released meanwhile: it is being deleted, or is gone.
    const std::lock_guard writing(writes.lock);
    if (writes.generation == generation)
        *written = KwBitmap::SaveImage(picture, path, 1.0f - quality, KwStr(), nullptr, nullptr);
    return picture;
}

void KwMediaAssets::FinishPhotoPreview(int index, int32_t requestId, const KwImage& picture,
                                       const KwFilePath& written, AssetReadyJob job)
{
    // Records rebuilt meanwhile (an append or a removal) know nothing of this preview: the page that
    // rebuilt them opens an item afresh.
    if (size_t(index) >= assetInfos.size() || assetInfos[size_t(index)].requestId != requestId) return;
    // The item becomes the current one again, as its job makes it.
    KwMediaAssetInfo* info = GetCurrentAssetInfo(index);
    info->requestId = 0;
    info->busy = false;
    // The size came from the header: a photo whose picture does not decode (a cut or damaged body) is
    // damaged all the same.
    if (picture.IsNull()) {
        info->dimensions = KwGSize{0, 0};
        info->pixelBytes = 0;
        RecordError(info, KW_ERR_FAILED,
                    KwMedia_MessageWithName("MEDIA-ASSETS > UNREADABLE", info->fileName.GetQString()));
    } else {
        info->previewImage = picture;
        if (!written.IsPathEmpty()) info->previewPath = written;
    }
    ScheduleJob(index, std::move(job));
}

void KwMediaAssets::ReadFacts(KwMediaAssetInfo* info, bool isVideo)
{
    const KwFilePath local(info->localPath);
    const bool noSize = info->dimensions.w == 0 && info->dimensions.h == 0;
    if (isVideo) {
        KwAVMetadata video;
        const bool loaded = video.Load(local);
        if (!loaded || video.GetWidth() <= 0 || video.GetHeight() <= 0) {
            // Sound alone, or no readable track at all: nothing to watermark.
            const char* key = loaded ? "MEDIA-ASSETS > AUDIO-ONLY" : "MEDIA-ASSETS > UNREADABLE";
            RecordError(info, KW_ERR_FAILED, KwMedia_MessageWithName(key, info->fileName.GetQString()));
            return;
        }
        info->orientation = video.GetOrientation();
        info->duration = video.GetDuration();
        if (noSize) info->dimensions = KwGSize{video.GetWidth(), video.GetHeight()};
        // The video's date is when it was recorded, as its container tells; the file's date only tells
        // when the file was written or copied.
        double date = video.GetCreatedTime();
        if (date == 0) date = video.GetModifiedTime();
        if (date == 0) date = KwFileGetDate(local, 'M');
        info->date = date;
        return;
    }
    KwImageMetadata metadata(local);
    info->orientation = metadata.GetOrientation(KwImageMetadata::ORIENT_UP);
    KwGSize size;
    if (noSize && KwFileExists(local) && ReadShownSize(local, &size)) info->dimensions = size;
    if (!info->metadata && metadata.GetProperties()) info->metadata = *metadata.GetProperties();
}

void KwMediaAssets::WriteVideoPreview(KwMediaAssetInfo* info, double frameTime)
{
    ClearPreview(info);
    const KwImage picture = ExtractVideoFrame(KwFilePath(info->localPath), frameTime, true);
    if (picture.IsNull()) return;
    info->previewTime = frameTime;
    info->previewImage = picture;
    const KwFilePath folder = TempDirPathOf(info);
    if (folder.IsPathEmpty()) return;
    const KwFilePath path = folder.GetPathTo(KwStr("Preview.KAP"));
    // Without a type the encoder writes JPEG for an opaque picture and PNG otherwise.
    if (KwBitmap::SaveImage(picture, path, 1.0f - 0.95f, KwStr(), nullptr, nullptr)) info->previewPath = path;
}

void KwMediaAssets::ScheduleJob(int index, AssetReadyJob job)
{
    std::weak_ptr<int> alive = life;
    std::shared_ptr<std::recursive_mutex> mutex = mutexHolder;
    _KwAsyncCreateTask("KwMediaAssets job", __FILE__, __LINE__, "MAIN-QUEUE", 0, false, true,
                       [this, alive, mutex, index, job = std::move(job)] {
                           std::lock_guard guard(*mutex);
                           if (!alive.lock()) return;
                           KwMediaAssetInfo* info = GetCurrentAssetInfo(index);
                           if (!info) return;
                           if (job) job(info);
                           // The job may have changed or destroyed the set.
                           if (!alive.lock()) return;
                           if (KwMediaAssetInfo* after = GetCurrentAssetInfo(index))
                               after->previewImage = KwImage();
                       });
}

void KwMediaAssets::ReadyNonPHAsset(KwMediaAssetInfo* info, double frameTime, AssetReadyJob job)
{
    std::lock_guard guard(lock);
    const int index = info->index;
    const bool isVideo = IsVideo(index);
    BeginBusy(info);

    KwFilePath local;
    if (!info->localPath.IsEmpty() && IsRegularFile(KwFilePath(info->localPath))) {
        local = KwFilePath(info->localPath);
    } else {
        info->localPath = KwStr();
        const KwFilePath path = FilePathOf(info);
        if (IsRegularFile(path)) {
            local = path;
            info->localPath = path;
        }
    }

    int failure = 0;
    const bool noSize = info->dimensions.w == 0 && info->dimensions.h == 0;
    if (noSize && !isVideo && !local.IsPathEmpty()) {
        // A photo on disk: its size from its header (the picture is decoded once, for the preview).
        KwGSize size;
        if (ReadShownSize(local, &size)) {
            info->dimensions = size;
            info->pixelBytes = int64_t(size.w) * 4 * int64_t(size.h);
        }
    } else if (noSize && !isVideo) {
        KwImage image = assets[size_t(index)].GetImage();
        if (!image.IsNull()) {
            image = KwBitmap::OrientImage(image, -1);
            if (local.IsPathEmpty()) {
                const KwFilePath target = FilePathOf(info);
                const KwPropDict* metadata = info->metadata ? &*info->metadata : nullptr;
                if (!target.IsPathEmpty() &&
                    KwBitmap::SaveImage(image, target, float(KW_UNSET), info->typeUTI, metadata, nullptr)) {
                    local = target;
                    info->localPath = target;
                } else {
                    failure = KW_ERR_BAD_PATH;
                }
            }
            const KwGSize size = image.GetSize();
            const float scale = image.GetScale();
            info->dimensions = KwGSize{size.w * scale, size.h * scale};
            info->pixelBytes = int64_t(info->dimensions.w) * 4 * int64_t(info->dimensions.h);
        }
    }
    if (noSize && !local.IsPathEmpty()) {
        info->dataSize = std::max<int64_t>(0, KwFileGetSize(local, 'F'));
        info->date = KwFileGetDate(local, 'M');
    }
    EndBusy(info);

    if (failure == 0) {
        if (local.IsPathEmpty())
            failure = KW_ERR_BAD_PATH;
        else if (info->localPath.IsEmpty() || !KwFileExists(KwFilePath(info->localPath)) ||
                 (!isVideo && info->dimensions.w == 0 && info->dimensions.h == 0))
            failure = KW_ERR_FAILED;
    }
    if (failure == 0) {
        ReadyNextAsset(index, frameTime, std::move(job));
        return;
    }
    if (!info->HasError()) {
        const char* key = failure == KW_ERR_BAD_PATH ? "MEDIA-ASSETS > NO-FILE" : "MEDIA-ASSETS > UNREADABLE";
        RecordError(info, failure, KwMedia_MessageWithName(key, info->fileName.GetQString()));
    }
    ScheduleJob(index, std::move(job));
}

void KwMediaAssets::ReadyPHAsset(KwMediaAssetInfo* info, double frameTime, AssetReadyJob job)
{
    const int index = info->index;
    BeginBusy(info);

    KwQuickPHAssetInfo quick;
    GetQuickPHAssetInfo(info->libraryAsset, &quick);
    if (info->fileName.IsEmpty()) info->fileName = quick.fileName;
    info->dimensions = quick.dimensions;
    info->pixelBytes = int64_t(quick.dimensions.w * 4 * quick.dimensions.h);
    info->date = quick.modificationDate != 0 ? quick.modificationDate : quick.creationDate;
    if (quick.duration > 0) info->duration = quick.duration;

    const KwFilePath source = KwMediaLibrary::GetItemPath(info->libraryAsset);
    const KwFilePath folder = TempDirPathOf(info);
    if (source.IsPathEmpty() || folder.IsPathEmpty() || info->fileName.IsEmpty()) {
        RecordError(info, KW_ERR_BAD_PATH,
                    KwMedia_MessageWithName("MEDIA-ASSETS > NO-FILE", info->libraryAsset.GetQString()));
        EndBusy(info);
        ScheduleJob(index, std::move(job));
        return;
    }
    const KwFilePath target = folder.GetPathTo(info->fileName);
    // The copy below reports a file it cannot replace.
    (void)KwFileEnsureDeleted(target);

    const int32_t requestId = ++gNextRequestId;
    info->requestId = requestId;
    double timeout;
    {
        std::lock_guard guard(gLibraryLock);
        timeout = gLibraryTimeout;
    }
    std::weak_ptr<int> alive = life;
    std::shared_ptr<std::recursive_mutex> mutex = mutexHolder;
    // The copy runs on a worker; its answer and the time-out are handled on the main queue, where the
    // request id tells which of them came first.
    _KwAsyncCreateTask(
        "KwMediaAssets library copy", __FILE__, __LINE__, "AUTO-QUEUE", 0, false, true,
        [this, alive, mutex, index, requestId, source, target, frameTime, job] {
            KwStatus status;
            const bool copied = CopyLibraryFile(source, target, &status);
            _KwAsyncCreateTask(
                "KwMediaAssets library answer", __FILE__, __LINE__, "MAIN-QUEUE", 0, false, true,
                [this, alive, mutex, index, requestId, target, copied, status, frameTime, job] {
                    std::lock_guard guard(*mutex);
                    if (!alive.lock()) return;
                    FinishPHAsset(index, requestId, target, copied, status, frameTime, job);
                });
        });
    _KwAsyncCreateTask("KwMediaAssets library time-out", __FILE__, __LINE__, "MAIN-QUEUE", timeout, false,
                       true, [this, alive, mutex, index, requestId, job] {
                           std::lock_guard guard(*mutex);
                           if (!alive.lock() || size_t(index) >= assetInfos.size()) return;
                           KwMediaAssetInfo* info = &assetInfos[size_t(index)];
                           if (info->requestId != requestId) return;
                           info->requestId = 0;
                           RecordError(info, ETIMEDOUT,
                                       KwMedia_MessageWithName("MEDIA-ASSETS > LIBRARY-TIMEOUT",
                                                               info->fileName.GetQString()));
                           EndBusy(info);
                           ScheduleJob(index, job);
                       });
}

void KwMediaAssets::FinishPHAsset(int index, int32_t requestId, const KwFilePath& target, bool copied,
                                  const KwStatus& copyStatus, double frameTime, AssetReadyJob job)
{
    if (size_t(index) >= assetInfos.size()) return;
    KwMediaAssetInfo* info = &assetInfos[size_t(index)];
    // A late answer (after the time-out, or for records rebuilt meanwhile) changes nothing.
    if (info->requestId != requestId) return;
    info->requestId = 0;
    if (copied && KwFileExists(target)) {
        info->type = ComputeType(info);
        if (info->typeUTI.IsEmpty()) info->typeUTI = KwFileGetType(target);
        if (info->dataSize == 0) info->dataSize = std::max<int64_t>(0, KwFileGetSize(target, 'F'));
        info->localPath = target;
        EndBusy(info);
        ReadyNextAsset(index, frameTime, std::move(job));
        return;
    }
    if (!info->HasError()) {
        if (copyStatus.IsFailure())
            info->error = copyStatus;
        else
            RecordError(info, KW_ERR_FAILED);
    }
    info->dataSize = 0;
    EndBusy(info);
    ScheduleJob(index, std::move(job));
}

QUrl KwMediaAssets::GetPHAssetUrl(const KwStr& libraryItem)
{
    const KwFilePath path = KwMediaLibrary::GetItemPath(libraryItem);
    return path.IsPathEmpty() ? QUrl() : QUrl::fromLocalFile(path.GetQString());
}

bool KwMediaAssets::GetQuickPHAssetInfo(const KwStr& libraryItem, KwQuickPHAssetInfo* outInfo)
{
    if (!outInfo) return false;
    *outInfo = KwQuickPHAssetInfo();
    const KwFilePath path = KwMediaLibrary::GetItemPath(libraryItem);
    if (path.IsPathEmpty()) return false;
    // The folder library's item has one resource, its file; its name is the asset's name.
    outInfo->resourceCount = 1;
    outInfo->fileName = KwStr(path.GetPathNameNSString());
    outInfo->altFileName = outInfo->fileName;
    outInfo->typeUTI = KwFileGetType(path);
    outInfo->byteSize = std::max<int64_t>(0, KwFileGetSize(path, 'F'));
    outInfo->creationDate = KwFileGetDate(path, 'C');
    outInfo->modificationDate = KwFileGetDate(path, 'M');
    KwMediaAssetType type = GetMediaFileType(path);
    type.flags = 0;
    const KwStr extType = KwFileTypeOfExt(KwStr(path.GetPathExtNSString()));
    if (!extType.IsEmpty() && !outInfo->typeUTI.IsEmpty() && !KwFileTypeMatch(outInfo->typeUTI, extType))
        type.flags |= KW_MEDIA_FLAG_MISMATCH;
    outInfo->type = type;
    if (type.IsOfType(KW_MEDIA_IMAGE))
        outInfo->mediaType = 1;
    else if (type.IsOfType(KW_MEDIA_VIDEO))
        outInfo->mediaType = 2;
    else if (type.code == KW_MEDIA_AUDIO)
        outInfo->mediaType = 3;
    return !outInfo->fileName.IsEmpty() && type.code >= KW_MEDIA_IMAGE && !outInfo->typeUTI.IsEmpty();
}
