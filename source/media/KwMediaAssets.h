#pragma once

#include "KwMediaAssetInfo.h"
#include "KwMediaAssetType.h"
#include "KwMediaPick.h"

#include "core/KwDefs.h"
#include "core/KwFilePath.h"
#include "core/KwStr.h"
#include "imaging/KwImage.h"
#include "imaging/KwLocation.h"

#include <QtCore/QByteArray>
#include <QtCore/QUrl>
#include <QtGui/QImage>

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

struct KwWriteBuffer;
struct KwReadBuffer;

// The ordered set of photos and videos that the user brought in (at most 4096 items): one input item
// (KwMediaAssetDict) per item, in the order of the picks, with one description (KwMediaAssetInfo)
// beside each.
//
// Current item: every per-item operation reaches its record through GetCurrentAssetInfo, which makes
// the item asked for the current one; when the current item changes, the heavy data of every item
// (metadata, error, preview picture and preview file) are dropped, so only the current item keeps
// them. An index outside the set answers the operation's empty result.
//
// Preparation (ReadyNextAsset) makes an item ready: a local file in the item's own temporary folder
// Imported/_ID/ (ID: the library item's id, else the display file name, made file-name safe), its
// facts (dimensions, orientation, duration, date, metadata, type) and a preview file "Preview.KAP"
// beside it; then it runs the caller's job on "MAIN-QUEUE". Library items are copied from the folder
// library on a worker thread; a copy that has not finished after the library time-out (20 s) ends
// with a failure and the job runs with it.
//
// Threads: the set is built on its creator's thread and then used on the main thread; preparation
// starts on the main thread. Every public operation takes the set's lock, so getters may also be called
// from other threads (the photo tray's thumbnail work); GetCurrentAssetInfo hands out a record
// pointer and belongs to the main thread.
class KwMediaAssets
{
public:
    using AssetReadyJob = std::function<void(KwMediaAssetInfo* info)>;
    static constexpr int kMaxAssets = 4096;

    KwMediaAssets();
    ~KwMediaAssets();
    KwMediaAssets(const KwMediaAssets&) = delete;
    KwMediaAssets& operator=(const KwMediaAssets&) = delete;

    // ---- Creation and structure

    // The set of the input items (copied), then FinishInit. False when validation emptied the set.
    bool InitWithAssetDicts(const std::vector<KwMediaAssetDict>& dicts);
    // AllocAssetInfos; Free when Validate fails; initDate becomes now.
    void FinishInit();
    // 1 to 4096 items, each with a media type that is not empty.
    bool Validate() const;
    void AllocAssetInfos();
    // Drops the records, deleting each item's temporary folder.
    void FreeAssetInfos();
    // Drops the records, keeping the temporary folders.
    void DiscardAssetInfosKeepingImportedFiles();
    // Drops the heavy data of every record (the preview files are deleted).
    void CleanUpAssetInfos();
    void Free();
    // The record of item i, made the current item (main thread). Null for an index out of range; the
    // heavy data of all items are dropped whenever i differs from the current item, also then.
    KwMediaAssetInfo* GetCurrentAssetInfo(int i);
    // Removes item i (not the last one left); a copy's folder in the temporary folder that no other
    // item uses is deleted. The result of the new set's validation; false when nothing was removed.
    bool RemoveImportedAssetAtIndex(int i);
    // Appends the other set's items (up to 4096 in all); the other set gives them up. The count before
    // when it grew, else -1.
    int AppendWithAssets(KwMediaAssets* other);
    // Item i stops referring to its library item; true when it had one.
    bool DecoupleFromPHAsset(int i);
    // Deletes the items' files that lie in the temporary folder.
    void CleanUpCachedFiles();

    // ---- Import
    //
    // Each runs on its caller's thread (the main thread or an import queue), fills the set anew and
    // answers whether it holds items. Picks that cannot be taken are left out; nothing is reported.

    // Called after each URL of a URL list (and each picker result) with the entries handled so far and the
    // list's length.
    using ImportProgress = std::function<void(int handled, int total)>;
    // Asked before each entry; true stops the import: the copies made so far are deleted and the set
    // stays empty.
    using ImportCancelled = std::function<bool()>;
    // The kind of the first pick decides: an input item is taken alone; library items, URLs and picker
    // results each take every pick of their kind. URLs name files, which are copied into folders of
    // their own (Imported/_NAME/NAME, Imported/_NAME-2/NAME ...) and kept when they are photos,
    // videos, PDF or sound. A first URL naming the companion program's list ("batch" in the folder
    // "_ExtAssets/" of the shared data root) stands for the files it lists; that folder is deleted
    // after the import. Picker results that are library items stay library items; other chosen files
    // are copied and take the dates their metadata tell.
    bool InitWithPicks(const std::vector<KwMediaPick>& picks, const ImportProgress& progress = {},
                       const ImportCancelled& cancelled = {});
    bool InitWithPick(const KwMediaPick& pick);
    // The file at the URL (always copied).
    bool InitWithFile(const QUrl& url, bool copy = true);
    // One photo held in memory; a null image leaves the set empty (without init date).
    bool InitWithImage(const KwImage& image);
    // The newest item of the photo library, as a photo; false when the library has none.
    bool InitWithMostRecentOne();
    // The library item of the id; empty when the library has none.
    static KwStr FindPHAssetById(const KwStr& id);

    // ---- Saving to the photo library

    // Adds the file as a new item of the folder library (KwMediaLibrary): copied under a name that no
    // file of the target folder has yet, with the file's modification date (now when it has none). The
    // album name (empty: none) names a sub-folder, made one safe folder name and created when missing;
    // an album that cannot be used leaves the item in the library's root. Fails with code 2 when the
    // path is not a regular file, 79 when its type is unknown, does not match the expected type
    // (empty: any) or is neither photo nor video, and with the copy's error. Saves run one at a time:
    // a second waits for the first. The file itself is left as it is.
    [[nodiscard]] static bool SaveAssetToLibrary(const KwFilePath& path, const KwStr& fileType,
                                                 const KwStr& albumName, KwStatus* status = nullptr);
    [[nodiscard]] static bool SavePhotoToLibrary(const KwFilePath& path);
    [[nodiscard]] static bool SaveVideoToLibrary(const KwFilePath& path);
    // Moves the items to the desktop's trash; true when every one went (an empty list: true). An item
    // that cannot be moved stays where it is (it is never deleted outright) and, when failed is given,
    // is appended to it.
    [[nodiscard]] static bool DeleteLibraryAssets(const std::vector<KwStr>& ids,
                                                  std::vector<KwStr>* failed = nullptr);

    // ---- Counting and input items

    int GetNumberOfAssets() const;
    bool IsEmpty() const { return GetNumberOfAssets() == 0; }
    bool AintEmpty() const { return !IsEmpty(); }
    bool ContainsSingleAsset() const { return GetNumberOfAssets() == 1; }
    bool ContainsManyAssets() const { return GetNumberOfAssets() > 1; }
    // By the media type of the input item (the image and video families; code 112 for Live Photos,
    // which the folder library never has).
    bool IsPhoto(int i = 0) const;
    bool IsVideo(int i = 0) const;
    bool IsLivePhoto(int i = 0) const;
    bool ContainsPhoto() const;
    bool ContainsVideo() const;
    bool ContainsLivePhoto() const;
    // A copy of input item i; null out of range.
    std::optional<KwMediaAssetDict> GetAssetDict(int i) const;
    // The media URL, else the image URL of the item (empty when none).
    static QUrl GetAssetDictURL(const KwMediaAssetDict& dict);
    QUrl GetAssetDictURL(int i) const;
    // The name of item i's file as the user knows it, read from the input item alone (the item does not
    // become the current one); empty out of range.
    QString GetAssetDictFileName(int i) const;
    // 100 for an image type, 200 for a movie type, else -1; no flags.
    KwMediaAssetType GetAssetDictMediaType(int i) const;
    // The folder-library item of item i; empty for none.
    KwStr GetPHAsset(int i) const;
    double GetInitDate() const;

    // ---- Types and descriptions

    static bool IsOfType(int64_t type, int32_t family)
    {
        return KwMediaAssetType::FromInt64(type).IsOfType(family);
    }
    bool IsOfType(int i, int32_t family);
    // The classification of a file (by its detected type) or of a type identifier (path empty).
    // *mismatch (may be null) tells that the extension does not agree with the content.
    static KwMediaAssetType GetMediaFileType(const KwFilePath& path, const KwStr& fileUTI = KwStr(),
                                             bool* mismatch = nullptr);
    // The type of item i, cached in its record; code 0 for an index out of range.
    KwMediaAssetType GetType(int i = 0);
    // The localised kind of item i ("JPEG", "MP4" ...).
    QString GetShortDescription(int i = 0);
    // The text of a code's kind.
    static QString GetShortDescriptionOfCode(int32_t code);
    // "[2/5] IMG_1.jpg: JPEG, 4,000x3,000, 2.1 MB"; null for a busy item or one of unknown size.
    QString GetDescription(int i = 0);
    // The icon of a badge name ("BURST" ...); null for other names. Sizes 0, -1 and unset give 32.
    static QImage GetKnownIcon(const KwStr& name, float size = float(KW_UNSET), bool dark = false);
    // File URLs of names that are no UTF-8 (which Linux allows): the URL of a path given as the file
    // system's bytes keeps them, percent-encoded; GetPathBytesOfUrl gives them back (empty for a URL that
    // is no local file); GetFileNameOfUrl is the file's name as the import shows it (UTF-8, else each
    // byte as its Latin-1 character).
    static QUrl GetUrlOfPathBytes(const QByteArray& path);
    static QByteArray GetPathBytesOfUrl(const QUrl& url);
    static QString GetFileNameOfUrl(const QUrl& url);
    // True for a regular file; a pipe or a device, which would block its reader, is none.
    static bool IsRegularFile(const KwFilePath& path);
    // A file that cannot be watermarked is refused with a clear message in the status: audio alone, or
    // a file that is neither photo nor video.
    static bool IsImportableFile(const KwFilePath& path, KwStatus* status = nullptr);

    // ---- Preparation

    // True when item i is not busy and its local file exists; a vanished file is forgotten (its
    // preview path too).
    bool IsAssetReady(int i);
    // Makes item i ready and runs the job with its record on "MAIN-QUEUE" once it is, or once its
    // preparation failed (the record's error). False (no job) for an index out of range or a busy
    // item. Frame time -1 or the unset value: 0. Main thread.
    bool ReadyNextAsset(int i, double frameTime, AssetReadyJob job);
    // The file path of preparation (items without a library item).
    void ReadyNonPHAsset(KwMediaAssetInfo* info, double frameTime, AssetReadyJob job);
    // The file URL of a library item; empty for none.
    static QUrl GetPHAssetUrl(const KwStr& libraryItem);
    // The quick description of a library item; false when it is not a photo, video or audio file.
    static bool GetQuickPHAssetInfo(const KwStr& libraryItem, KwQuickPHAssetInfo* outInfo);

    // ---- Per-item getters

    KwImage GetImage(int i = 0);
    KwImage GetThumbnail(int i = 0);
    KwImage GetVideoFrame(int i, double frameTime, bool highQuality);
    // The frame of the video file at the time (-1 or the unset value: half the duration; at most the
    // duration), upright; the full size with exact timing in high quality, else at most 196 x 196
    // pixels. Null when the file has no decodable video.
    static KwImage ExtractVideoFrame(const KwFilePath& path, double frameTime, bool highQuality);
    std::optional<KwPropDict> GetMetadata(int i = 0);
    static std::optional<KwPropDict> GetMetadataFromImageData(const QByteArray& data);
    KwStr GetFileName(int i = 0);
    KwStr GetFileAltName(int i = 0);
    // The item's temporary folder (created, ending in "/"); empty when the item has no name yet.
    KwFilePath GetTempDirPath(int i = 0);
    // Deletes the current item's local and preview files, then ClearTempDir(true).
    void ClearCurrentTempDir();
    // Deletes the temporary "Imported/" folder; with onlyOnce, only the first time in a run (later
    // calls answer true). Whether the folder existed.
    static bool ClearTempDir(bool onlyOnce = true);
    QUrl GetPreviewImageUrl(int i = 0);
    KwFilePath GetFilePath(int i = 0);
    // Seconds since the reference date, 0 when unknown. 'C', the item's creation: a prepared photo's
    // capture date from its metadata (the digitised date without one), a prepared video's recording
    // date, else the library's creation date, else the file's change date. 'M', the item's last change:
    // the change date of the library's file, else of the imported copy (which keeps its source's).
    double GetDate(int i = 0, char type = 'C');
    int64_t GetDataSize(int i = 0);
    double GetVideoDuration(int i = 0);
    KwOptLocation GetGPSLocation(int i = 0);
    KwGSize GetDimensions(int i = 0);
    int64_t GetOrientation(int i = 0);
    bool IsFromCloud(int i = 0);
    KwStr GetTypeUTI(int i = 0);

    // ---- Processed marks

    bool MarkAssetProcessed(int i);
    bool IsAssetProcessed(int i) const;
    int GetNumberOfProcessedAssets() const;
    int GetNumberOfAssetsLeftToProcess() const;
    bool AreAllAssetsProcessed() const;
    bool AdvanceToNextUnprocessedAsset();
    int GetCurrentAssetIndex() const;
    bool SetCurrentAssetIndex(int i);

    // ---- Selection record

    // Writes the selection (paths and library ids); throws a KwStatus of code 79 for an item it cannot
    // describe.
    [[nodiscard]] bool Save(KwWriteBuffer* buffer);
    // Restores nothing: empties the set and answers false.
    [[nodiscard]] bool Load(KwReadBuffer* buffer);

    // ---- For tests

    // Seconds that a library copy may take (20 by default).
    static void SetLibraryTimeout(double seconds);
    // Replaces the copy of library files (null: KwFileCopy).
    using LibraryCopier = std::function<bool(const KwFilePath& from, const KwFilePath& to, KwStatus* status)>;
    static void SetLibraryCopier(LibraryCopier copier);
    // Runs where a photo's preview is made, with the photo's file, once its picture is decoded and
    // before the preview is written (null: nothing).
    using PreviewHook = std::function<void(const KwFilePath& photo)>;
    static void SetPreviewHook(PreviewHook hook);

private:
    void ReadyPHAsset(KwMediaAssetInfo* info, double frameTime, AssetReadyJob job);
    void FinishPHAsset(int index, int32_t requestId, const KwFilePath& target, bool copied,
                       const KwStatus& copyStatus, double frameTime, AssetReadyJob job);
    void ScheduleJob(int index, AssetReadyJob job);
    void ReadFacts(KwMediaAssetInfo* info, bool isVideo);
    void WriteVideoPreview(KwMediaAssetInfo* info, double frameTime);
    // A photo's preview (fitted into a square of the side, written to the path) is made on the shared
    // pool; the record stays busy until its answer on "MAIN-QUEUE" runs the job.
    void StartPhotoPreview(KwMediaAssetInfo* info, AssetReadyJob job);
    // The writes of photo previews against the release of the records, which deletes the items'
    // folders: a release waits for a write under way and turns away those that have not begun.
    struct PreviewWrites
    {
        std::mutex lock;
        uint64_t generation = 0; // raised by each release of the records
    };
    static KwImage MakePhotoPreview(const KwFilePath& local, const KwFilePath& path, float side,
                                    float retinaQuality, PreviewWrites& writes, uint64_t generation,
                                    bool* written);
    void FinishPhotoPreview(int index, int32_t requestId, const KwImage& picture, const KwFilePath& written,
                            AssetReadyJob job);
    KwMediaAssetType ComputeType(KwMediaAssetInfo* info);
    KwStr ComputeFileName(KwMediaAssetInfo* info);
    KwFilePath TempDirPathOf(KwMediaAssetInfo* info);
    KwFilePath FilePathOf(KwMediaAssetInfo* info);
    static void ClearPreview(KwMediaAssetInfo* info);
    static void RecordError(KwMediaAssetInfo* info, int code, const QString& message = QString());
    void ReleaseRecords(bool deleteFolders);

    // The set's lock; preparation tasks keep it alive while they hold it, so a job may destroy the set.
    std::shared_ptr<std::recursive_mutex> mutexHolder = std::make_shared<std::recursive_mutex>();
    std::recursive_mutex& lock = *mutexHolder;
    std::vector<KwMediaAssetDict> assets;
    std::vector<KwMediaAssetInfo> assetInfos;
    int currAssetIndex = -1;
    double initDate = 0;
    std::shared_ptr<PreviewWrites> previewWrites = std::make_shared<PreviewWrites>();
    // Tasks of preparation hold this weakly: a set destroyed meanwhile is left alone.
    std::shared_ptr<int> life = std::make_shared<int>(0);
};
