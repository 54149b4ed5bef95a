#pragma once

#include "NonDrawingEditorTest.h"

#include "shell/ExportDestinations.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QSettings>
#include <QtCore/QTemporaryDir>
#include <QtCore/QUrl>
#include <QtGui/QImage>

// The picture editors' tests that end in an exported photo: a plain photo opened as the user opens one,
// and its export to a file through the real export command (the save panel answered with a path).
class PictureExportTest : public NonDrawingEditorTest
{
protected:
    void TearDown() override
    {
        ExportDestinations::SetSavePanel(nullptr);
        NonDrawingEditorTest::TearDown();
    }
    void OpenPhoto(QSize size, QColor colour)
    {
        const QString path = photos.filePath(QStringLiteral("Holiday 50% off.jpg"));
        QImage pixels(size, QImage::Format_RGB32);
        pixels.fill(colour);
        ASSERT_TRUE(pixels.save(path, "JPEG", 92));
        page->CatalystOpenUrls({QUrl::fromLocalFile(path)});
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                return page->HasPhotoToWatermark() && !page->catalystAwaitingPhotoImportCompletion &&
                       page->GetImageWidth() == size.width();
            },
            30000));
    }
    // Exports the photo with the active watermarks; the written file.
    QString ExportPhoto()
    {
        QString saved;
        QSettings().setValue("Export/LastOutputFolder", saves.path());
        ExportDestinations::SetSavePanel(
            [&](QWidget*, const QString& dir, const QString& name, std::function<void(const QString&)> done) {
                saved = QDir(dir).filePath(name);
                done(saved);
            });
        page->OnExportPhoto();
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return !saved.isEmpty() && QFileInfo::exists(saved) && !page->IsWatermarking(); }, 90000));
        ExportDestinations::SetSavePanel(nullptr);
        return saved;
    }
    // Keeps a copy of the exported photo as PNG for a person to look at (TESSARO_EDITORS_PNG_DIR).
    static void KeepForLooking(const QString& exported, const QString& name)
    {
        const QString dir = qEnvironmentVariable("TESSARO_EDITORS_PNG_DIR");
        if (dir.isEmpty()) return;
        QDir().mkpath(dir);
        QImage(exported).save(QDir(dir).filePath(name), "PNG");
    }

    // Keeps a picture of the window as the user sees it (TESSARO_EDITORS_PNG_DIR).
    void GrabForLooking(const QString& name)
    {
        const QString dir = qEnvironmentVariable("TESSARO_EDITORS_PNG_DIR");
        if (dir.isEmpty()) return;
        QDir().mkpath(dir);
        window->grab().save(QDir(dir).filePath(name), "PNG");
    }

    QTemporaryDir photos, saves;
};
