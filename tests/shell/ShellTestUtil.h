#pragma once

#include "support/ProgramLibraryInstall.h"

#include "core/KwAsyncQueue.h"
#include "media/KwMediaAssets.h"
#include "shell/MainPanel.h"

#include <gtest/gtest.h>

#include <QtCore/QString>
#include <QtGui/QColor>
#include <QtGui/QImage>
#include <QtTest/QTest>

// Writes a plain photo of the colour (40 x 30 unless a size is given), in the format the path's extension
// names; a failure fails the test.
inline void WritePhoto(const QString& path, QColor colour, QSize size = QSize(40, 30))
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    ASSERT_TRUE(image.save(path));
}

// Turns the event loop until the main queue and the shared background queue have no task waiting: the
// deferred steps left by what came before have all run. False when some still wait after the time.
inline bool WaitForQueuedTasks(int timeoutMs = 20000)
{
    return QTest::qWaitFor(
        [] {
            for (const char* name : {"MAIN-QUEUE", "AUTO-QUEUE"})
                if (KwAsyncQueue* queue = KwAsyncQueue::GetQueue(name, false);
                    queue && queue->CountPendingTasks() > 0)
                    return false;
            return true;
        },
        timeoutMs);
}

// Opens the files as one set in the page's tray, as files opened from outside are, and waits until the set
// is imported (and, with photoFirst, its first item shows as a photo); false when it is not within 20 s.
inline bool OpenIntoTray(MainPanel* page, const QList<QUrl>& urls, bool photoFirst = true)
{
    page->CatalystOpenUrls(urls);
    return QTest::qWaitFor(
        [&] {
            return page->GetPickedMediaAssets() &&
                   page->GetPickedMediaAssets()->GetNumberOfAssets() == urls.size() &&
                   (!photoFirst || page->HasPhotoToWatermark()) &&
                   !page->catalystAwaitingPhotoImportCompletion;
        },
        20000);
}
