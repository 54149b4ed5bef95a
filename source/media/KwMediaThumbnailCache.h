#pragma once

#include <QtCore/QHash>
#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtGui/QImage>

#include <atomic>
#include <deque>
#include <list>
#include <memory>
#include <mutex>

class QThreadPool;

// Thumbnails of the photo library's files for the library browser. A thumbnail is a file of its own in
// the cache folder ("thumbnails/" of the application's XDG cache folder), named by a digest of the photo's
// path, byte size and modification time and the thumbnail's side, so that a changed photo never shows an old
// thumbnail. Missing ones are decoded on worker threads with the imaging library's reduced decode and
// stored; each one reaches the main thread as it is ready (ThumbnailReady). Recent thumbnails also stay
// in memory. A file that cannot be decoded answers a null image, which the pages show as a placeholder.
class KwMediaThumbnailCache : public QObject
{
    Q_OBJECT

public:
    // The cache of the process (main thread).
    static KwMediaThumbnailCache* Shared();

    explicit KwMediaThumbnailCache(QObject* parent = nullptr);
    ~KwMediaThumbnailCache() override;

    // The folder of the thumbnail files, ending in "/": the one set by SetFolder, else "thumbnails/" of
    // the application's XDG cache folder (KwFilePath::GetCachePath). Not created until a thumbnail is stored.
    static QString GetFolder();
    // Replaces the folder (empty: the default); for tests and the benchmark.
    static void SetFolder(const QString& folder);
    // The file of the photo's thumbnail with the longer side (pixels); empty for a photo that cannot be
    // read.
    static QString GetCachePath(const QString& photoPath, int side);
    // The thumbnail from the cache folder, or a null image. Any thread.
    static QImage LoadCached(const QString& photoPath, int side);
    // The thumbnail read from the cache folder, else decoded from the photo and stored; a null image
    // when the photo cannot be decoded. Any thread.
    static QImage MakeThumbnail(const QString& photoPath, int side);

    // The thumbnail when it is in memory, else a null image. Main thread.
    QImage GetMemoryImage(const QString& photoPath, int side) const;
    // True when the photo failed to decode at that side.
    bool HasFailed(const QString& photoPath, int side) const;
    // Asks for the thumbnail on a worker thread; ThumbnailReady follows on the main thread (also for a
    // failure). Later requests are served first, so that the rows shown last come first. Answers a
    // request number for Cancel (never 0).
    int Request(const QString& photoPath, int side);
    // Drops a request that has not started; a started one still reports.
    void Cancel(int request);
    // Drops every request that has not started.
    void CancelAll();
    // Requests queued or running.
    int GetPendingCount() const;
    // Forgets the thumbnails held in memory.
    void ClearMemory();

signals:
    // A requested thumbnail, null when the photo could not be decoded.
    void ThumbnailReady(const QString& photoPath, int side, const QImage& image);

private:
    struct Job
    {
        int number = 0;
        QString path;
        int side = 0;
    };
    void RunNext();
    void Deliver(const QString& path, int side, const QImage& image);
    static QString MemoryKey(const QString& path, int side);

    QThreadPool* pool_ = nullptr;
    mutable std::mutex lock_;
    std::deque<Job> queue_; // guarded by lock_; served from the back
    std::atomic<int> running_{0};
    int nextNumber_ = 1;
    // Main thread: recent thumbnails (most recent at the front) and failures.
    std::list<QString> order_;
    QHash<QString, std::pair<QImage, std::list<QString>::iterator>> memory_;
    QHash<QString, bool> failed_;
    qint64 bytes_ = 0;
    std::shared_ptr<std::atomic<bool>> alive_;
};
