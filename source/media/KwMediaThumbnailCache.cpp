/*
 * Makes small versions of photos and videos on a few worker threads and keeps them both as files
 * and in memory. Request queues a job, a worker in RunNext takes it through MakeThumbnail, which
 * reads the stored file or decodes the source and stores it, and Deliver then records the result
 * on the main thread and emits ThumbnailReady. The job queue is shared with the workers under
 * lock_. The memory maps, their order and byte count have no lock, so they must be used on the
 * main thread only.
 */
#include "KwMediaThumbnailCache.h"

#include "KwMediaAssets.h"

#include "core/KwAsyncQueue.h"
#include "core/KwFilePath.h"
#include "core/KwMainThread.h"
#include "core/KwPoolTask.h"
#include "core/KwStr.h"
#include "imaging/KwBitmap.h"

#include <QtCore/QCryptographicHash>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QStandardPaths>
#include <QtCore/QThreadPool>
#include <QtGui/QImageReader>
#include <QtGui/QImageWriter>

#include <algorithm>

namespace {

std::mutex gFolderLock;
QString gFolder; // guarded by gFolderLock; empty: the default

constexpr int kWorkers = 3;
// Thumbnails kept in memory, in bytes of pixels.
constexpr qint64 kMemoryBudget = 48ll << 20;
// The largest side a thumbnail may ask for (pixels).
constexpr int kMaxSide = 1024;

// A thumbnail file of the cache, checked to be a small regular file before it is decoded.
QImage ReadThumbnailFile(const QString& file)
{
    const QFileInfo info(file);
    // The 8 MiB limit and the side check below use the file's size and its image header, so an
    // oversized file is turned down before its pixels are decoded.
    if (!info.isFile() || info.size() <= 0 || info.size() > (8 << 20)) return QImage();
    QImageReader reader(file);
    reader.setAutoTransform(false);
    const QSize size = reader.size();
    if (!size.isValid() || size.width() > kMaxSide || size.height() > kMaxSide) return QImage();
    return reader.read();
}

} // namespace

KwMediaThumbnailCache* KwMediaThumbnailCache::Shared()
{
    KW_ASSERT_MAIN_THREAD();
    static KwMediaThumbnailCache* shared = new KwMediaThumbnailCache;
    return shared;
}

KwMediaThumbnailCache::KwMediaThumbnailCache(QObject* parent)
    : QObject(parent), pool_(new QThreadPool(this)), alive_(std::make_shared<std::atomic<bool>>(true))
{
    pool_->setMaxThreadCount(kWorkers);
}

// The order matters: emptying the queue leaves each worker at most its current job, clearing
// alive_ turns deliveries still queued for the main thread into no-ops, and the wait keeps the
// members valid until the last worker has returned.
KwMediaThumbnailCache::~KwMediaThumbnailCache()
{
    CancelAll();
    alive_->store(false);
    pool_->waitForDone();
}

QString KwMediaThumbnailCache::GetFolder()
{
    std::lock_guard guard(gFolderLock);
    // An empty folder set through SetFolder brings the default back. The trailing slash is
    // required because GetCachePath appends the file name directly.
    if (!gFolder.isEmpty()) return KwPathWithTrailingSlash(gFolder);
    static const QString folder = KwFilePath::GetCachePath(KwStr("thumbnails/")).GetQString();
    return KwPathWithTrailingSlash(folder);
}

void KwMediaThumbnailCache::SetFolder(const QString& folder)
{
    std::lock_guard guard(gFolderLock);
    gFolder = folder;
}

// The name is a hash of path, size, modification time and side, so an edited photo gets a new name
// and its old thumbnail is no longer found. The result has no extension, and is empty for a side
// below 1 or a source that is not a regular file.
QString KwMediaThumbnailCache::GetCachePath(const QString& photoPath, int side)
{
    const QFileInfo info(photoPath);
    if (side <= 0 || !info.isFile()) return QString();
    QByteArray key = QFile::encodeName(info.absoluteFilePath());
    key += '\n' + QByteArray::number(info.size());
    key += '\n' + QByteArray::number(info.lastModified().toMSecsSinceEpoch());
    key += '\n' + QByteArray::number(side);
    return GetFolder() + QString::fromLatin1(QCryptographicHash::hash(key, QCryptographicHash::Sha1).toHex());
}

// The side is not clamped here, so it must be 1 to 1024 to match a file that MakeThumbnail stored.
QImage KwMediaThumbnailCache::LoadCached(const QString& photoPath, int side)
{
    const QString base = GetCachePath(photoPath, side);
    if (base.isEmpty()) return QImage();
    QImage image = ReadThumbnailFile(base + QStringLiteral(".jpg"));
    if (image.isNull()) image = ReadThumbnailFile(base + QStringLiteral(".png"));
    return image;
}

QImage KwMediaThumbnailCache::MakeThumbnail(const QString& photoPath, int side)
{
    side = std::clamp(side, 1, kMaxSide);
    QImage image = LoadCached(photoPath, side);
    if (!image.isNull()) return image;
    const QString base = GetCachePath(photoPath, side);
    if (base.isEmpty()) return QImage();
    // Only regular files are decoded (a named pipe would block the worker). A video shows a frame from
    // its start, upright.
    const KwFilePath source(photoPath);
    const KwImage decoded =
        KwMediaAssets::GetMediaFileType(source).IsOfType(KW_MEDIA_VIDEO)
            ? KwMediaAssets::ExtractVideoFrame(source, -1, false)
            : KwBitmap::LoadImage(source, KwGSize{float(side), float(side)}, BITMAP_SCALE_1);
    image = decoded.GetQImage();
    if (image.isNull()) return QImage();
    // Only shrinks: at side 256 a 1920x1080 frame becomes 256x144, while a smaller image keeps its
    // size.
    if (std::max(image.width(), image.height()) > side)
        image = image.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    // Stored under a temporary name and renamed, so that a thumbnail file is whole or missing.
    const bool alpha = image.hasAlphaChannel();
    // JPEG has no alpha channel, so images with one go to PNG; LoadCached tries both extensions.
    const QString file = base + (alpha ? QStringLiteral(".png") : QStringLiteral(".jpg"));
    if (QDir().mkpath(GetFolder())) {
        // The address of the local image differs between workers running at once, so two of them
        // making the same thumbnail write separate temporary files. QFile::rename does not
        // overwrite, so the later one fails and removes its own. A failed store still returns the
        // image.
        const QString temp = file + QStringLiteral(".part-") + QString::number(quintptr(&image), 16);
        QImageWriter writer(temp, alpha ? "png" : "jpg");
        if (!alpha) writer.setQuality(85);
        if (!writer.write(alpha ? image : image.convertToFormat(QImage::Format_RGB32)) ||
            !QFile::rename(temp, file))
            QFile::remove(temp);
    }
    return image;
}

QString KwMediaThumbnailCache::MemoryKey(const QString& path, int side)
{
    return QString::number(side) + QLatin1Char(':') + path;
}

QImage KwMediaThumbnailCache::GetMemoryImage(const QString& photoPath, int side) const
{
    const auto it = memory_.constFind(MemoryKey(photoPath, side));
    return it == memory_.constEnd() ? QImage() : it->first;
}

bool KwMediaThumbnailCache::HasFailed(const QString& photoPath, int side) const
{
    return failed_.contains(MemoryKey(photoPath, side));
}

int KwMediaThumbnailCache::Request(const QString& photoPath, int side)
{
    KW_ASSERT_MAIN_THREAD();
    const int number = nextNumber_++;
    if (nextNumber_ <= 0) nextNumber_ = 1;
    {
        std::lock_guard guard(lock_);
        queue_.push_back(Job{number, photoPath, side});
    }
    // The job is queued before this test, and a worker lowers running_ under the same lock in
    // which it finds the queue empty. So either a running worker sees the new job or this test
    // sees the lowered count and starts another.
    if (running_.load() < kWorkers) {
        ++running_;
        std::shared_ptr<std::atomic<bool>> alive = alive_;
        KwPoolTask::Start(pool_, [this, alive] {
            (void)alive;
            RunNext();
        });
    }
    return number;
}

void KwMediaThumbnailCache::RunNext()
{
    for (;;) {
        Job job;
        {
            std::lock_guard guard(lock_);
            if (queue_.empty()) {
                --running_;
                return;
            }
            // Taken from the back, so the newest request is served first.
            job = std::move(queue_.back());
            queue_.pop_back();
        }
        const QImage image = MakeThumbnail(job.path, job.side);
        // Answered on the main thread unless the cache has gone meanwhile (it waits for its workers).
        _KwAsyncCreateTask("thumbnail", __FILE__, __LINE__, "MAIN-QUEUE", 0, false, true,
                           [this, alive = alive_, path = job.path, side = job.side, image] {
                               if (alive->load()) Deliver(path, side, image);
                           });
    }
}

// The key uses the side as requested, not the clamped one: a request for 2000 yields an image of
// at most 1024 but is found under 2000.
void KwMediaThumbnailCache::Deliver(const QString& path, int side, const QImage& image)
{
    const QString key = MemoryKey(path, side);
    if (image.isNull()) {
        failed_.insert(key, true);
    } else {
        failed_.remove(key);
        auto it = memory_.find(key);
        if (it != memory_.end()) {
            // The old entry's bytes and its place in order_ go first, otherwise a repeated
            // delivery would be counted twice.
            bytes_ -= it->first.sizeInBytes();
            order_.erase(it->second);
            memory_.erase(it);
        }
        order_.push_front(key);
        memory_.insert(key, {image, order_.begin()});
        bytes_ += image.sizeInBytes();
        // Drops the oldest deliveries; lookups do not renew an entry. 48 MiB holds 192 images of
        // 256x256 at 4 bytes a pixel. The newest image stays even if it alone exceeds the budget.
        while (bytes_ > kMemoryBudget && order_.size() > 1) {
            const auto last = memory_.find(order_.back());
            bytes_ -= last->first.sizeInBytes();
            memory_.erase(last);
            order_.pop_back();
        }
    }
    emit ThumbnailReady(path, side, image);
}

// Reaches only jobs still waiting. One that a worker has taken runs on and is delivered, and an
// unknown number does nothing.
void KwMediaThumbnailCache::Cancel(int request)
{
    std::lock_guard guard(lock_);
    const auto it = std::find_if(queue_.begin(), queue_.end(),
                                 [request](const Job& job) { return job.number == request; });
    if (it != queue_.end()) queue_.erase(it);
}

void KwMediaThumbnailCache::CancelAll()
{
    std::lock_guard guard(lock_);
    queue_.clear();
}

int KwMediaThumbnailCache::GetPendingCount() const
{
    std::lock_guard guard(lock_);
    return int(queue_.size()) + running_.load();
}

void KwMediaThumbnailCache::ClearMemory()
{
    memory_.clear();
    order_.clear();
    bytes_ = 0;
    failed_.clear();
}
