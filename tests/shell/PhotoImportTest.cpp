#include "ShellTestUtil.h"

#include "shell/CatalystFileDropHandler.h"
#include "shell/CatalystPhotoTray.h"
#include "shell/MainPanel.h"

#include "support/ExifTool.h"
#include "support/StoreTestFixture.h"
#include "support/TestClip.h"

#include "appkit/KwAlert.h"
#include "appkit/KwMessageBanner.h"
#include "appkit/KwPagePresentation.h"
#include "appkit/KwPopover.h"
#include "appkit/KwSkin.h"
#include "canvas/CanvasView.h"
#include "core/KwAppServices.h"
#include "core/KwCommonWords.h"
#include "core/KwLocalize.h"
#include "core/KwSettings.h"
#include "core/KwStatus.h"
#include "imaging/KwAVMetadata.h"
#include "imaging/KwCoreLocation.h"
#include "imaging/KwImageEncoder.h"
#include "imaging/KwImageMetadata.h"
#include "imaging/KwMetadataKeys.h"
#include "media/ImageInfoPanel.h"
#include "media/KwMediaAlbumPicker.h"
#include "media/KwMediaAssetCell.h"
#include "media/KwMediaAssets.h"
#include "media/KwMediaInstall.h"
#include "media/KwMediaLibrary.h"
#include "media/KwMediaPicker.h"
#include "model/WatermarkPackage.h"
#include "shell/AppDelegate.h"
#include "shell/ExportDestinations.h"
#include "shell/ShellMediaInfoHost.h"
#include "shell/ShellMediaPickerHost.h"
#include "shell/ShellWatermarkServices.h"
#include "shell/SingleInstance.h"
#include "support/TestFileBytes.h"
#include "widgets/KwTableCell.h"
#include "widgets/KwUIProgressPage.h"

#include <QtCore/QBuffer>
#include <QtCore/QDateTime>
#include <QtCore/QDeadlineTimer>
#include <QtCore/QDir>
#include <QtCore/QDirIterator>
#include <QtCore/QFile>
#include <QtCore/QMimeData>
#include <QtCore/QPointer>
#include <QtCore/QPropertyAnimation>
#include <QtCore/QRegularExpression>
#include <QtCore/QSettings>
#include <QtCore/QTemporaryDir>
#include <QtCore/QThread>
#include <QtCore/QTimer>
#include <QtGui/QAction>
#include <QtGui/QClipboard>
#include <QtGui/QDropEvent>
#include <QtGui/QImage>
#include <QtGui/QImageReader>
#include <QtGui/QPainter>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListView>
#include <QtWidgets/QPushButton>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>
#include <unistd.h>

namespace {

QStringList NamesOf(KwMediaAssets* assets)
{
    QStringList names;
    for (int i = 0; assets && i < assets->GetNumberOfAssets(); ++i)
        names << assets->GetFileName(i).GetQString();
    return names;
}

QStringList FileNames(const std::vector<QUrl>& urls)
{
    QStringList names;
    for (const QUrl& url : urls) names << url.fileName();
    return names;
}

// A main page (with its tray) over a store of fake services; failures reported to the user are recorded.
class PhotoImportTest : public StoreTest
{
protected:
    void SetUp() override
    {
        StoreTest::SetUp();
        reports.clear();
        savedReporter = gCurrentStatusReporter;
        gCurrentStatusReporter = [](KwStatus* status, const KwStatusCompletion&) {
            reports << status->GetMessage();
            return true;
        };
        page = std::make_unique<MainPanel>();
        page->resize(900, 700);
        page->show();
        ASSERT_TRUE(folder.isValid());
    }
    void TearDown() override
    {
        page.reset();
        gCurrentStatusReporter = savedReporter;
        StoreTest::TearDown();
    }
    void Drop(QWidget* target, const QList<QUrl>& urls)
    {
        auto* data = new QMimeData();
        data->setUrls(urls);
        // As a drag does: it enters the target, then drops.
        QDragEnterEvent enter(QPoint(20, 20), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &enter);
        EXPECT_TRUE(enter.isAccepted());
        QDropEvent drop(QPointF(20, 20), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &drop);
        delete data;
    }
    // Waits for the batch's result text.
    QString WaitForResult(int timeoutMs = 20000)
    {
        CatalystPhotoTray* tray = page->GetPhotoTray();
        const bool done = QTest::qWaitFor(
            [&] { return !tray->IsStatusActive() && tray->GetStatus().startsWith("Added"); }, timeoutMs);
        EXPECT_TRUE(done) << tray->GetStatus().toStdString();
        const QString result = tray->GetStatus();
        // Then the item is shown, and the status names it.
        EXPECT_TRUE(QTest::qWaitFor([&] { return tray->GetStatus().startsWith("Showing"); },
                                    std::max(5000, timeoutMs / 6)));
        return result;
    }
    // Clicks the bar's "Photo (Video) Info" button as the user does; the photo's information page once it
    // shows its rows (null when it does not).
    ImageInfoPanel* OpenPhotoInfo()
    {
        page->UpdateUI();
        QAbstractButton* info = page->GetCustomBottomBarButton(QStringLiteral("Photo (Video) Info"));
        EXPECT_TRUE(info && QTest::qWaitFor([&] { return info->isEnabled(); }, 20000));
        if (!info) return nullptr;
        QTest::mouseClick(info, Qt::LeftButton, {}, info->rect().center());
        ImageInfoPanel* panel = nullptr;
        const bool shown = QTest::qWaitFor(
            [&] {
                panel = page->findChild<ImageInfoPanel*>();
                return panel && panel->isVisible() && panel->DidReloadOnce();
            },
            20000);
        return shown ? panel : nullptr;
    }
    std::unique_ptr<MainPanel> page;
    QTemporaryDir folder;
    static inline QStringList reports;
    KwStatusReporter savedReporter = nullptr;
};

TEST_F(PhotoImportTest, ADroppedFolderImportsItsMediaInNaturalOrderAndSkipsADamagedFile)
{
    const QString dir = folder.filePath("Holiday");
    ASSERT_TRUE(QDir().mkpath(dir + "/.hidden"));
    WritePhoto(dir + "/img10.jpg", Qt::red);
    WritePhoto(dir + "/img2.png", Qt::green);
    WritePhoto(dir + "/img1.jpg", Qt::blue);
    WritePhoto(dir + "/.hidden/img0.jpg", Qt::white);
    WriteFileBytes(dir + "/img5.jpg", QByteArray(3000, '\x5a')); // damaged: no picture inside
    WriteFileBytes(dir + "/notes.txt", "not a photo");
    std::string error;
    ASSERT_TRUE(MakeTestClip(dir + "/img7.mp4", TestClipOptions{}, &error)) << error;

    Drop(page.get(), {QUrl::fromLocalFile(dir)});
    EXPECT_EQ(WaitForResult(), QStringLiteral("Added 4 of 5 items (1 skipped: \u201Cimg5.jpg\u201D)"));

    EXPECT_EQ(NamesOf(page->GetPickedMediaAssets()).join(' ').toStdString(),
              "img1.jpg img2.png img7.mp4 img10.jpg");
    EXPECT_EQ(page->currPhotoIndex, 0);
    EXPECT_EQ(page->GetImageFileName(), QStringLiteral("img1.jpg"));
    EXPECT_EQ(page->imageWidth, 40);
    EXPECT_TRUE(page->HasPhotoToWatermark());
    CatalystPhotoTray* tray = page->GetPhotoTray();
    EXPECT_EQ(tray->GetCardCount(), 4);
    EXPECT_EQ(tray->GetTitle(), QStringLiteral("4 Items")); // three photos and a video
    // Thumbnails arrive from the workers, the video's too.
    EXPECT_TRUE(QTest::qWaitFor([&] { return tray->GetThumbnailCount() == 4; }, 20000));
    // The dropped folder is untouched.
    // The current card shows the first photo's thumbnail (blue), the next one the second's (green).
    const QImage shot = tray->grab().toImage();
    if (qEnvironmentVariableIsSet("TESSARO_TEST_PICTURES"))
        page->grab().save(qEnvironmentVariable("TESSARO_TEST_PICTURES") + QStringLiteral("/import-page.png"));
    const auto centreOf = [&](int item) {
        CatalystPhotoTrayCard* card = tray->GetCard(item);
        return shot.pixelColor(card->mapTo(tray, card->rect().center()));
    };
    EXPECT_GT(centreOf(0).blue(), 200);
    EXPECT_LT(centreOf(0).red(), 60);
    EXPECT_GT(centreOf(1).green(), 200);
    EXPECT_LT(centreOf(1).red(), 60);
    EXPECT_TRUE(QFile::exists(dir + "/img1.jpg"));

    // A second drop is appended; its first item becomes current.
    const QString more = folder.filePath("more.png");
    WritePhoto(more, Qt::yellow);
    Drop(tray, {QUrl::fromLocalFile(more)});
    EXPECT_EQ(WaitForResult(), QStringLiteral("Added 1 item"));
    EXPECT_EQ(page->GetPickedMediaAssets()->GetNumberOfAssets(), 5);
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return page->GetImageFileName() == QStringLiteral("more.png"); }, 20000));
    EXPECT_EQ(page->currPhotoIndex, 4);
    EXPECT_EQ(tray->GetCardCount(), 5);

    // A click on a card makes its item current; the arrow keys move through the cards.
    CatalystPhotoTrayCard* card = tray->GetCard(1);
    ASSERT_NE(card, nullptr);
    card->click();
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return page->GetImageFileName() == QStringLiteral("img2.png"); }, 20000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !page->catalystAwaitingPhotoImportCompletion; }, 20000));
    tray->OnArrow(+1);
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return page->GetImageFileName() == QStringLiteral("img7.mp4"); }, 20000));
    EXPECT_TRUE(page->DidPickVideo());
    // Removal waits until the shown item has loaded.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return !page->catalystAwaitingPhotoImportCompletion && !page->IsLoadingPhoto(); }, 20000));

    // Removing an item before the current one keeps the current item.
    page->CatalystRemovePhotoTrayItemAtIndex(0);
    EXPECT_EQ(page->currPhotoIndex, 1);
    EXPECT_EQ(tray->GetCardCount(), 4);
    page->ClearAllPhotos();
    EXPECT_EQ(tray->GetCardCount(), 0);
    EXPECT_EQ(tray->GetTitle(), QStringLiteral("Photos"));
}

TEST_F(PhotoImportTest, ADroppedPhotoShowsOnTheCanvas)
{
    // A wide photo, blue with a yellow middle.
    QImage image(800, 400, QImage::Format_RGB32);
    image.fill(QColor(20, 60, 220));
    QPainter(&image).fillRect(QRect(350, 150, 100, 100), QColor(250, 220, 0));
    const QString path = folder.filePath("wide.jpg");
    ASSERT_TRUE(image.save(path, "JPEG", 95));
    Drop(page.get(), {QUrl::fromLocalFile(path)});
    EXPECT_EQ(WaitForResult(), QStringLiteral("Added 1 item"));
    CanvasView* canvas = page->GetCanvasView();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return !canvas->GetImage().isNull() && !canvas->IsUpdatingImage(); }, 20000));
    EXPECT_FALSE(page->IsLoadingPhoto());
    EXPECT_TRUE(canvas->isVisible());

    // The photo sits in the middle of the canvas's frame, its yellow middle in the frame's middle.
    const QImage shot = canvas->grab().toImage().convertToFormat(QImage::Format_RGB32);
    if (const char* out = std::getenv("TESSARO_CANVAS_PNG_DIR"))
        page->grab().save(QString::fromLocal8Bit(out) + QStringLiteral("/main-page-photo.png"));
    const QRectF photo = canvas->GetImageLayer()->GetFrame();
    EXPECT_NEAR(photo.center().x(), canvas->GetCanvasFrame().center().x(), 1);
    EXPECT_NEAR(photo.center().y(), canvas->GetCanvasFrame().center().y(), 1);
    EXPECT_NEAR(photo.width() / photo.height(), 2, 0.01);
    const double dpr = shot.devicePixelRatio();
    const auto at = [&](QPointF point) { return shot.pixelColor((point * dpr).toPoint()); };
    const QColor middle = at(photo.center());
    EXPECT_GT(middle.red(), 200);
    EXPECT_GT(middle.green(), 180);
    EXPECT_LT(middle.blue(), 60);
    const QColor side = at(photo.topLeft() + QPointF(10, 10));
    EXPECT_GT(side.blue(), 180);
    EXPECT_LT(side.red(), 60);
}

// Holds the making of photo previews on its worker once the photo is decoded, until let go; then runs
// the change given (on the worker). Records the thread and the file. Restores the media library on leaving.
class HeldPreviews
{
public:
    explicit HeldPreviews(std::function<void(const QString& photo)> change)
    {
        KwMediaAssets::SetPreviewHook([state = state, change](const KwFilePath& photo) {
            std::unique_lock guard(state->lock);
            state->onMain = QThread::currentThread() == qApp->thread();
            state->photo = photo.GetQString();
            state->entered = true;
            if (state->onMain) return;
            state->changed.wait_for(guard, std::chrono::seconds(60), [&] { return state->release; });
            if (change) change(state->photo);
        });
    }
    ~HeldPreviews()
    {
        LetGo();
        KwMediaAssets::SetPreviewHook(nullptr);
    }
    bool Entered() const
    {
        const std::lock_guard guard(state->lock);
        return state->entered;
    }
    bool OnMainThread() const
    {
        const std::lock_guard guard(state->lock);
        return state->onMain;
    }
    QString Photo() const
    {
        const std::lock_guard guard(state->lock);
        return state->photo;
    }
    void LetGo()
    {
        {
            const std::lock_guard guard(state->lock);
            state->release = true;
        }
        state->changed.notify_all();
    }

private:
    struct State
    {
        std::mutex lock;
        std::condition_variable changed;
        bool entered = false, onMain = false, release = false;
        QString photo;
    };
    std::shared_ptr<State> state = std::make_shared<State>();
};

void WriteGreenPhoto(const QString& path)
{
    QImage green(640, 480, QImage::Format_RGB32);
    green.fill(QColor(30, 200, 40));
    green.save(path, "JPEG", 95);
}

// A photo picked in the tray is decoded once, on a worker, for what the window shows: the window answers
// while the preview is made, the item is ready once the preview is written, and the canvas shows the
// picture of that decode (the file is not decoded again for it: a file changed after the decode still
// shows as it was decoded).
TEST_F(PhotoImportTest, APickedPhotoIsDecodedOnceOffTheMainThreadForItsPreviewAndTheCanvas)
{
    // (In the tray's natural order: "10 first.jpg", then "50% off.jpg".)
    const QString first = folder.filePath("10 first.jpg");
    const QString second = folder.filePath("50% off.jpg");
    WritePhoto(first, QColor(220, 30, 30), QSize(640, 480));
    WritePhoto(second, QColor(20, 60, 220), QSize(640, 480));
    Drop(page.get(), {QUrl::fromLocalFile(first), QUrl::fromLocalFile(second)});
    EXPECT_EQ(WaitForResult(), QStringLiteral("Added 2 items"));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return !page->catalystAwaitingPhotoImportCompletion && !page->IsLoadingPhoto(); }, 20000));

    // The decoded file changes before the preview is written.
    HeldPreviews held(WriteGreenPhoto);
    CatalystPhotoTray* tray = page->GetPhotoTray();
    ASSERT_NE(tray->GetCard(1), nullptr);
    tray->GetCard(1)->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return held.Entered(); }, 20000));
    EXPECT_FALSE(held.OnMainThread()) << "the preview is decoded on the main thread";
    EXPECT_TRUE(held.Photo().endsWith(QStringLiteral("/50% off.jpg"))) << held.Photo().toStdString();
    // Meanwhile the window answers: the item is being opened and is not ready.
    bool ticked = false;
    QTimer::singleShot(0, page.get(), [&] { ticked = true; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return ticked; }, 20000));
    EXPECT_TRUE(page->catalystAwaitingPhotoImportCompletion);
    EXPECT_EQ(page->imageWidth, 0);
    EXPECT_TRUE(tray->GetStatus().startsWith(QStringLiteral("Opening"))) << tray->GetStatus().toStdString();

    held.LetGo();
    CanvasView* canvas = page->GetCanvasView();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return tray->GetStatus() == QStringLiteral("Showing 50% off.jpg") && !page->IsLoadingPhoto() &&
                   !canvas->GetImage().isNull() && !canvas->IsUpdatingImage();
        },
        20000))
        << tray->GetStatus().toStdString();
    EXPECT_EQ(page->imageWidth, 640);
    EXPECT_EQ(page->imageHeight, 480);
    EXPECT_TRUE(canvas->isVisible());
    EXPECT_FALSE(page->GetPickedMediaAssets()->GetPreviewImageUrl(1).isEmpty()) << "the preview file";
    const QImage shown = canvas->GetImage();
    const QColor middle = shown.pixelColor(shown.width() / 2, shown.height() / 2);
    EXPECT_GT(middle.blue(), 180) << "the picture of the preview's decode";
    EXPECT_LT(middle.green(), 120) << "the file was decoded again";
}

// The photo made current by an import gets its tray card's thumbnail from its preview's decode while the
// tray decodes the other cards: its file is not decoded a second time for the tray.
TEST_F(PhotoImportTest, TheImportedPhotosTrayThumbnailComesFromItsPreview)
{
    const QString first = folder.filePath("50% off.jpg");
    const QString second = folder.filePath("second.jpg");
    WritePhoto(first, QColor(20, 60, 220), QSize(640, 480));
    WritePhoto(second, QColor(220, 30, 30), QSize(640, 480));
    // Once the first photo's preview is decoded, its dropped file changes.
    HeldPreviews held([first](const QString&) { WriteGreenPhoto(first); });
    Drop(page.get(), {QUrl::fromLocalFile(first), QUrl::fromLocalFile(second)});
    ASSERT_TRUE(QTest::qWaitFor([&] { return held.Entered(); }, 20000));
    CatalystPhotoTray* tray = page->GetPhotoTray();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return tray->GetCardCount() == 2 && tray->GetCard(1) && tray->GetCard(1)->HasThumbnail(); },
        20000));
    EXPECT_FALSE(tray->GetCard(0)->HasThumbnail()) << "the tray decoded the photo being prepared";

    held.LetGo();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return tray->GetStatus() == QStringLiteral("Showing 50% off.jpg") && tray->GetCard(0) &&
                   tray->GetCard(0)->HasThumbnail();
        },
        20000))
        << tray->GetStatus().toStdString();
    const QImage shot = tray->grab().toImage();
    CatalystPhotoTrayCard* card = tray->GetCard(0);
    // (Away from the card's number in its middle.)
    const QColor middle = shot.pixelColor(card->mapTo(tray, QPoint(card->width() / 4, card->height() / 4)));
    EXPECT_GT(middle.blue(), 180);
    EXPECT_LT(middle.green(), 120) << "the thumbnail was decoded from the file again";
}

// "Remove All" while a photo's preview is being made frees the set at once; the preview is then not
// written, and no imported file or folder is left behind.
TEST_F(PhotoImportTest, RemoveAllWhileAPreviewIsMadeLeavesNoImportedFileBehind)
{
    const QString photo = folder.filePath("50% off.jpg");
    WritePhoto(photo, QColor(20, 60, 220), QSize(640, 480));
    HeldPreviews held(nullptr);
    Drop(page.get(), {QUrl::fromLocalFile(photo)});
    ASSERT_TRUE(QTest::qWaitFor([&] { return held.Entered(); }, 20000));
    const QString imported = KwFilePath::GetTempPath(KwStr("Imported/")).GetQString();
    const auto importedEntries = [&] {
        return QDir(imported).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    };
    EXPECT_FALSE(importedEntries().isEmpty());

    CatalystPhotoTray* tray = page->GetPhotoTray();
    QPushButton* removeAll = nullptr;
    for (QPushButton* button : tray->GetControlsFooter()->findChildren<QPushButton*>())
        if (button->text() == QStringLiteral("Remove All")) removeAll = button;
    ASSERT_TRUE(removeAll);
    QTest::mouseClick(removeAll, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->GetPickedMediaAssets() == nullptr; }, 20000));
    EXPECT_EQ(importedEntries(), QStringList());

    // The preview's worker goes on; what it would write must not appear.
    held.LetGo();
    EXPECT_FALSE(QTest::qWaitFor([&] { return !importedEntries().isEmpty(); }, 1500))
        << importedEntries().join(' ').toStdString();
    EXPECT_TRUE(page->GetCanvasView()->GetImage().isNull());
}

// While a dropped photo is still being prepared (its preview made on a worker) the page counts it as
// loading, as the editors and pickers wait for, and the export command turns it away without a word;
// once it shows, the same command exports it.
TEST_F(PhotoImportTest, AnItemBeingPreparedIsLoadingAndTheExportCommandWaitsForIt)
{
    (void)KwFileSaveNumSetting("suppress-warning-no-active-watermarks", 1); // false also when stored already
    const QString photo = folder.filePath("50% off.jpg");
    WritePhoto(photo, QColor(20, 60, 220), QSize(640, 480));
    QTemporaryDir saves;
    QSettings().setValue("Export/LastOutputFolder", saves.path());
    QString saved;
    ExportDestinations::SetSavePanel(
        [&](QWidget*, const QString& dir, const QString& name, std::function<void(const QString&)> done) {
            saved = QDir(dir).filePath(name);
            done(saved);
        });
    HeldPreviews held(nullptr);
    Drop(page.get(), {QUrl::fromLocalFile(photo)});
    ASSERT_TRUE(QTest::qWaitFor([&] { return held.Entered(); }, 20000));
    EXPECT_TRUE(page->HasPhotoToWatermark());
    EXPECT_TRUE(page->IsLoadingPhoto()) << "an item being prepared passes for one shown";

    page->OnExportPhoto();
    EXPECT_FALSE(QTest::qWaitFor(
        [&] { return !saved.isEmpty() || page->IsWatermarking() || !reports.isEmpty(); }, 1500))
        << reports.join(' ').toStdString();

    held.LetGo();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return !page->IsLoadingPhoto() && !page->GetCanvasView()->GetImage().isNull(); }, 20000));
    EXPECT_EQ(page->imageWidth, 640);
    page->OnExportPhoto();
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return !saved.isEmpty() && QFileInfo::exists(saved) && !page->IsWatermarking(); }, 60000));
    EXPECT_EQ(QImage(saved).size(), QSize(640, 480)) << saved.toStdString();
    EXPECT_TRUE(reports.isEmpty()) << reports.join(' ').toStdString();
    ExportDestinations::SetSavePanel(nullptr);
    QSettings().remove("Export/LastOutputFolder");
    EXPECT_TRUE(KwFileDeleteSetting("suppress-warning-no-active-watermarks"));
}

// The bottom bar's information button opens the photo's information page by name in the inspector; it
// shows the dropped photo's facts, and the text tokens take the same orientation and date texts.
TEST_F(PhotoImportTest, TheInformationButtonShowsTheDroppedPhotosFacts)
{
    ShellMediaInfoHost host;
    gMediaInfoHost = &host;
    KwMedia_Install(); // the information pages by name
    QImage image(800, 400, QImage::Format_RGB32);
    image.fill(QColor(20, 60, 220));
    const QString path = folder.filePath("50% off (1).jpg");
    ASSERT_TRUE(image.save(path, "JPEG", 95));
    Drop(page.get(), {QUrl::fromLocalFile(path)});
    EXPECT_EQ(WaitForResult(), QStringLiteral("Added 1 item"));
    ImageInfoPanel* panel = OpenPhotoInfo();
    ASSERT_TRUE(panel);
    auto field = [&](const char* name) { return panel->GetFieldNamed(QString::fromLatin1(name))->text(); };
    EXPECT_EQ(field("fileNameField"), "50% off (1).jpg");
    EXPECT_EQ(field("imageSizeField"), "800 × 400");
    EXPECT_NE(field("createdDateField"), QString(COMMON_STR_NA));
    const std::shared_ptr<WatermarkItemSnapshot> item =
        ShellWatermarkItemServices().TakeCurrentItemSnapshot();
    EXPECT_EQ(item->orientationName, field("orientationField"));
    EXPECT_TRUE(field("createdDateField").startsWith(item->fileCreatedDateStr))
        << item->fileCreatedDateStr.toStdString();
    if (const char* out = std::getenv("TESSARO_TEST_SHOTS"))
        page->window()->grab().save(QString::fromLocal8Bit(out) + QStringLiteral("/info-main-window.png"));
    gMediaInfoHost = nullptr;
    KwCoreLocation::InstallService(nullptr);
}

// The information page shows when a photo was taken and, apart, when its file last changed: the
// "Modified" row shows only when the two differ.
TEST_F(PhotoImportTest, TheInformationPageReadsTheCreatedAndModifiedDatesApart)
{
    ShellMediaInfoHost host;
    gMediaInfoHost = &host;
    KwMedia_Install(); // the information pages by name
    const QString taken = folder.filePath("a taken in 2020.jpg");
    WritePhoto(taken, QColor(200, 40, 40));
    ASSERT_TRUE(WriteWithExifTool(taken, {QStringLiteral("-DateTimeOriginal=2020:05:01 10:00:00")}));
    const QString plain = folder.filePath("b plain #2.png");
    WritePhoto(plain, QColor(40, 200, 40));
    Drop(page.get(), {QUrl::fromLocalFile(taken), QUrl::fromLocalFile(plain)});
    EXPECT_EQ(WaitForResult(), QStringLiteral("Added 2 items"));
    const double created = page->GetImageFileCreatedDate();
    const double modified = page->GetImageFileModifiedDate();
    // (The capture date is a local time; the zone is not known.)
    EXPECT_NEAR(created, QDateTime(QDate(2020, 5, 1), QTime(10, 0), Qt::UTC).toSecsSinceEpoch() - 978307200.0,
                14 * 3600);
    EXPECT_GT(modified - created, 86400.0 * 365); // the file was written today

    ImageInfoPanel* panel = OpenPhotoInfo();
    ASSERT_TRUE(panel);
    const auto rowShown = [&] {
        QWidget* view = panel->GetFieldNamed(QStringLiteral("modifiedDateField"));
        while (view && !qobject_cast<KwTableCell*>(view)) view = view->parentWidget();
        return view && panel->IsCellShown(static_cast<KwTableCell*>(view));
    };
    ASSERT_TRUE(QTest::qWaitFor(rowShown, 20000));
    EXPECT_NE(panel->GetFieldNamed(QStringLiteral("modifiedDateField"))->text(),
              panel->GetFieldNamed(QStringLiteral("createdDateField"))->text());

    // A photo whose file tells both dates alike has no "Modified" row.
    page->CatalystSelectPhotoTrayItem(1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->GetImageFileName() == "b plain #2.png"; }, 20000));
    EXPECT_NEAR(page->GetImageFileModifiedDate(), page->GetImageFileCreatedDate(), 33);
    gMediaInfoHost = nullptr;
    KwCoreLocation::InstallService(nullptr);
}

// The tray counts photos and videos as what they are, and stops saying that an item is shown once it is
// gone.
TEST_F(PhotoImportTest, TheTrayCountsVideosAndForgetsAnItemThatWent)
{
    const QString photo = folder.filePath("a photo.png");
    WritePhoto(photo, Qt::red);
    const QString clip = folder.filePath("b clip #1.mp4");
    std::string error;
    ASSERT_TRUE(MakeTestClip(clip, TestClipOptions(), &error)) << error;
    Drop(page.get(), {QUrl::fromLocalFile(photo), QUrl::fromLocalFile(clip)});
    EXPECT_EQ(WaitForResult(), QStringLiteral("Added 2 items"));
    CatalystPhotoTray* tray = page->GetPhotoTray();
    EXPECT_EQ(tray->GetTitle(), QStringLiteral("2 Items"));

    page->CatalystRemovePhotoTrayItemAtIndex(0);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return page->GetImageFileName() == "b clip #1.mp4" && !page->IsLoadingPhoto(); }, 20000));
    EXPECT_EQ(tray->GetTitle(), QStringLiteral("1 Video"));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return tray->GetStatus() == QStringLiteral("Showing b clip #1.mp4"); }, 20000))
        << tray->GetStatus().toStdString();

    // The last item goes: nothing is shown any more, and the tray does not say otherwise.
    page->CatalystRemovePhotoTrayItemAtIndex(0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->GetPickedMediaAssets() == nullptr; }, 20000));
    EXPECT_EQ(tray->GetTitle(), QStringLiteral("Photos"));
    QCoreApplication::processEvents();
    EXPECT_FALSE(tray->GetStatus().startsWith(QStringLiteral("Showing"))) << tray->GetStatus().toStdString();
}

// Photos damaged past their first bytes pass the import's look at their header and fail when they are
// opened: each is taken out of the tray and named, and the good photos stay and open.
TEST_F(PhotoImportTest, ADamagedPhotoLeavesTheTrayButTheOthersStay)
{
    const QString dir = folder.filePath("Mixed");
    ASSERT_TRUE(QDir().mkpath(dir));
    const QStringList names{"1 cut.jpg", "2 good.jpg", "3 cut.jpg", "4 good.jpg"};
    for (const QString& name : names) WritePhoto(dir + '/' + name, Qt::red);
    for (const char* cut : {"1 cut.jpg", "3 cut.jpg"}) {
        QFile damaged(dir + '/' + QString::fromLatin1(cut));
        ASSERT_TRUE(damaged.open(QIODevice::ReadWrite));
        QByteArray bytes = damaged.readAll();
        for (qsizetype i = 20; i < bytes.size(); ++i) bytes[i] = char(0x5a);
        damaged.seek(0);
        damaged.write(bytes);
    }
    const auto settled = [&] {
        return !page->catalystAwaitingPhotoImportCompletion && !page->IsLoadingPhoto() &&
               page->HasPhotoToWatermark();
    };

    // The first item is damaged: the next one opens in its place.
    Drop(page.get(), {QUrl::fromLocalFile(dir)});
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return page->GetImageFileName() == QStringLiteral("2 good.jpg"); }, 20000));
    ASSERT_TRUE(QTest::qWaitFor(settled, 20000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !reports.isEmpty(); }, 20000));
    EXPECT_EQ(NamesOf(page->GetPickedMediaAssets()), (QStringList{"2 good.jpg", "3 cut.jpg", "4 good.jpg"}));
    ASSERT_EQ(reports.size(), 1);
    EXPECT_TRUE(reports[0].contains(QStringLiteral("\u201C1 cut.jpg\u201D"))) << reports[0].toStdString();
    EXPECT_EQ(page->imageWidth, 40);
    CatalystPhotoTray* tray = page->GetPhotoTray();
    EXPECT_EQ(tray->GetCardCount(), 3);

    // A damaged item chosen in the tray goes too; the item after it opens.
    reports.clear();
    tray->GetCard(1)->click();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return page->GetImageFileName() == QStringLiteral("4 good.jpg"); }, 20000));
    ASSERT_TRUE(QTest::qWaitFor(settled, 20000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !reports.isEmpty(); }, 20000));
    EXPECT_TRUE(reports[0].contains(QStringLiteral("3 cut.jpg"))) << reports[0].toStdString();
    EXPECT_FALSE(reports[0].contains(QStringLiteral("1 cut.jpg"))) << reports[0].toStdString();
    EXPECT_EQ(NamesOf(page->GetPickedMediaAssets()), (QStringList{"2 good.jpg", "4 good.jpg"}));
    EXPECT_EQ(tray->GetCardCount(), 2);
    EXPECT_EQ(page->currPhotoIndex, 1);
    // The good items still open, and the damaged items' copies are gone.
    tray->GetCard(0)->click();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return page->GetImageFileName() == QStringLiteral("2 good.jpg"); }, 20000));
    ASSERT_TRUE(QTest::qWaitFor(settled, 20000));
    EXPECT_EQ(reports.size(), 1);
    const QStringList left = QDir(KwFilePath::GetTempPath(KwStr("Imported/")).GetQString())
                                 .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    EXPECT_EQ(left.filter(QStringLiteral("cut")), QStringList()) << left.join(' ').toStdString();
}

TEST_F(PhotoImportTest, DropsWithoutMediaSayWhy)
{
    WriteFileBytes(folder.filePath("readme.txt"), "text");
    Drop(page.get(), {QUrl::fromLocalFile(folder.filePath("readme.txt"))});
    CatalystPhotoTray* tray = page->GetPhotoTray();
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return tray->GetStatus() == "No supported photos found in dropped items"; }, 20000))
        << tray->GetStatus().toStdString();
    // Nothing that can be staged: a web address, a missing file.
    Drop(page.get(), {QUrl("https://example.com/a.jpg")});
    EXPECT_EQ(tray->GetStatus(), QStringLiteral("Could not read dropped items"));
    Drop(page.get(), {QUrl::fromLocalFile(folder.filePath("gone.jpg"))});
    EXPECT_FALSE(tray->IsStatusActive());
    EXPECT_TRUE(tray->GetStatus().contains("gone.jpg")) << tray->GetStatus().toStdString();
    EXPECT_EQ(page->GetPickedMediaAssets(), nullptr);
}

// The running copy of the program, listening in a folder of its own: what a second copy forwards reaches
// the delegate.
struct RunningCopy
{
    explicit RunningCopy(AppDelegate* delegate)
    {
        listening = SingleInstance::AcquireLock(home.path()) == SingleInstance::LockResult::Acquired &&
                    running.Listen(home.path());
        QObject::connect(&running, &SingleInstance::filesReceived, delegate,
                         &AppDelegate::OnForwardedArguments);
    }
    QTemporaryDir home;
    SingleInstance running;
    bool listening = false;
};

// Several files opened from outside, as "tessaro c a b" gives them or as a second copy forwards them, are
// one set in their order.
TEST_F(PhotoImportTest, SeveralFilesFromOutsideOpenAsOneSetInTheirOrder)
{
    const QString c = folder.filePath("c.png"), a = folder.filePath("a.png"), b = folder.filePath("b.jpg");
    WritePhoto(c, Qt::red);
    WritePhoto(a, Qt::green);
    WritePhoto(b, Qt::blue);
    ASSERT_EQ(gMainPanel, page.get());
    AppDelegate delegate;
    InstallLibrariesAsTheProgramDoes();
    EXPECT_TRUE(delegate.DidFinishLaunching({QStringLiteral("tessaro"), c, a, b}));
    const auto setIs = [&](const QStringList& names) {
        return QTest::qWaitFor(
            [&] {
                return NamesOf(page->GetPickedMediaAssets()) == names && page->currPhotoIndex == 0 &&
                       page->GetImageFileName() == names.first() &&
                       !page->catalystAwaitingPhotoImportCompletion;
            },
            20000);
    };
    const auto state = [&] {
        return QStringLiteral("%1 | current %2 %3 | awaiting %4")
            .arg(NamesOf(page->GetPickedMediaAssets()).join(", "))
            .arg(page->currPhotoIndex)
            .arg(page->GetImageFileName())
            .arg(int(page->catalystAwaitingPhotoImportCompletion))
            .toStdString();
    };
    EXPECT_TRUE(setIs({"c.png", "a.png", "b.jpg"})) << state();

    // A second copy hands over two files: they replace the set, together and in their order.
    RunningCopy running(&delegate);
    ASSERT_TRUE(running.listening);
    bool forwarded = false;
    std::thread second([&] { forwarded = SingleInstance::ForwardFiles(running.home.path(), {b, c}); });
    const bool replaced = setIs({"b.jpg", "c.png"});
    second.join();
    EXPECT_TRUE(forwarded);
    EXPECT_TRUE(replaced) << state();
    EXPECT_EQ(page->GetPhotoTray()->GetCardCount(), 2);
}

// Names on the command line are the file system's bytes: a name that is no UTF-8 ("caf\xE9.jpg", written
// by another system) opens from the launch's arguments and from a second copy's, as the folder import
// opens it, shown by its Latin-1 reading.
TEST_F(PhotoImportTest, NamesThatAreNoUtf8OpenFromTheCommandLineAndFromASecondCopy)
{
    const QByteArray base = QFile::encodeName(folder.path());
    const QByteArray latin = base + "/caf\xe9.jpg", other = base + "/\xc9t\xe9 2.png";
    WritePhoto(folder.filePath("a.jpg"), Qt::red);
    WritePhoto(folder.filePath("b.png"), Qt::blue);
    ASSERT_EQ(::rename(QFile::encodeName(folder.filePath("a.jpg")).constData(), latin.constData()), 0);
    ASSERT_EQ(::rename(QFile::encodeName(folder.filePath("b.png")).constData(), other.constData()), 0);
    ASSERT_EQ(gMainPanel, page.get());
    AppDelegate delegate;
    InstallLibrariesAsTheProgramDoes();
    // Relative to the current folder, as a shell gives it.
    const QString savedFolder = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(folder.path()));
    const bool launched = delegate.DidFinishLaunching(QList<QByteArray>{"tessaro", "caf\xe9.jpg"});
    QDir::setCurrent(savedFolder);
    EXPECT_TRUE(launched);
    const auto setIs = [&](const QStringList& names) {
        return QTest::qWaitFor(
            [&] {
                return NamesOf(page->GetPickedMediaAssets()) == names && page->HasPhotoToWatermark() &&
                       !page->catalystAwaitingPhotoImportCompletion;
            },
            20000);
    };
    EXPECT_TRUE(setIs({QStringLiteral("caf\u00e9.jpg")}))
        << NamesOf(page->GetPickedMediaAssets()).join(", ").toStdString();
    // The photo itself shows: no alert that it cannot be opened.
    CanvasView* canvas = page->GetCanvasView();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return !canvas->GetImage().isNull() && !canvas->IsUpdatingImage(); }, 20000));
    EXPECT_GT(qRed(canvas->GetImage().pixel(5, 5)), 180);
    for (QWidget* widget : QApplication::allWidgets())
        EXPECT_FALSE(qobject_cast<KwAlertPage*>(widget) && widget->isVisible());

    RunningCopy running(&delegate);
    ASSERT_TRUE(running.listening);
    bool forwarded = false;
    const QList<QByteArray> files =
        SingleInstance::FilesOfArguments(QList<QByteArray>{"tessaro", other, latin});
    std::thread second([&] { forwarded = SingleInstance::ForwardFiles(running.home.path(), files); });
    const bool replaced = setIs({QStringLiteral("\u00c9t\u00e9 2.png"), QStringLiteral("caf\u00e9.jpg")});
    second.join();
    EXPECT_TRUE(forwarded);
    EXPECT_TRUE(replaced) << NamesOf(page->GetPickedMediaAssets()).join(", ").toStdString();
    // Names the temporary folder's clean-up cannot take.
    ::unlink(latin.constData());
    ::unlink(other.constData());
}

// A HEIC photo gets its thumbnail in the tray, as the other formats do.
TEST_F(PhotoImportTest, AHeicPhotoGetsItsTrayThumbnail)
{
    QImage pixels(320, 240, QImage::Format_RGB32);
    pixels.fill(QColor(230, 30, 30));
    const QString heic = folder.filePath("shot.heic");
    ASSERT_TRUE(KwImageEncoder::SaveImage(KwImage(pixels), KwFilePath(heic), 0.1f, KwStr("public.heic"),
                                          nullptr, nullptr));
    const QString png = folder.filePath("plain.png");
    WritePhoto(png, Qt::blue);
    Drop(page.get(), {QUrl::fromLocalFile(heic), QUrl::fromLocalFile(png)});
    EXPECT_EQ(WaitForResult(), QStringLiteral("Added 2 items"));
    CatalystPhotoTray* tray = page->GetPhotoTray();
    EXPECT_TRUE(QTest::qWaitFor([&] { return tray->GetThumbnailCount() == 2; }, 20000))
        << tray->GetThumbnailCount();
    CatalystPhotoTrayCard* card =
        tray->GetCard(int(NamesOf(page->GetPickedMediaAssets()).indexOf("shot.heic")));
    ASSERT_NE(card, nullptr);
    // The card's picture arrives after the card: the tray is looked at until it shows (or the wait ends).
    QImage shot;
    QColor centre;
    (void)QTest::qWaitFor(
        [&] {
            shot = tray->grab().toImage();
            centre = shot.pixelColor(card->mapTo(tray, card->rect().center()) * shot.devicePixelRatio());
            return centre.red() > 180 && centre.green() < 90;
        },
        5000);
    if (qEnvironmentVariableIsSet("TESSARO_TEST_PICTURES"))
        shot.save(qEnvironmentVariable("TESSARO_TEST_PICTURES") + QStringLiteral("/tray-heic.png"));
    EXPECT_GT(centre.red(), 180);
    EXPECT_LT(centre.green(), 90);
}

TEST_F(PhotoImportTest, ADragOverTheWindowOrTheTrayMarksWhereItWillLand)
{
    const QString path = folder.filePath("sunset.jpg");
    WritePhoto(path, Qt::red);
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(path)});
    const auto highlightOf = [](QWidget* target) {
        return target->findChild<QWidget*>(QStringLiteral("catalystDropHighlight"),
                                           Qt::FindDirectChildrenOnly);
    };
    for (QWidget* target : {static_cast<QWidget*>(page.get()), static_cast<QWidget*>(page->GetPhotoTray())}) {
        EXPECT_FALSE(highlightOf(target) && highlightOf(target)->isVisible());
        QDragEnterEvent enter(QPoint(30, 30), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &enter);
        QWidget* highlight = highlightOf(target);
        ASSERT_TRUE(highlight && highlight->isVisible());
        EXPECT_EQ(highlight->geometry(), target->rect());
        // The target's edge shows the tint.
        const QImage shot = target->grab().toImage();
        const QColor edge = shot.pixelColor(QPoint(3, target->height() / 2) * shot.devicePixelRatio());
        const QColor tint = KwApp_MakeColor("#UI-TINT-COLOR", 1);
        EXPECT_LT(std::abs(edge.hue() - tint.hue()), 12) << edge.name().toStdString();
        QDragLeaveEvent leave;
        QCoreApplication::sendEvent(target, &leave);
        EXPECT_FALSE(highlight->isVisible());
    }
    // A drop takes the mark away.
    Drop(page.get(), {QUrl::fromLocalFile(path)});
    EXPECT_FALSE(highlightOf(page.get())->isVisible());
    EXPECT_TRUE(QTest::qWaitFor([&] { return page->GetPickedMediaAssets() != nullptr; }, 20000))
        << page->GetPhotoTray()->GetStatus().toStdString();
}

// A file from outside that is named as a watermark package goes to the package import, never to the
// media: a damaged one is refused there and leaves the items shown as they were.
TEST_F(PhotoImportTest, ARefusedWatermarkPackageSaysWhy)
{
    const QString path = folder.filePath("My Marks.ts+");
    WriteFileBytes(path, "TessaroPlus");
    const int records = store->watermarks.numberOfItems;
    page->OpenExternalImage(QUrl::fromLocalFile(path));
    ASSERT_TRUE(QTest::qWaitFor(
        [] {
            KwMessageBanner* banner = KwApp_GetMessageBanner();
            return banner && banner->GetTitleLabel()->text() == QStringLiteral("Watermark Import Failure!");
        },
        20000));
    EXPECT_TRUE(reports.isEmpty());
    EXPECT_EQ(page->GetPickedMediaAssets(), nullptr);
    EXPECT_EQ(store->watermarks.numberOfItems, records);
}

TEST(CatalystDropImport, FolderScanTakesMediaInNaturalOrderUpToTheLimit)
{
    QTemporaryDir folder;
    ASSERT_TRUE(QDir().mkpath(folder.filePath("a/b")));
    for (const char* name : {"img10.JPG", "img2.jpg", "a/img1.mov", "a/b/img3.webp", "x.txt", ".img0.jpg"})
        WriteFileBytes(folder.filePath(name), "x");
    EXPECT_EQ(FileNames(MainPanel_CatalystMediaUrlsAtUrl(QUrl::fromLocalFile(folder.path()))),
              QStringList({"img1.mov", "img2.jpg", "img3.webp", "img10.JPG"}));

    QTemporaryDir many;
    for (int i = 0; i < 4100; ++i)
        WriteFileBytes(many.filePath(QStringLiteral("p%1.png").arg(i)), QByteArray());
    const std::vector<QUrl> urls = MainPanel_CatalystMediaUrlsAtUrl(QUrl::fromLocalFile(many.path()));
    EXPECT_EQ(urls.size(), 4096u);
    EXPECT_TRUE(std::is_sorted(urls.begin(), urls.end(), [](const QUrl& a, const QUrl& b) {
        return a.fileName().mid(1).toInt() < b.fileName().mid(1).toInt();
    }));
}

TEST(CatalystDropImport, MediaExtensionsAndResultTexts)
{
    // Every video container FFmpeg reads is taken; kinds without a decoder here are refused by name.
    for (const char* name : {"a.mkv", "a.webm", "a.3gp", "a.MOV", "a.avif", "a.heif"})
        EXPECT_TRUE(MainPanel_CatalystIsMediaUrl(QUrl::fromLocalFile(QString("/x/") + name))) << name;
    const QList<QByteArray> readers = QImageReader::supportedImageFormats();
    for (const char* kind : {"jxl", "dng", "cr2", "nef", "arw"})
        EXPECT_EQ(MainPanel_CatalystIsMediaUrl(QUrl::fromLocalFile(QString("/x/a.") + kind)),
                  readers.contains(kind))
            << kind;
    EXPECT_TRUE(MainPanel_CatalystIsMediaUrl(QUrl::fromLocalFile("/x/a.HEIC")));
    EXPECT_TRUE(MainPanel_CatalystIsMediaUrl(QUrl::fromLocalFile("/x/a b.mpeg")));
    EXPECT_FALSE(MainPanel_CatalystIsMediaUrl(QUrl::fromLocalFile("/x/a.pdf")));
    EXPECT_FALSE(MainPanel_CatalystIsMediaUrl(QUrl::fromLocalFile("/x/jpg")));
    EXPECT_EQ(MainPanel_CatalystBatchResultText(1, 1), QStringLiteral("Added 1 item"));
    EXPECT_EQ(MainPanel_CatalystBatchResultText(3, 3), QStringLiteral("Added 3 items"));
    EXPECT_EQ(MainPanel_CatalystBatchResultText(3, 5), QStringLiteral("Added 3 of 5 items (2 skipped)"));
    EXPECT_EQ(MainPanel_CatalystBatchResultText(0, 5),
              QStringLiteral("No supported photos found in dropped items"));
    // Skipped files are named, each on one line, the first five of them.
    EXPECT_EQ(MainPanel_CatalystBatchResultText(3, 5, {"a\nb.jpg", "50% off.jpg"}),
              QStringLiteral("Added 3 of 5 items (2 skipped: \u201Ca b.jpg\u201D, \u201C50% off.jpg\u201D)"));
    EXPECT_EQ(MainPanel_CatalystBatchResultText(1, 8, {"1", "2", "3", "4", "5", "6", "7"}),
              QStringLiteral("Added 1 of 8 items (7 skipped: \u201C1\u201D, \u201C2\u201D, \u201C3\u201D, "
                             "\u201C4\u201D, \u201C5\u201D \u2026)"));
}

TEST(CatalystDropImport, StagingCopiesIntoAPrivateFolderPerItem)
{
    QTemporaryDir folder;
    ASSERT_TRUE(QDir().mkpath(folder.filePath("Trip/inner")));
    WriteFileBytes(folder.filePath("Trip/inner/p.jpg"), "x");
    QString error = "untouched";
    EXPECT_TRUE(MainPanel_CatalystStageDropUrl(QUrl("https://example.com/p.jpg"), &error).isEmpty());
    EXPECT_EQ(error, QStringLiteral("untouched"));
    const QUrl first = MainPanel_CatalystStageDropUrl(QUrl::fromLocalFile(folder.filePath("Trip")), &error);
    const QUrl second = MainPanel_CatalystStageDropUrl(QUrl::fromLocalFile(folder.filePath("Trip")), &error);
    ASSERT_FALSE(first.isEmpty());
    EXPECT_NE(first, second);
    EXPECT_EQ(first.fileName(), QStringLiteral("Trip"));
    EXPECT_TRUE(QFileInfo(first.toLocalFile()).dir().dirName().startsWith("TessaroDrop-"));
    EXPECT_TRUE(QFile::exists(first.toLocalFile() + "/inner/p.jpg"));
    MainPanel_CatalystRemoveStagingFolders({first, second});
    EXPECT_FALSE(QFile::exists(first.toLocalFile()));
    EXPECT_TRUE(QFile::exists(folder.filePath("Trip/inner/p.jpg")));
}

TEST_F(PhotoImportTest, TraySortModesOrderTheCards)
{
    for (const char* name : {"b10.png", "b2.png", "a.png"}) WritePhoto(folder.filePath(name), Qt::gray);
    page->CatalystOpenUrls({QUrl::fromLocalFile(folder.filePath("b10.png")),
                            QUrl::fromLocalFile(folder.filePath("a.png")),
                            QUrl::fromLocalFile(folder.filePath("b2.png"))});
    EXPECT_EQ(WaitForResult(), QStringLiteral("Added 3 items"));
    CatalystPhotoTray* tray = page->GetPhotoTray();
    // The batch's own order is by name; the tray's orders are over the item indexes.
    ASSERT_EQ(NamesOf(page->GetPickedMediaAssets()).join(' ').toStdString(), "a.png b2.png b10.png");
    tray->SetSortMode(CatalystPhotoTray::SortRecent);
    EXPECT_EQ(tray->GetOrder(), (std::vector<int>{2, 1, 0}));
    EXPECT_EQ(tray->SlotForAsset(2), 0);
    EXPECT_EQ(tray->AssetForSlot(7), 7);
    EXPECT_EQ(CatalystPhotoTray::ReadStoredSortMode(), 4);
    tray->SetSortMode(CatalystPhotoTray::SortName);
    EXPECT_EQ(tray->GetOrder(), (std::vector<int>{0, 1, 2}));
    // A mode out of range is ignored.
    tray->SetSortMode(9);
    EXPECT_EQ(tray->GetSortMode(), CatalystPhotoTray::SortName);
    EXPECT_EQ(CatalystPhotoTray::CardSideOf(3), 98);
    EXPECT_EQ(CatalystPhotoTray::CardSideOf(7), 60);
    // The current card is 34 points larger, its neighbours 16, the others have the chosen side.
    tray->SetCardSize(0);
    EXPECT_EQ(tray->GetCard(0)->width(), 80);
    EXPECT_EQ(tray->GetCard(1)->width(), 62);
    EXPECT_EQ(tray->GetCard(2)->width(), 46);
}

// The photo-library pickers, the newest library item and the chooser, over a library folder of the test.
TEST(MainPanelItemTip, TheDescriptionIsCutAtItsFirstColon)
{
    const struct
    {
        const char* description;
        const char* line1;
        const char* line2;
    } cases[] = {
        {"[1/2] sea.png: PNG, 40x30, 1 KB", "[1/2] sea.png", "PNG, 40x30, 1 KB"},
        {"JPEG, 40x30, 2 KB", "", "EG, 40x30, 2 KB"}, // no colon: cut at the start
        {"", "", ""},
    };
    for (const auto& c : cases) {
        const auto [line1, line2] = MainPanel::SplitItemTip(QString::fromUtf8(c.description));
        EXPECT_EQ(line1, QString::fromUtf8(c.line1)) << c.description;
        EXPECT_EQ(line2, QString::fromUtf8(c.line2)) << c.description;
    }
}

// Each item made current shows its tip over the canvas: the name, then type, size and bytes; the user's
// choice "TsCatalystShowPhotoTips" = false turns the tips off.
TEST_F(PhotoImportTest, TheItemShownGetsItsTipUnlessTipsAreOff)
{
    WritePhoto(folder.filePath("sunset.png"), Qt::red);
    WritePhoto(folder.filePath("harbour.png"), Qt::blue);
    QWidget* banner = page->GetInfoBanner();
    auto* title = banner->findChild<QLabel*>("infoTitleLabel");
    auto* message = banner->findChild<QLabel*>("infoMessageLabel");
    ASSERT_TRUE(title && message);
    QSettings().remove("TsCatalystShowPhotoTips");

    Drop(page.get(), {QUrl::fromLocalFile(folder.filePath("sunset.png")),
                      QUrl::fromLocalFile(folder.filePath("harbour.png"))});
    EXPECT_EQ(WaitForResult(), QStringLiteral("Added 2 items"));
    EXPECT_TRUE(banner->isVisible());
    EXPECT_EQ(title->text(), QStringLiteral("[1/2] harbour.png"));
    EXPECT_TRUE(message->text().startsWith("PNG")) << message->text().toStdString();
    EXPECT_TRUE(message->text().contains("40x30")) << message->text().toStdString();
    // It slides in half a second later and comes to rest under the top edge of the canvas, below the
    // current photo's label where that shows (the label may come up before or after the slide starts).
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return banner->y() >= 0 && banner->findChildren<QPropertyAnimation*>().isEmpty(); }, 20000))
        << banner->y();
    EXPECT_GE(banner->y(), 28);
    if (QLabel* label = page->GetCurrPhotoInfoLabel(); label && label->isVisible()) {
        const QPoint labelBottom =
            banner->parentWidget()->mapFromGlobal(label->mapToGlobal(QPoint(0, label->height())));
        EXPECT_GE(banner->y(), labelBottom.y()) << "the banner covers the photo's label";
    }
    const QImage shot = page->grab().toImage();
    const QRect frame = banner->geometry().translated(banner->parentWidget()->mapTo(page.get(), QPoint()));
    EXPECT_TRUE(shot.rect().contains(frame));
    if (const QByteArray dir = qgetenv("TESSARO_SHELL_PNG_DIR"); !dir.isEmpty())
        shot.save(QString::fromLocal8Bit(dir) + QStringLiteral("/main-page-item-tip.png"));

    // The next item current: its own tip.
    page->ResetInfoBanner();
    CatalystPhotoTray* tray = page->GetPhotoTray();
    tray->OnArrow(+1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->GetImageFileName() == "sunset.png"; }, 20000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return banner->isVisible(); }, 20000));
    EXPECT_EQ(title->text(), QStringLiteral("[2/2] sunset.png"));

    // Tips off: the item changes without one.
    QSettings().setValue("TsCatalystShowPhotoTips", false);
    page->ResetInfoBanner();
    tray->OnArrow(-1);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return tray->GetStatus() == "Showing harbour.png" && page->GetImageFileName() == "harbour.png" &&
                   !page->IsLoadingPhoto();
        },
        5000));
    EXPECT_FALSE(banner->isVisible());
    QSettings().remove("TsCatalystShowPhotoTips");
}

// A pasted picture becomes the set, a moment later (the location has time to arrive).
TEST_F(PhotoImportTest, APastedPictureBecomesTheItem)
{
    QImage picture(50, 20, QImage::Format_RGB32);
    picture.fill(Qt::green);
    QGuiApplication::clipboard()->setImage(picture);
    page->OnPastePhoto();
    EXPECT_EQ(page->GetPickedMediaAssets(), nullptr);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return page->HasPhotoToWatermark() && !page->catalystAwaitingPhotoImportCompletion; }, 20000));
    EXPECT_EQ(page->GetPickedMediaAssets()->GetNumberOfAssets(), 1);
    EXPECT_EQ(page->GetRealImageSize().width, 50);
    QGuiApplication::clipboard()->clear();
}

// A truncated JPEG on the clipboard is no picture: the paste says so and the set stays as it was; the
// import chooser only looks whether something is offered, it decodes nothing.
TEST_F(PhotoImportTest, APastedDamagedPictureIsRefused)
{
    QImage picture(64, 48, QImage::Format_RGB32);
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x) picture.setPixel(x, y, qRgb(x * 4, y * 5, (x * y) & 255));
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    ASSERT_TRUE(buffer.open(QIODevice::WriteOnly));
    ASSERT_TRUE(picture.save(&buffer, "JPEG", 90));
    auto* data = new QMimeData;
    data->setData("image/jpeg", jpeg.left(jpeg.size() * 2 / 3));
    QGuiApplication::clipboard()->setMimeData(data);

    page->OnPastePhoto();
    KwAlertPage* alert = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            for (QWidget* widget : QApplication::topLevelWidgets())
                if (auto* found = qobject_cast<KwAlertPage*>(widget); found && found->isVisible())
                    alert = found;
            if (!alert) alert = page->findChild<KwAlertPage*>();
            return alert != nullptr;
        },
        8000));
    EXPECT_EQ(alert->GetSpec().title, KwLocalize(QStringLiteral("IMPORT > PASTE-ERROR-01")));
    // Whatever the paste left to run has run, and brought nothing in.
    EXPECT_TRUE(WaitForQueuedTasks());
    EXPECT_EQ(page->GetPickedMediaAssets(), nullptr);
    alert->Pick(0);
    QGuiApplication::clipboard()->clear();
}

// A pasted picture is kept at the default quality, in a type the tray can show, and everything that names
// its type names the same one.
TEST_F(PhotoImportTest, APastedPictureIsKeptWellAndNamedByItsType)
{
    QImage picture(160, 120, QImage::Format_RGB32);
    QPainter painter(&picture);
    for (int y = 0; y < 120; y += 8)
        for (int x = 0; x < 160; x += 8)
            painter.fillRect(x, y, 8, 8, QColor((x * 37) % 256, (y * 53) % 256, 128));
    painter.end();
    QGuiApplication::clipboard()->setImage(picture);
    page->OnPastePhoto();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return page->HasPhotoToWatermark() && !page->catalystAwaitingPhotoImportCompletion; }, 20000));
    QGuiApplication::clipboard()->clear();
    const QString file = page->GetImageFilePath();
    const QImage kept = QImage(file).convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(kept.size(), picture.size()) << file.toStdString();
    double error = 0;
    for (int y = 0; y < 120; ++y)
        for (int x = 0; x < 160; ++x) {
            const QColor a = picture.pixelColor(x, y), b = kept.pixelColor(x, y);
            error +=
                std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
        }
    EXPECT_LT(error / (160 * 120 * 3), 6.0) << file.toStdString();
    // The tray shows its thumbnail.
    EXPECT_TRUE(QTest::qWaitFor([&] { return page->GetPhotoTray()->GetThumbnailCount() == 1; }, 20000));
    // The name, the type and the file agree.
    QString kind;
    page->GetMediaAssetType(&kind);
    const QString suffix = QFileInfo(page->GetImageFileName()).suffix().toLower();
    const QByteArray format = QImageReader(file).format();
    EXPECT_TRUE(suffix == QString::fromLatin1(format) || (suffix == "jpg" && format == "jpeg"))
        << suffix.toStdString() << " " << format.toStdString();
    EXPECT_TRUE(kind.contains(format == "png" ? "PNG" : "JPEG", Qt::CaseInsensitive)) << kind.toStdString();
}

// A Files choice that is not media alone replaces the set: the photos of it become the set; a watermark
// package among them stops the import with a message naming it.
TEST_F(PhotoImportTest, AMixedFilesChoiceReplacesTheSetAndImportsItsPackage)
{
    WritePhoto(folder.filePath("one.png"), Qt::red);
    WriteFileBytes(folder.filePath("notes.txt"), "not a photo");
    Watermark* mark = store->NewWatermark(Watermark::TYPE_TEXT);
    mark->name = "Logo";
    const double id = mark->id;
    ASSERT_TRUE(WatermarkPackage::ExportWatermarkPackage(KwFilePath(folder.filePath("Logo.ts+"))).written);
    store->DeleteWatermark(id);
    page->OnPickedDocuments(
        {QUrl::fromLocalFile(folder.filePath("one.png")), QUrl::fromLocalFile(folder.filePath("notes.txt"))});
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return page->GetImageFileName() == "one.png" && !page->catalystAwaitingPhotoImportCompletion; },
        8000));
    EXPECT_EQ(page->GetPickedMediaAssets()->GetNumberOfAssets(), 1);
    EXPECT_TRUE(QTest::qWaitFor([] { return !KwUIProgressPage::IsUp(); }, 20000));

    // The package among the choice is imported; the photo opens as the choice's media.
    page->OnPickedDocuments(
        {QUrl::fromLocalFile(folder.filePath("Logo.ts+")), QUrl::fromLocalFile(folder.filePath("one.png"))});
    EXPECT_NE(store->FindWatermark(id), nullptr);
    EXPECT_TRUE(reports.isEmpty()) << reports.join('|').toStdString();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return page->GetPickedMediaAssets() && page->GetImageFileName() == "one.png"; }, 20000));
}

// The Files dialog as Qt's own dialog behaves: the files are chosen in it and it is accepted. Each road
// that opens it (the chooser's "Files…", the tray's "Add…", a click on the empty tray) adds the choice.
TEST_F(PhotoImportTest, FilesChosenInTheFilesDialogAreImportedOnEveryRoad)
{
    WritePhoto(folder.filePath("Été à #2.jpg"), Qt::red);
    WritePhoto(folder.filePath("b & c (1).png"), Qt::green);
    WritePhoto(folder.filePath("c.png"), Qt::blue);
    const auto findDialog = [] {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* dialog = qobject_cast<QFileDialog*>(widget); dialog && dialog->isVisible())
                return dialog;
        return static_cast<QFileDialog*>(nullptr);
    };
    // Types the names into the dialog's name field, as a user does, and presses its Open button.
    const auto chooseInDialog = [&](const QStringList& names) {
        QFileDialog* dialog = nullptr;
        ASSERT_TRUE(QTest::qWaitFor([&] { return (dialog = findDialog()) != nullptr; }, 20000));
        ASSERT_TRUE(dialog->testOption(QFileDialog::DontUseNativeDialog) ||
                    dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
            << "not Qt's own dialog";
        dialog->setDirectory(folder.path());
        auto* field = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_TRUE(field);
        QStringList quoted;
        for (const QString& name : names) quoted << '"' + name + '"';
        // The folder's listing first, as the user sees it before choosing.
        auto* list = dialog->findChild<QListView*>(QStringLiteral("listView"));
        ASSERT_TRUE(list);
        ASSERT_TRUE(QTest::qWaitFor([&] { return list->model()->rowCount(list->rootIndex()) >= 3; }, 20000));
        field->setFocus();
        field->setText(quoted.join(' '));
        auto* box = dialog->findChild<QDialogButtonBox*>();
        ASSERT_TRUE(box);
        QPushButton* open = box->button(QDialogButtonBox::Open);
        ASSERT_TRUE(open && open->isEnabled());
        QTest::mouseClick(open, Qt::LeftButton);
        EXPECT_TRUE(QTest::qWaitFor([&] { return findDialog() == nullptr; }, 20000))
            << dialog->selectedFiles().join('|').toStdString();
    };
    const auto count = [&] {
        return page->GetPickedMediaAssets() ? page->GetPickedMediaAssets()->GetNumberOfAssets() : 0;
    };
    CatalystPhotoTray* tray = page->GetPhotoTray();
    ASSERT_TRUE(tray);

    // A click on the empty tray.
    auto* empty = tray->findChild<QPushButton*>(QStringLiteral("catalystPhotoTrayEmptyState"));
    ASSERT_TRUE(empty && empty->isVisible());
    QTest::mouseClick(empty, Qt::LeftButton);
    chooseInDialog({"Été à #2.jpg", "b & c (1).png"});
    ASSERT_TRUE(QTest::qWaitFor([&] { return count() == 2 && page->HasPhotoToWatermark(); }, 20000))
        << reports.join('|').toStdString();
    QStringList names = NamesOf(page->GetPickedMediaAssets());
    names.sort();
    EXPECT_EQ(names.join('|'), QStringLiteral("b & c (1).png|Été à #2.jpg"));
    WaitForResult();

    // The tray's "Add…" appends.
    QPushButton* add = nullptr;
    for (QPushButton* button : tray->GetControlsFooter()->findChildren<QPushButton*>())
        if (button->text() == QStringLiteral("Add…")) add = button;
    ASSERT_TRUE(add);
    QTest::mouseClick(add, Qt::LeftButton);
    chooseInDialog({"c.png"});
    ASSERT_TRUE(QTest::qWaitFor([&] { return count() == 3; }, 20000));
    WaitForResult();

    // The chooser's "Files…".
    page->OnCatalystImportChooser();
    KwAlertPage* alert = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            for (QWidget* widget : QApplication::allWidgets())
                if (auto* found = qobject_cast<KwAlertPage*>(widget);
                    found && !found->HasPicked() &&
                    found->GetSpec().title == QStringLiteral("Add Photo or Video"))
                    alert = found;
            return alert != nullptr;
        },
        3000));
    alert->Pick(4);
    chooseInDialog({"Été à #2.jpg"});
    ASSERT_TRUE(QTest::qWaitFor([&] { return count() == 4; }, 20000));
    WaitForResult();
    EXPECT_TRUE(reports.isEmpty()) << reports.join('\n').toStdString();
}

class LibraryImportTest : public PhotoImportTest
{
protected:
    void SetUp() override
    {
        PhotoImportTest::SetUp();
        library = folder.filePath("Pictures");
        ASSERT_TRUE(QDir().mkpath(library + "/Trip"));
        KwMediaLibrary::SetRootPath(KwFilePath(library + "/"));
        savedPresenter = gAppAlertPresenter;
        alerts.clear();
        gAppAlertPresenter = [](const QString& title, const QString&, const QStringList&,
                                const KwAlertCompletion&) -> QObject* {
            alerts << title;
            return nullptr;
        };
        KwMediaPicker::SetChooser([this](const KwMediaChooserRequest& request, KwMediaChooserDone done) {
            requests.push_back(request);
            answer = std::move(done);
            return nullptr;
        });
    }
    void TearDown() override
    {
        KwMediaPicker::Destroy();
        KwMediaPicker::SetChooser(nullptr);
        KwMediaLibrary::SetRootPath(KwFilePath());
        gAppAlertPresenter = savedPresenter;
        gWatermarkLatestTask = 0;
        PhotoImportTest::TearDown();
        gExportRender.Install(nullptr);
    }
    bool WaitForShown(const QString& name)
    {
        return QTest::qWaitFor(
            [&] { return page->GetImageFileName() == name && !page->catalystAwaitingPhotoImportCompletion; },
            8000);
    }
    QString library;
    std::vector<KwMediaChooserRequest> requests;
    KwMediaChooserDone answer;
    static inline QStringList alerts;
    KwAppAlertPresenter savedPresenter = nullptr;
};

TEST_F(LibraryImportTest, PickersHandTheirChoiceToTheMainPage)
{
    WritePhoto(library + "/Trip/a.png", Qt::red);
    WritePhoto(library + "/b.png", Qt::green);
    page->OnPickOnePhoto();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_TRUE(requests[0].multiple);
    EXPECT_EQ(QDir(requests[0].folder).absolutePath(), QDir(library).absolutePath());
    answer({library + "/Trip/a.png", library + "/b.png"});
    EXPECT_TRUE(WaitForShown("a.png"));
    EXPECT_EQ(page->GetPickedMediaAssets()->GetNumberOfAssets(), 2);
    EXPECT_EQ(page->GetPhotoTray()->GetCardCount(), 2);

    // The video picker takes one item; a cancelled picker leaves the set as it was.
    page->OnPickVideo();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_FALSE(requests[1].multiple);
    EXPECT_EQ(KwMediaPicker::GetPickerType(), KW_PICKER_VIDEOS);
    answer({});
    EXPECT_EQ(page->GetPickedMediaAssets()->GetNumberOfAssets(), 2);
}

// The pickers opened from the import button are anchored at it: a page shown as a popover meanwhile
// appears next to that button.
TEST_F(LibraryImportTest, PickersAreAnchoredAtTheImportButton)
{
    QWidget* button = page->GetImportButton();
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button, page->GetCustomBottomBarButton("Import Photo (Video)"));
    // The shell's picker host hands the origin on, as at start-up.
    ShellMediaPickerHost host;
    gMediaPickerHost = &host;
    QWidget elsewhere;
    // (Sorting by metadata pushes the library browser, a page of the stack rather than a popover.)
    for (void (MainPanel::*road)() :
         {&MainPanel::OnPickOnePhoto, &MainPanel::OnPickVideo, &MainPanel::OnPickImportFile}) {
        KwApp_SetPopoverOrigin(&elsewhere);
        (page.get()->*road)();
        EXPECT_EQ(popoverOriginView, button);
        KwMediaPicker::Destroy();
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (qobject_cast<QFileDialog*>(widget)) widget->close();
    }
    auto* popover = new KwPage();
    popover->SetPresentationStyle(7);
    popover->resize(120, 60);
    KwApp_PresentPage(popover, page.get());
    ASSERT_TRUE(popover->IsPopover());
    const QRect anchor(button->mapToGlobal(QPoint(0, 0)), button->size());
    const QRect shown = popover->window()->geometry();
    EXPECT_NEAR(shown.center().x(), anchor.center().x(), 2);
    // Under the button, or over it where the screen has no room below.
    EXPECT_TRUE(std::abs(shown.top() - anchor.bottom()) <= 3 || std::abs(shown.bottom() - anchor.top()) <= 3)
        << shown.top() << " " << shown.bottom() << " " << anchor.top() << " " << anchor.bottom();
    KwApp_DismissPage(popover);
    popoverOriginView = nullptr;
    gMediaPickerHost = nullptr;
}

// "Sort photos via metadata" opens the in-app library browser by its page id; a photo chosen in it
// opens on the main page.
TEST_F(LibraryImportTest, SortingByMetadataPicksThroughTheLibraryBrowser)
{
    KwMedia_Install(); // the browser by its page id, as the application registers it
    WritePhoto(library + "/Trip/chosen.png", Qt::green);
    WritePhoto(library + "/other.png", Qt::red);
    // Videos are not photos: the browser, which picks photos, neither counts nor lists them.
    std::string error;
    ASSERT_TRUE(MakeTestClip(library + "/Trip/clip.mp4", TestClipOptions(), &error)) << error;
    ASSERT_TRUE(MakeTestClip(library + "/clip 2.mp4", TestClipOptions(), &error)) << error;
    page->OnPickMultiPhotos();
    QPointer<KwMediaAlbumPicker> albums;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            for (QWidget* widget : QApplication::allWidgets())
                if (auto* found = qobject_cast<KwMediaAlbumPicker*>(widget); found && found->isVisible())
                    albums = found;
            return albums && albums->GetUserAlbums().size() == 1;
        },
        20000));
    // The browser's first page ends it with Cancel.
    EXPECT_EQ(albums->GetRightBarItems(), QList<QAction*>{albums->GetCancelItem()});
    EXPECT_EQ(albums->GetAllItemsAlbum().count, 2);
    EXPECT_EQ(albums->GetUserAlbums().front().count, 1);
    if (const QByteArray dir = qgetenv("TESSARO_LOOK_DIR"); !dir.isEmpty()) {
        EXPECT_TRUE(albums->window()->grab().save(QString::fromUtf8(dir) + "/browser-albums-window.png"));
    }
    KwTableCell* row = albums->GetTableView()->CellForRow(KwCellPath(0, 1));
    ASSERT_NE(row, nullptr);
    QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(150, 30));
    KwMediaAssetPicker* grid = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            grid = albums->GetAssetPicker();
            return grid && grid->isVisible() && grid->GetCell(0);
        },
        20000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !grid->IsScrolling(); }, 20000));
    KwMediaAssetCell* cell = grid->GetCell(0);
    if (const QByteArray dir = qgetenv("TESSARO_LOOK_DIR"); !dir.isEmpty()) {
        ASSERT_TRUE(QTest::qWaitFor([&] { return !cell->GetThumbnail(0).isNull(); }, 20000));
        EXPECT_TRUE(grid->window()->grab().save(QString::fromUtf8(dir) + "/browser-grid-window.png"));
    }
    QTest::mouseClick(cell, Qt::LeftButton, {}, cell->GetThumbnailFrame(0).center().toPoint());
    ASSERT_EQ(grid->GetSelection(), std::vector<int>{0});
    grid->GetActionItem()->trigger();
    EXPECT_TRUE(WaitForShown("chosen.png"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return albums.isNull() || !albums->isVisible(); }, 20000))
        << "the browser closed";
}

TEST_F(LibraryImportTest, TheNewestLibraryItemOpensForTheShortcut)
{
    WritePhoto(library + "/old.png", Qt::red);
    WritePhoto(library + "/Trip/new.png", Qt::blue);
    QFile old(library + "/old.png");
    ASSERT_TRUE(old.open(QIODevice::ReadWrite));
    ASSERT_TRUE(old.setFileTime(QDateTime::currentDateTime().addDays(-3), QFileDevice::FileModificationTime));
    old.close();
    EXPECT_TRUE(page->OpenMostRecentMediaAsset());
    EXPECT_TRUE(WaitForShown("new.png"));
    EXPECT_EQ(page->GetPickedMediaAssets()->GetNumberOfAssets(), 1);
    // Shown, the item is exported for the shortcut a moment later.
    EXPECT_EQ(gWatermarkLatestTask.load(), 3);
    // The export has ended (its render and any copy it saves) before the library is emptied below.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return gWatermarkLatestTask == 0 && !page->lastExportPath.IsPathEmpty() &&
                   page->GetPendingExportTasks() == 0 && !page->IsWatermarking();
        },
        20000));
    EXPECT_TRUE(page->lastExportPath.GetQString().contains("new"))
        << page->lastExportPath.GetQString().toStdString();
    EXPECT_TRUE(WaitForQueuedTasks());

    // Without any item: the alert, nothing shown, and the shortcut does not stay armed for the next
    // photo opened.
    QDir(library).removeRecursively();
    QDir().mkpath(library);
    EXPECT_TRUE(page->OpenMostRecentMediaAsset());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !alerts.isEmpty(); }, 20000));
    EXPECT_EQ(alerts.value(0), KwLocalize(QStringLiteral("IMPORT > EXT-ERROR-01")));
    EXPECT_EQ(page->GetPickedMediaAssets(), nullptr);
    EXPECT_EQ(gWatermarkLatestTask.load(), 0);
    // The progress page's closing animation ends before the page goes.
    EXPECT_TRUE(QTest::qWaitFor([] { return !KwUIProgressPage::IsDismissing(); }, 20000));
    EXPECT_TRUE(WaitForQueuedTasks());
}

// A slow render of the shortcut's export: held until the page is closing, and a while after, then it
// reads the page as the real render does.
std::atomic<bool> heldRenderEntered{false};
bool HeldRender(MainPanel* renderedPage, const KwFilePath& path)
{
    heldRenderEntered = true;
    const QDeadlineTimer limit(20000);
    while (!renderedPage->IsClosing() && !limit.hasExpired()) QThread::msleep(5);
    // Held on past the close's start: the close must wait for it (that wait is what the test checks).
    QThread::msleep(300);
    return renderedPage->IsClosing() && !path.IsPathEmpty();
}

// Closing the page while the shortcut's export renders: the close waits for the render, which ends on a
// page still whole.
TEST_F(LibraryImportTest, ClosingThePageWaitsForTheShortcutsExport)
{
    WritePhoto(library + "/new.png", Qt::blue);
    heldRenderEntered = false;
    gExportRender.Install(&HeldRender);
    EXPECT_TRUE(page->OpenMostRecentMediaAsset());
    ASSERT_TRUE(WaitForShown("new.png"));
    ASSERT_TRUE(QTest::qWaitFor([] { return heldRenderEntered.load(); }, 20000));
    page.reset();
    gExportRender.Install(nullptr);
    ASSERT_TRUE(QTest::qWaitFor([] { return gWatermarkLatestTask == 0 && !KwUIProgressPage::IsDismissing(); },
                                20000));
    EXPECT_TRUE(WaitForQueuedTasks());
}

TEST_F(LibraryImportTest, TheChooserOffersEveryRoad)
{
    QGuiApplication::clipboard()->clear();
    const auto findAlert = [this] {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* alert = qobject_cast<KwAlertPage*>(widget); alert && alert->isVisible()) return alert;
        return page->findChild<KwAlertPage*>();
    };
    page->OnCatalystImportChooser();
    KwAlertPage* alert = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (alert = findAlert()) != nullptr; }, 20000));
    QStringList titles;
    for (QPushButton* button : alert->GetButtons()) titles << button->text();
    EXPECT_EQ(titles.size(), 6) << titles.join('|').toStdString();
    const QList<QPushButton*> buttons = alert->GetButtons();
    EXPECT_TRUE(buttons[0]->isEnabled());  // Select photos…
    EXPECT_FALSE(buttons[3]->isEnabled()); // Paste Image: nothing to paste
    EXPECT_EQ(alert->GetSpec().preferred, 0);
    // "Select video…" opens the video picker.
    alert->Pick(1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !requests.empty(); }, 20000));
    EXPECT_EQ(KwMediaPicker::GetPickerType(), KW_PICKER_VIDEOS);
    KwMediaPicker::Destroy();
    EXPECT_TRUE(WaitForQueuedTasks());

    // Without the library folder the library roads are off and Files… is preferred.
    KwMediaLibrary::SetRootPath(KwFilePath(folder.filePath("Missing") + "/"));
    page->OnCatalystImportChooser();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return (alert = findAlert()) != nullptr && alert->GetSpec().preferred == 4; }, 20000));
    EXPECT_FALSE(alert->GetButtons()[0]->isEnabled());
    EXPECT_FALSE(alert->GetButtons()[2]->isEnabled());
    EXPECT_TRUE(alert->GetButtons()[4]->isEnabled());
    EXPECT_TRUE(alert->GetSpec().message.startsWith("The photo library is unavailable"));
    alert->Cancel();
}

TEST_F(PhotoImportTest, TheCurrentItemCarriesItsMetadata)
{
    const QString photo = folder.filePath("camera.png");
    WritePhoto(photo, Qt::blue);
    ASSERT_TRUE(WriteWithExifTool(photo, {"-Make=TessaroTest", "-DateTimeOriginal=2021:07:04 10:30:00"}));
    std::string error;
    TestClipOptions clip;
    clip.audio = true;
    clip.tags = {{"creation_time", "2019-03-02T08:15:00.000000Z"}};
    ASSERT_TRUE(MakeTestClip(folder.filePath("clip.mp4"), clip, &error)) << error;

    page->CatalystOpenUrls({QUrl::fromLocalFile(photo), QUrl::fromLocalFile(folder.filePath("clip.mp4"))});
    EXPECT_EQ(WaitForResult(), QStringLiteral("Added 2 items"));
    ASSERT_EQ(page->GetImageFileName(), QStringLiteral("camera.png"));
    KwImageMetadata* metadata = page->GetImageMetadata();
    EXPECT_EQ(metadata->GetStrTag(kCGImagePropertyTIFFDictionary, kCGImagePropertyTIFFMake),
              QStringLiteral("TessaroTest"));
    EXPECT_EQ(metadata->GetStrTag(kCGImagePropertyExifDictionary, kCGImagePropertyExifDateTimeOriginal),
              QStringLiteral("2021:07:04 10:30:00"));
    // The photo's date (the "Photo Date" of watermarks) is when it was taken, not when its file was copied.
    EXPECT_EQ(page->GetImageFileCreatedDate(),
              double(QDateTime(QDate(2021, 7, 4), QTime(10, 30), Qt::UTC).toSecsSinceEpoch()) - 978307200.0);

    // The video's metadata is read from its file; the photo's is gone with the photo.
    page->GetPhotoTray()->OnArrow(+1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->DidPickVideo(); }, 20000));
    EXPECT_NEAR(page->GetVideoMetadata()->GetDuration(), 1.0, 0.2);
    // The video's date (its "Photo Date") is when it was recorded, as its container tells.
    EXPECT_EQ(page->GetImageFileCreatedDate(),
              double(QDateTime(QDate(2019, 3, 2), QTime(8, 15), Qt::UTC).toSecsSinceEpoch()) - 978307200.0);
    EXPECT_TRUE(page->GetImageMetadata()
                    ->GetStrTag(kCGImagePropertyTIFFDictionary, kCGImagePropertyTIFFMake)
                    .isEmpty());

    // A still chosen for the video becomes its preview picture, and the canvas shows it.
    CanvasView* canvas = page->GetCanvasView();
    const auto shownGrey = [&] {
        const QImage shown = canvas->GetImage();
        if (shown.isNull() || canvas->IsUpdatingImage() || page->IsLoadingPhoto()) return false;
        const QColor middle = shown.pixelColor(shown.width() / 2, shown.height() / 2);
        return std::abs(middle.red() - middle.green()) < 20;
    };
    ASSERT_TRUE(QTest::qWaitFor(shownGrey, 20000));
    // The item's own refreshes are over.
    ASSERT_TRUE(WaitForQueuedTasks());
    ASSERT_TRUE(QTest::qWaitFor(shownGrey, 20000));
    QImage still(64, 48, QImage::Format_RGB32);
    still.fill(QColor(230, 20, 20));
    page->ShowVideoPreviewImage(KwImage(still));
    EXPECT_GT(QImage(page->GetPreviewImageFilePath()).pixelColor(32, 24).red(), 200);
    const auto shownRed = [&] {
        const QImage shown = canvas->GetImage();
        if (shown.isNull() || canvas->IsUpdatingImage()) return false;
        const QColor middle = shown.pixelColor(shown.width() / 2, shown.height() / 2);
        return middle.red() > 200 && middle.green() < 60;
    };
    EXPECT_TRUE(QTest::qWaitFor(shownRed, 20000));
}

} // namespace

// A dropped folder of 200 photos with every kind of name Linux allows (a name that is no UTF-8 among them)
// and three damaged files: the import runs on its queue while the window answers, every photo is taken
// under the name its user knows, the damaged files are named in the result, each photo prepares, and
// clearing the tray removes every imported copy.
TEST_F(PhotoImportTest, AFolderOfEveryKindOfNameImportsWhileTheWindowAnswers)
{
    const QString dir = folder.filePath("Names");
    ASSERT_TRUE(QDir().mkpath(dir));
    QStringList names{"50% off.jpg",
                      "IMG%201234.jpg",
                      "what?.jpg",
                      "a|b.jpg",
                      "line\nbreak.jpg",
                      "tab\there.jpg",
                      QString(200, QLatin1Char('n')) + ".jpg"};
    for (int i = names.size(); i < 199; ++i) names << QStringLiteral("photo %1.png").arg(i);
    for (const QString& name : names) WritePhoto(dir + '/' + name, QColor(200, 40, 40));
    // A name written by an older system, in Latin-1: shown as that.
    const QByteArray latin1 = QFile::encodeName(dir) + "/caf\xe9.jpg";
    ASSERT_TRUE(QFile::copy(dir + "/50% off.jpg", dir + "/copy.jpg"));
    ASSERT_EQ(::rename(QFile::encodeName(dir + "/copy.jpg").constData(), latin1.constData()), 0);
    names << QString::fromUtf8("caf\xc3\xa9.jpg");
    WriteFileBytes(dir + "/empty.jpg", QByteArray());
    WriteFileBytes(dir + "/fake.jpg", "this is no photo");
    WriteFileBytes(dir + "/noise.png", QByteArray(3000, '\x5a'));

    // The window's event loop keeps turning while the import runs.
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    ticker.start(10);
    Drop(page.get(), {QUrl::fromLocalFile(dir)});
    // 200 copies and their header checks: generous on a loaded machine.
    const QString result = WaitForResult(180000);
    ticker.stop();
    EXPECT_GT(ticks, 5);
    EXPECT_TRUE(result.startsWith("Added 200 of 203 items (3 skipped: ")) << result.toStdString();
    for (const char* damaged : {"empty.jpg", "fake.jpg", "noise.png"})
        EXPECT_TRUE(result.contains(QString::fromLatin1(damaged))) << result.toStdString();
    ::unlink(latin1.constData());

    KwMediaAssets* assets = page->GetPickedMediaAssets();
    ASSERT_NE(assets, nullptr);
    ASSERT_EQ(assets->GetNumberOfAssets(), 200);
    QStringList shown;
    for (int i = 0; i < 200; ++i) shown << assets->GetAssetDictFileName(i);
    for (const QString& name : names) EXPECT_TRUE(shown.contains(name)) << name.toStdString();

    // Each item, chosen in the tray, shows under its own name, and nothing is reported.
    CatalystPhotoTray* tray = page->GetPhotoTray();
    for (const QString& name : {names[0], names[1], names[4], names[6], names.last()}) {
        const int item = int(shown.indexOf(name));
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return !page->catalystAwaitingPhotoImportCompletion && !page->IsLoadingPhoto(); }, 20000));
        tray->GetCard(item)->click();
        EXPECT_TRUE(QTest::qWaitFor([&] { return page->GetImageFileName() == name; }, 20000))
            << name.toStdString();
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return !page->catalystAwaitingPhotoImportCompletion && !page->IsLoadingPhoto(); }, 20000));
        EXPECT_EQ(page->imageWidth, 40) << name.toStdString();
    }
    EXPECT_TRUE(reports.isEmpty()) << reports.join('\n').toStdString();
    EXPECT_EQ(page->GetPickedMediaAssets()->GetNumberOfAssets(), 200);

    // "Batch Process All" exports every photo into the library, each a picture of its source's size, and
    // ends in one alert.
    QTemporaryDir library;
    ASSERT_TRUE(library.isValid());
    KwMediaLibrary::SetRootPath(KwFilePath(library.path() + "/"));
    (void)KwFileSaveNumSetting("suppress-warning-no-active-watermarks",
                               1); // false also when the value was already stored
    struct Restore
    {
        ~Restore()
        {
            KwMediaLibrary::SetRootPath(KwFilePath());
            EXPECT_TRUE(KwFileDeleteSetting("suppress-warning-no-active-watermarks"));
        }
    } restore;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return !page->catalystAwaitingPhotoImportCompletion && !page->IsLoadingPhoto(); }, 20000));
    tray->GetBatchButton()->click();
    const auto openAlerts = [] {
        QList<KwAlertPage*> open;
        for (QWidget* widget : QApplication::allWidgets())
            if (auto* alert = qobject_cast<KwAlertPage*>(widget); alert && !alert->HasPicked()) open << alert;
        return open;
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return !openAlerts().isEmpty(); }, 600000))
        << tray->GetStatus().toStdString();
    EXPECT_EQ(openAlerts().size(), 1);
    EXPECT_EQ(tray->GetStatus(), QStringLiteral("Batch complete")) << tray->GetStatus().toStdString();
    QStringList exported;
    QDirIterator files(library.path(), QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString file = files.next();
        exported << QFileInfo(file).fileName();
        EXPECT_EQ(QImageReader(file).size(), QSize(40, 30)) << file.toStdString();
    }
    EXPECT_EQ(exported.size(), 200) << exported.join(' ').toStdString();
    // The exports are named after the photos, also where a name had to change to be a file's name.
    for (const char* start : {"50- OFF-(W)", "IMG-201234-(W)", "WHAT--(W)", "A-B-(W)", "NNNNNNNNNN"})
        EXPECT_EQ(exported
                      .filter(QRegularExpression(QStringLiteral("^") +
                                                 QRegularExpression::escape(QString::fromLatin1(start))))
                      .size(),
                  1)
            << start;
    EXPECT_TRUE(reports.isEmpty()) << reports.join('\n').toStdString();

    // "Done" frees the set: every imported copy goes at once, prepared or not.
    KwAlertPage* alert = openAlerts().last();
    const QStringList buttons = [&] {
        QStringList titles;
        for (const KwAlertButton& button : alert->GetSpec().buttons) titles << button.title;
        return titles;
    }();
    ASSERT_TRUE(buttons.contains(QStringLiteral("Done"))) << buttons.join('|').toStdString();
    alert->Pick(int(buttons.indexOf(QStringLiteral("Done"))));
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->GetPickedMediaAssets() == nullptr; }, 20000));
    EXPECT_EQ(QDir(KwFilePath::GetTempPath(KwStr("Imported/")).GetQString())
                  .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList());
}
