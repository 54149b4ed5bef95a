/*
 * Keeps one shared record of the last export activity and renders the live share item when an
 * activity asks for its file. Create publishes an item, empties the record and puts a neutral
 * picture at the export path; Item later records the picked activity and runs the renderer if that
 * activity exports. The static queries let exporting code learn where its file goes without
 * holding the item. The two globals are touched only under gRecordLock, while the item's flags are
 * atomics and are also read without it.
 */
#include "ExportActivityProvider.h"

#include "core/KwAsyncQueue.h"
#include "core/KwFile.h"
#include "core/KwLocalize.h"

#include <QtCore/QFileInfo>
#include <QtCore/QLocale>

#include <mutex>

namespace {

constexpr char kIdentifier[] = "org.tessaro.plus";

// The record shared by every export: the last activity and the live item.
std::mutex gRecordLock;
QString gLastActivityId;
std::shared_ptr<ExportActivityProvider> gExportActivity;

} // namespace

QString ExportActivityProvider::SaveToLibraryActivityType()
{
    return QStringLiteral("%1.activity.SaveToPhotos").arg(QLatin1String(kIdentifier));
}

QString ExportActivityProvider::ActivityType(const char* name)
{
    return QStringLiteral("%1.%2").arg(QLatin1String(kIdentifier), QLatin1String(name));
}

KwFilePath ExportActivityProvider::GetPlaceholderPicturePath()
{
    return KwFilePath::GetAppPath(KwStr("Checkers.jpg"));
}

// ---- The record

QString ExportActivityProvider::GetLastActivityId()
{
    const std::lock_guard<std::mutex> lock(gRecordLock);
    return gLastActivityId;
}

bool ExportActivityProvider::DoesSaveToLibrary()
{
    const std::lock_guard<std::mutex> lock(gRecordLock);
    return !gExportActivity || gExportActivity->saveToLibrary.load();
}

bool ExportActivityProvider::DoesSaveToLibrary(const QString& activityType)
{
    return !activityType.isEmpty() && activityType == SaveToLibraryActivityType();
}

void ExportActivityProvider::BeginDirectLibrarySave()
{
    const std::lock_guard<std::mutex> lock(gRecordLock);
    gLastActivityId = SaveToLibraryActivityType();
    if (gExportActivity) gExportActivity->saveToLibrary = true;
}

void ExportActivityProvider::ClearLastActivity()
{
    const std::lock_guard<std::mutex> lock(gRecordLock);
    gLastActivityId.clear();
    if (gExportActivity) gExportActivity->saveToLibrary = false;
}

// Leaves the live item's saveToLibrary flag alone; Item sets it right after this call. The lock is
// not recursive, so a caller must not hold it.
void ExportActivityProvider::SetLastActivityId(const QString& activityType)
{
    const std::lock_guard<std::mutex> lock(gRecordLock);
    gLastActivityId = activityType;
}

bool ExportActivityProvider::DoesPostToInstagram()
{
    // The dot belongs to the match: "app.instagram.share" counts, a bare "instagram" does not.
    return GetLastActivityId().contains(QLatin1String(".instagram"), Qt::CaseSensitive);
}

bool ExportActivityProvider::DoesPostToFacebook()
{
    return GetLastActivityId().contains(QLatin1String("facebook"), Qt::CaseInsensitive);
}

bool ExportActivityProvider::DoesSkip(const QString& activityType)
{
    return !activityType.isEmpty() &&
           (activityType == ActivityType("SkipPhoto") || activityType == ActivityType("SkipVideo"));
}

bool ExportActivityProvider::DoesExport(const QString& activityType)
{
    if (activityType.isEmpty()) return true;
    if (activityType == ActivityType("FreeSpace")) return false;
    return !DoesSkip(activityType);
}

// Only raises the flag: a running render goes on to its end, and Item then withholds the URL.
// Nothing lowers the flag again, so a further export needs a new item from Create.
void ExportActivityProvider::Cancel()
{
    std::shared_ptr<ExportActivityProvider> live = GetLive();
    if (!live) return;
    live->cancelled = true;
}

bool ExportActivityProvider::DidCancel()
{
    std::shared_ptr<ExportActivityProvider> live = GetLive();
    return live && live->cancelled.load();
}

bool ExportActivityProvider::CanPostToInstagram()
{
    return false;
}

bool ExportActivityProvider::PostToInstagram()
{
    // There is no Instagram application to hand the file to: the live item is cancelled at once.
    Cancel();
    return false;
}

std::shared_ptr<ExportActivityProvider> ExportActivityProvider::GetLive()
{
    const std::lock_guard<std::mutex> lock(gRecordLock);
    return gExportActivity;
}

QString ExportActivityProvider::GetFreeSpaceTitle(long long freeBytes)
{
    // A negative count gives the not-available text, while 0 is still formatted as a size.
    QString size = freeBytes >= 0 ? QLocale().formattedDataSize(freeBytes) : QString();
    if (size.isEmpty()) size = KwLocalize(QStringLiteral("COMMON_STR_NA"));
    return KwLocalize(QStringLiteral("EXPORT > FREE-DISK-SPACE")).replace(QLatin1String("%@"), size);
}

// ---- The share item

std::shared_ptr<ExportActivityProvider> ExportActivityProvider::Create(const KwFilePath& exportPath,
                                                                       bool isVideo, Renderer renderer)
{
    std::shared_ptr<ExportActivityProvider> item(new ExportActivityProvider());
    item->exportUrl = QUrl::fromLocalFile(exportPath.GetQString());
    item->isVideoFile = isVideo;
    item->renderer = std::move(renderer);
    item->extraPlainText =
        KwLocalize(QString::fromLatin1(isVideo ? "EXPORT > EXTRA-STR-2" : "EXPORT > EXTRA-STR-3"))
            .replace(QLatin1String("%@"), KwLocalize(QStringLiteral("EXPORT > EXTRA-STR-1")));
    {
        // The lock ends with this block, so the file copy below does not hold up other threads
        // that read the record.
        const std::lock_guard<std::mutex> lock(gRecordLock);
        gExportActivity = item;
        gLastActivityId.clear();
    }
    // Until the render runs, the export path holds a neutral picture: whatever picks the file up early
    // never gets the photo without its watermarks.
    const KwFilePath placeholder = GetPlaceholderPicturePath();
    // An export path with no file yet has an empty canonical path, so it differs from the
    // placeholder's and the copy goes ahead. A failed copy does not stop the item from being made.
    if (QFileInfo(placeholder.GetQString()).isFile() &&
        QFileInfo(placeholder.GetQString()).canonicalFilePath() !=
            QFileInfo(exportPath.GetQString()).canonicalFilePath())
        (void)KwFileCopy(placeholder, exportPath);
    return item;
}

ExportActivityProvider::~ExportActivityProvider() = default;

QUrl ExportActivityProvider::GetPlaceholderItem() const
{
    return cancelled ? QUrl() : exportUrl;
}

QUrl ExportActivityProvider::Item(const QString& activityType)
{
    if (cancelled) return QUrl();
    SetLastActivityId(activityType);
    saveToLibrary = DoesSaveToLibrary(activityType);
    // This empty URL leaves cancelled and itsaFail unset, so DidFail tells a skipped export from a
    // failed one.
    if (!DoesExport(activityType)) return QUrl();
    KwFilePath path(exportUrl.toLocalFile());
    if (renderer && renderer(&path)) {
        // The renderer's true is not enough: a file must exist at the path it left, which may be
        // "a.png" where "a.jpg" went in. That path becomes the new export URL.
        if (QFileInfo(path.GetQString()).isFile()) {
            exportUrl = QUrl::fromLocalFile(path.GetQString());
            return cancelled ? QUrl() : exportUrl;
        }
    }
    // A missing renderer, a failed render and a missing file all end here. With cancelled set, a
    // later Item returns at once instead of rendering again.
    cancelled = true;
    itsaFail = true;
    return QUrl();
}
