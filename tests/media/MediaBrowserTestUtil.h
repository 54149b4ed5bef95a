#pragma once

#include "MediaTestUtil.h"
#include "media/KwMediaAssetCell.h"
#include "media/KwMediaAssetPicker.h"
#include "media/KwMediaLibrary.h"
#include "media/KwMediaPicker.h"
#include "media/KwMediaThumbnailCache.h"

#include "core/KwSettings.h"
#include "support/FakeAlertPresenter.h"
#include "support/FakeSoundPlayer.h"
#include "support/ImagingTestUtil.h"

#include <gtest/gtest.h>

#include <QtCore/QDateTime>
#include <QtCore/QTemporaryDir>
#include <QtTest/QTest>
#include <QtWidgets/QAbstractScrollArea>
#include <QtWidgets/QScrollBar>

#include <memory>

namespace media_test {

// A photo library in a folder of its own, a thumbnail cache beside it, and the library grid over it.
class MediaBrowserFixture : public FakeAlertPresenter
{
protected:
    void SetUp() override
    {
        FakeAlertPresenter::SetUp();
        ASSERT_TRUE(place.isValid());
        library = place.path() + QStringLiteral("/Pictures/");
        QDir().mkpath(library);
        KwMediaLibrary::SetRootPath(KwFilePath(library));
        KwMediaThumbnailCache::SetFolder(place.path() + QStringLiteral("/thumbnails/"));
        KwMediaThumbnailCache::Shared()->ClearMemory();
        // Past the first run: oldest first, captioned by the modification date.
        (void)KwFileSaveNumSetting("MEDIA-PICKER.new4", 1);
        (void)KwFileSaveNumSetting("MEDIA-PICKER.invertOrder", 0);
        (void)KwFileSaveNumSetting("MEDIA-PICKER.extraInfoMode", 2);
    }
    void TearDown() override
    {
        grid.reset();
        KwMediaThumbnailCache::Shared()->CancelAll();
        ASSERT_TRUE(
            QTest::qWaitFor([] { return KwMediaThumbnailCache::Shared()->GetPendingCount() == 0; }, 20000));
        QCoreApplication::processEvents();
        KwMediaThumbnailCache::Shared()->ClearMemory();
        KwMediaThumbnailCache::SetFolder(QString());
        KwMediaLibrary::SetRootPath(KwFilePath());
        FakeAlertPresenter::TearDown();
    }

    // A JPEG of the size in the library under the id, modified at the time (seconds since 1970).
    QString AddPhoto(const QString& id, int width, int height, qint64 modified)
    {
        const QString path = library + id;
        QDir().mkpath(QFileInfo(path).absolutePath());
        if (!WriteBytes(path, EncodeImage(Picture(width, height), "JPEG"))) return QString();
        QFile file(path);
        if (!file.open(QIODevice::ReadWrite) ||
            !file.setFileTime(QDateTime::fromSecsSinceEpoch(modified), QFileDevice::FileModificationTime))
            return QString();
        return path;
    }

    // Opens the grid on an album with a viewport of the size.
    KwMediaAssetPicker* OpenGrid(const KwStr& album, int width, int height, int32_t type = KW_PICKER_MEDIA,
                                 bool multiple = true)
    {
        grid = std::make_unique<KwMediaAssetPicker>();
        grid->SetPicking(type, multiple);
        grid->resize(width + 40, height + 40);
        grid->show();
        if (!QTest::qWaitForWindowExposed(grid.get())) return nullptr;
        grid->InitAlbum(album);
        SetViewport(width, height);
        grid->SetScrollY(0);
        WaitUntilStill();
        return grid.get();
    }

    void SetViewport(int width, int height)
    {
        QWidget* viewport = grid->GetTableView()->viewport();
        grid->resize(grid->width() + width - viewport->width(), grid->height() + height - viewport->height());
        QCoreApplication::processEvents();
    }

    void WaitUntilStill()
    {
        ASSERT_TRUE(QTest::qWaitFor([this] { return !grid->IsScrolling(); }, 20000));
    }

    // The cell showing the item, scrolled into view, and the item's centre in it.
    KwMediaAssetCell* CellOf(int index, QPoint* center)
    {
        const int columns = grid->GetNumberOfColumns();
        grid->ScrollToRow(index / columns, 0, false);
        WaitUntilStill();
        KwMediaAssetCell* cell = grid->GetCell(index / columns);
        if (cell && center) *center = cell->GetThumbnailFrame(index % columns).center().toPoint();
        return cell;
    }

    // A click on an item, as its own click (not the second of a double click).
    void Click(int index)
    {
        ASSERT_TRUE(QTest::qWaitFor([] { return !KwMediaAssetCell::IsExpectingDoubleTap(); }, 20000));
        QPoint center;
        KwMediaAssetCell* cell = CellOf(index, &center);
        ASSERT_TRUE(cell);
        QTest::mouseClick(cell, Qt::LeftButton, {}, center);
    }

    void DoubleClick(int index)
    {
        ASSERT_TRUE(QTest::qWaitFor([] { return !KwMediaAssetCell::IsExpectingDoubleTap(); }, 20000));
        QPoint center;
        KwMediaAssetCell* cell = CellOf(index, &center);
        ASSERT_TRUE(cell);
        // The events of a double click as the desktop sends them: a click, then a press, the double click
        // and the release.
        QTest::mouseClick(cell, Qt::LeftButton, {}, center);
        QTest::mousePress(cell, Qt::LeftButton, {}, center);
        QTest::mouseDClick(cell, Qt::LeftButton, {}, center);
        QTest::mouseRelease(cell, Qt::LeftButton, {}, center);
    }

    std::vector<int> Selection() const { return grid->GetSelection(); }

    QTemporaryDir place{QString::fromUtf8(qgetenv("TESSARO_TEST_HOME")) + QStringLiteral("/browser-XXXXXX")};
    QString library;
    std::unique_ptr<KwMediaAssetPicker> grid;
    // The browser's sounds, heard by no one.
    FakeSoundPlayer sounds;
};

} // namespace media_test
