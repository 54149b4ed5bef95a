#pragma once

#include "KwMediaPick.h"

#include "core/KwGeometry.h"
#include "core/KwService.h"
#include "core/KwStatus.h"
#include "core/KwStr.h"
#include "imaging/KwImage.h"

#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QUrl>
#include <QtCore/QVariant>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class KwMediaAssets;
class QObject;
class QWidget;

// The receiver of a pick: a page that asks the picker for photos or videos.
class KwMediaPickerDelegate
{
public:
    virtual ~KwMediaPickerDelegate() = default;
    // The picked items, or null when the user cancelled or nothing was picked. The receiver keeps the
    // set as long as it wants it.
    virtual void OnMediaPicked(std::shared_ptr<KwMediaAssets> assets) = 0;
    // Never sent by the picker; for pages that share the protocol with other pickers.
    virtual void OnDismissMediaPicker() {}
};

// What the picker asks of the application's pages, which the shell installs at start-up
// (gMediaPickerHost). The defaults suit a process without the page framework: the active window as top
// page, no stacks, no sounds, and URLs only logged. The progress page is the widgets' own
// (KwUIProgressPage), which the picker shows itself.
class KwMediaPickerHost
{
public:
    virtual ~KwMediaPickerHost() = default;
    // The page over which pickers and alerts appear when no parent is given.
    virtual QWidget* GetTopPage();
    // The first page of a navigation stack, null for a page that is no stack.
    virtual QWidget* GetStackRootPage(QWidget* page);
    // Plays a system sound by its number.
    virtual void PlaySound(int systemSound);
    // Opens a URL in the desktop's application for it; false when it could not.
    virtual bool OpenURL(const QUrl& url);
    // Where the next popover appears (a view or a bar item).
    virtual void SetPopoverOrigin(QObject* origin);
};
extern KwService<KwMediaPickerHost*> gMediaPickerHost;

// One request to choose files: what the picker's chooser shows.
struct KwMediaChooserRequest
{
    int32_t pickerType = 0;
    bool multiple = false;
    QString title;
    // The folder the chooser opens in (the photo library).
    QString folder;
    // Name filters ("Photos and videos (*.jpg *.png ...)"), first the one in use.
    QStringList nameFilters;
    QWidget* parent = nullptr;
};
// Shows the chooser for the request and answers its page (null: nothing shown); done is called once with
// the chosen files, or an empty list when the user cancelled. The default is a QFileDialog.
using KwMediaChooserDone = std::function<void(const QStringList& files)>;
using KwMediaChooser = std::function<QWidget*(const KwMediaChooserRequest& request, KwMediaChooserDone done)>;

// The fetch rule of the open picker: which library items it offers.
struct KwMediaFetchRule
{
    // The rule as a predicate text ("( mediaType == 1 ) || ( mediaSubtype & 8 ) != 0" ...).
    QString text;
    int32_t kind = 0; // 1 to 5: the rule's case
    // True for an item of the media type (1 image, 2 video) and subtypes (8 Live Photo) that the rule lets
    // through.
    bool Matches(int64_t mediaType, int64_t subtypes) const;
};

// Picker types.
enum KwMediaPickerType : int32_t
{
    KW_PICKER_NONE = 0,
    KW_PICKER_MEDIA = 1,  // photos and videos
    KW_PICKER_PHOTOS = 2, // photos
    KW_PICKER_VIDEOS = 3, // videos
    KW_PICKER_CAMERA = 4, // take a photo with the camera
    KW_PICKER_RECORD = 5, // record a video with the camera
    KW_PICKER_DELETE = 6, // choose library items to delete
};

// The one entry through which pages pick photos and videos: it shows the file chooser over the photo
// library (the Pictures folder), checks the library's access and explains a refusal, gives the library
// browser its fetch rules and album fetches, keeps a file cache of library thumbnails, and hands the
// picks to the asking page as a picked-media set. One pick runs at a time; everything runs on the main
// thread. There is no camera on the desktop: the camera pickers show the no-camera alert.
//
// The flags set before a picker opens (several items, Live Photos, front camera, editing, custom title)
// hold for that one pick: closing the picker puts them back.
class KwMediaPicker
{
public:
    static void AllowMultiPicking(bool allow);
    static bool IsMultiPickingAllowed();
    static void AllowPickingLivePhotos(bool allow);
    static bool CanPickLivePhotos();
    static void DefaultToFrontalCamera(bool frontal);
    static bool IsFrontalCameraDefault();
    static void AllowPhotoVideoEditing(bool allow);
    static bool IsPhotoVideoEditingAllowed();
    // The system's chooser is always preferred; the setter changes nothing.
    static void PreferSystemUI(bool prefer);
    static bool IsSystemUIPreferred() { return true; }

    // The receiver of the next picks (null: resolved from the parent page when the picker opens).
    static void SetDelegate(KwMediaPickerDelegate* delegate);
    static void SetPopoverOrigin(QObject* origin);

    // Open a picker over the parent page (null: the top page) and answer its page, or null.
    static QWidget* PresentMediaPicker(QWidget* parent) { return Create(KW_PICKER_MEDIA, parent); }
    static QWidget* PresentPhotoPicker(QWidget* parent) { return Create(KW_PICKER_PHOTOS, parent); }
    static QWidget* PresentVideoPicker(QWidget* parent) { return Create(KW_PICKER_VIDEOS, parent); }
    static QWidget* PresentPhotoTaker(QWidget* parent) { return Create(KW_PICKER_CAMERA, parent); }
    static QWidget* PresentVideoRecorder(QWidget* parent) { return Create(KW_PICKER_RECORD, parent); }
    static QWidget* PresentMediaDeleter(QWidget* parent) { return Create(KW_PICKER_DELETE, parent); }
    // Closes any open picker and opens one of the type.
    static QWidget* Create(int32_t type, QWidget* parent);

    // True while a picker's page is shown.
    static bool IsUp();
    // Closes the picker and puts the state back (the argument is not used). Re-entrant calls do nothing.
    static void Dismiss(bool animated);
    static void Dismiss() { Dismiss(true); }
    // Dismiss and forget the picker entirely.
    static void Destroy();

    // A title shown instead of the type's title.
    static void SetCustomTitle(const QString& title);
    // The title of the open picker: the custom title, else the type's localised title.
    static QString GetPageTitle();

    static int32_t GetPickerType();
    static bool IsPickingPhotos();
    static bool IsPickingVideos();
    static bool IsPickingLivePhotos();
    static bool IsPickingToDelete();
    static bool IsTakingPhoto();
    static bool IsUsingCamera();
    static bool HasCameraAccess() { return true; }
    // Never: the desktop has no camera picker.
    static bool IsCameraPresent() { return false; }

    // Library access: the photo library's folder can be read and written (status 3, authorised), else
    // status 2 (denied).
    static int64_t GetLibraryAuthorizationStatus();
    static bool HasLibraryAccess();
    static bool EnsureLibraryAccess();
    // With checkOnly, whether access is there. Without, the same when it is; otherwise the refusal
    // alert follows shortly and the answer is true at once.
    static bool EnsureLibraryAccess(bool checkOnly);
    // The alert of the current access status (one at a time); closes the picker first.
    static void PresentNoLibraryAccessUpdatedAlert(bool unused = false);
    // The shared failure of library operations: code -1, no message.
    static const KwStatus& GetPHFailureReason();

    // The fetch rule of the open picker; none for types without one.
    static std::optional<KwMediaFetchRule> GetPHFetchPredicate();
    // The library items of an album, newest first, filtered by the fetch rule. The album is a number
    // (0, -1, 209 or the unset value: the whole library; any other number names a smart album, of
    // which the folder library has none) or a text (an album's id). Null without library access or for
    // an album that does not exist.
    static std::optional<std::vector<KwStr>> FetchPHAlbumAssets(const QVariant& album);
    // The same, null when there are no items.
    static std::optional<std::vector<KwStr>> StorePHAlbumAssets(const QVariant& album);
    static bool DoesPHAlbumContain(const QVariant& album, const KwStr& asset);

    // Thumbnail cache ("PH-thumbs/" of the temporary folder): the folder itself for an empty id, else
    // the item's file in it.
    static KwFilePath GetCachedAssetThumbnailPath(const KwStr& asset);
    // The cached thumbnail fitted into the size (pixels), null when missing or older than the item's
    // last change (the stale file is then deleted).
    static KwImage LoadCachedAssetThumbnail(const KwStr& asset, KwGSize fitSize);
    // Stores the thumbnail as HEIC (quality 0.6) on the queue "MEDIA-PICKER.SAVE-CACHED-ASSET-THUMBNAILS".
    static void SaveCachedAssetThumbnail(const KwStr& asset, const KwImage& thumbnail);
    // Thumbnail saves in flight.
    static int GetCachingThumbnailsCount();

    // Hands the picks to the receiver: a set made of them (null for an empty list), then closes the
    // picker. More than one pick shows the progress page while the set is made.
    static void FinishPicking(const std::vector<KwMediaPick>& picks);

    // Library operations that the folder library cannot do: they answer false.
    [[nodiscard]] static bool ExportPHAsset(const KwFilePath& path, const KwStr& type, const KwStr& album,
                                            KwStatus* status);
    [[nodiscard]] static bool SaveImageToRoll(const KwFilePath& path);
    [[nodiscard]] static bool SaveVideoToRoll(const KwFilePath& path);
    [[nodiscard]] static bool SaveImageToAlbum(const KwFilePath& path, const KwStr& album, KwStatus* status);
    [[nodiscard]] static bool SaveVideoToAlbum(const KwFilePath& path, const KwStr& album, KwStatus* status);
    static bool AliasAssetInAlbum(const KwStr& asset, const KwStr& album, bool create, KwStatus* status);
    [[nodiscard]] static bool SaveEditedAsset(const KwStr& asset, const KwFilePath& path, const KwStr& album,
                                              KwStatus* status);
    // Moves the library items to the desktop's trash (KwMediaAssets::DeleteLibraryAssets).
    [[nodiscard]] static bool DeleteAssets(const std::vector<KwStr>& assets);
    // The deleter's choice: closes the picker, then the chosen files of the library go to the trash once
    // the user confirms; files outside the library are left alone. Nothing is handed to the receiver.
    static void FinishDeleting(const QStringList& files);

    // Replaces the chooser (null: the QFileDialog); for tests.
    static void SetChooser(KwMediaChooser chooser);
    // The chooser's request for a type, as Create makes it.
    static KwMediaChooserRequest MakeChooserRequest(int32_t type, QWidget* parent);
};
