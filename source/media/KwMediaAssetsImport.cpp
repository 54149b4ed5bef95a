// The import of the picked-media set: what pickers, drops and other programs hand over becomes one input
// item per pick, and files are copied into folders of their own in the temporary folder.
#include "KwMediaAssets.h"
#include "KwMediaAssetsInternal.h"
#include "KwMediaLibrary.h"
#include "KwMediaPicker.h"

#include "core/KwFile.h"
#include "core/KwFileAttr.h"
#include "core/KwFileDir.h"
#include "core/KwFileType.h"
#include "core/KwPrint.h"
#include "core/KwReadBuffer.h"
#include "imaging/KwAVMetadata.h"
#include "imaging/KwImageMetadata.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// The name of the companion program's batch list and the folder it must lie in.
constexpr char kBatchListName[] = "batch";
constexpr char kBatchFolder[] = "_ExtAssets/";
// A batch list larger than this is not read.
constexpr long long kMaxBatchListBytes = 64LL << 20;
// Folders tried for one copy: Imported/_NAME/, then Imported/_NAME-2/ and up.
constexpr int kMaxCopyFolders = 100000;

// The companion program's folder in the shared data root, cleaned, with a trailing "/".
QString BatchFolder()
{
    return QDir::cleanPath(KwFilePath::GetAppGroupPath(KwStr(kBatchFolder)).GetQString()) + '/';
}

// True for the companion program's list: a file named exactly "batch" directly inside its own folder.
// A file of that name anywhere else is an ordinary file.
bool IsBatchList(const QUrl& url)
{
    if (!url.isLocalFile()) return false;
    const QFileInfo info(url.toLocalFile());
    if (info.fileName() != QLatin1String(kBatchListName)) return false;
    const QString folder = QFileInfo(BatchFolder()).canonicalFilePath();
    const QString parent = info.absoluteDir().canonicalPath();
    return !folder.isEmpty() && parent == folder && KwMediaAssets::IsRegularFile(KwFilePath(info.filePath()));
}

// The paths of the batch list as file URLs, up to its end mark (an empty text). A list that is cut short
// or malformed keeps the entries read before the fault; entries beyond the set's capacity are ignored.
std::vector<QUrl> ReadBatchList(const QUrl& url)
{
    std::vector<QUrl> urls;
    urls.reserve(1024);
    const KwFilePath path(url.toLocalFile());
    const long long size = KwFileGetSize(path, 'F');
    if (size < 0 || size > kMaxBatchListBytes) {
        KwPrint("Import: the batch list %@ cannot be read (%lld bytes)", path, size);
        return urls;
    }
    KwReadBuffer buffer;
    try {
        if (!buffer.Load(path)) return urls;
        while (true) {
            KwStr text;
            text.Read(&buffer);
            if (text.IsEmpty()) break;
            if (urls.size() >= size_t(KwMediaAssets::kMaxAssets)) {
                KwPrint("Import: the batch list holds more than %d entries; the rest is ignored",
                        KwMediaAssets::kMaxAssets);
                break;
            }
            urls.push_back(QUrl::fromLocalFile(text.GetQString()));
        }
    } catch (const KwStatus& status) {
        KwPrint("Import: the batch list is malformed (code %d) after %d entries", status.GetCode(),
                int(urls.size()));
    }
    return urls;
}

// Makes a new folder of its own for a copy of a file of that name: Imported/_NAME/, else the first free
// Imported/_NAME-2/, Imported/_NAME-3/ ... (created with mode 0700). Empty when none can be made.
QString MakeCopyFolder(const QString& name)
{
    QString base = KwMedia_SafeFolderName(name, 8);
    // A name of dots alone ("...") still gets a folder of its own.
    if (base.isEmpty()) base = QStringLiteral("item");
    const QString root = KwMedia_ImportRoot();
    if (KwFileMakeFolders(root, 0700) != 0) return QString();
    for (int n = 1; n <= kMaxCopyFolders; ++n) {
        const QString folder = root + '_' + base + (n == 1 ? QString() : QStringLiteral("-%1").arg(n)) + '/';
        if (::mkdir(QFile::encodeName(folder).constData(), 0700) == 0) return folder;
        if (errno != EEXIST) return QString();
    }
    return QString();
}

// The name cut at a character boundary before its extension so that it fits the file system's 255 bytes
// (only a name read from bytes that are no UTF-8 can grow beyond that).
QString FitName(const QString& name)
{
    if (name.toUtf8().size() <= 255) return name;
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const QString ext = dot > 0 && name.size() - dot <= 16 ? name.mid(dot) : QString();
    QString base = name.left(name.size() - ext.size());
    while (!base.isEmpty() && (base + ext).toUtf8().size() > 255) {
        base.chop(1);
        if (!base.isEmpty() && base.back().isHighSurrogate()) base.chop(1);
    }
    return base + ext;
}

// A file opened for its copy, with the new folder of its own that the copy goes into.
struct PendingCopy
{
    int in = -1;
    struct stat info
    {};
    QString folder, name, original;
};

// Opens a regular file, named by the file system's bytes, and makes the folder of its own in the temporary
// folder that its copy goes into (under its own name; a name that is no UTF-8 as its Latin-1 reading).
// False, with nothing left open or made, for folders, pipes and devices (nothing blocks on them) and for
// a file that cannot be opened or given a folder.
bool BeginCopyIntoImport(const QByteArray& source, PendingCopy* pending)
{
    if (source.isEmpty()) return false;
    const int in = ::open(source.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (in < 0) return false;
    struct stat info;
    if (::fstat(in, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(in);
        return false;
    }
    const qsizetype slash = source.lastIndexOf('/');
    const QString original = KwMedia_NameOfBytes(slash >= 0 ? source.mid(slash + 1) : source);
    const QString name = FitName(original);
    const QString folder = name.isEmpty() ? QString() : MakeCopyFolder(name);
    if (folder.isEmpty()) {
        ::close(in);
        return false;
    }
    pending->in = in;
    pending->info = info;
    pending->folder = folder;
    pending->name = name;
    pending->original = original;
    return true;
}

// Copies the opened file into its folder and closes it: the copy's path (*shownName then telling the name
// it is shown by), or empty, its folder then gone.
QString EndCopyIntoImport(PendingCopy& pending, QString* shownName)
{
    const QString copy = pending.folder + pending.name;
    const int error = KwFileCopyIntoNewFile(pending.in, pending.info, QFile::encodeName(copy));
    ::close(pending.in);
    pending.in = -1;
    if (error != 0) {
        KwPrint("Import: %@ cannot be copied (%@)", pending.original,
                QString::fromLocal8Bit(strerror(error)));
        // A partial copy left behind goes with the temporary folder.
        (void)KwFileDeleteDir(KwFilePath(pending.folder));
        return QString();
    }
    if (shownName) *shownName = pending.original;
    return copy;
}

// Copies a regular file, named by the file system's bytes, into a folder of its own in the temporary
// folder, under its own name (a name that is no UTF-8 as its Latin-1 reading, *shownName then telling
// it); the copy's path, or empty. Folders, pipes and devices are never copied, and nothing blocks on
// them.
QString CopyIntoImport(const QByteArray& source, QString* shownName = nullptr)
{
    PendingCopy pending;
    if (!BeginCopyIntoImport(source, &pending)) return QString();
    return EndCopyIntoImport(pending, shownName);
}

// The media type of an imported copy: image for the image codes, movie for the video codes and sound;
// empty for anything else.
KwStr MediaTypeOfCopy(const QString& copy)
{
    const KwMediaAssetType type = KwMediaAssets::GetMediaFileType(KwFilePath(copy));
    if (type.IsOfType(KW_MEDIA_IMAGE)) return KwStr(kUTTypeImage);
    if (type.IsOfType(KW_MEDIA_VIDEO) || type.code == KW_MEDIA_AUDIO) return KwStr(kUTTypeMovie);
    return KwStr();
}

// The copy takes the dates that its metadata tell (Linux keeps no creation date: that one is kept only
// where the file system could take it).
void SetCopyDatesFromMetadata(const QString& copy, bool isVideo)
{
    const KwFilePath path(copy);
    double created = 0, modified = 0;
    if (isVideo) {
        KwAVMetadata video;
        if (video.Load(path)) {
            created = video.GetCreatedTime();
            modified = video.GetModifiedTime();
        }
    } else {
        const KwImageMetadata metadata(path);
        created = metadata.GetDateOf('C');
        modified = metadata.GetDateOf('M');
    }
    // The copy keeps today's dates where the file system refuses them.
    if (created != 0) (void)KwFileSetDate(path, created, 'C');
    if (modified != 0) (void)KwFileSetDate(path, modified, 'M');
}

// One file of an import: its copy (empty when it could not be copied) and the name it is shown by.
struct ImportedCopy
{
    QString copy, shownName;
};

// The files copied into folders of their own in the temporary folder, several at once: each file is
// opened and given its folder in the files' order (the folders' names are those of one copy after the
// other), and its bytes are copied on one of up to four threads. ended is called on this thread for each
// file in the files' order once it has been handled; a stop, asked for between two ends, leaves the
// files that were not begun out (their places empty).
std::vector<ImportedCopy> CopyFilesIntoImport(const std::vector<QByteArray>& sources,
                                              const std::function<bool()>& stop,
                                              const std::function<void(int index)>& ended)
{
    const int count = int(sources.size());
    std::vector<ImportedCopy> copies(static_cast<size_t>(count));
    std::vector<char> done(size_t(count), 0);
    std::mutex lock;
    std::condition_variable changed;
    int next = 0;
    bool stopping = false;
    const auto work = [&] {
        for (;;) {
            PendingCopy pending;
            int index = 0;
            bool begun = false;
            {
                const std::lock_guard guard(lock);
                if (stopping || next >= count) return;
                index = next++;
                begun = BeginCopyIntoImport(sources[size_t(index)], &pending);
            }
            ImportedCopy result;
            if (begun) result.copy = EndCopyIntoImport(pending, &result.shownName);
            {
                const std::lock_guard guard(lock);
                copies[size_t(index)] = std::move(result);
                done[size_t(index)] = 1;
            }
            changed.notify_all();
        }
    };
    if (count == 0 || stop()) return copies;
    const int threads = std::clamp(int(std::thread::hardware_concurrency()) / 2, 1, std::min(count, 4));
    std::vector<std::thread> pool;
    for (int i = 0; i < threads; ++i) pool.emplace_back(work);
    for (int reported = 0;;) {
        {
            std::unique_lock guard(lock);
            // Every file begun has ended, and no more are begun: the import was stopped.
            const auto over = [&] { return reported == next && (stopping || next >= count); };
            changed.wait(guard, [&] { return done[size_t(reported)] || over(); });
            if (!done[size_t(reported)]) break;
        }
        // Once stopped, the files still copying end unreported (the caller takes none of them).
        if (!stopping) {
            ended(reported);
            if (stop()) {
                const std::lock_guard guard(lock);
                stopping = true;
            }
        }
        if (++reported == count) break;
    }
    for (std::thread& thread : pool) thread.join();
    return copies;
}

} // namespace

bool KwMediaAssets::InitWithPicks(const std::vector<KwMediaPick>& picks, const ImportProgress& progress,
                                  const ImportCancelled& cancelled)
{
    std::vector<KwMediaAssetDict> result;
    result.reserve(picks.size());
    // The folders of the copies this import made, and whether it was stopped.
    std::vector<QString> copyFolders;
    bool stopped = false;
    const auto stop = [&] { return stopped = stopped || (cancelled && cancelled()); };
    const KwMediaPick* first = picks.empty() ? nullptr : &picks.front();

    if (first && std::holds_alternative<KwMediaAssetDict>(*first)) {
        // A list that begins with an input item is that item alone.
        result.push_back(std::get<KwMediaAssetDict>(*first));
    } else if (first && std::holds_alternative<KwMediaLibraryAsset>(*first)) {
        for (const KwMediaPick& pick : picks) {
            if (stop()) break;
            const auto* asset = std::get_if<KwMediaLibraryAsset>(&pick);
            if (!asset) continue;
            KwQuickPHAssetInfo quick;
            if (!GetQuickPHAssetInfo(asset->id, &quick)) continue;
            KwMediaAssetDict dict;
            if (quick.mediaType == 2)
                dict.mediaType = KwStr(kUTTypeMovie);
            else if (quick.mediaType == 1)
                dict.mediaType = KwStr(kUTTypeImage);
            else
                continue;
            dict.mediaURL = GetPHAssetUrl(asset->id);
            if (dict.mediaURL.isEmpty()) continue;
            dict.libraryItem = asset->id;
            result.push_back(std::move(dict));
        }
    } else if (first && std::holds_alternative<QUrl>(*first)) {
        const QUrl& firstUrl = std::get<QUrl>(*first);
        const bool isBatch = IsBatchList(firstUrl);
        std::vector<KwMediaPick> batch;
        if (isBatch)
            for (const QUrl& url : ReadBatchList(firstUrl)) batch.emplace_back(url);
        const std::vector<KwMediaPick>& entries = isBatch ? batch : picks;
        const int total = int(entries.size());
        std::vector<QByteArray> sources;
        sources.reserve(entries.size());
        for (const KwMediaPick& entry : entries)
            if (const auto* url = std::get_if<QUrl>(&entry)) sources.push_back(KwMedia_LocalPathBytes(*url));
        const std::vector<ImportedCopy> copies = CopyFilesIntoImport(sources, stop, [&](int index) {
            if (progress) progress(index + 1, total);
        });
        for (const ImportedCopy& imported : copies) {
            const QString& copy = imported.copy;
            if (copy.isEmpty()) continue;
            copyFolders.push_back(KwMedia_ParentFolderOf(QUrl::fromLocalFile(copy)));
            if (stopped) continue;
            const KwStr mediaType = MediaTypeOfCopy(copy);
            if (!mediaType.IsEmpty()) {
                KwMediaAssetDict dict;
                dict.mediaType = mediaType;
                dict.mediaURL = QUrl::fromLocalFile(copy);
                if (imported.shownName != QFileInfo(copy).fileName())
                    dict.fileName = KwStr(imported.shownName);
                result.push_back(std::move(dict));
            } else {
                // A file that is neither photo, video, PDF nor sound leaves nothing behind.
                (void)KwFileDeleteDir(KwFilePath(KwMedia_ParentFolderOf(QUrl::fromLocalFile(copy))));
            }
        }
        if (isBatch)
            (void)KwFileEnsureDeleted(
                KwFilePath(BatchFolder())); // left behind, it goes with the temporary folder
    } else if (first && std::holds_alternative<KwMediaPickerResult>(*first)) {
        const bool pickingVideos = KwMediaPicker::IsPickingVideos();
        const KwStr defaultType(pickingVideos ? kUTTypeMovie : kUTTypeImage);
        const int total = int(picks.size());
        int handled = 0;
        for (const KwMediaPick& pick : picks) {
            if (stop()) break;
            if (progress && handled > 0) progress(handled, total);
            ++handled;
            const auto* picked = std::get_if<KwMediaPickerResult>(&pick);
            if (!picked) continue;
            const KwStr id = FindPHAssetById(picked->assetIdentifier);
            if (!id.IsEmpty()) {
                KwMediaAssetDict dict;
                dict.mediaType = defaultType;
                dict.libraryItem = id;
                result.push_back(std::move(dict));
                continue;
            }
            QString shownName;
            const QString copy = CopyIntoImport(KwMedia_LocalPathBytes(picked->fileURL), &shownName);
            if (copy.isEmpty()) continue;
            copyFolders.push_back(KwMedia_ParentFolderOf(QUrl::fromLocalFile(copy)));
            const KwStr copyType = KwFileGetType(KwFilePath(copy));
            const bool isVideo = KwFileTypeMatch(copyType, KwStr(kUTTypeMovie));
            if (!isVideo && !KwFileTypeMatch(copyType, KwStr(kUTTypeImage))) {
                // A copy left behind goes with the temporary folder.
                (void)KwFileDeleteDir(KwFilePath(KwMedia_ParentFolderOf(QUrl::fromLocalFile(copy))));
                continue;
            }
            SetCopyDatesFromMetadata(copy, isVideo);
            KwMediaAssetDict dict;
            dict.mediaType = copyType;
            dict.imageURL = QUrl::fromLocalFile(copy);
            if (shownName != QFileInfo(copy).fileName()) dict.fileName = KwStr(shownName);
            result.push_back(std::move(dict));
        }
        if (progress && handled > 0 && !stopped) progress(handled, total);
    }
    if (stopped) {
        // A stopped import leaves nothing behind.
        for (const QString& folder : copyFolders) (void)KwFileDeleteDir(KwFilePath(folder));
        result.clear();
    }

    std::lock_guard guard(lock);
    Free();
    assets = std::move(result);
    FinishInit();
    return !IsEmpty();
}

bool KwMediaAssets::InitWithPick(const KwMediaPick& pick)
{
    return InitWithPicks(std::vector<KwMediaPick>{pick});
}

bool KwMediaAssets::InitWithFile(const QUrl& url, bool /*copy: the file is always copied*/)
{
    return InitWithPicks(std::vector<KwMediaPick>{url});
}

bool KwMediaAssets::InitWithImage(const KwImage& image)
{
    std::lock_guard guard(lock);
    Free();
    if (image.IsNull()) return false;
    KwMediaAssetDict dict;
    dict.mediaType = KwStr(kUTTypeImage);
    dict.originalImage = image;
    assets.push_back(std::move(dict));
    FinishInit();
    return !IsEmpty();
}

bool KwMediaAssets::InitWithMostRecentOne()
{
    std::lock_guard guard(lock);
    Free();
    const std::vector<KwStr> newest = KwMediaLibrary::FetchItems(KwStr(), nullptr, 1);
    if (newest.empty()) return false;
    KwMediaAssetDict dict;
    // The newest item counts as a photo, also when it is a video.
    dict.mediaType = KwStr(kUTTypeImage);
    dict.libraryItem = newest.front();
    assets.push_back(std::move(dict));
    FinishInit();
    return !IsEmpty();
}

KwStr KwMediaAssets::FindPHAssetById(const KwStr& id)
{
    if (id.IsEmpty()) return KwStr();
    return KwMediaLibrary::GetItemPath(id).IsPathEmpty() ? KwStr() : id;
}
