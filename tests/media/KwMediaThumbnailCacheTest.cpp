#include "MediaBrowserTestUtil.h"

#include <sys/stat.h>

using namespace media_test;

namespace {
using KwMediaThumbnailCacheTest = MediaBrowserFixture;
} // namespace

// A thumbnail is kept under the photo's path, size and time: a changed photo is decoded again, an
// unchanged one comes from the cache folder.
TEST_F(KwMediaThumbnailCacheTest, AChangedPhotoIsDecodedAgain)
{
    const QString photo = AddPhoto(QStringLiteral("A/p.jpg"), 300, 200, 5000);
    ASSERT_FALSE(photo.isEmpty());
    EXPECT_TRUE(KwMediaThumbnailCache::LoadCached(photo, 64).isNull());
    const QImage made = KwMediaThumbnailCache::MakeThumbnail(photo, 64);
    ASSERT_FALSE(made.isNull());
    EXPECT_EQ(made.size(), QSize(64, 43));
    const QString key = KwMediaThumbnailCache::GetCachePath(photo, 64);
    EXPECT_TRUE(QFile::exists(key + QStringLiteral(".jpg")));
    EXPECT_FALSE(KwMediaThumbnailCache::LoadCached(photo, 64).isNull());
    EXPECT_NE(KwMediaThumbnailCache::GetCachePath(photo, 128), key) << "each size is a thumbnail of its own";

    ASSERT_FALSE(AddPhoto(QStringLiteral("A/p.jpg"), 200, 300, 6000).isEmpty());
    EXPECT_NE(KwMediaThumbnailCache::GetCachePath(photo, 64), key);
    EXPECT_TRUE(KwMediaThumbnailCache::LoadCached(photo, 64).isNull());
    EXPECT_EQ(KwMediaThumbnailCache::MakeThumbnail(photo, 64).size(), QSize(43, 64));
}

// What is not a readable photo answers no thumbnail at once: a damaged file, a named pipe, a missing file.
TEST_F(KwMediaThumbnailCacheTest, WhatIsNoPhotoHasNoThumbnail)
{
    const QString broken = library + QStringLiteral("broken.jpg");
    ASSERT_TRUE(WriteBytes(broken, QByteArray(5000, 'x')));
    const QString pipe = library + QStringLiteral("pipe.jpg");
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    for (const QString& path : {broken, pipe, library + QStringLiteral("gone.jpg")}) {
        EXPECT_TRUE(KwMediaThumbnailCache::MakeThumbnail(path, 64).isNull()) << path.toStdString();
    }
    // Through the worker threads, the failure reaches the main thread too.
    KwMediaThumbnailCache* cache = KwMediaThumbnailCache::Shared();
    std::vector<std::pair<QString, bool>> ready;
    QObject context;
    QObject::connect(
        cache, &KwMediaThumbnailCache::ThumbnailReady, &context,
        [&](const QString& path, int, const QImage& image) { ready.emplace_back(path, image.isNull()); });
    cache->Request(broken, 64);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !ready.empty(); }, 20000));
    EXPECT_EQ(ready[0], std::make_pair(broken, true));
    EXPECT_TRUE(cache->HasFailed(broken, 64));
}
