// The store file "watermarks11.ini" and the watermark folders: paths, the deferred save with its write
// task, and the load with its conversions of older files and its repairs. Packages use the same writer
// and reader.
#include "WatermarkStore.h"

#include "WatermarkFields.h"
#include "WatermarkServices.h"
#include "WatermarkStoreIni.h"
#include "WatermarkStoreInternal.h"

#include "WatermarkKind.h"
#include "core/KwAppServices.h"
#include "core/KwAsyncQueue.h"
#include "core/KwCrc.h"
#include "core/KwFile.h"
#include "core/KwFileStack.h"
#include "core/KwLocalize.h"
#include "core/KwMainThread.h"
#include "core/KwPrint.h"
#include "core/KwRandom.h"
#include "core/KwStatus.h"
#include "core/KwSystemError.h"

#include <QtCore/QCoreApplication>

#include <zlib.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <type_traits>
#include <variant>

using namespace WatermarkStoreInternal;

namespace {

std::atomic<bool>& saving = WatermarkStore::sSaving;
std::atomic<bool>& loading = WatermarkStore::sLoading;
std::atomic<int> writeCount{0};
std::mutex writeMutex;                    // one write of the store at a time
std::atomic<uint64_t> saveGeneration{0};  // the save that a scheduled task belongs to
std::atomic<bool> snapshotTaken{false};   // the pending save has taken its copy of the records
std::atomic<bool> resaveRequested{false}; // a change came after that copy
// Main thread: the last write of the store failed, so the records hold changes that the file lacks, and
// the user has been told (once, until a write succeeds again). Both belong to one store: a new store
// starts without them.
bool unsavedChanges = false;
bool failureTold = false;
const WatermarkStore* outcomeOwner = nullptr;

bool HasUnsavedRecords(const WatermarkStore* store)
{
    return unsavedChanges && outcomeOwner == store;
}

// Names of the files that a watermark folder holds itself (never bundle resources).
const char* const kFolderFileNames[] = {"thumb.jpg",  "thumb.png",  "thumb.heic", "image.jpg",  "image.png",
                                        "image.heic", "image0.jpg", "image0.png", "image0.heic"};

KwStr Num(double value)
{
    return KwStr("%.14g", value);
}

KwStr Int(int value)
{
    return KwStr("%d", value);
}

const char* Bool(bool value)
{
    return value ? "true" : "false";
}

bool IsFolderFileName(const KwStr& name)
{
    for (const char* own : kFolderFileNames)
        if (strcmp(name, own) == 0) return true;
    return false;
}

} // namespace

// The state a write needs, copied on the main thread.
struct WatermarkStore::Snapshot
{
    bool packageMode = false;
    KwFilePath target;
    KwArray<Watermark> records; // the records to write, in list order
    int numWatermarks = 0;
    KwArray<double> activeIds;
    double editedId = 0;
    KwStr defaultFilterName;
};

bool WatermarkStore::IsSaving()
{
    return saving.load();
}

int WatermarkStore::GetWriteCount()
{
    return writeCount.load();
}

// ---------------------------------------------------------------------------------------------------
// Paths

KwFilePath WatermarkStore::GetSharedDirPath()
{
    const KwFilePath folder = KwFilePath::GetAppGroupPath(kAppGroupIdentifier);
    const QString text = KwFileWritePath(folder);
    struct stat info;
    if (::stat(text.toUtf8().constData(), &info) != 0) {
        // The user's watermarks (and hidden-text passwords) are for the user alone.
        KwFileMakeFolders(text, 0700);
        ::chmod(text.toUtf8().constData(), 0700);
    }
    return folder;
}

KwFilePath WatermarkStore::GetSharedFilePath()
{
    return KwFilePath(GetSharedDirPath(), kStoreFileName);
}

KwFilePath WatermarkStore::GetWatermarkDirPath(const Watermark* record)
{
    if (!record) return INVALID_FILE_PATH;
    KwFilePath folder = FolderOf(record->id);
    KwFileMakeFolders(KwFileWritePath(folder), 0700);
    return folder;
}

KwStr WatermarkStore::GetPlainFileName(const KwStr& name)
{
    QString text = name.GetQString();
    const qsizetype cut = std::max(text.lastIndexOf(QLatin1Char('/')), text.lastIndexOf(QLatin1Char('\\')));
    if (cut >= 0) text = text.mid(cut + 1);
    QString plain;
    for (const QChar c : text)
        if (c.category() != QChar::Other_Control) plain += c;
    if (plain == QLatin1String(".") || plain == QLatin1String("..")) return KwStr();
    return KwStr(plain);
}

KwFilePath WatermarkStore::GetWatermarkFilePath(const Watermark* record, const KwStr& fileName)
{
    if (!record) return INVALID_FILE_PATH;
    const KwStr name = GetPlainFileName(fileName);
    if (record->isDefault && !name.IsEmpty() && !IsFolderFileName(name)) {
        const KwFilePath resource = KwFilePath::GetAppPath(name);
        if (resource.IsRealFilePath()) return resource;
    }
    const KwFilePath folder = GetWatermarkDirPath(record);
    if (name.IsEmpty()) return folder;
    KwFilePath path(folder, name);
    path.EnsurePath();
    return path;
}

KwFilePath WatermarkStore::GetWatermarkImagePath(const Watermark* record)
{
    if (!record || !record->HasPicture()) return KwFilePath();
    return GetWatermarkFilePath(record, record->imageFileName);
}

// ---------------------------------------------------------------------------------------------------
// Saving

void WatermarkStore::Save()
{
    SaveStore(nullptr);
}

void WatermarkStore::SaveStore(const Package* package)
{
    const bool packageMode = package != nullptr;
    if (saving.load()) {
        // A change made while the last copy is being written is saved once that write ends.
        if (!packageMode && snapshotTaken.load()) resaveRequested = true;
        return;
    }
    if (!packageMode && (loading.load() || isLoading || GetWatermarkServices().IsCanvasTracking())) return;
    saving = true;
    if (packageMode) {
        (void)WriteNow(package, nullptr); // the caller finds no package file and reports it
        saving = false;
        return;
    }
    // Without an application object no task can run: the save is written at once.
    if (!QCoreApplication::instance()) {
        saving = false;
        (void)SaveNow(); // a failure is reported by it
        return;
    }
    ScheduleSave();
}

bool WatermarkStore::WriteNow(const Package* package, KwStatus* status)
{
    const std::shared_ptr<Snapshot> snapshot = TakeSnapshot(package);
    std::lock_guard<std::mutex> guard(writeMutex);
    return WriteSnapshot(*snapshot, status); // the previous file stays when it fails
}

void WatermarkStore::ScheduleSave()
{
    const uint64_t generation = ++saveGeneration;
    resaveRequested = false;
    snapshotTaken = false;
    // The delay runs on the main queue, where the copy of the records is taken; the write itself runs
    // on the store's own queue, and its outcome is told on the main queue.
    _KwAsyncCreateTask(
        "WatermarkStore::Save", __FILE__, __LINE__, "MAIN-QUEUE", saveDelay, false, true, [this, generation] {
            if (generation != saveGeneration.load() || !saving.load()) return;
            const std::shared_ptr<Snapshot> snapshot = TakeSnapshot(nullptr);
            snapshotTaken = true;
            _KwAsyncCreateTask("WatermarkStore::Write", __FILE__, __LINE__, saveQueue, 0, false, true,
                               [this, snapshot, generation] {
                                   auto status = std::make_shared<KwStatus>();
                                   bool written = false, superseded = false;
                                   {
                                       std::lock_guard<std::mutex> guard(writeMutex);
                                       superseded = generation != saveGeneration.load();
                                       if (!superseded) written = WriteSnapshot(*snapshot, status.get());
                                   }
                                   _KwAsyncCreateTask("WatermarkStore::Saved", __FILE__, __LINE__,
                                                      "MAIN-QUEUE", 0, false, true,
                                                      [this, generation, written, superseded, status] {
                                                          if (generation != saveGeneration.load()) return;
                                                          saving = false;
                                                          if (!superseded) NoteSaveOutcome(written, *status);
                                                          if (resaveRequested.exchange(false)) Save();
                                                      });
                               });
        });
}

bool WatermarkStore::SaveNow(KwStatus* failure, bool tell)
{
    KW_ASSERT_MAIN_THREAD();
    // Supersede a scheduled task (a write already started finishes first: the lock waits for it).
    ++saveGeneration;
    KwStatus status;
    const bool written = WriteNow(nullptr, &status);
    resaveRequested = false;
    saving = false;
    NoteSaveOutcome(written, status, tell);
    if (failure) *failure = status;
    return written;
}

bool WatermarkStore::FlushPendingSave()
{
    // A write that failed is tried again, as a pending one is written.
    if (!saving.load() && !HasUnsavedRecords(this)) return true;
    return SaveNow();
}

void WatermarkStoreInternal::ForgetSaveOutcome(const WatermarkStore* store)
{
    if (outcomeOwner != store) return;
    outcomeOwner = nullptr;
    unsavedChanges = failureTold = false;
}

bool WatermarkStore::HasUnsavedChanges()
{
    return saving.load() || HasUnsavedRecords(gWatermarkStore);
}

void WatermarkStore::NoteSaveOutcome(bool written, const KwStatus& status, bool tell)
{
    KW_ASSERT_MAIN_THREAD();
    if (outcomeOwner != this) {
        outcomeOwner = this;
        unsavedChanges = failureTold = false;
    }
    if (written) {
        unsavedChanges = false;
        failureTold = false;
        return;
    }
    unsavedChanges = true;
    const QString reason = SaveFailureText(status);
    KwPrint("WatermarkStore: the store could not be saved: %@", reason);
    if (!tell || std::exchange(failureTold, true)) return;
    KwApp_PresentAlert(KwLocalize(QStringLiteral("WATERMARK-STORE > SAVE-FAILED-TITLE")),
                       reason + QStringLiteral("\n\n") +
                           KwLocalize(QStringLiteral("WATERMARK-STORE > SAVE-FAILED-MSG")),
                       {KwLocalize(QStringLiteral("COMMON_STR_OK"))});
}

QString WatermarkStore::SaveFailureText(const KwStatus& status)
{
    const int code = status.GetCode();
    QString path = status.GetRelatedFile();
    if (path.isEmpty()) path = GetSharedDirPath().GetQString();
    QString text = KwSystemErrorMessage(code == 0 ? EIO : code, path);
    if (text.isEmpty()) text = KwSystemErrorMessage(EIO, path);
    return text;
}

std::shared_ptr<WatermarkStore::Snapshot> WatermarkStore::TakeSnapshot(const Package* package)
{
    auto snapshot = std::make_shared<Snapshot>();
    snapshot->packageMode = package != nullptr;
    snapshot->target = package ? package->path : GetSharedFilePath();
    for (const Watermark& record : watermarks) {
        bool write = true;
        if (package) write = package->record ? &record == package->record : record.selected;
        if (write) snapshot->records.NewItem(snapshot->records.numberOfItems, &record);
    }
    if (package)
        snapshot->numWatermarks = package->record ? 1 : activeWatermarkIds.numberOfItems;
    else
        snapshot->numWatermarks = watermarks.numberOfItems;
    snapshot->activeIds = activeWatermarkIds;
    snapshot->editedId = snapshot->packageMode ? 0 : GetWatermarkServices().GetEditedWatermarkId();
    snapshot->defaultFilterName = defaultFilterName;
    return snapshot;
}

namespace {

// A package travels to other people: the hidden-text password stays at home (a receiver reads it as
// empty).
void WriteRecord(WatermarkStoreIni& ini, const char* s, const Watermark& w, bool package)
{
    const int32_t t = w.type;
    ini.Set(s, "version", Int(WatermarkStore::kStoreVersion));
    for (const WatermarkField& field : GetWatermarkFields()) {
        if (field.Has(WatermarkField::kNotStored) || !field.Writes(t)) continue;
        if (package && strcmp(field.key, "hiddenTextPassword") == 0) continue;
        if (field.derive) {
            ini.Set(s, field.key, field.derive(w));
            continue;
        }
        std::visit(
            [&](auto member) {
                using Member = decltype(member);
                if constexpr (!std::is_same_v<Member, std::monostate>) {
                    const auto& value = w.*member;
                    using Value = std::decay_t<decltype(value)>;
                    if constexpr (std::is_same_v<Value, bool>) {
                        ini.Set(s, field.key, Bool(value));
                    } else if constexpr (std::is_same_v<Value, int32_t>) {
                        if (field.Has(WatermarkField::kKindName))
                            ini.Set(s, field.key, Watermark::GetTypeName(value));
                        else if (field.Has(WatermarkField::kOneIsTrue))
                            ini.Set(s, field.key, Bool(value == 1));
                        else
                            ini.Set(s, field.key, Int(value));
                    } else if constexpr (std::is_same_v<Value, float> || std::is_same_v<Value, double>) {
                        if (field.Has(WatermarkField::kWriteIfNonZero) && value == 0) return;
                        if (field.Has(WatermarkField::kWriteIfNotNegative) && value < 0) return;
                        ini.Set(s, field.key, Num(value));
                    } else if constexpr (std::is_same_v<Value, KwStr>) {
                        ini.Set(s, field.key, value);
                    }
                }
            },
            field.member);
    }
}

// The store file holds the hidden-text passwords: it is its owner's alone. An older file with a wider
// mode is narrowed before anything copies it; a new one is made empty with that mode before the safe
// save, which keeps the mode of the file it replaces. True when the file was made here.
bool MakeOwnerOnly(const KwFilePath& target, bool create)
{
    const QByteArray path = KwFileWritePath(target).toUtf8();
    if (path.isEmpty()) return false;
    struct stat info;
    if (::stat(path.constData(), &info) == 0) {
        if (S_ISREG(info.st_mode) && (info.st_mode & 077) != 0)
            ::chmod(path.constData(), info.st_mode & 0700);
        return false;
    }
    if (!create) return false;
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

// Saves the INI over the target, owner-only; a file made for the save goes again when it fails.
bool SaveOwnerOnly(WatermarkStoreIni& ini, const KwFilePath& target, KwStatus* status)
{
    const bool made = MakeOwnerOnly(target, true);
    const bool saved = ini.Save(target, status);
    if (!saved && made) ::unlink(KwFileWritePath(target).toUtf8().constData());
    return saved;
}

} // namespace

bool WatermarkStore::WriteSnapshot(const Snapshot& snapshot, KwStatus* status)
{
    MakeOwnerOnly(snapshot.target, false);
    if (!snapshot.packageMode && KwFileExists(snapshot.target))
        (void)KwFileStackPush(snapshot.target,
                              kBackupDepth); // the safe save below still keeps the old file whole

    WatermarkStoreIni ini;
    ini.Set("MAIN", "version", Int(kStoreVersion));
    ini.Set("MAIN", "numWatermarks", Int(snapshot.numWatermarks));
    int section = 0;
    for (const Watermark& record : snapshot.records) {
        const KwStr name("WATERMARK %d", ++section);
        WriteRecord(ini, name, record, snapshot.packageMode);
    }
    if (snapshot.packageMode) {
        const bool saved = SaveOwnerOnly(ini, snapshot.target, status);
        if (!saved) KwPrint("WatermarkStore: the package \"%@\" could not be written", snapshot.target);
        ++writeCount;
        return saved;
    }
    ini.Set("ACTIVE", "numActiveWatermarkIds", Int(snapshot.activeIds.numberOfItems));
    for (int i = 0; i < snapshot.activeIds.numberOfItems; ++i)
        ini.Set("ACTIVE", KwStr("activeWatermarkId %d", i + 1), Num(snapshot.activeIds.items[i]));
    ini.Set("ACTIVE", "editedWatermarkId", Num(snapshot.editedId));
    ini.Set("MAIN", "defaultFilterName", snapshot.defaultFilterName);

    // Filter files are replaced by the safe save, so a failed write keeps the previous filter; the store
    // file is written all the same, and the first failure is the save's.
    KwStatus filters;
    for (const Watermark& record : snapshot.records) {
        if (!WatermarkKinds::Draws(record.type, WatermarkDrawing::Filter)) continue;
        const QByteArray bytes = record.filter.ToBytes();
        const KwFilePath folder = FolderOf(record.id);
        KwFileMakeFolders(KwFileWritePath(folder), 0700);
        KwStatus one;
        if (!KwFileSave(KwFilePath(folder, "filter"), bytes.constData(), bytes.size(), &one)) {
            KwPrint("WatermarkStore: the filter of \"%@\" could not be written", record.name);
            if (filters.IsSuccess()) filters = one;
        }
    }
    KwStatus file;
    bool saved = SaveOwnerOnly(ini, snapshot.target, &file);
    if (!saved) KwPrint("WatermarkStore: the store file could not be written; the previous one stays");
    if (status) {
        if (!saved)
            *status = file;
        else if (filters.IsFailure())
            *status = filters;
    }
    saved = saved && filters.IsSuccess();
    ++writeCount;
    return saved;
}
