#pragma once

#include "Watermark.h"
#include "WatermarkItemServices.h"
#include "WatermarkKind.h"

#include "core/KwArray.h"
#include "core/KwFilePath.h"
#include "core/KwStr.h"
#include "imaging/KwImage.h"

#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>

class KwAsyncQueue;
class KwStatus;
class KwBitmap;

// The one list of watermarks of the system, gWatermarkStore: the records, the ordered list of active
// ids and the default filter name, kept in the store file "watermarks11.ini" and one folder per
// watermark in the shared folder.
//
// Threads: every operation runs on the main thread (the readers assert it). Records are returned as pointers
// into the list, valid only until the list next changes: callers keep ids, not pointers. The save task writes
// a copy of the records and the active list taken on the main thread, so no other thread reads the records.
//
// Changes: the store tells what changed through its signals, emitted on the main thread by the changing
// call itself, before it returns, once for each change and in the order the changes were made. Views
// subscribe to them instead of looking at the store on timers. A signal is emitted only once the store is
// consistent again, so a slot may read the store and call its changing calls (whose signals then follow).
// - WatermarkAdded(id): NewWatermark, CloneWatermark (the new record, at its place in the list).
// - WatermarkRemoved(id): DeleteWatermark (the record is gone from the list when it is emitted).
// - WatermarkChanged(id): GotModified with a record's id (an editor changed its fields), and the picture
//   calls (SetWatermarkImage, GenerateQRImage, UndoWatermarkImage).
// - ActiveSetChanged(): the records that are active (their `selected` flag) or the members of the active
//   list changed: ActivateWatermark, SetWatermarkActive, SetActiveWatermarkIds, DropInactiveActiveIds, and
//   NewWatermark/CloneWatermark after their WatermarkAdded (a new record starts active; a single-active
//   kind turns the others of its kind off).
// - WatermarksReordered(): the active list holds the same ids in a new stacking order
//   (SetActiveWatermarkIds). The list order of the records changes only by adding, removing, loading and
//   ReorderWatermarks.
// - WatermarksReset(): bulk changes: Load and LoadPackage emit this one signal when they end (whether or
//   not the file could be read), never one signal per record, and ReorderWatermarks after a new order;
//   subscribers read the whole store again.
// A call that changes nothing emits nothing. Code that writes the public lists or a record's fields
// directly must call the matching changing call afterwards (GotModified for fields), or no view hears it.
class WatermarkStore : public QObject
{
    Q_OBJECT

public:
    // The store file's name and format version, and the name of the shared folder in the shared data
    // root (the application group's identifier).
    static constexpr const char* kStoreFileName = "watermarks11.ini";
    static constexpr int kStoreVersion = 103;
    static constexpr const char* kAppGroupIdentifier = "group.tessaro";
    static constexpr double kSaveDelay = 0.4; // seconds between a change and its write
    static constexpr int kBackupDepth = 8;

    KwArray<Watermark> watermarks;          // all records, in list order
    KwArray<double> activeWatermarkIds;     // the active ids, bottom to top
    KwArray<double> deselectedWatermarkIds; // made inactive by the list's deselect-all; not stored
    bool isLoading = false;
    KwAsyncQueue* saveQueue = nullptr; // "WatermarksStore: Async Save Queue"
    double saveDelay = kSaveDelay;     // seconds; a test holds a pending save by lengthening it
    KwStr defaultFilterName;           // the filter new filter watermarks start with

    // Makes the store gWatermarkStore and creates its save queue; the lists start empty.
    WatermarkStore();
    ~WatermarkStore();
    WatermarkStore(const WatermarkStore&) = delete;
    WatermarkStore& operator=(const WatermarkStore&) = delete;

    // --- Records ---
    // The record with the id, or null.
    Watermark* FindWatermark(double id);
    int FindWatermarkIndex(double id) const;
    // The last active record of the kind in list order (the one whose settings win), or null.
    const Watermark* FindLastActiveWatermark(int32_t type) const;
    // The last active record of a kind that draws this (the export options, the hidden text ...).
    const Watermark* FindLastActiveWatermark(WatermarkDrawing drawing) const;

    // While a scope lives (main thread), FindLastActiveWatermark looks each question up once and keeps the
    // answer: a pass over thousands of records (the canvas following a reset) asks the same questions
    // for every record. Any signal of the store forgets the answers; code inside a scope changes no
    // record's active flag directly. Scopes nest.
    class ActiveLookupScope
    {
    public:
        ActiveLookupScope();
        ~ActiveLookupScope();
        ActiveLookupScope(const ActiveLookupScope&) = delete;
        ActiveLookupScope& operator=(const ActiveLookupScope&) = delete;
    };
    // A new record of the kind with its defaults, active, at the front of the list; null when the list
    // cannot grow.
    Watermark* NewWatermark(int32_t type);
    // Gives the record a name no other record has (see the .cpp).
    void GenerateUniqueName(Watermark* record, bool fromExisting);
    // A copy of the source with a new id and a copy of its folder, made active; null when the list
    // cannot grow. An empty name gives a unique name made from the source's.
    Watermark* CloneWatermark(const Watermark* source, const KwStr& name = KwStr());
    void DeleteWatermark(double id);
    // Puts the records in the order of the ids (ids without a record are passed over, records the ids do
    // not name follow in their order), saves and emits WatermarksReset. False, and nothing changed or
    // emitted, when the order stays the same.
    bool ReorderWatermarks(const QList<double>& ids);
    // Marks the record active; false when the id already is the last of the active list.
    bool ActivateWatermark(double id);
    // Reports a change of a record (stamps its times), saves, and emits WatermarkChanged; id 0 only saves.
    void GotModified(double id);

    // --- Active set ---
    // Makes the record active or inactive (an inactive record leaves the active list). True when it
    // changed anything.
    bool SetWatermarkActive(double id, bool active);
    // Replaces the active list (the active ids, bottom to top) by the given ids.
    void SetActiveWatermarkIds(const KwArray<double>& ids);
    // Takes ids of missing or inactive records out of the active list. True when any went.
    bool DropInactiveActiveIds();
    // A placeholder name: one that begins with "YOUR WATERMARK NAME", or a default name of a kind alone
    // or followed by a number ("Border 2"), in any case.
    static bool IsBadGenericName(const Watermark* record);
    static bool IsBadGenericNameStr(const QString& name);
    // A new random id, unique in the store at the 14 significant digits that the store file keeps.
    double NewUniqueId() const;
    // A new random id in the stored form (14 significant digits) for which isTaken answers false.
    static double NewUniqueId(const std::function<bool(double)>& isTaken);

    // --- Packages ---
    // Writes the package INI of one record, or of every active record, at the path.
    void SavePackage(const KwFilePath& path, Watermark* record);
    // Reads a package INI into the store (in front of the list; existing ids are updated) and fills
    // ids with the ids read, in file order. A missing file leaves ids untouched.
    void LoadPackage(const KwFilePath& path, KwArray<double>* ids);

    // --- Files and folders ---
    // The shared folder (created with mode 0700 when missing) and the store file in it.
    static KwFilePath GetSharedDirPath();
    static KwFilePath GetSharedFilePath();
    // The record's folder "<id %0.014g>.watermark" in the shared folder, created when missing.
    static KwFilePath GetWatermarkDirPath(const Watermark* record);
    // A file of the record: a bundle resource for built-in samples (names other than the folder's own
    // files), else the plain name inside the record's folder; an empty name gives the folder.
    static KwFilePath GetWatermarkFilePath(const Watermark* record, const KwStr& fileName);
    // The record's picture (kinds 3 to 7); the empty path for other kinds.
    static KwFilePath GetWatermarkImagePath(const Watermark* record);
    // The name reduced to a plain file name: its last component (after "/" or "\"), without control
    // characters; "." and ".." give the empty name.
    static KwStr GetPlainFileName(const KwStr& name);

    // --- Saving and loading ---
    // Writes the store 0.4 s later on the save queue (one write for a burst of changes), or at once in
    // package mode. A normal save may be asked for from any thread (the copy of the records is always
    // taken on the main thread); nothing is saved while a load runs or the canvas tracks a drag.
    void Save();
    // Replaces the records by those of the store file (the default store file of the resources when
    // the user has none), or in package mode adds the records of the package.
    void Load();
    // Writes a pending save now, on the calling (main) thread, and waits for a running one; a store
    // whose last write failed is written again. True when nothing is left unsaved.
    [[nodiscard]] bool FlushPendingSave();
    // Writes the store now (main thread), superseding a pending save; true when it was written. A
    // failure is kept in the status when one is given, and told to the user as any failed save unless
    // the caller tells it itself (tell false).
    [[nodiscard]] bool SaveNow(KwStatus* failure = nullptr, bool tell = true);
    // True while a save is pending, or the last write failed and the records hold changes the file
    // lacks (main thread).
    static bool HasUnsavedChanges();
    // A failed write, in words for the user: the reason and the folder ("The disk is full (folder
    // “...”).").
    static QString SaveFailureText(const KwStatus& status);
    // True while a save is pending or being written.
    static bool IsSaving();

    // --- Report and hidden text ---
    // A plain-text description of the active watermarks for the support report; empty when none is
    // active. Passwords are never part of it.
    QString GetDebugInfo() const;
    // Hidden-text reading: checks the file (an existing ".jpg" or ".jpeg") and answers false with an
    // empty text; this system has no hidden-text decoder.
    [[nodiscard]] static bool DecodeVeilprint(const KwFilePath& file, const KwStr& password, char* text,
                                              int size);

    // --- Pictures (kinds 3 to 7) ---
    // Makes the picture (null: none) the watermark's picture, stored as PNG under the given name with
    // its extension made ".png" (empty: "image.png"); records its size and transparency facts, drops
    // the thumbnails, stamps the record modified and saves the store. The new file is written before
    // the old one is removed: when writing fails the record keeps its previous picture file (its facts
    // cleared, to be read again) and the answer is false.
    [[nodiscard]] bool SetWatermarkImage(double id, const KwImage& image, const KwStr& fileName);
    // The picture (kinds 3, 4, 6, 7) fitted into width by height points, never enlarged, tinted unless
    // noTint or the record is not tinted; null when there is none.
    KwImage GetWatermarkImage(double id, float width, float height, bool noTint);
    // The same for a copy of a record whose picture size is known: reads no record of the store, so any
    // thread may call it (the canvas's picture loader does).
    static KwImage LoadWatermarkImage(const Watermark& record, float width, float height, bool noTint);
    // Fills in imageWidth and imageHeight when not yet known; true when the record ends up with a
    // positive width or needs no size.
    bool AssureWatermarkImageSize(double id);
    // A recoloured copy of the picture towards the opaque colour at the strength (all 0..1).
    static KwImage TintImage(const KwImage& image, float red, float green, float blue, float strength);
    // Signatures: keeps ("image0.jpg") or, for null, deletes the unedited source photo.
    void SetWatermarkImage0(double id, const KwImage& image);
    // Loads the source photo into the bitmap (null: only tests that it loads); a signature without one
    // takes a copy of its "image.png". False for other kinds or when nothing loads.
    bool GetWatermarkImage0(double id, KwBitmap* bitmap);
    // The one-step undo of the editors: a copy of the whole watermark folder beside it ("<folder>_undo"),
    // and its restore, which swaps the folders by rename and removes the copy. Restoring without a copy
    // does nothing.
    void SaveUndoWatermarkImage(double id);
    void UndoWatermarkImage(double id);
    // The small picture of the watermark list: the kind's icon, the clip-art thumbnail, or the picture's
    // thumbnail kept as "thumb.png"; a picture, clip-art or signature watermark without its picture shows
    // its kind's icon. Null when there is none, and for a caller that comes while another call is inside.
    KwImage GetWatermarkThumbnail(double id, float width, float height, bool flag = false);

    // --- Text tokens ---
    // The text with its tokens ("%PDATE1", "%WCNT", "%META[group|key]" ...) replaced by the values of
    // the current item, the moment, the device's and the photo's location. Without an item the shell's
    // current item is taken (main thread only); an export passes the snapshot of the item it exports.
    // Null or empty text gives the empty string.
    QString FinalizeWatermarkText(const char* text, const WatermarkItemSnapshot* item = nullptr);
    // The author, copyright, comments and keywords of the last active metadata watermark in list order;
    // unset when there is none. Main thread.
    std::optional<WatermarkItemSnapshot::RightsTags> TakeMetadataWatermarkTags() const;

    // --- QR codes ---
    // Encodes the record's text as a QR symbol in its two colours with its quiet zone and stores it as
    // the watermark's picture; a text no symbol can hold leaves the old picture.
    void GenerateQRImage(double id);

    // Store-wide flags: a save is pending or being written; a load runs.
    static inline std::atomic<bool> sSaving{false};
    static inline std::atomic<bool> sLoading{false};

    // The write protocol (for tests and benchmarks).
    struct Snapshot;
    // The number of store-file writes since the process began.
    static int GetWriteCount();

signals:
    void WatermarkAdded(double id);
    void WatermarkRemoved(double id);
    void WatermarkChanged(double id);
    void ActiveSetChanged();
    void WatermarksReordered();
    void WatermarksReset();

private:
    // A package save or load: the package INI, the one record a save writes (null: every active one) and
    // the list that a load fills with the ids it read. Null everywhere for the store file itself.
    struct Package
    {
        KwFilePath path;
        Watermark* record = nullptr;
        KwArray<double>* ids = nullptr;
    };
    void SaveStore(const Package* package);
    // The position of each id (its first record), checked at every use and made again when it is out of
    // date: a look-up is constant time however many records there are.
    mutable std::unordered_map<double, int> indexOfId_;
    // The answers FindLastActiveWatermark keeps inside an ActiveLookupScope: the record's position or -1,
    // by question (a kind, or a drawing).
    mutable std::unordered_map<int64_t, int> activeLookups_;
    static inline int activeLookupScopes_ = 0;
    int FindLastActiveIndex(int64_t question, const std::function<bool(const Watermark&)>& matches) const;
    void LoadStore(const Package* package);
    bool RemoveInactiveActiveIds();
    // The changing calls' steps without their signals.
    Watermark* InsertNewRecord(int32_t type);
    bool ActivateRecord(double id);
    std::shared_ptr<Snapshot> TakeSnapshot(const Package* package);
    [[nodiscard]] static bool WriteSnapshot(const Snapshot& snapshot, KwStatus* status);
    void ScheduleSave();
    // Takes the copy and writes it on the calling thread, after a write in progress.
    [[nodiscard]] bool WriteNow(const Package* package, KwStatus* status);
    // Main thread: keeps the outcome of a write of the store file. A failure keeps the records marked
    // unsaved (the next change or FlushPendingSave writes them again) and is told to the user once, in
    // words, until a write succeeds again.
    void NoteSaveOutcome(bool written, const KwStatus& status, bool tell = true);
    friend class WatermarkStoreLoader;
};

// The one store of the system; set by the store's constructor, before anything else reads it.
extern WatermarkStore* gWatermarkStore;

// The record of an id in the store; null when there is no store or no such record. Main thread.
inline Watermark* FindStoredWatermark(double id)
{
    return gWatermarkStore ? gWatermarkStore->FindWatermark(id) : nullptr;
}
