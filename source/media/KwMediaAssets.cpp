// The picked-media set: its items and records, validation, the current item, removing and appending
// items, and the input items' accessors.
#include "KwMediaAssets.h"
#include "KwMediaAssetsInternal.h"

#include "core/KwFile.h"
#include "core/KwFileDir.h"
#include "core/KwFileType.h"
#include "core/KwFormat.h"
#include "core/KwLocalize.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QStringDecoder>

#include <sys/stat.h>

// The result ends in "/", which the prefix tests and folder comparisons below rely on:
// "/tmp/Imported/_A/x.jpg" gives "/tmp/Imported/_A/". A URL that is no local file gives the empty
// string, so callers must check for that before deleting anything.
QString KwMedia_ParentFolderOf(const QUrl& url)
{
    if (!url.isLocalFile()) return QString();
    const QString folder = QFileInfo(url.toLocalFile()).absolutePath();
    return folder.isEmpty() ? QString() : QDir::cleanPath(folder) + QLatin1Char('/');
}

// The closing slash keeps a sibling such as "Imported2/" from passing as a folder below the root.
QString KwMedia_ImportRoot()
{
    return QDir::cleanPath(KwFilePath::GetTempPath().GetQString() + "/Imported") + '/';
}

// The size test excludes the root itself, whose deletion would take the copies of all items.
// Folders at any depth below it pass; KwMedia_ItemImportFolderOf narrows this to direct children.
bool KwMedia_IsItemImportFolder(const QString& folder)
{
    const QString imported = KwMedia_ImportRoot();
    return folder.startsWith(imported) && folder.size() > imported.size();
}

// Makes a name usable for one folder or file, keeping reserve bytes free for what the caller adds
// to it. A name made only of dots comes out empty, so callers must be ready for an empty result.
QString KwMedia_SafeFolderName(const QString& name, int reserve)
{
    QString safe = KwFilePath::EnsureValidFileName(name);
    // A leading dot would hide the folder or file (and ".." would leave its parent).
    qsizetype dots = 0;
    while (dots < safe.size() && safe[dots] == QLatin1Char('.')) ++dots;
    safe.remove(0, dots);
    // The limit counts UTF-8 bytes, as Linux file systems do, not characters: with a reserve of 5,
    // 250 bytes are left, which is only 125 letters of two bytes each.
    QByteArray bytes = safe.toUtf8();
    const size_t limit = size_t(std::max(0, 255 - reserve));
    if (size_t(bytes.size()) > limit) {
        bytes.truncate(qsizetype(KwUtf8CutLength(bytes.constData(), limit)));
        safe = QString::fromUtf8(bytes);
    }
    if (safe == QLatin1String(".") || safe == QLatin1String("..")) return QString();
    return safe;
}

// Gives the path as the file system's own bytes, the inverse of KwMedia_UrlOfPathBytes. Converting
// to Latin-1 loses nothing, because a fully encoded path is plain ASCII.
QByteArray KwMedia_LocalPathBytes(const QUrl& url)
{
    if (!url.isLocalFile()) return QByteArray();
    // The fully encoded path keeps the percent-encoded bytes that are no UTF-8, which the decoded
    // forms would turn into replacement characters.
    const QByteArray bytes = QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
    const QString host = url.host();
    return host.isEmpty() ? bytes : "//" + host.toUtf8() + bytes;
}

// Valid UTF-8 takes the ordinary route. Other bytes are percent-encoded one by one, so a lone byte
// E9 becomes "%E9" and survives the way back; "/" is left out of the encoding so that it still
// separates folders.
QUrl KwMedia_UrlOfPathBytes(const QByteArray& path)
{
    QStringDecoder decoder(QStringDecoder::Utf8);
    // The decoding happens in the conversion to QString, so text must be built before hasError is
    // asked.
    const QString text = decoder(path);
    if (!decoder.hasError()) return QUrl::fromLocalFile(text);
    return QUrl::fromEncoded("file://" + path.toPercentEncoding("/"), QUrl::StrictMode);
}

// For display only: the Latin-1 fallback cannot fail, but the text it gives no longer leads back
// to the file. Use the path bytes for that.
QString KwMedia_NameOfBytes(const QByteArray& name)
{
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder(name);
    return decoder.hasError() ? QString::fromLatin1(name) : text;
}

// Accepts only a folder directly below the import root. "/tmp/Imported/_A/" has the root as its
// parent and is returned; "/tmp/Imported/_A/sub/" has "_A/" as its parent and gives the empty
// string.
QString KwMedia_ItemImportFolderOf(const QUrl& url)
{
    const QString folder = KwMedia_ParentFolderOf(url);
    if (!KwMedia_IsItemImportFolder(folder) || QDir::cleanPath(folder + "/..") + '/' != KwMedia_ImportRoot())
        return QString();
    return folder;
}

// Replaces only the first "%@" and inserts the name as plain text, so a "%" inside a file name
// does no harm. A message without the placeholder is returned unchanged.
QString KwMedia_MessageWithName(const char* key, const QString& name)
{
    QString message = KwLocalize(QString::fromLatin1(key));
    const qsizetype at = message.indexOf(QLatin1String("%@"));
    if (at >= 0) message.replace(at, 2, name);
    return message;
}

QUrl KwMediaAssets::GetUrlOfPathBytes(const QByteArray& path)
{
    return KwMedia_UrlOfPathBytes(path);
}

QByteArray KwMediaAssets::GetPathBytesOfUrl(const QUrl& url)
{
    return KwMedia_LocalPathBytes(url);
}

QString KwMediaAssets::GetFileNameOfUrl(const QUrl& url)
{
    if (!url.isLocalFile()) return QFileInfo(url.path()).fileName();
    const QByteArray path = KwMedia_LocalPathBytes(url);
    return KwMedia_NameOfBytes(path.mid(path.lastIndexOf('/') + 1));
}

// stat follows symbolic links, so a link to a regular file counts as one. It does not open the
// file, which is why a pipe cannot block the caller here.
bool KwMediaAssets::IsRegularFile(const KwFilePath& path)
{
    if (path.IsPathEmpty()) return false;
    struct stat info;
    return ::stat(path.GetQString().toUtf8().constData(), &info) == 0 && S_ISREG(info.st_mode);
}

KwMediaAssets::KwMediaAssets() = default;

KwMediaAssets::~KwMediaAssets()
{
    Free();
}

bool KwMediaAssets::InitWithAssetDicts(const std::vector<KwMediaAssetDict>& dicts)
{
    // Free deletes the import folders of the items held so far, so the new dicts must not refer to
    // copies that this set already owns.
    std::lock_guard guard(lock);
    Free();
    assets = dicts;
    FinishInit();
    return !assets.empty();
}

void KwMediaAssets::FinishInit()
{
    std::lock_guard guard(lock);
    AllocAssetInfos();
    if (!Validate()) Free();
    // Set after Free, which zeroes it: a set that validation emptied still gets an init date.
    initDate = KwGetReferenceTime();
}

// Only judges and changes nothing; FinishInit is what empties a failing set. One item without a
// media type fails the whole set.
bool KwMediaAssets::Validate() const
{
    std::lock_guard guard(lock);
    if (assets.empty() || assets.size() > size_t(kMaxAssets)) return false;
    for (const KwMediaAssetDict& dict : assets)
        if (dict.mediaType.IsEmpty()) return false;
    return true;
}

void KwMediaAssets::AllocAssetInfos()
{
    std::lock_guard guard(lock);
    // Without the clear, resize would keep the old records with their processed marks. Preview
    // files are not deleted here, so callers release the old records first.
    assetInfos.clear();
    assetInfos.resize(assets.size());
    for (size_t i = 0; i < assetInfos.size(); ++i) {
        assetInfos[i].index = int32_t(i);
        assetInfos[i].number = double(i) + 1;
    }
}

// The caller holds the set's lock, and assets must still contain the items of these records: the
// folders to delete are found through each item's URL.
void KwMediaAssets::ReleaseRecords(bool deleteFolders)
{
    {
        // A preview being written is finished first; those not yet written are not written.
        const std::lock_guard writing(previewWrites->lock);
        ++previewWrites->generation;
    }
    currAssetIndex = -1;
    // Preview files are deleted through the paths kept in the records, so this has to come before
    // the records are cleared.
    CleanUpAssetInfos();
    if (deleteFolders) {
        for (KwMediaAssetInfo& info : assetInfos) {
            // An imported copy's folder goes with its item, whether the item was ever prepared or not.
            const QString imported = KwMedia_ItemImportFolderOf(GetAssetDictURL(info.index));
            if (!imported.isEmpty()) {
                // A folder left behind is removed with the temporary folder.
                (void)KwFileDeleteDir(KwFilePath(imported));
                continue;
            }
            if (info.fileName.IsEmpty()) continue;
            const KwFilePath folder = TempDirPathOf(&info);
            if (KwFileDirExists(folder))
                (void)KwFileDeleteDir(folder); // else it goes with the temporary folder
        }
    }
    assetInfos.clear();
}

void KwMediaAssets::FreeAssetInfos()
{
    std::lock_guard guard(lock);
    ReleaseRecords(true);
}

// For changes where items live on, as in RemoveImportedAssetAtIndex and AppendWithAssets: their
// URLs still point into the import folders. Processed marks are lost with the records.
void KwMediaAssets::DiscardAssetInfosKeepingImportedFiles()
{
    std::lock_guard guard(lock);
    ReleaseRecords(false);
}

void KwMediaAssets::ClearPreview(KwMediaAssetInfo* info)
{
    info->previewImage = KwImage();
    if (!info->previewPath.IsEmpty()) {
        // A preview left behind goes with the temporary folder.
        (void)KwFileDelete(KwFilePath(info->previewPath));
        info->previewPath = KwStr();
    }
}

// Names, processed marks and the other light facts stay. The error goes too, so a failure has to
// be read before another item becomes current.
void KwMediaAssets::CleanUpAssetInfos()
{
    std::lock_guard guard(lock);
    for (KwMediaAssetInfo& info : assetInfos) {
        info.metadata.reset();
        info.error = KwStatus();
        ClearPreview(&info);
    }
}

void KwMediaAssets::Free()
{
    std::lock_guard guard(lock);
    // Must run before assets is cleared, since the folders are looked up through the input items.
    FreeAssetInfos();
    currAssetIndex = -1;
    assets.clear();
    initDate = 0;
}

// The pointer leads into the record vector and is invalid once the records are rebuilt or freed,
// as by an append, a removal or Free.
KwMediaAssetInfo* KwMediaAssets::GetCurrentAssetInfo(int i)
{
    std::lock_guard guard(lock);
    if (i != currAssetIndex) {
        currAssetIndex = i;
        CleanUpAssetInfos();
    }
    if (i < 0 || size_t(i) >= assetInfos.size()) return nullptr;
    return &assetInfos[size_t(i)];
}

bool KwMediaAssets::RemoveImportedAssetAtIndex(int i)
{
    std::lock_guard guard(lock);
    const int count = GetNumberOfAssets();
    // The last item cannot be removed, because an empty set fails validation.
    if (i < 0 || i >= count || count < 2) return false;
    const QUrl url = GetAssetDictURL(assets[size_t(i)]);
    const QString folder = KwMedia_ParentFolderOf(url);
    std::vector<KwMediaAssetDict> rest = assets;
    rest.erase(rest.begin() + i);
    // Every URL of every remaining item counts: a folder that one of them uses stays.
    bool shared = false;
    for (const KwMediaAssetDict& dict : rest)
        if (KwMedia_ParentFolderOf(dict.mediaURL) == folder ||
            KwMedia_ParentFolderOf(dict.imageURL) == folder)
            shared = true;

    // FreeAssetInfos would delete the copies that the remaining items still use; only the removed
    // item's folder may go, further down.
    DiscardAssetInfosKeepingImportedFiles();
    assets = std::move(rest);
    currAssetIndex = -1;
    AllocAssetInfos();
    const bool valid = Validate();
    if (valid && !shared && !folder.isEmpty() && KwFilePath(url).IsTempPath() &&
        KwMedia_IsItemImportFolder(folder))
        (void)KwFileDeleteDir(KwFilePath(folder)); // left behind, it goes with the temporary folder
    return valid;
}

int KwMediaAssets::AppendWithAssets(KwMediaAssets* other)
{
    if (!other || other == this) return -1;
    // Takes both locks together without deadlock, even if two sets are appended to each other at
    // the same time.
    std::scoped_lock guard(lock, other->lock);
    if (other->assets.empty()) return -1;
    const int before = GetNumberOfAssets();
    std::vector<KwMediaAssetDict> joined = assets;
    for (const KwMediaAssetDict& dict : other->assets) {
        // With 4090 items here and 10 in the other set, 6 are taken and the result is 4090, the
        // index of the first new item.
        if (joined.size() >= size_t(kMaxAssets)) break;
        joined.push_back(dict);
    }
    DiscardAssetInfosKeepingImportedFiles();
    assets = std::move(joined);
    currAssetIndex = -1;
    AllocAssetInfos();
    initDate = KwGetReferenceTime();
    (void)Validate();
    // The files must stay, as the joined items now refer to them. With its list cleared as well,
    // the other set's destructor finds nothing to delete.
    other->DiscardAssetInfosKeepingImportedFiles();
    other->assets.clear();
    other->initDate = 0;
    return GetNumberOfAssets() > before ? before : -1;
}

bool KwMediaAssets::DecoupleFromPHAsset(int i)
{
    std::lock_guard guard(lock);
    if (i < 0 || i >= GetNumberOfAssets() || assets[size_t(i)].libraryItem.IsEmpty()) return false;
    assets[size_t(i)].libraryItem = KwStr();
    (void)Validate();
    return true;
}

// Deletes the files only; the items, their records and the folders stay. Files outside the
// temporary folder, such as the user's originals, are not touched.
void KwMediaAssets::CleanUpCachedFiles()
{
    std::lock_guard guard(lock);
    for (int i = 0; i < GetNumberOfAssets(); ++i) {
        const QUrl url = GetAssetDictURL(i);
        if (!url.isLocalFile()) continue;
        const KwFilePath path(url);
        if (path.IsTempPath()) (void)KwFileDelete(path); // left behind, it goes with the temporary folder
    }
}

// ---- Counting and input items

int KwMediaAssets::GetNumberOfAssets() const
{
    // Methods that already hold the lock call this, which works only because the mutex is
    // recursive.
    std::lock_guard guard(lock);
    return int(assets.size());
}

bool KwMediaAssets::IsPhoto(int i) const
{
    return GetAssetDictMediaType(i).IsOfType(KW_MEDIA_IMAGE);
}

bool KwMediaAssets::IsVideo(int i) const
{
    return GetAssetDictMediaType(i).IsOfType(KW_MEDIA_VIDEO);
}

bool KwMediaAssets::IsLivePhoto(int i) const
{
    // A media type never names a Live Photo here: the folder library has none.
    return GetAssetDictMediaType(i).code == KW_MEDIA_LIVE_PHOTO;
}

bool KwMediaAssets::ContainsPhoto() const
{
    std::lock_guard guard(lock);
    for (int i = 0; i < GetNumberOfAssets(); ++i)
        if (IsPhoto(i)) return true;
    return false;
}

bool KwMediaAssets::ContainsVideo() const
{
    std::lock_guard guard(lock);
    for (int i = 0; i < GetNumberOfAssets(); ++i)
        if (IsVideo(i)) return true;
    return false;
}

bool KwMediaAssets::ContainsLivePhoto() const
{
    std::lock_guard guard(lock);
    for (int i = 0; i < GetNumberOfAssets(); ++i)
        if (IsLivePhoto(i)) return true;
    return false;
}

std::optional<KwMediaAssetDict> KwMediaAssets::GetAssetDict(int i) const
{
    std::lock_guard guard(lock);
    if (i < 0 || i >= GetNumberOfAssets()) return std::nullopt;
    return assets[size_t(i)];
}

QUrl KwMediaAssets::GetAssetDictURL(const KwMediaAssetDict& dict)
{
    // A URL whose path is shorter than 3 characters names nothing.
    for (const QUrl* url : {&dict.mediaURL, &dict.imageURL})
        if (url->isValid() && url->path().size() >= 3) return *url;
    return QUrl();
}

QUrl KwMediaAssets::GetAssetDictURL(int i) const
{
    std::lock_guard guard(lock);
    if (i < 0 || i >= GetNumberOfAssets()) return QUrl();
    return GetAssetDictURL(assets[size_t(i)]);
}

QString KwMediaAssets::GetAssetDictFileName(int i) const
{
    std::lock_guard guard(lock);
    if (i < 0 || i >= GetNumberOfAssets()) return QString();
    const KwMediaAssetDict& dict = assets[size_t(i)];
    if (!dict.fileName.IsEmpty()) return dict.fileName.GetQString();
    const QUrl url = GetAssetDictURL(dict);
    return QFileInfo(url.isLocalFile() ? url.toLocalFile() : url.path()).fileName();
}

// Tells only the family, from the stored type identifier, without opening the file. An index out
// of range, an empty type or one matching neither family gives code -1, which fails both the photo
// and the video test.
KwMediaAssetType KwMediaAssets::GetAssetDictMediaType(int i) const
{
    std::lock_guard guard(lock);
    if (i < 0 || i >= GetNumberOfAssets()) return KwMediaAssetType();
    const KwStr& type = assets[size_t(i)].mediaType;
    if (type.IsEmpty()) return KwMediaAssetType();
    if (KwFileTypeMatch(type, KwStr(kUTTypeImage))) return KwMediaAssetType(KW_MEDIA_IMAGE);
    if (KwFileTypeMatch(type, KwStr(kUTTypeMovie))) return KwMediaAssetType(KW_MEDIA_VIDEO);
    return KwMediaAssetType();
}

KwStr KwMediaAssets::GetPHAsset(int i) const
{
    std::lock_guard guard(lock);
    if (i < 0 || i >= GetNumberOfAssets()) return KwStr();
    return assets[size_t(i)].libraryItem;
}

double KwMediaAssets::GetInitDate() const
{
    std::lock_guard guard(lock);
    return initDate;
}

// ---- Processed marks

bool KwMediaAssets::MarkAssetProcessed(int i)
{
    std::lock_guard guard(lock);
    // Answers true only for the first mark of an item, so a caller can tell a repeated one.
    if (i < 0 || size_t(i) >= assetInfos.size() || assetInfos[size_t(i)].processed) return false;
    assetInfos[size_t(i)].processed = true;
    return true;
}

bool KwMediaAssets::IsAssetProcessed(int i) const
{
    std::lock_guard guard(lock);
    return i >= 0 && size_t(i) < assetInfos.size() && assetInfos[size_t(i)].processed;
}

int KwMediaAssets::GetNumberOfProcessedAssets() const
{
    std::lock_guard guard(lock);
    int count = 0;
    for (const KwMediaAssetInfo& info : assetInfos) count += info.processed ? 1 : 0;
    return count;
}

int KwMediaAssets::GetNumberOfAssetsLeftToProcess() const
{
    std::lock_guard guard(lock);
    return GetNumberOfAssets() - GetNumberOfProcessedAssets();
}

// Also true for an empty set, where 0 items less 0 marks leaves 0.
bool KwMediaAssets::AreAllAssetsProcessed() const
{
    return GetNumberOfAssetsLeftToProcess() == 0;
}

// The search starts at the current item itself and never looks before it. SetCurrentAssetIndex
// refuses the index that is already current, so mark the current item first: at item 1 with 0 and
// 1 marked, it moves to 2 and answers true.
bool KwMediaAssets::AdvanceToNextUnprocessedAsset()
{
    std::lock_guard guard(lock);
    for (int i = std::max(currAssetIndex, 0); i < int(assetInfos.size()); ++i)
        if (!assetInfos[size_t(i)].processed) return SetCurrentAssetIndex(i);
    return false;
}

int KwMediaAssets::GetCurrentAssetIndex() const
{
    std::lock_guard guard(lock);
    return assets.empty() ? -1 : currAssetIndex;
}

// Moves the index alone; the heavy data stay until GetCurrentAssetInfo is asked for a different
// item. False means that nothing moved, also when i was current already.
bool KwMediaAssets::SetCurrentAssetIndex(int i)
{
    std::lock_guard guard(lock);
    if (i < 0 || i >= GetNumberOfAssets() || i == currAssetIndex) return false;
    currAssetIndex = i;
    return true;
}
