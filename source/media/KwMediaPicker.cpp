// The media picker facade: the file chooser over the photo library, library access and its alerts, the
// library browser's fetch rules and album fetches, the thumbnail cache and the hand-over of the picks.
#include "KwMediaPicker.h"
#include "KwMediaAssets.h"
#include "KwMediaLibrary.h"

#include "core/KwAppServices.h"
#include "core/KwAsyncQueue.h"
#include "core/KwCommonWords.h"
#include "core/KwDefs.h"
#include "core/KwFile.h"
#include "core/KwFileAttr.h"
#include "core/KwFileDir.h"
#include "core/KwFileType.h"
#include "core/KwLocalize.h"
#include "core/KwMainThread.h"
#include "core/KwPrint.h"
#include "core/KwQtEdge.h"
#include "imaging/KwBitmap.h"
#include "widgets/KwUIProgressPage.h"

#include <QtCore/QCryptographicHash>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QPointer>
#include <QtWidgets/QApplication>
#include <QtWidgets/QFileDialog>

#include <atomic>
#include <cmath>
#include <set>

// ---- The host's defaults

QWidget* KwMediaPickerHost::GetTopPage()
{
    // May be null when no window of the application is active; Create then opens its chooser
    // without a parent and finds no receiver by itself.
    return QApplication::activeWindow();
}

QWidget* KwMediaPickerHost::GetStackRootPage(QWidget* /*page*/)
{
    // Null ends Create's search for a receiver at the parent page.
    return nullptr;
}

void KwMediaPickerHost::PlaySound(int /*systemSound*/) {}

bool KwMediaPickerHost::OpenURL(const QUrl& url)
{
    // The false result only reaches the log line of OpenLibrarySettings, as a 0.
    KwPrint("Media picker: no page framework opens %@", url.toString());
    return false;
}

void KwMediaPickerHost::SetPopoverOrigin(QObject* /*origin*/) {}

namespace {

KwMediaPickerHost gDefaultHost;

} // namespace

KwService<KwMediaPickerHost*> gMediaPickerHost("KwMediaPickerHost", "the shell's start-up", &gDefaultHost);

namespace {

// The whole-library smart album's subtype.
constexpr int64_t kWholeLibrarySubtype = 209;
// These two values must equal what KwMediaLibrary::GetMediaTypeOfName returns, because fetch rules
// compare them directly.
constexpr int kImageType = 1;
constexpr int kVideoType = 2;
// A bit to be tested with &, not a value to compare. FetchItems passes subtypes of 0, so no item
// of the folder library counts as live.
constexpr int kLiveSubtype = 8;
// The folder library reports only denied or authorized; limited is still accepted wherever a
// status is tested.
constexpr int kAccessDenied = 2;
constexpr int kAccessAuthorized = 3;
constexpr int kAccessLimited = 4;
constexpr int kNoAccessSound = 1053;
constexpr char kThumbnailQueue[] = "MEDIA-PICKER.SAVE-CACHED-ASSET-THUMBNAILS";

// The picker's state; main thread only.
struct PickerState
{
    // Read by the import of the picks on its queue (IsPickingVideos).
    std::atomic<int32_t> pickerType{0};
    bool instance = false; // a picker exists (until Destroy)
    // Not owned. A receiver that is no QObject cannot be followed, so it must outlive the picker
    // or be taken out with SetDelegate(nullptr).
    KwMediaPickerDelegate* delegate = nullptr;
    // When the receiver is an object, it is followed: a receiver that is gone is never called.
    QPointer<QObject> delegateObject;
    bool delegateIsObject = false;
    // Becomes null by itself when the page is deleted, as the file dialog is on closing.
    QPointer<QWidget> presentPage;
    bool pageShown = false; // a page was shown for the open picker
    QString customTitle;
    bool allowMultiPicking = false;
    bool allowPickingLivePhotos = true;
    bool defaultToFrontalCamera = false;
    bool allowPhotoVideoEditing = false;
    bool presentAnimated = true;
    // This counter and the next stop re-entry: closing a page can run code that asks for the same
    // closing again.
    int dismissing = 0;
    int destroying = 0;
    // Set when an access alert is requested and cleared when it is answered or cannot be shown.
    // ResetState leaves it alone, since the alert outlives the picker it dismissed.
    bool alertUp = false;
    // Counts pickers opened, so that a chooser's late answer for an older picker changes nothing.
    uint64_t generation = 0;
    // The picks of the open picker are being imported: a second answer of its chooser changes nothing.
    bool importing = false;
};

PickerState& State()
{
    static PickerState state;
    return state;
}

KwMediaChooser& Chooser()
{
    static KwMediaChooser chooser;
    return chooser;
}

// Atomic because it goes up on the caller's thread and down on the thumbnail queue.
std::atomic<int> gCachingThumbnails{0};

void ScheduleOnMain(const char* name, double delay, std::function<void()> work)
{
    _KwAsyncCreateTask(name, __FILE__, __LINE__, "MAIN-QUEUE", delay, false, true, std::move(work));
}

void SetDelegateOf(KwMediaPickerDelegate* delegate)
{
    PickerState& state = State();
    state.delegate = delegate;
    // A cross cast from the receiver interface to QObject; it gives null both for a null receiver
    // and for one that is no object, and delegateIsObject tells the latter from an object that has
    // since been deleted.
    QObject* object = dynamic_cast<QObject*>(delegate);
    state.delegateObject = object;
    state.delegateIsObject = object != nullptr;
}

// The receiver, unless it was an object that is gone.
KwMediaPickerDelegate* CurrentDelegate()
{
    const PickerState& state = State();
    // A cleared pointer alone would be ambiguous: it is also null for a receiver that never was an
    // object, which must still be called.
    if (state.delegateIsObject && !state.delegateObject) return nullptr;
    return state.delegate;
}

// Puts the state back as it is at launch (the animation choice stays).
void ResetState()
{
    // Leaves instance, generation, alertUp and the two re-entry counters as they are. Resetting
    // generation in particular would let a late answer match a newer picker.
    PickerState& state = State();
    state.importing = false;
    state.presentPage = nullptr;
    state.pageShown = false;
    // Type 0 means that no picker is open; a chooser's late answer is dropped on this value even
    // when the generation still matches.
    state.pickerType = 0;
    state.delegate = nullptr;
    state.delegateObject = nullptr;
    state.delegateIsObject = false;
    state.customTitle.clear();
    state.allowMultiPicking = false;
    state.allowPickingLivePhotos = true;
    state.defaultToFrontalCamera = false;
    state.allowPhotoVideoEditing = false;
}

// Extensions of every type of the table that conforms to the family, as "*.ext" patterns.
QStringList PatternsOf(const char* family)
{
    // The set drops an extension that several types share and gives the patterns a fixed, sorted
    // order.
    std::set<QString> patterns;
    for (const KwFileTypeInfo& row : KwFileTypeTable()) {
        if (!KwFileTypeMatch(KwStr(row.identifier), KwStr(family))) continue;
        for (const QString& ext : QString::fromLatin1(row.extensions).split(' ', Qt::SkipEmptyParts))
            patterns.insert(QStringLiteral("*.") + ext);
    }
    return QStringList(patterns.begin(), patterns.end());
}

KwImage NoImage()
{
    return KwImage();
}

// The default chooser: a file dialog over the library, modal for its window.
QWidget* ShowFileDialog(const KwMediaChooserRequest& request, KwMediaChooserDone done)
{
    auto* dialog = new QFileDialog(request.parent, request.title, request.folder);
    // The dialog frees itself on closing, so nobody else may delete it; the state holds it only
    // through a QPointer.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFileMode(request.multiple ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setNameFilters(request.nameFilters);
    // Shared, because each connection below stores its own copy of the lambda; a plain captured
    // flag would be separate in each copy and would not stop a second answer.
    auto answered = std::make_shared<bool>(false);
    auto answer = [done, answered](const QStringList& files) {
        if (*answered) return;
        *answered = true;
        KwRunAtQtEdge("media picker chooser", [&] { done(files); });
    };
    QObject::connect(dialog, &QFileDialog::filesSelected, dialog, answer);
    // A rejected dialog answers with an empty list, which FinishPicking and FinishDeleting take as
    // a cancel.
    QObject::connect(dialog, &QDialog::rejected, dialog, [answer] { answer(QStringList()); });
    // Returns at once; the answer arrives later through the signals, so the page can be recorded
    // by Create first.
    dialog->open();
    return dialog;
}

// The title key of a type, single or several.
const char* TitleKey(int32_t type, bool several)
{
    // Camera, record and delete have one title each, whatever "several" says. An unknown type
    // gives null, which callers turn into an empty title.
    switch (type) {
    case KW_PICKER_MEDIA:
        return several ? "MEDIA-ASSETS > PICKER > TITLE-2" : "MEDIA-ASSETS > PICKER > TITLE-1";
    case KW_PICKER_PHOTOS:
        return several ? "MEDIA-ASSETS > PICKER > TITLE-4" : "MEDIA-ASSETS > PICKER > TITLE-3";
    case KW_PICKER_VIDEOS:
        return several ? "MEDIA-ASSETS > PICKER > TITLE-6" : "MEDIA-ASSETS > PICKER > TITLE-5";
    case KW_PICKER_CAMERA: return "MEDIA-ASSETS > PICKER > TITLE-7";
    case KW_PICKER_RECORD: return "MEDIA-ASSETS > PICKER > TITLE-8";
    case KW_PICKER_DELETE: return "MEDIA-ASSETS > PICKER > TITLE-9";
    default: return nullptr;
    }
}

// The picks of the chosen files: library items where they lie in the library, else files.
std::vector<KwMediaPick> PicksOf(const QStringList& files)
{
    std::vector<KwMediaPick> picks;
    picks.reserve(size_t(files.size()));
    // A file outside the library gets an empty identifier and is carried by its URL alone.
    for (const QString& file : files)
        picks.emplace_back(
            KwMediaPickerResult{KwMediaLibrary::GetItemId(KwFilePath(file)), QUrl::fromLocalFile(file)});
    return picks;
}

// Why the library cannot be used; empty when it can.
QString UnavailabilityReason()
{
    const QString root = KwMediaLibrary::GetRootPath().GetQString();
    // Tested before the permissions because IsWritable is false for a missing folder too, which
    // would hide the real reason.
    if (!QFileInfo(root).isDir()) return QStringLiteral("the folder %1 does not exist").arg(root);
    if (!KwMediaLibrary::IsWritable())
        return QStringLiteral("the folder %1 cannot be read and written").arg(root);
    return QString();
}

// The page that shows the library's folder in the file manager: the folder, else the nearest existing
// folder above it.
QUrl LibraryFolderURL()
{
    QDir folder(KwMediaLibrary::GetRootPath().GetQString());
    for (int up = 0; up < 64 && !folder.exists(); ++up)
        if (!folder.cdUp()) break;
    return folder.exists() ? QUrl::fromLocalFile(folder.absolutePath()) : QUrl();
}

void OpenLibrarySettings(const char* line)
{
    const QUrl url = LibraryFolderURL();
    if (!url.isValid() || url.isEmpty()) {
        KwPrint("❌ Failed to create Settings URL");
        return;
    }
    const bool opened = gMediaPickerHost.Get()->OpenURL(url);
    // A null line means no log entry; any other must hold exactly one integer placeholder.
    if (line) KwPrint(line, int(opened));
}

} // namespace

// ---- Flags

void KwMediaPicker::AllowMultiPicking(bool allow)
{
    State().allowMultiPicking = allow;
}

bool KwMediaPicker::IsMultiPickingAllowed()
{
    // Deleting allows several items even when the flag is off, and the camera types allow one even
    // when it is on.
    return (State().allowMultiPicking || IsPickingToDelete()) && !IsUsingCamera();
}

void KwMediaPicker::AllowPickingLivePhotos(bool allow)
{
    State().allowPickingLivePhotos = allow;
}

bool KwMediaPicker::CanPickLivePhotos()
{
    return State().allowPickingLivePhotos;
}

void KwMediaPicker::DefaultToFrontalCamera(bool frontal)
{
    State().defaultToFrontalCamera = frontal;
}

bool KwMediaPicker::IsFrontalCameraDefault()
{
    return State().defaultToFrontalCamera;
}

void KwMediaPicker::AllowPhotoVideoEditing(bool allow)
{
    State().allowPhotoVideoEditing = allow;
}

bool KwMediaPicker::IsPhotoVideoEditingAllowed()
{
    // The flag is kept for any type but takes effect only while a camera type is open.
    return State().allowPhotoVideoEditing && IsUsingCamera();
}

void KwMediaPicker::PreferSystemUI(bool /*prefer*/) {}

void KwMediaPicker::SetDelegate(KwMediaPickerDelegate* delegate)
{
    // A receiver set before Create takes precedence: Create looks for one among the pages only
    // when none is set.
    SetDelegateOf(delegate);
}

void KwMediaPicker::SetPopoverOrigin(QObject* origin)
{
    gMediaPickerHost.Get()->SetPopoverOrigin(origin);
}

// ---- Derived tests

int32_t KwMediaPicker::GetPickerType()
{
    return State().pickerType;
}

bool KwMediaPicker::IsPickingPhotos()
{
    // KW_PICKER_MEDIA passes this test and the video test alike, so the two do not exclude each
    // other.
    const int32_t type = State().pickerType;
    return type == KW_PICKER_MEDIA || type == KW_PICKER_PHOTOS;
}

bool KwMediaPicker::IsPickingVideos()
{
    const int32_t type = State().pickerType;
    return type == KW_PICKER_MEDIA || type == KW_PICKER_VIDEOS;
}

bool KwMediaPicker::IsPickingLivePhotos()
{
    // False for the camera, record and delete types and when no picker is open, even though the
    // flag is on by default.
    return CanPickLivePhotos() && (IsPickingPhotos() || IsPickingVideos());
}

bool KwMediaPicker::IsPickingToDelete()
{
    return State().pickerType == KW_PICKER_DELETE;
}

bool KwMediaPicker::IsTakingPhoto()
{
    return State().pickerType == KW_PICKER_CAMERA;
}

bool KwMediaPicker::IsUsingCamera()
{
    const int32_t type = State().pickerType;
    return type == KW_PICKER_CAMERA || type == KW_PICKER_RECORD;
}

// ---- Presenting

KwMediaChooserRequest KwMediaPicker::MakeChooserRequest(int32_t type, QWidget* parent)
{
    KwMediaChooserRequest request;
    // The type comes from the argument and not from the state, while the multiple choice and the
    // custom title are read from the state.
    request.pickerType = type;
    request.parent = parent;
    request.multiple = (State().allowMultiPicking || type == KW_PICKER_DELETE);
    request.folder = KwMediaLibrary::GetRootPath().GetQString();
    // A missing library folder does not stop the picker: the chooser starts in the home folder,
    // and files picked there travel as plain URLs.
    if (!QFileInfo(request.folder).isDir()) request.folder = QDir::homePath();
    const char* key = TitleKey(type, request.multiple);
    // The custom title wins over the type's own; a type without a key gets an empty title.
    request.title = !State().customTitle.isEmpty() ? State().customTitle : key ? KwLocalize(key) : QString();
    const QStringList images = PatternsOf(kUTTypeImage);
    const QStringList videos = PatternsOf(kUTTypeMovie);
    const QString photosName = KwLocalize(QStringLiteral("MEDIA-ASSETS > PICKER > FILTER-PHOTOS"));
    const QString videosName = KwLocalize(QStringLiteral("MEDIA-ASSETS > PICKER > FILTER-VIDEOS"));
    const QString bothName = KwLocalize(QStringLiteral("MEDIA-ASSETS > PICKER > FILTER-MEDIA"));
    const auto filter = [](const QString& name, const QStringList& patterns) {
        // Builds the form that QFileDialog parses, such as "Photos (*.heic *.jpg)": the text
        // before the parentheses is the label and the patterns inside are separated by spaces.
        return QStringLiteral("%1 (%2)").arg(name, patterns.join(' '));
    };
    // For types other than photos or videos the combined filter comes first, since the dialog
    // starts on the first one; the user can then narrow it to either kind.
    if (type == KW_PICKER_VIDEOS)
        request.nameFilters = {filter(videosName, videos)};
    else if (type == KW_PICKER_PHOTOS)
        request.nameFilters = {filter(photosName, images)};
    else
        request.nameFilters = {filter(bothName, images + videos), filter(photosName, images),
                               filter(videosName, videos)};
    return request;
}

QWidget* KwMediaPicker::Create(int32_t type, QWidget* parent)
{
    KW_ASSERT_MAIN_THREAD();
    // Closes a picker that is still open, which also resets its receiver, title and flags. Options
    // for the new picker must therefore be set while none is open; Dismiss then returns early and
    // leaves them in place.
    Destroy();
    PickerState& state = State();
    state.instance = true;
    // Must be stored before the camera test and the chooser request, because IsUsingCamera and the
    // other tests read it from the state.
    state.pickerType = type;
    // The chooser's callback keeps this number. If a second picker raises it from 4 to 5, an
    // answer that carries 4 is ignored.
    const uint64_t generation = ++state.generation;

    if (IsUsingCamera() && !IsCameraPresent()) {
        KwApp_PresentAlert(KwLocalize("MEDIA-ASSETS > PICKER > NO-CAMERA-1"),
                           KwLocalize("MEDIA-ASSETS > PICKER > NO-CAMERA-2"), {KwLocalize(COMMON_STR_OK)});
        // No picker state stays behind.
        ResetState();
        // With the state already reset, Dismiss returns at once and this call only clears the
        // instance flag.
        Destroy();
        return nullptr;
    }

    if (!parent) parent = gMediaPickerHost.Get()->GetTopPage();
    // Looks for a receiver in a fixed order: one set beforehand, then the parent page, then the
    // root page of the parent's stack. When none implements the interface, the picks are imported
    // but nobody is told.
    if (!state.delegate && parent) {
        if (auto* delegate = dynamic_cast<KwMediaPickerDelegate*>(parent))
            SetDelegateOf(delegate);
        else if (auto* root =
                     dynamic_cast<KwMediaPickerDelegate*>(gMediaPickerHost.Get()->GetStackRootPage(parent)))
            SetDelegateOf(root);
    }

    const KwMediaChooserRequest request = MakeChooserRequest(type, parent);
    // Holds only the generation and reads the rest from the state when called, so it may run long
    // after Create has returned.
    const KwMediaChooserDone done = [generation](const QStringList& files) {
        if (State().generation != generation || State().pickerType == 0) return;
        // Files chosen for deletion never reach the receiver; they go to a confirmation instead of
        // the import.
        if (IsPickingToDelete())
            FinishDeleting(files);
        else
            FinishPicking(PicksOf(files));
    };
    // An installed chooser replaces the file dialog completely and must call done itself, with an
    // empty list for a cancel.
    QWidget* page = Chooser() ? Chooser()(request, done) : ShowFileDialog(request, done);
    // The chooser may have answered at once, closing the picker.
    if (State().generation != generation || State().pickerType == 0) return nullptr;
    // Also reached when the chooser answered at once with files: the import is then running, the
    // picker still counts as open, and Dismiss needs the page to close it.
    state.presentPage = page;
    state.pageShown = page != nullptr;
    return page;
}

bool KwMediaPicker::IsUp()
{
    const PickerState& state = State();
    // Each part can fail alone: the page pointer is null after the dialog deleted itself, and a
    // hidden page is not up although the state is still set.
    return state.instance && state.pickerType != 0 && state.presentPage && state.presentPage->isVisible();
}

void KwMediaPicker::Dismiss(bool /*animated*/)
{
    PickerState& state = State();
    // Without an open picker this must change nothing, because options set for the next Create
    // would otherwise be lost.
    if (state.dismissing > 0 || (!state.pageShown && state.pickerType == 0)) return;
    ++state.dismissing;
    // Copied first because ResetState clears the stored pointer. A QPointer is used so that a page
    // deleted in the meantime reads as null.
    QPointer<QWidget> page = state.presentPage;
    // The state is put back before the page closes: a chooser that answers its closing as a cancel
    // finds no picker to answer for.
    ResetState();
    if (page && page->isVisible()) page->close();
    --state.dismissing;
}

void KwMediaPicker::Destroy()
{
    PickerState& state = State();
    // Closing the page may run code that calls Destroy again; the inner call returns and the outer
    // one finishes the work.
    if (state.destroying > 0) return;
    ++state.destroying;
    Dismiss(state.presentAnimated);
    state.instance = false;
    --state.destroying;
}

void KwMediaPicker::SetCustomTitle(const QString& title)
{
    State().customTitle = title;
    // An open page takes the new title at once. GetPageTitle falls back to the type's own title
    // when the given one is empty.
    if (State().presentPage) State().presentPage->setWindowTitle(GetPageTitle());
}

QString KwMediaPicker::GetPageTitle()
{
    if (!State().customTitle.isEmpty()) return State().customTitle;
    const char* key = TitleKey(State().pickerType, IsMultiPickingAllowed());
    return key ? KwLocalize(key) : QString();
}

// ---- Handing the picks over

void KwMediaPicker::FinishPicking(const std::vector<KwMediaPick>& picks)
{
    KW_ASSERT_MAIN_THREAD();
    KwMediaPickerDelegate* delegate = CurrentDelegate();
    // No picks means a cancel, reported as a null set. The receiver is told before Dismiss, which
    // clears it from the state.
    if (picks.empty()) {
        if (delegate) delegate->OnMediaPicked(nullptr);
        Dismiss();
        return;
    }
    PickerState& state = State();
    // A second answer during an import is dropped here, while an empty one is handled above and
    // closes the picker, which leaves the running import without a receiver.
    if (state.importing) return;
    state.importing = true;
    const uint64_t generation = state.generation;
    // The files are copied on a queue of their own, as dropped files are: the window stays live, and the
    // progress page (for several picks) counts them and stops the import with its Cancel.
    const bool progress = picks.size() > 1;
    // A single pick shows no progress page, and its import cannot be cancelled from there.
    if (progress) {
        // Must come before the new page is shown; a cancel left over from an earlier import would
        // stop this one at its first check.
        KwUIProgressPage::ResetDidCancelFlag();
        KwUIProgressPage::Present(
            KwStr(KwLocalize("MEDIA-ASSETS > PICKER > PROGRESS-2"), int(picks.size())).GetQString(),
            KwUIProgressPage::FLAG_CANCEL | KwUIProgressPage::FLAG_BAR);
    }
    // Shared between the import task and the step back on the main thread, then handed to the
    // receiver, so the set lives as long as one of them holds it.
    auto assets = std::make_shared<KwMediaAssets>();
    // The task gets copies of all it needs, because FinishPicking returns before it runs. The
    // receiver is deliberately looked up again later, since it may be gone by then.
    _KwAsyncCreateTask(
        "KwMediaPicker import", __FILE__, __LINE__, "MEDIA-PICKER.IMPORT-QUEUE", 0, false, true,
        [picks, assets, progress, generation] {
            const auto counted = [progress](int handled, int total) {
                // A total of 0 is skipped to avoid dividing by it; 3 handled of 4 sets the bar to
                // 0.75.
                if (progress && total > 0) KwUIProgressPage::SetProgress(float(handled) / total);
            };
            const auto cancelled = [progress] { return progress && KwUIProgressPage::DidCancel(); };
            assets->InitWithPicks(picks, counted, cancelled);
            // Read once here and passed on by value, so that the main-thread step decides by what
            // was known when the import ended.
            const bool stopped = cancelled();
            ScheduleOnMain("KwMediaPicker picks imported", 0, [assets, progress, generation, stopped] {
                // Both tests below are needed: dismissing the picker clears importing but keeps
                // the generation, while a newer picker with an import of its own has importing set
                // under another generation.
                PickerState& now = State();
                // A picker closed or replaced meanwhile has nobody left to hand the set to.
                if (now.generation == generation && now.importing) {
                    now.importing = false;
                    // The receiver hears of the picks before the picker closes; a cancelled
                    // import is a cancelled pick.
                    if (KwMediaPickerDelegate* delegate = CurrentDelegate())
                        delegate->OnMediaPicked(stopped ? nullptr : assets);
                    Dismiss();
                }
                // Stands outside the check, so the progress page goes away even when the picker
                // was closed during the import.
                if (progress) KwUIProgressPage::Dismiss();
            });
        });
}

// ---- Library access

int64_t KwMediaPicker::GetLibraryAuthorizationStatus()
{
    // Computed afresh on each call, so a folder created or given other permissions later is
    // noticed without a restart.
    return KwMediaLibrary::IsWritable() ? kAccessAuthorized : kAccessDenied;
}

bool KwMediaPicker::HasLibraryAccess()
{
    return EnsureLibraryAccess(true);
}

bool KwMediaPicker::EnsureLibraryAccess()
{
    return EnsureLibraryAccess(false);
}

bool KwMediaPicker::EnsureLibraryAccess(bool checkOnly)
{
    const int64_t status = GetLibraryAuthorizationStatus();
    // Limited access counts as access here, as it does in the answer handled below.
    const bool access = status == kAccessAuthorized || status == kAccessLimited;
    if (access || checkOnly) return access;
    // The folder library has nobody to ask: the request answers with the folder's state as it is then.
    ScheduleOnMain("KwMediaPicker request access", 0.4, [] {
        // Read again after the wait, because the folder may have appeared or changed since the
        // first test.
        const int64_t answer = GetLibraryAuthorizationStatus();
        ScheduleOnMain("KwMediaPicker access answer", 0.1, [answer] {
            if (answer == kAccessAuthorized || answer == kAccessLimited) {
                // Only a file dialog is refreshed; a page from an installed chooser, or one
                // already gone, fails the cast and is left alone.
                ScheduleOnMain("KwMediaPicker reload", 1.0, [] {
                    // The chooser shows the library's folder again.
                    if (auto* dialog = qobject_cast<QFileDialog*>(State().presentPage.data()))
                        dialog->setDirectory(KwMediaLibrary::GetRootPath().GetQString());
                });
            } else {
                PresentNoLibraryAccessUpdatedAlert(false);
            }
        });
    });
    // True here means only that a request was started, not that access exists. Callers that need
    // the fact itself use HasLibraryAccess, which schedules nothing.
    return true;
}

void KwMediaPicker::PresentNoLibraryAccessUpdatedAlert(bool /*unused*/)
{
    PickerState& state = State();
    // Repeated calls while an alert is pending or showing are dropped, so alerts do not pile up.
    if (state.alertUp) return;
    state.alertUp = true;
    // The alert appears later but describes the status read here; a change during the delay does
    // not alter its text.
    const int64_t status = GetLibraryAuthorizationStatus();
    KwPrint("📷 Current Photo Authorization Status: %ld", long(status));
    const QString reason = UnavailabilityReason();
    if (!reason.isEmpty()) KwPrint("⚠️ Photo Library Unavailability Reason: %@", reason);
    // The picker closes before the alert, so the two are never up together for the same failure.
    Dismiss(false);
    gMediaPickerHost.Get()->PlaySound(kNoAccessSound);

    ScheduleOnMain("KwMediaPicker access alert", 0.5, [status] {
        const QString name = KwApp_GetName(true);
        const QString ok = KwLocalize(COMMON_STR_OK);
        const QString cancel = KwLocalize(COMMON_STR_CANCEL);
        QString title, message;
        // The buttons and the actions below are paired by index; a case that replaces one list
        // must replace the other with the same length and order.
        QStringList buttons{ok};
        // What each button does, by index.
        std::vector<std::function<void()>> actions{[] {}};
        // The picker that led here is already dismissed, so this matters only when another was
        // opened before the button was pressed.
        const auto destroyWhenUp = [] {
            if (KwMediaPicker::IsUp()) KwMediaPicker::Destroy();
        };
        switch (status) {
        case 0:
            title = QStringLiteral("Photo Access Required");
            message =
                KwStr("%@ needs access to your photos to continue. Please grant permission when asked.", name)
                    .GetQString();
            break;
        case 1:
            title = QStringLiteral("Photo Access Restricted");
            message =
                KwStr("%@ cannot access your photos because this device has restrictions enabled.\n\nThis "
                      "may be due to parental controls, device management policies, or other system "
                      "restrictions.\n\nPlease contact the device owner or administrator for assistance.",
                      name)
                    .GetQString();
            break;
        case kAccessDenied:
            title = QStringLiteral("Photo Access Needed");
            // The library is a folder: access is the folder's existence and its permissions, which the
            // file manager shows and changes.
            message = QStringLiteral("%1 needs to read and write your %2 to continue:\n%3\n\nTo enable "
                                     "access:\n1. Click 'Open Folder' below to show it in your file "
                                     "manager\n2. Make sure the folder exists, and in its Properties → "
                                     "Permissions that you may create and delete files in it\n\nThen try "
                                     "again.")
                          .arg(name, KwLocalize("MEDIA-ASSETS > PICKER > PERMISSIONS-01"),
                               KwMediaLibrary::GetRootPath().GetQString());
            // Button 0 cancels and button 1 opens the folder, in the order of the actions on the
            // next line.
            buttons = {cancel, QStringLiteral("Open Folder")};
            actions = {destroyWhenUp, [] { OpenLibrarySettings("🔧 Settings opened: %d"); }};
            break;
        case kAccessAuthorized:
            title = QStringLiteral("Photo Access Granted");
            message = KwStr("%@ has full access to your photos.", name).GetQString();
            break;
        case kAccessLimited:
            title = QStringLiteral("Limited Photo Access");
            message =
                KwStr("%@ currently has access to only selected photos.\n\nYou can:\n• Select more photos "
                      "to share with %@\n• Grant full access in Settings for the best experience",
                      name, name)
                    .GetQString();
            buttons = {cancel, QStringLiteral("Select More Photos"), QStringLiteral("Grant Full Access")};
            actions = {destroyWhenUp, [] {}, [] { OpenLibrarySettings(nullptr); }};
            break;
        default:
            title = QStringLiteral("Photo Access Issue");
            message = QStringLiteral("An unexpected error occurred while accessing photos.");
            break;
        }
        QObject* page = KwApp_PresentAlert(title, message, buttons, [actions](int button) {
            // Cleared before the action runs, so that the action itself may lead to a new alert.
            State().alertUp = false;
            // An index outside the list, such as a negative one, does nothing.
            if (button >= 0 && size_t(button) < actions.size()) actions[size_t(button)]();
        });
        // Without a page to show it on, the alert counts as closed.
        if (!page) State().alertUp = false;
    });
}

const KwStatus& KwMediaPicker::GetPHFailureReason()
{
    // One shared constant, so the returned reference stays valid after the call.
    static const KwStatus reason(KW_ERR_FAILED);
    return reason;
}

// ---- Fetch rules and albums

bool KwMediaFetchRule::Matches(int64_t mediaType, int64_t subtypes) const
{
    const bool live = (subtypes & kLiveSubtype) != 0;
    // The numbers are assigned in GetPHFetchPredicate. For a live image (type 1, subtypes 8),
    // kinds 1, 2 and 4 accept it while 3 and 5 refuse it; a video without the live bit passes 1, 4
    // and 5.
    switch (kind) {
    case 1: return mediaType == kImageType || mediaType == kVideoType;
    case 2: return mediaType == kImageType || live;
    case 3: return mediaType == kImageType && !live;
    case 4: return mediaType == kVideoType || (mediaType == kImageType && live);
    case 5: return mediaType == kVideoType;
    // A kind outside 1 to 5 filters nothing.
    default: return true;
    }
}

std::optional<KwMediaFetchRule> KwMediaPicker::GetPHFetchPredicate()
{
    // The kind is what Matches acts on and the text spells the same condition in words, so a
    // change to one needs the same change in the other.
    KwMediaFetchRule rule;
    const bool live = CanPickLivePhotos();
    if (IsPickingToDelete()) {
        rule.kind = 1;
        rule.text =
            QStringLiteral("( mediaType == %1 ) || ( mediaType == %2 )").arg(kImageType).arg(kVideoType);
    } else if (IsPickingPhotos() && live) {
        rule.kind = 2;
        rule.text = QStringLiteral("( mediaType == %1 ) || ( mediaSubtype & %2 ) != 0")
                        .arg(kImageType)
                        .arg(kLiveSubtype);
    } else if (IsPickingPhotos()) {
        rule.kind = 3;
        rule.text = QStringLiteral("( mediaType == %1 ) && ( mediaSubtype & %2 ) == 0")
                        .arg(kImageType)
                        .arg(kLiveSubtype);
    } else if (IsPickingVideos() && live) {
        rule.kind = 4;
        rule.text =
            QStringLiteral("( mediaType == %1 ) || ( ( mediaType == %2 ) && ( mediaSubtype & %3 ) != 0 )")
                .arg(kVideoType)
                .arg(kImageType)
                .arg(kLiveSubtype);
    } else if (IsPickingVideos()) {
        rule.kind = 5;
        rule.text = QStringLiteral("( mediaType == %1 )").arg(kVideoType);
    } else {
        // Reached for the camera types and when no picker is open. The caller takes it as no
        // restriction, not as an error.
        return std::nullopt;
    }
    return rule;
}

std::optional<std::vector<KwStr>> KwMediaPicker::FetchPHAlbumAssets(const QVariant& album)
{
    // Only checks access and never raises an alert. No value means that the album could not be
    // read, as opposed to an empty list for one without matching items.
    if (!HasLibraryAccess()) return std::nullopt;
    const std::optional<KwMediaFetchRule> rule = GetPHFetchPredicate();
    KwStr albumId;
    int64_t wantedType = 0;
    // A string is the id of a sub-folder, such as "Holidays". An empty string is refused by
    // GetAlbumPath and does not stand for the whole library.
    if (album.typeId() == QMetaType::QString) {
        albumId = KwStr(album.toString());
        if (KwMediaLibrary::GetAlbumPath(albumId).IsPathEmpty()) return std::nullopt;
    } else {
        bool isNumber = false;
        // For a number, 0, -1, 209 and KW_UNSET all mean the whole library, and albumId then stays
        // empty, which makes FetchItems walk every folder.
        const double number = album.toDouble(&isNumber);
        if (!isNumber) return std::nullopt;
        if (number != 0 && number != -1 && number != double(kWholeLibrarySubtype) &&
            number != double(KW_UNSET))
            return std::nullopt; // a smart album: the folder library has none
        wantedType = IsPickingVideos() ? kVideoType : kImageType;
    }
    // For a sub-folder wantedType is still 0, so the rule alone decides. The closing 0 asks for
    // all matches without a limit.
    return KwMediaLibrary::FetchItems(
        albumId,
        [rule, wantedType](int64_t mediaType, int64_t subtypes) {
            return (wantedType == 0 || mediaType == wantedType) &&
                   (!rule || rule->Matches(mediaType, subtypes));
        },
        0);
}

std::optional<std::vector<KwStr>> KwMediaPicker::StorePHAlbumAssets(const QVariant& album)
{
    std::optional<std::vector<KwStr>> items = FetchPHAlbumAssets(album);
    // Unlike the plain fetch, this gives no value for an empty album too, so a caller that gets a
    // list can use its first item.
    if (!items || items->empty()) return std::nullopt;
    return items;
}

bool KwMediaPicker::DoesPHAlbumContain(const QVariant& album, const KwStr& asset)
{
    // Fetches the album again on each call and searches it in order, which is costly in a loop.
    // The open picker's rule applies, so an item of a filtered-out type is reported as not
    // contained.
    const std::optional<std::vector<KwStr>> items = FetchPHAlbumAssets(album);
    if (!items) return false;
    for (const KwStr& item : *items)
        if (item == asset) return true;
    return false;
}

// ---- Thumbnail cache

KwFilePath KwMediaPicker::GetCachedAssetThumbnailPath(const KwStr& asset)
{
    const KwFilePath folder = KwFilePath::GetTempPath(KwStr("PH-thumbs/"));
    // A missing folder makes the thumbnail's save fail, which is handled.
    (void)KwFileEnsureDirExists(folder);
    // An empty id yields the cache folder itself, so callers that read, write or delete a file
    // must rule out an empty id first.
    if (asset.IsEmpty()) return folder;
    // Items are named by their paths, which differ in their last characters: the cache file is named by
    // a digest of the whole id, so that two items never share a thumbnail.
    const QByteArray digest =
        QCryptographicHash::hash(asset.GetQString().toUtf8(), QCryptographicHash::Sha1).toHex();
    // The digest is 40 hex digits without a slash, so an item in a sub-folder, such as
    // "Holidays/a.jpg", still gets a file directly in the cache folder.
    return KwFilePath(folder.GetQString() + QString::fromLatin1(digest));
}

KwImage KwMediaPicker::LoadCachedAssetThumbnail(const KwStr& asset, KwGSize fitSize)
{
    if (asset.IsEmpty()) return NoImage();
    const KwFilePath path = GetCachedAssetThumbnailPath(asset);
    if (!KwMediaAssets::IsRegularFile(path)) return NoImage();
    const KwFilePath item = KwMediaLibrary::GetItemPath(asset);
    // The later of the two dates counts, because a file copied in may keep an old modification
    // date. With dates 100 and 250, a thumbnail written at 200 is stale; one written at exactly
    // 250 is still used.
    const double changed = std::max(KwFileGetDate(item, 'M'), KwFileGetDate(item, 'C'));
    if (changed > KwFileGetDate(path, 'M')) {
        // A stale thumbnail that stays is never shown: its date keeps it out.
        (void)KwFileEnsureDeleted(path);
        return NoImage();
    }
    return KwBitmap::LoadImage(path, fitSize, BITMAP_IMAGE_CONTEXT);
}

void KwMediaPicker::SaveCachedAssetThumbnail(const KwStr& asset, const KwImage& thumbnail)
{
    // The empty id must stop here: its path is the cache folder, which the deletion below would
    // otherwise be given.
    if (asset.IsEmpty() || thumbnail.IsNull()) return;
    const KwFilePath path = GetCachedAssetThumbnailPath(asset);
    // The old thumbnail goes first, so until the task has written the new one a load finds nothing
    // and returns a null image. If the old one cannot be removed, nothing is saved.
    if (!KwFileEnsureDeleted(path)) return;
    // Raised before the task is queued, so the count includes thumbnails still waiting and not
    // only the one being encoded.
    ++gCachingThumbnails;
    _KwAsyncCreateTask(
        "KwMediaPicker thumbnail", __FILE__, __LINE__, kThumbnailQueue, 0.1, false, true, [path, thumbnail] {
            KwStatus status;
            // Quality 0.6: the encoder's compression 0.4.
            if (!KwBitmap::SaveImage(thumbnail, path, 0.4f, KwStr(AVFileTypeHEIC), nullptr, &status))
                // A broken thumbnail left behind is made again.
                (void)KwFileEnsureDeleted(path);
            // Runs after success and failure alike; a path that skipped it would leave the count
            // above zero for good.
            --gCachingThumbnails;
        });
}

int KwMediaPicker::GetCachingThumbnailsCount()
{
    return gCachingThumbnails.load();
}

// ---- Library operations the folder library cannot do

bool KwMediaPicker::ExportPHAsset(const KwFilePath&, const KwStr&, const KwStr&, KwStatus*)
{
    // Fails without writing the status, so callers must not expect a reason there. The four save
    // methods below all end here and fail the same way.
    return false;
}

bool KwMediaPicker::SaveImageToRoll(const KwFilePath& path)
{
    return SaveImageToAlbum(path, KwStr(), nullptr);
}

bool KwMediaPicker::SaveVideoToRoll(const KwFilePath& path)
{
    return SaveVideoToAlbum(path, KwStr(), nullptr);
}

bool KwMediaPicker::SaveImageToAlbum(const KwFilePath& path, const KwStr& album, KwStatus* status)
{
    return ExportPHAsset(path, KwStr(kUTTypeImage), album, status);
}

bool KwMediaPicker::SaveVideoToAlbum(const KwFilePath& path, const KwStr& album, KwStatus* status)
{
    return ExportPHAsset(path, KwStr(kUTTypeMovie), album, status);
}

bool KwMediaPicker::AliasAssetInAlbum(const KwStr&, const KwStr&, bool, KwStatus*)
{
    return false;
}

bool KwMediaPicker::SaveEditedAsset(const KwStr&, const KwFilePath&, const KwStr&, KwStatus*)
{
    return false;
}

bool KwMediaPicker::DeleteAssets(const std::vector<KwStr>& assets)
{
    return KwMediaAssets::DeleteLibraryAssets(assets);
}

void KwMediaPicker::FinishDeleting(const QStringList& files)
{
    KW_ASSERT_MAIN_THREAD();
    std::vector<KwStr> ids;
    for (const QString& file : files) {
        // Files outside the library have no id and are left out, so only library items can reach
        // DeleteAssets.
        const KwStr id = KwMediaLibrary::GetItemId(KwFilePath(file));
        if (!id.IsEmpty()) ids.push_back(id);
    }
    // Closes the picker before any alert; the ids are already in a local list, so resetting the
    // state does not touch them.
    Dismiss();
    // A cancelled chooser ends here without a message, while files that all lie outside the
    // library get the explanation below.
    if (files.isEmpty()) return;
    const QString cancel = KwLocalize(COMMON_STR_CANCEL), ok = KwLocalize(COMMON_STR_OK);
    if (ids.empty()) {
        KwApp_PresentAlert(
            QStringLiteral("Nothing to Delete"),
            QStringLiteral("Only photos and videos of the photo library (%1) can be deleted here.")
                .arg(KwMediaLibrary::GetRootPath().GetQString()),
            {ok});
        return;
    }
    // The desktop asks nobody before files go: the user confirms here.
    const QString title = ids.size() == 1 ? QStringLiteral("Move 1 Item to the Trash?")
                                          : QStringLiteral("Move %1 Items to the Trash?").arg(ids.size());
    // The title counts the ids and not the chosen files: with three files of which one lies
    // outside the library, it asks about 2 items.
    KwApp_PresentAlert(
        title,
        QStringLiteral(
            "The chosen photos and videos are moved to the trash, from where they can be restored."),
        {QStringLiteral("Move to Trash"), cancel}, [ids, ok](int button) {
            // Button 0 is the move to the trash; any other answer leaves the files where they are.
            if (button != 0) return;
            // False is reported as a partial failure, since some of the items may already have
            // been moved.
            if (!DeleteAssets(ids))
                KwApp_PresentAlert(
                    QStringLiteral("Not Everything Was Deleted"),
                    QStringLiteral("Some of the chosen items could not be moved to the trash."), {ok});
        });
}

void KwMediaPicker::SetChooser(KwMediaChooser chooser)
{
    // An empty function brings the file dialog back, because Create tests the stored chooser
    // before calling it.
    Chooser() = std::move(chooser);
}
