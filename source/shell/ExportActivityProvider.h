#pragma once

#include "core/KwFilePath.h"

#include <QtCore/QString>
#include <QtCore/QUrl>

#include <atomic>
#include <functional>
#include <memory>

// The share item of an export and the record of the last export activity.
//
// Every export consults the class-side record (the static calls) to learn where its file goes: into the
// photo library, to Facebook or Instagram, or nowhere (a skip). The record is written from the main
// thread, the export queue and the share item's render, so it sits behind a lock.
//
// An instance is the item of a share menu that renders late: created with the prepared export path, it
// puts a neutral placeholder picture there at once (never the unwatermarked photo) and renders the
// watermarked file only when an activity asks for it (Item). One instance is live at a time.
class ExportActivityProvider
{
public:
    // The activity type of a save to the photo library.
    static QString SaveToLibraryActivityType();
    // The application's own activities: the type is the application's reverse-domain identifier, a dot
    // and the name ("SkipPhoto", "SkipVideo", "FreeSpace").
    static QString ActivityType(const char* name);
    // The neutral picture used as placeholder and as fallback thumbnail ("Checkers.jpg" of the
    // resources).
    static KwFilePath GetPlaceholderPicturePath();

    // ---- The record of the last activity (any thread)
    static QString GetLastActivityId();
    // The live item's save-to-library flag; true when there is no live item.
    static bool DoesSaveToLibrary();
    // True for the save-to-library activity type; false for an empty type.
    static bool DoesSaveToLibrary(const QString& activityType);
    // The last activity becomes the save to the library; the live item saves to the library.
    static void BeginDirectLibrarySave();
    // No last activity; the live item does not save to the library.
    static void ClearLastActivity();
    // Sets the last activity (a picked share-menu entry or one of the application's activities).
    static void SetLastActivityId(const QString& activityType);
    // The last activity contains ".instagram" (case-sensitive).
    static bool DoesPostToInstagram();
    // The last activity contains "facebook" in any case.
    static bool DoesPostToFacebook();
    // True for the skip-photo and skip-video types.
    static bool DoesSkip(const QString& activityType);
    // True for an empty type; false for the free-space type; else the opposite of DoesSkip.
    static bool DoesExport(const QString& activityType);
    // The live item drops its export file and is cancelled; nothing without one.
    static void Cancel();
    static bool DidCancel();
    // Instagram cannot be reached on this desktop: false, and the live item is cancelled.
    static bool CanPostToInstagram();
    static bool PostToInstagram();
    // The live item, or null.
    static std::shared_ptr<ExportActivityProvider> GetLive();

    // ---- The share item
    // How the watermarked file is rendered into the path (may change the path, for example its
    // extension); false when the render failed.
    using Renderer = std::function<bool(KwFilePath* path)>;
    // Makes the live item for the export path (replacing any other), clears the last activity and puts
    // the placeholder picture at the path.
    static std::shared_ptr<ExportActivityProvider> Create(const KwFilePath& exportPath, bool isVideo,
                                                          Renderer renderer);
    ~ExportActivityProvider();

    // The file for the picked activity: records the activity, renders (unless the activity does not
    // export) and answers the rendered file's URL; an empty URL when cancelled, not exporting or failed.
    QUrl Item(const QString& activityType);
    // The export URL, or empty once cancelled.
    QUrl GetPlaceholderItem() const;
    // The share subject.
    QString GetSubject() const { return extraPlainText; }
    bool IsCancelled() const { return cancelled.load(); }
    bool DidFail() const { return itsaFail.load(); }
    bool GetSaveToLibrary() const { return saveToLibrary.load(); }

    // Free bytes below this offer the free-space activity.
    static constexpr long long kFreeSpaceLimit = 214748364;
    static bool ShouldOfferFreeSpace(long long freeBytes) { return freeBytes < kFreeSpaceLimit; }
    // The free-space activity's title with the free bytes of the documents' file system.
    static QString GetFreeSpaceTitle(long long freeBytes);

private:
    ExportActivityProvider() = default;

    QUrl exportUrl;
    bool isVideoFile = false;
    QString extraPlainText;
    Renderer renderer;
    std::atomic<bool> saveToLibrary{false};
    std::atomic<bool> itsaFail{false};
    std::atomic<bool> cancelled{false};
};
