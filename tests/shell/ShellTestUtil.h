#pragma once

#include "support/ProgramLibraryInstall.h"
#include "support/QueuedTasks.h"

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
