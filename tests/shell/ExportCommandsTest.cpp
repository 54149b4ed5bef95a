// The export commands over a main page with photos in its tray: the routes, their guard, the warnings,
// the batch with its failures and its cancel, the completion and error alerts, the share item's record.
#include "ShellTestUtil.h"

#include "shell/AppDelegate.h"
#include "shell/AppSettingsPanel.h"
#include "shell/CatalystPhotoTray.h"
#include "shell/ExportActivityProvider.h"
#include "shell/ExportDestinations.h"
#include "shell/MainPanel.h"
#if __has_include("shell/PhotoExportJob.h")
#include "shell/PhotoExportJob.h"
#endif
#include "shell/ShellWatermarkServices.h"

#include "support/ExifTool.h"
#include "support/FakeSoundPlayer.h"
#include "support/HeicTestUtil.h"
#include "support/PngChunks.h"
#include "support/QStringPrinter.h"
#include "support/StoreTestFixture.h"
#include "support/TestClip.h"
#include "support/WatermarkPixelProbe.h"

#include "appkit/KwAlert.h"
#include "appkit/KwAppInternet.h"
#include "appkit/KwAppPR.h"
#include "appkit/KwMailComposer.h"
#include "appkit/KwViewAnimation.h"
#include "canvas/CanvasView.h"
#include "core/KwFile.h"
#include "core/KwFileType.h"
#include "core/KwSettings.h"
#include "core/KwStatus.h"
#include "core/KwStrFormat.h"
#include "imaging/KwImageDecoder.h"
#include "imaging/KwImageEncoder.h"
#include "imaging/KwImageMetadata.h"
#include "media/KwMediaAssets.h"
#include "media/KwMediaLibrary.h"
#include "model/ExportRun.h"
#include "model/WatermarkItemServices.h"
#include "model/WatermarkServices.h"
#include "widgets/KwUIProgressPage.h"

#include <QtCore/QBuffer>
#include <QtCore/QDir>
#include <QtCore/QDirIterator>
#include <QtCore/QMimeData>
#include <QtCore/QRegularExpression>
#include <QtCore/QSettings>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimer>
#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <QtGui/QImageReader>
#include <QtGui/QPainter>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <map>
#include <set>
#include <thread>

namespace {

// The alerts on screen that are still waiting for a choice.
QList<KwAlertPage*> OpenAlerts()
{
    QList<KwAlertPage*> open;
    for (QWidget* widget : QApplication::allWidgets())
        if (auto* alert = qobject_cast<KwAlertPage*>(widget); alert && !alert->HasPicked()) open << alert;
    return open;
}

// Damages a photo past its first 20 bytes, as a file cut short and overwritten would be.
void DamagePastItsHeader(const QString& path)
{
    QFile damaged(path);
    ASSERT_TRUE(damaged.open(QIODevice::ReadWrite));
    QByteArray bytes = damaged.readAll();
    for (qsizetype i = 20; i < bytes.size(); ++i) bytes[i] = char(0x5a);
    damaged.seek(0);
    damaged.write(bytes);
}

KwAlertPage* WaitForAlert(int timeoutMs = 5000)
{
    KwAlertPage* found = nullptr;
    // Null when none came: the callers check.
    (void)QTest::qWaitFor(
        [&] {
            const QList<KwAlertPage*> open = OpenAlerts();
            found = open.isEmpty() ? nullptr : open.last();
            return found != nullptr;
        },
        timeoutMs);
    return found;
}

QStringList ButtonTitles(const KwAlertPage* alert)
{
    QStringList titles;
    for (const KwAlertButton& button : alert->GetSpec().buttons) titles << button.title;
    return titles;
}

void CloseAlerts()
{
    for (KwAlertPage* alert : OpenAlerts()) alert->Cancel();
    QCoreApplication::processEvents();
}

// A main page with photos in its tray, a library folder of its own and a render that writes a small
// picture (or fails for items named "bad"), as the photo render does for each route.
class ExportCommandsTest : public StoreTest
{
protected:
    void SetUp() override
    {
        StoreTest::SetUp();
        ASSERT_TRUE(folder.isValid() && library.isValid() && saves.isValid());
        KwMediaLibrary::SetRootPath(KwFilePath(library.path() + "/"));
        (void)KwFileSaveNumSetting("suppress-warning-no-active-watermarks",
                                   1);                 // false also when the value was already stored
        (void)KwFileSaveNumSetting("Ts+Exporting", 0); // false also when the value was already stored
        QSettings().remove("Export/LastOutputFolder");
        renders = 0;
        current = this;
        render = [this](MainPanel* page, const KwFilePath& path) { return Render(page, path); };
        gExportRender.Install(&FixtureRender);
        page = std::make_unique<MainPanel>();
        page->resize(900, 700);
        page->show();
    }
    void TearDown() override
    {
        CloseAlerts();
        KwUIProgressPage::Destroy();
        // The canvas's busy wheel fades out, and what the test left to run has run, before the page goes.
        EXPECT_TRUE(
            QTest::qWaitFor([&] { return !KwViewAnimation::DoesViewAnimate(page.get(), nullptr); }, 20000));
        EXPECT_TRUE(WaitForQueuedTasks());
        page.reset();
        gExportRender.Install(nullptr);
        current = nullptr;
        ExportDestinations::SetSavePanel(nullptr);
        ExportDestinations::SetShareMenu(nullptr);
        KwMediaLibrary::SetRootPath(KwFilePath());
        EXPECT_TRUE(KwFileDeleteSetting("suppress-warning-no-active-watermarks"));
        StoreTest::TearDown();
    }

    // The save panel opens in the saves folder and is answered with the name it suggests, kept in *asked.
    void SaveUnderTheSuggestedName(QString* asked)
    {
        QSettings().setValue("Export/LastOutputFolder", saves.path());
        ExportDestinations::SetSavePanel([asked](QWidget*, const QString& dir, const QString& name,
                                                 std::function<void(const QString&)> done) {
            *asked = name;
            done(QDir(dir).filePath(name));
        });
    }

    // What the photo render does, in small: one unit of work, the file written, and for the photo-library
    // routes the copy into the library.
    bool Render(MainPanel* page, const KwFilePath& path)
    {
        ++renders;
        KwStatus& status = page->watermarkingStatus;
        status.BeginToWork(KwStr("Store watermarked photo in file"));
        if (holdRender) {
            while (holdRender.load() && !KwUIProgressPage::DidCancel()) QThread::msleep(5);
            if (KwUIProgressPage::DidCancel()) {
                status.EndWorkCancel();
                return false;
            }
        }
        if (page->GetImageFileName().startsWith("bad")) {
            status.EndWorkFailure(KwStr("The photo could not be decoded."));
            return false;
        }
        QImage image(40, 30, QImage::Format_RGB32);
        image.fill(Qt::red);
        if (!image.save(path.GetQString())) {
            status.EndWorkFailure(KW_ERR_IO);
            return false;
        }
        status.EndWorkSuccess();
        const bool toLibrary =
            ExportActivityProvider::DoesSaveToLibrary(ExportActivityProvider::GetLastActivityId()) &&
            ExportActivityProvider::DoesSaveToLibrary() && !gTSCopyToClipboardRender;
        if (toLibrary) {
            status.BeginToWork(
                KwStr("Add the exported (read: watermarked) asset to the Photo Library album"));
            if (!KwMediaAssets::SaveAssetToLibrary(path, KwStr(), KwStr(), &status)) return false;
            status.EndWorkSuccess();
            (void)KwFileEnsureDeleted(path);
        }
        return true;
    }

    // Imports the photos of the folder and waits until the first is shown.
    void Import(const QStringList& names)
    {
        const int before =
            page->GetPickedMediaAssets() ? page->GetPickedMediaAssets()->GetNumberOfAssets() : 0;
        for (const QString& name : names) WritePhoto(folder.filePath(name), Qt::blue);
        QList<QUrl> urls;
        for (const QString& name : names) urls << QUrl::fromLocalFile(folder.filePath(name));
        page->CatalystOpenUrls(urls);
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                return page->GetPickedMediaAssets() &&
                       page->GetPickedMediaAssets()->GetNumberOfAssets() == before + names.size() &&
                       page->HasPhotoToWatermark() && !page->catalystAwaitingPhotoImportCompletion;
            },
            20000));
    }
    // The names of the library's files, in every album.
    QStringList LibraryFiles() const
    {
        QStringList names;
        QDirIterator it(library.path(), QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) names << QFileInfo(it.next()).fileName();
        names.sort();
        return names;
    }
    QString LibraryFile(const QString& name) const
    {
        QDirIterator it(library.path(), {name}, QDir::Files, QDirIterator::Subdirectories);
        return it.hasNext() ? it.next() : QString();
    }
    bool WaitForExportEnd(int timeoutMs = 20000)
    {
        return QTest::qWaitFor([&] { return !page->IsWatermarking(); }, timeoutMs);
    }

    // The render the routes call (gExportRender), through the fixture that runs.
    static bool FixtureRender(MainPanel* page, const KwFilePath& path) { return current->render(page, path); }
    static inline ExportCommandsTest* current = nullptr;
    std::function<bool(MainPanel*, const KwFilePath&)> render;

    std::unique_ptr<MainPanel> page;
    QTemporaryDir folder, library, saves;
    std::atomic<int> renders{0};
    std::atomic<bool> holdRender{false};
    FakeSoundPlayer sounds;
};

} // namespace

// A photo render that fails with its own message, as the render of an unreadable photo does.
static bool FailingRender(MainPanel* page, const KwFilePath&)
{
    page->watermarkingStatus.BeginToWork(KwStr("Watermarking the photo"));
    page->watermarkingStatus.EndWorkFailure(KwStr("The photo could not be rendered."));
    return false;
}

TEST_F(ExportCommandsTest, TheFileRouteAsksWhereAndNeverTakesAnExistingName)
{
    Import({"holiday.png"});
    // A file of the suggested name is already in the folder: the suggestion avoids it.
    QSettings().setValue("Export/LastOutputFolder", saves.path());
    QFile taken(QDir(saves.path()).filePath("HOLIDAY-(W).png"));
    ASSERT_TRUE(taken.open(QIODevice::WriteOnly));
    taken.write("keep me");
    taken.close();

    QString askedFolder, askedName;
    ExportDestinations::SetSavePanel(
        [&](QWidget*, const QString& dir, const QString& name, std::function<void(const QString&)> done) {
            askedFolder = dir;
            askedName = name;
            done(QDir(dir).filePath(name));
        });
    page->OnExportPhoto();
    ASSERT_TRUE(WaitForExportEnd());
    EXPECT_EQ(renders.load(), 1);
    EXPECT_EQ(askedFolder, saves.path());
    EXPECT_EQ(askedName, QStringLiteral("HOLIDAY-(W)-2.png"));
    EXPECT_TRUE(QImage(QDir(saves.path()).filePath("HOLIDAY-(W)-2.png")).pixelColor(5, 5).red() > 200);
    QFile kept(QDir(saves.path()).filePath("HOLIDAY-(W).png"));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("keep me"));
    // The folder is remembered, for the next save and the reveal command.
    EXPECT_EQ(ExportDestinations::GetLastOutputFolder(), QFileInfo(saves.path()).absoluteFilePath());
    EXPECT_EQ(page->catalystLastOutputFolderUrl.toLocalFile(),
              QFileInfo(saves.path()).absoluteFilePath() + "/");
    EXPECT_EQ(KwFileLoadNumSetting("Ts+Exporting", -1), 0);
    // The working file is in the item's own "Export" folder.
    EXPECT_TRUE(page->lastExportPath.GetQString().contains("/Export/HOLIDAY-(W).png"));

    // The user picks the existing file on purpose: it is replaced.
    ExportDestinations::SetSavePanel(
        [&](QWidget*, const QString& dir, const QString&, std::function<void(const QString&)> done) {
            done(QDir(dir).filePath("HOLIDAY-(W).png"));
        });
    page->OnExportPhoto();
    ASSERT_TRUE(WaitForExportEnd());
    EXPECT_FALSE(QImage(QDir(saves.path()).filePath("HOLIDAY-(W).png")).isNull());
    // The second export's working file is the repeat name; the first one's is gone.
    EXPECT_TRUE(page->lastExportPath.GetQString().endsWith("HOLIDAY-(W2).png"));
}

// The visible save dialog, once the export has rendered and asks where to put the file.
static QFileDialog* WaitForSaveDialog()
{
    QFileDialog* shown = nullptr;
    (void)QTest::qWaitFor(
        [&] {
            for (QWidget* top : QApplication::topLevelWidgets())
                if (auto* dialog = qobject_cast<QFileDialog*>(top); dialog && dialog->isVisible())
                    shown = dialog;
            return shown != nullptr;
        },
        20000);
    return shown;
}

// Types the path into the dialog's name field and presses Return, as the user answers it; when the dialog
// asks whether to replace a file, the question's text is kept in *asked and it is answered with the button.
static void AnswerSaveDialog(QFileDialog* dialog, const QString& path, QString* asked = nullptr,
                             QMessageBox::StandardButton answer = QMessageBox::NoButton)
{
    auto* field = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(field, nullptr);
    // The question runs its own modal loop inside the key press: a timer answers it there.
    QTimer answerer;
    answerer.setInterval(10);
    QObject::connect(&answerer, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible() || !box->button(answer)) return;
        if (asked) *asked = box->text();
        box->button(answer)->click();
    });
    if (answer != QMessageBox::NoButton) answerer.start();
    field->setFocus();
    field->setText(path);
    QTest::keyClick(field, Qt::Key_Return);
}

// A name typed in the save dialog with another kind's extension takes the written file's, so that the file
// holds what its name says; a file already under that name is replaced only after the dialog's question.
TEST_F(ExportCommandsTest, TheSaveDialogGivesATypedNameTheWrittenFilesExtension)
{
    Import({"holiday.png"});
    ExportDestinations::SetSavePanel(nullptr); // the real dialog
    QSettings().setValue("Export/LastOutputFolder", saves.path());
    const QDir out(saves.path());
    const auto isPng = [](const QString& path) { return QImageReader(path).format() == "png"; };
    struct Case
    {
        const char* typed;
        const char* written;
    };
    for (const Case& c : {Case{"clip.webm", "clip.png"}, Case{"photo.JPG", "photo.png"},
                          Case{"notes v1.2", "notes v1.2.png"}, Case{"Shot.PNG", "Shot.PNG"}}) {
        page->OnExportPhoto();
        QFileDialog* dialog = WaitForSaveDialog();
        ASSERT_TRUE(dialog) << c.typed;
        AnswerSaveDialog(dialog, out.filePath(c.typed));
        ASSERT_TRUE(WaitForExportEnd()) << c.typed;
        EXPECT_TRUE(isPng(out.filePath(c.written))) << c.typed;
        if (QString(c.typed) != c.written) EXPECT_FALSE(QFileInfo::exists(out.filePath(c.typed))) << c.typed;
    }

    // "clip.png" is taken now: the question names it; "No" keeps the file and the dialog, "Yes" replaces it.
    QFile taken(out.filePath("clip.png"));
    ASSERT_TRUE(taken.open(QIODevice::WriteOnly));
    taken.write("keep me");
    taken.close();
    page->OnExportPhoto();
    QFileDialog* dialog = WaitForSaveDialog();
    ASSERT_TRUE(dialog);
    QString asked;
    AnswerSaveDialog(dialog, out.filePath("clip.webm"), &asked, QMessageBox::No);
    EXPECT_TRUE(asked.startsWith("clip.png already exists")) << asked.toStdString();
    ASSERT_TRUE(taken.open(QIODevice::ReadOnly));
    EXPECT_EQ(taken.readAll(), QByteArray("keep me"));
    taken.close();
    ASSERT_TRUE(dialog->isVisible());
    asked.clear();
    AnswerSaveDialog(dialog, out.filePath("clip.webm"), &asked, QMessageBox::Yes);
    EXPECT_TRUE(asked.startsWith("clip.png already exists")) << asked.toStdString();
    ASSERT_TRUE(WaitForExportEnd());
    EXPECT_TRUE(isPng(out.filePath("clip.png")));
    EXPECT_FALSE(QFileInfo::exists(out.filePath("clip.webm")));
}

TEST_F(ExportCommandsTest, TheNoWatermarksWarningComesFirstAndCancelLeavesTheExportUntouched)
{
    Import({"a.png"});
    EXPECT_TRUE(KwFileDeleteSetting("suppress-warning-no-active-watermarks"));
    page->watermarkingStatus.EndWorkFailure(KwStr("an earlier failure"));
    page->OnExportPhoto();
    KwAlertPage* alert = WaitForAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->GetSpec().title, QString());
    EXPECT_EQ(ButtonTitles(alert), (QStringList{"Cancel", "Export Anyway"}));
    alert->Pick(0);
    EXPECT_TRUE(WaitForQueuedTasks());
    EXPECT_EQ(renders.load(), 0);
    EXPECT_EQ(KwFileLoadNumSetting("Ts+Exporting", -1), 0);
    EXPECT_EQ(page->watermarkingStatus.GetMessage(), QStringLiteral("an earlier failure"));
    EXPECT_FALSE(page->IsWatermarking());
}

TEST_F(ExportCommandsTest, TheClipboardGetsThePictureAndAFileAndAFailureLeavesItAsItWas)
{
    Import({"a.png"});
    page->OnCatalystCopyToClipboard();
    ASSERT_TRUE(WaitForExportEnd());
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    ASSERT_TRUE(data);
    EXPECT_TRUE(data->hasImage());
    EXPECT_EQ(qvariant_cast<QImage>(data->imageData()).size(), QSize(40, 30));
    ASSERT_EQ(data->urls().size(), 1);
    // The copied file outlives the working file, which the next export deletes.
    const QString copied = data->urls().first().toLocalFile();
    EXPECT_TRUE(copied.endsWith("/Clipboard/A-(W).png")) << copied.toStdString();
    EXPECT_FALSE(gTSCopyToClipboardRender.load());

    // The render fails (the photo render as it stands when it cannot export): nothing changes, no alert.
    QGuiApplication::clipboard()->setText("before");
    render = &FailingRender;
    page->OnCatalystCopyToClipboard();
    ASSERT_TRUE(WaitForExportEnd());
    EXPECT_TRUE(WaitForQueuedTasks());
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("before"));
    EXPECT_TRUE(OpenAlerts().isEmpty());
}

TEST_F(ExportCommandsTest, OneExportAtATimeOnEveryRoute)
{
    Import({"a.png", "b.png"});
    holdRender = true;
    page->OnCatalystCopyToClipboard2();
    ASSERT_TRUE(QTest::qWaitFor([&] { return renders.load() == 1; }, 5000));
    EXPECT_TRUE(page->IsWatermarking());
    // Every other route refuses while the first one runs.
    page->OnCatalystExportToFile();
    page->OnCatalystShareRenderedMedia();
    page->OnCatalystSaveToPhotos2();
    page->OnCatalystCopyToClipboard2();
    page->OnExportPhoto2();
    page->OnCatalystBatchProcessPhotos();
    ASSERT_TRUE(QTest::qWaitFor([&] { return renders.load() >= 1; }, 20000));
    EXPECT_EQ(renders.load(), 1);
    holdRender = false;
    ASSERT_TRUE(WaitForExportEnd());
    EXPECT_EQ(renders.load(), 1);
    CloseAlerts();
}

// "An export is running" is one flag, held from the command until its result has been handed over: while
// the save dialog is up the render is over, yet the export still runs for the page, the canvas and the
// other commands.
TEST_F(ExportCommandsTest, AnExportRunsUntilItsResultIsHandedOver)
{
    Import({"a.png", "b.png"});
    std::function<void(const QString&)> handOver;
    QString suggested;
    ExportDestinations::SetSavePanel(
        [&](QWidget*, const QString&, const QString& name, std::function<void(const QString&)> done) {
            suggested = name;
            handOver = std::move(done);
        });
    page->OnExportPhoto();
    ASSERT_TRUE(QTest::qWaitFor([&] { return bool(handOver); }, 20000));
    EXPECT_EQ(renders.load(), 1);
    EXPECT_TRUE(page->IsWatermarking());
    EXPECT_TRUE(ExportRun::IsRunning());
    EXPECT_TRUE(page->GetCanvasView()->IsAppBusy());

    // Another export started meanwhile, on any route, is refused.
    page->OnCatalystCopyToClipboard2();
    page->OnCatalystSaveToPhotos2();
    page->OnCatalystShareRenderedMedia();
    page->OnCatalystBatchProcessPhotos();
    // The held render keeps the queues busy: a refused export would have started its render by now.
    QTest::qWait(200);
    EXPECT_EQ(renders.load(), 1);
    EXPECT_TRUE(page->IsWatermarking());

    // The copy is handed over: the export has ended for every asker, and the next one may start.
    handOver(QDir(saves.path()).filePath(suggested));
    EXPECT_FALSE(page->IsWatermarking());
    EXPECT_FALSE(ExportRun::IsRunning());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !page->GetCanvasView()->IsAppBusy(); }, 20000));
    EXPECT_FALSE(QImage(QDir(saves.path()).filePath(suggested)).isNull());
    page->OnCatalystCopyToClipboard2();
    ASSERT_TRUE(QTest::qWaitFor([&] { return renders.load() == 2; }, 20000));
    ASSERT_TRUE(WaitForExportEnd());
}

TEST_F(ExportCommandsTest, AFailedShareShowsTheErrorAlertFromTheStatus)
{
    Import({"a.png"});
    render = &FailingRender; // the photo render fails with its own message
    page->OnCatalystShare();
    KwAlertPage* alert = WaitForAlert();
    ASSERT_TRUE(alert);
    EXPECT_TRUE(alert->GetSpec().title.startsWith(QStringLiteral("⚠️ ")));
    EXPECT_TRUE(alert->GetSpec().message.contains("[#")) << alert->GetSpec().message.toStdString();
    EXPECT_TRUE(alert->GetSpec().danger);
    EXPECT_TRUE(page->watermarkingEndReported.load());
    EXPECT_FALSE(page->IsWatermarking());

    // A share that renders: the menu offers the desktop's destinations, and a pick does it.
    CloseAlerts();
    render = [this](MainPanel* p, const KwFilePath& path) { return Render(p, path); };
    QStringList offered;
    ExportDestinations::SetShareMenu([&](QWidget*, const QList<ExportDestinations::ShareEntry>& entries,
                                         std::function<void(const QString&)> done) {
        for (const auto& entry : entries) offered << entry.title;
        done(ExportDestinations::CopyActivityType());
    });
    QGuiApplication::clipboard()->clear();
    page->OnCatalystShare();
    ASSERT_TRUE(WaitForExportEnd());
    EXPECT_EQ(offered.join(", "),
              QStringLiteral("Open in Default Application, Show in File Manager, Copy, Send by E-mail…"));
    EXPECT_TRUE(QGuiApplication::clipboard()->mimeData()->hasImage());
}

// Files opened from outside while an export runs wait until it has ended: the items being exported, their
// folders and the export's result stay; then the files open.
TEST_F(ExportCommandsTest, FilesFromOutsideWaitUntilTheExportHasEnded)
{
    Import({"a.png", "b.png"});
    KwMediaAssets* exported = page->GetPickedMediaAssets();
    const QString itemFolder = exported->GetTempDirPath(0).GetQString();
    const QString outside = folder.filePath("from outside.png");
    WritePhoto(outside, Qt::green);
    holdRender = true;
    page->OnCatalystSaveToPhotos();
    ASSERT_TRUE(QTest::qWaitFor([&] { return renders.load() == 1; }, 5000));
    AppDelegate delegate;
    EXPECT_TRUE(delegate.OpenURLs({QUrl::fromLocalFile(outside)}));
    // The held render keeps the queues busy: the file would have opened over the export by now.
    QTest::qWait(1200);
    EXPECT_TRUE(page->IsWatermarking());
    EXPECT_EQ(page->GetPickedMediaAssets(), exported);
    EXPECT_EQ(exported->GetNumberOfAssets(), 2);
    EXPECT_EQ(page->GetImageFileName(), QStringLiteral("a.png"));
    EXPECT_TRUE(QFileInfo(itemFolder).isDir());

    holdRender = false;
    KwAlertPage* alert = WaitForAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->GetSpec().title, QStringLiteral("Watermarked Copy Saved"));
    EXPECT_EQ(LibraryFiles(), QStringList{"A-(W).png"});
    // Then the waiting file opens, once, as the set.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return page->GetPickedMediaAssets() && page->GetPickedMediaAssets()->GetNumberOfAssets() == 1 &&
                   page->GetImageFileName() == QStringLiteral("from outside.png");
        },
        20000));
    EXPECT_TRUE(WaitForQueuedTasks());
    EXPECT_EQ(page->GetPickedMediaAssets()->GetNumberOfAssets(), 1);
}

// The hidden-text refusal is the export's error report, on every route, and nothing claims success
// after it.
TEST_F(ExportCommandsTest, TheHiddenTextRefusalIsTheOnlyAnswer)
{
    gExportRender.Install(nullptr); // the real photo render, which refuses a JPEG
    Import({"a.jpg", "b.jpg"});
    Watermark* hidden = store->NewWatermark(Watermark::TYPE_STEGO);
    hidden->selected = true;
    bool savePanelShown = false;
    ExportDestinations::SetSavePanel(
        [&](QWidget*, const QString&, const QString&, std::function<void(const QString&)> done) {
            savePanelShown = true;
            done(QString());
        });
    for (const char* route : {"photos", "file", "batch"}) {
        SCOPED_TRACE(route);
        if (std::strcmp(route, "photos") == 0)
            page->OnCatalystSaveToPhotos();
        else if (std::strcmp(route, "file") == 0)
            page->OnExportPhoto();
        else
            page->OnCatalystBatchProcessPhotos();
        KwAlertPage* alert = WaitForAlert(20000);
        ASSERT_TRUE(alert);
        EXPECT_EQ(alert->GetSpec().title, QStringLiteral("Veilprint export is not available in this build"));
        EXPECT_TRUE(alert->GetSpec().message.contains("Deselect the Veilprint watermark"));
        ASSERT_TRUE(WaitForExportEnd());
        // Nothing more: no success alert, no second error, nothing in the library, no save panel.
        EXPECT_TRUE(WaitForQueuedTasks());
        EXPECT_EQ(OpenAlerts().size(), 1);
        EXPECT_FALSE(page->IsBatchWatermarking());
        EXPECT_EQ(LibraryFiles(), QStringList());
        EXPECT_FALSE(savePanelShown);
        if (std::strcmp(route, "batch") == 0) {
            EXPECT_EQ(page->GetPhotoTray()->GetStatus(), QStringLiteral("Batch stopped — see error"));
        }
        CloseAlerts();
    }
    // Once the hidden text is off, the next export succeeds and the failure line goes with it.
    const double hiddenId = hidden->id;
    store->FindWatermark(hiddenId)->selected = false;
    page->OnCatalystSaveToPhotos();
    KwAlertPage* saved = WaitForAlert(20000);
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->GetSpec().title, QStringLiteral("Watermarked Copy Saved"));
    ASSERT_TRUE(WaitForExportEnd());
    EXPECT_FALSE(page->GetPhotoTray()->GetStatus().contains(QStringLiteral("see error")))
        << page->GetPhotoTray()->GetStatus().toStdString();
    CloseAlerts();
}

// A save the system refuses names the reason and the folder in words, not an error number.
TEST_F(ExportCommandsTest, AFailedSaveNamesTheReasonAndTheFolder)
{
    Import({"holiday.png"});
    // The report as the user gets it: its title and message.
    static QStringList reported;
    reported.clear();
    const KwStatusReporter saved = gCurrentStatusReporter;
    gCurrentStatusReporter = [](KwStatus* status, const KwStatusCompletion&) {
        reported << status->GetTitle() << status->GetMessage();
        return true;
    };
    // A file stands where the chosen folder should be.
    const QString blocked = QDir(saves.path()).filePath("Not a folder");
    QFile blocker(blocked);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    ExportDestinations::SetSavePanel(
        [&](QWidget*, const QString&, const QString& name, std::function<void(const QString&)> done) {
            done(QDir(blocked).filePath(name));
        });
    page->OnExportPhoto();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !reported.isEmpty(); }, 20000));
    gCurrentStatusReporter = saved;
    ASSERT_EQ(reported.size(), 2);
    EXPECT_EQ(reported[0], QStringLiteral("Cannot Save the File"));
    EXPECT_EQ(reported[1], QStringLiteral("A part of the path is not a folder (folder “%1”).").arg(blocked));
}

TEST_F(ExportCommandsTest, SaveToPhotosEndsInTheSuccessAlert)
{
    Import({"a.png", "b.png", "c.png"});
    page->OnCatalystSaveToPhotos();
    KwAlertPage* alert = WaitForAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(LibraryFiles(), QStringList{"A-(W).png"});
    EXPECT_EQ(alert->GetSpec().title, QStringLiteral("Watermarked Copy Saved"));
    EXPECT_EQ(alert->GetSpec().message, QStringLiteral("2 more in the tray."));
    // Items remain and the copy went to the library: next, keep, and the rest as a batch.
    EXPECT_EQ(ButtonTitles(alert), (QStringList{"Next Photo", "Keep This Photo", "Save All the Rest"}));
    EXPECT_EQ(KwFileLoadNumSetting("Ts+Exporting", -1), 0);

    // The third button sends the remaining items to the library as a batch.
    alert->Pick(2);
    // The picked alert is freed once it has gone, and the next one may take its address: it is told
    // apart by a guarded pointer, which turns null with it.
    const QPointer<KwAlertPage> first(alert);
    KwAlertPage* done = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const auto open = OpenAlerts();
            done = open.isEmpty() ? nullptr : open.last();
            return done && done != first.data();
        },
        20000));
    EXPECT_EQ(LibraryFiles(), (QStringList{"A-(W).png", "B-(W).png", "C-(W).png"}));
    EXPECT_EQ(done->GetSpec().message, QString());
    EXPECT_EQ(ButtonTitles(done), (QStringList{"Keep This Photo", "Done"}));
}

TEST_F(ExportCommandsTest, ABatchWithAFailedItemExportsTheRestAndReportsTheFirstFailure)
{
    Import({"p1.png", "p2.png", "bad3.png", "p4.png", "p5.png"});
    page->OnCatalystBatchProcessPhotos();
    KwAlertPage* alert = WaitForAlert(30000);
    ASSERT_TRUE(alert);
    EXPECT_EQ(renders.load(), 5);
    EXPECT_EQ(LibraryFiles(), (QStringList{"P1-(W).png", "P2-(W).png", "P4-(W).png", "P5-(W).png"}));
    EXPECT_TRUE(alert->GetSpec().message.contains("4 of 5 items")) << alert->GetSpec().message.toStdString();
    EXPECT_TRUE(alert->GetSpec().message.contains("bad3.png: The photo could not be decoded."));
    EXPECT_EQ(OpenAlerts().size(), 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !KwViewAnimation::DoesViewAnimate(alert, nullptr); }, 20000));
    alert->grab().toImage().save(QDir::tempPath() + "/tessaro-export-batch-failed.png");
    EXPECT_EQ(page->GetPhotoTray()->GetStatus(), QStringLiteral("Batch complete: 4 of 5 exported, 1 failed"));
    EXPECT_FALSE(page->IsBatchWatermarking());
    EXPECT_FALSE(page->IsWatermarking());
    EXPECT_EQ(KwFileLoadNumSetting("Ts+Exporting", -1), 0);
}

// The batch's summary names every failed item, up to ten, then says how many more failed.
TEST_F(ExportCommandsTest, ABatchSummaryNamesTheFailedItemsUpToTenThenCountsTheRest)
{
    QStringList names{"p1.png"};
    for (int n = 1; n <= 12; ++n) names << QStringLiteral("bad%1.png").arg(n, 2, 10, QLatin1Char('0'));
    names << "p14.png";
    Import(names);
    page->OnCatalystBatchProcessPhotos();
    KwAlertPage* alert = WaitForAlert(60000);
    ASSERT_TRUE(alert);
    const QString message = alert->GetSpec().message;
    EXPECT_TRUE(message.contains("2 of 14 items")) << message.toStdString();
    for (int n = 1; n <= 12; ++n)
        EXPECT_EQ(message.contains(QStringLiteral("bad%1.png").arg(n, 2, 10, QLatin1Char('0'))), n <= 10)
            << n << ": " << message.toStdString();
    EXPECT_TRUE(message.contains("and 2 more")) << message.toStdString();
    EXPECT_EQ(OpenAlerts().size(), 1);
}

// The items a batch walks through show no tips, unless the watermark-latest shortcut is under way.
TEST_F(ExportCommandsTest, ABatchShowsNoItemTips)
{
    Import({"t1.png", "t2.png", "t3.png"});
    // Counts the tips shown while the batch runs.
    struct TipCounter : QObject
    {
        MainPanel* page = nullptr;
        int shown = 0;
        bool eventFilter(QObject*, QEvent* event) override
        {
            if (event->type() == QEvent::Show && page->IsBatchWatermarking()) ++shown;
            return false;
        }
    } counter;
    counter.page = page.get();
    page->GetInfoBanner()->installEventFilter(&counter);
    for (int shortcutState : {0, 3}) {
        SCOPED_TRACE(shortcutState);
        gWatermarkLatestTask = shortcutState;
        counter.shown = 0;
        page->ResetInfoBanner();
        page->OnCatalystBatchProcessPhotos();
        ASSERT_TRUE(QTest::qWaitFor([&] { return page->IsBatchWatermarking(); }, 5000));
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return !page->IsBatchWatermarking() && !page->IsWatermarking(); }, 30000));
        EXPECT_EQ(counter.shown > 0, shortcutState != 0) << counter.shown;
        CloseAlerts();
    }
    gWatermarkLatestTask = 0;
}

TEST_F(ExportCommandsTest, TheBatchCommandGivenAgainCancelsInsideTheItem)
{
    Import({"p1.png", "p2.png", "p3.png", "p4.png", "p5.png"});
    render = [&](MainPanel* p, const KwFilePath& path) {
        if (renders.load() == 3) holdRender = true; // the fourth item waits for the cancel
        return Render(p, path);
    };
    page->OnCatalystBatchProcessPhotos();
    ASSERT_TRUE(QTest::qWaitFor([&] { return renders.load() == 4; }, 20000));
    page->OnCatalystBatchProcessPhotos(); // the cancel
    EXPECT_EQ(page->GetPhotoTray()->GetStatus(), QStringLiteral("Cancelling batch…"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !page->IsWatermarking(); }, 10000));
    holdRender = false;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return page->GetPhotoTray()->GetStatus() == QStringLiteral("Batch cancelled after 3 of 5 photos");
        },
        20000))
        << page->GetPhotoTray()->GetStatus().toStdString();
    EXPECT_EQ(LibraryFiles().size(), 3);
    EXPECT_TRUE(OpenAlerts().isEmpty());
    EXPECT_FALSE(page->IsBatchWatermarking());
    EXPECT_EQ(KwFileLoadNumSetting("Ts+Exporting", -1), 0);
}

TEST_F(ExportCommandsTest, ErrorReportsCancelAndTheUnavailableLibrary)
{
    Import({"a.png"});
    page->watermarkingStatus.BeginToWork(KwStr("Store watermarked photo in file"));
    page->watermarkingStatus.EndWorkCancel();
    page->ReportWatermarkingError();
    KwAlertPage* alert = WaitForAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->GetSpec().title, QStringLiteral("✋ Export Cancelled"));
    EXPECT_FALSE(alert->GetSpec().message.contains("[#"));
    CloseAlerts();

    page->watermarkingStatus.Clear();
    page->watermarkingBatchMode = true;
    page->watermarkingStatus.BeginToWork(
        KwStr("Add the exported (read: watermarked) asset to the Photo Library album"));
    page->watermarkingStatus.EndWorkFailure(41015);
    page->ReportWatermarkingError();
    alert = WaitForAlert();
    ASSERT_TRUE(alert);
    EXPECT_TRUE(
        alert->GetSpec().message.contains("The batch has stopped; your imported photos remain in the tray."));
    EXPECT_TRUE(alert->GetSpec().message.contains("[#41015]"));
    EXPECT_EQ(page->GetPhotoTray()->GetStatus(), QStringLiteral("Batch stopped — photo library unavailable"));
    EXPECT_FALSE(page->IsBatchWatermarking());
}

TEST_F(ExportCommandsTest, TheChooserOffersTheBatchOnlyForSeveralItems)
{
    Import({"a.png"});
    page->OnCatalystExportChooser();
    KwAlertPage* alert = WaitForAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->GetSpec().title, QStringLiteral("Export Watermarked Media"));
    EXPECT_EQ(ButtonTitles(alert), (QStringList{"Save Current to File…",
                                                "Save Current to Photos (One by One)", "Share…", "Cancel"}));
    CloseAlerts();

    Import({"b.png", "c.png"});
    page->OnCatalystExportChooser();
    alert = WaitForAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(ButtonTitles(alert),
              (QStringList{"Save Current to File…", "Save Current to Photos (One by One)",
                           "Batch Process All to Photos", "Share…", "Cancel"}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !KwViewAnimation::DoesViewAnimate(alert, nullptr); }, 20000));
    const QImage shot = alert->grab().toImage();
    shot.save(QDir::tempPath() + "/tessaro-export-chooser.png");
    EXPECT_FALSE(shot.isNull());
    // Picking "Save Current to Photos" exports the current item into the library.
    alert->Pick(1);
    ASSERT_TRUE(WaitForAlert());
    EXPECT_EQ(LibraryFiles().size(), 1);
    const QImage success = OpenAlerts().last()->grab().toImage();
    success.save(QDir::tempPath() + "/tessaro-export-success.png");
}

TEST_F(ExportCommandsTest, TheShareMenuAnswersOnceWithThePickOrNothing)
{
    QStringList answers;
    ExportDestinations::ShowShareMenu(page.get(), ExportDestinations::GetShareEntries(),
                                      [&](const QString& type) { answers << type; });
    QMenu* menu = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            for (QWidget* widget : QApplication::topLevelWidgets())
                if (auto* found = qobject_cast<QMenu*>(widget); found && found->isVisible()) menu = found;
            return menu != nullptr;
        },
        3000));
    menu->grab().toImage().save(QDir::tempPath() + "/tessaro-share-menu.png");
    ASSERT_EQ(menu->actions().size(), 4);
    menu->actions()[2]->trigger();
    menu->hide();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !answers.isEmpty(); }, 20000));
    EXPECT_EQ(answers, QStringList{ExportDestinations::CopyActivityType()});

    // Closed without a pick: one empty answer.
    answers.clear();
    ExportDestinations::ShowShareMenu(page.get(), ExportDestinations::GetShareEntries(),
                                      [&](const QString& type) { answers << type; });
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            menu = nullptr;
            for (QWidget* widget : QApplication::topLevelWidgets())
                if (auto* found = qobject_cast<QMenu*>(widget); found && found->isVisible()) menu = found;
            return menu != nullptr;
        },
        3000));
    menu->hide();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !answers.isEmpty(); }, 20000));
    EXPECT_EQ(answers, QStringList{QString()});
}

TEST(ExportActivityProviderTest, TheRecordOfTheLastActivity)
{
    ExportActivityProvider::ClearLastActivity();
    EXPECT_TRUE(ExportActivityProvider::DoesSaveToLibrary()); // no live item
    EXPECT_FALSE(ExportActivityProvider::DoesSaveToLibrary(ExportActivityProvider::GetLastActivityId()));
    ExportActivityProvider::BeginDirectLibrarySave();
    EXPECT_TRUE(ExportActivityProvider::DoesSaveToLibrary(ExportActivityProvider::GetLastActivityId()));

    ExportActivityProvider::SetLastActivityId("com.x.FACEBOOK.post");
    EXPECT_TRUE(ExportActivityProvider::DoesPostToFacebook());
    ExportActivityProvider::SetLastActivityId("com.x.shareinstagram");
    EXPECT_FALSE(ExportActivityProvider::DoesPostToInstagram());
    ExportActivityProvider::SetLastActivityId("com.x.instagram.share");
    EXPECT_TRUE(ExportActivityProvider::DoesPostToInstagram());

    const QString skip = ExportActivityProvider::ActivityType("SkipPhoto");
    EXPECT_TRUE(ExportActivityProvider::DoesSkip(skip));
    EXPECT_FALSE(ExportActivityProvider::DoesExport(skip));
    EXPECT_FALSE(ExportActivityProvider::DoesExport(ExportActivityProvider::ActivityType("FreeSpace")));
    EXPECT_TRUE(ExportActivityProvider::DoesExport(QString()));
    EXPECT_FALSE(ExportActivityProvider::DoesSkip(QString()));

    EXPECT_FALSE(ExportActivityProvider::ShouldOfferFreeSpace(214748364));
    EXPECT_TRUE(ExportActivityProvider::ShouldOfferFreeSpace(214748363));
    EXPECT_FALSE(ExportActivityProvider::CanPostToInstagram());
    ExportActivityProvider::ClearLastActivity();
}

TEST(ExportActivityProviderTest, ThePlaceholderIsNeverTheOriginalAndTheRenderComesOnDemand)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const KwFilePath path(dir.filePath("PHOTO-(W).jpeg"));
    int rendered = 0;
    auto item = ExportActivityProvider::Create(path, false, [&](KwFilePath* target) {
        ++rendered;
        QImage image(8, 8, QImage::Format_RGB32);
        image.fill(Qt::red);
        return image.save(target->GetQString(), "JPEG");
    });
    EXPECT_EQ(ExportActivityProvider::GetLive(), item);
    EXPECT_TRUE(KwFilesAreEqual(path, ExportActivityProvider::GetPlaceholderPicturePath()));
    EXPECT_EQ(item->GetPlaceholderItem(), QUrl::fromLocalFile(path.GetQString()));

    // A skip renders nothing and is remembered.
    EXPECT_TRUE(item->Item(ExportActivityProvider::ActivityType("SkipPhoto")).isEmpty());
    EXPECT_EQ(rendered, 0);
    EXPECT_TRUE(ExportActivityProvider::DoesSkip(ExportActivityProvider::GetLastActivityId()));

    EXPECT_EQ(item->Item("org.tessaro.plus.share.Copy"), QUrl::fromLocalFile(path.GetQString()));
    EXPECT_EQ(rendered, 1);
    EXPECT_EQ(QImage(path.GetQString()).pixelColor(4, 4).red() > 200, true);

    ExportActivityProvider::Cancel();
    EXPECT_TRUE(ExportActivityProvider::DidCancel());
    EXPECT_TRUE(item->GetPlaceholderItem().isEmpty());
    EXPECT_TRUE(item->Item("org.tessaro.plus.share.Copy").isEmpty());
    ExportActivityProvider::ClearLastActivity();
}

TEST_F(ExportCommandsTest, ABatchOfTwentyPhotosWithADamagedOneExportsNineteenAndReportsTheOne)
{
    // The photo render itself, on twenty small photos; one of them is damaged past its first bytes.
    gExportRender.Install(nullptr);
#if !__has_include("shell/PhotoExportJob.h")
    GTEST_SKIP() << "the photo render is not in this build";
#endif
    QStringList names;
    for (int n = 1; n <= 20; ++n) names << QStringLiteral("p%1.jpg").arg(n, 2, 10, QLatin1Char('0'));
    for (const QString& name : names) {
        QImage image(64, 48, QImage::Format_RGB32);
        image.fill(QColor(20 * (names.indexOf(name) % 10), 90, 160));
        ASSERT_TRUE(image.save(folder.filePath(name), "JPEG"));
    }
    ASSERT_NO_FATAL_FAILURE(DamagePastItsHeader(folder.filePath("p07.jpg")));
    QList<QUrl> urls;
    for (const QString& name : names) urls << QUrl::fromLocalFile(folder.filePath(name));
    page->CatalystOpenUrls(urls);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return page->GetPickedMediaAssets() && page->GetPickedMediaAssets()->GetNumberOfAssets() == 20 &&
                   page->HasPhotoToWatermark() && !page->catalystAwaitingPhotoImportCompletion;
        },
        20000));

    page->OnCatalystBatchProcessPhotos();
    KwAlertPage* alert = WaitForAlert(60000);
    ASSERT_TRUE(alert);
    EXPECT_EQ(LibraryFiles().size(), 19);
    EXPECT_FALSE(LibraryFiles().contains("P07-(W).jpeg"));
    EXPECT_TRUE(alert->GetSpec().message.contains("19 of 20 items"))
        << alert->GetSpec().message.toStdString();
    EXPECT_TRUE(alert->GetSpec().message.contains("p07.jpg")) << alert->GetSpec().message.toStdString();
    EXPECT_EQ(OpenAlerts().size(), 1);
    EXPECT_EQ(page->GetPhotoTray()->GetStatus(),
              QStringLiteral("Batch complete: 19 of 20 exported, 1 failed"));
    // The exported photos are the watermarked renders, readable pictures of the source's size.
    EXPECT_EQ(QImage(LibraryFile("P01-(W).jpeg")).size(), QSize(64, 48));
}

// Photos of a camera-like size for the batch on workers: each a gradient of its own, so a photo saved
// under another's name shows.
void WriteBatchPhotos(const QString& folder, const QStringList& names, QSize size)
{
    for (int n = 0; n < names.size(); ++n) {
        QImage image(size, QImage::Format_RGB32);
        for (int y = 0; y < size.height(); ++y) {
            auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < size.width(); ++x)
                row[x] = qRgb((x * 255 / size.width() + 29 * n) & 255, (y * 255 / size.height()) & 255,
                              40 * n & 255);
        }
        ASSERT_TRUE(image.save(QDir(folder).filePath(names[n]), "JPEG", 90));
    }
}

// A photo stored on its side, as a camera held upright writes it: the pixels of the given size (wider than
// high) and EXIF orientation 6, so that it is shown turned a quarter clockwise.
void WriteTurnedPhoto(const QString& path, QSize stored)
{
    QImage image(stored, QImage::Format_RGB32);
    for (int y = 0; y < stored.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < stored.width(); ++x)
            row[x] = qRgb(x * 255 / stored.width(), 200 - y * 150 / stored.height(), 90);
    }
    KwImageMetadata metadata;
    metadata.SetOrientation(KwImageMetadata::ORIENT_RIGHT);
    metadata.SetDateOf('C', 610027200);
    ASSERT_TRUE(KwImageEncoder::SaveImage(KwImage(image), KwFilePath(path), 0.1f, KwStr(kUTTypeJPEG),
                                          metadata.GetProperties(), nullptr));
}

// "Batch Process All" through the real photo render: the photos render and save on several workers at
// once without each being made current in the window (only the last one is, at the end), and the library
// ends up with the files one at a time writes: the same names, numbered in the same order (two photos
// share a name), and the same pictures, each with its own text (its name and size as tokens), a photo
// turned by its EXIF orientation among them.
TEST_F(ExportCommandsTest, ABatchOnWorkersWritesWhatOneAtATimeWrites)
{
#if !__has_include("shell/PhotoExportJob.h")
    GTEST_SKIP() << "the photo render is not in this build";
#endif
    QTemporaryDir other;
    ASSERT_TRUE(other.isValid());
    QStringList names;
    for (int n = 1; n <= 6; ++n) names << QStringLiteral("shot %1.jpg").arg(n);
    names << QStringLiteral("50% off.jpg");
    ASSERT_NO_FATAL_FAILURE(WriteBatchPhotos(folder.path(), names, QSize(1200, 900)));
    ASSERT_NO_FATAL_FAILURE(
        WriteBatchPhotos(other.path(), {QStringLiteral("50% off.jpg")}, QSize(900, 1200)));
    ASSERT_NO_FATAL_FAILURE(WriteTurnedPhoto(folder.filePath("held upright.jpg"), QSize(1200, 900)));
    QList<QUrl> urls;
    for (const QString& name : names) urls << QUrl::fromLocalFile(folder.filePath(name));
    urls.insert(3, QUrl::fromLocalFile(folder.filePath("held upright.jpg")));
    urls << QUrl::fromLocalFile(other.filePath("50% off.jpg"));
    // A text whose words differ from photo to photo, with the item facts the program gives its tokens.
    struct ShellServicesScope
    {
        ShellServicesScope()
        {
            InstallWatermarkServices(&services);
            InstallWatermarkItemServices(&items);
        }
        ~ShellServicesScope()
        {
            InstallWatermarkServices(nullptr);
            InstallWatermarkItemServices(nullptr);
        }
        ShellWatermarkServices services;
        ShellWatermarkItemServices items;
    } shellServices;
    Watermark* text = store->NewWatermark(Watermark::TYPE_TEXT);
    ASSERT_TRUE(text);
    text->text = "%FNAM %DIMX x %DIMY %YEAR #%WCNT";
    text->textFontSize = 0.04f;
    text->colorR = text->colorG = text->colorB = 1;
    text->horPosPin = text->verPosPin = 2;
    const double textId = text->id;
    (void)store->SetWatermarkActive(textId, true);
    ASSERT_TRUE(store->FindWatermark(textId) && store->FindWatermark(textId)->selected);

    // One batch over the tray; answers the library's pictures by file name. Notes which items the window
    // made current and how many were in the workers' hands at once.
    std::set<int> madeCurrent;
    int mostInFlight = 0;
    const auto runBatch = [&](const char* road) {
        SCOPED_TRACE(road);
        madeCurrent.clear();
        mostInFlight = 0;
        std::map<QString, QImage> pictures;
        page->CatalystOpenUrls(urls);
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                return page->GetPickedMediaAssets() &&
                       page->GetPickedMediaAssets()->GetNumberOfAssets() == urls.size() &&
                       page->HasPhotoToWatermark() && !page->catalystAwaitingPhotoImportCompletion;
            },
            20000));
        page->OnCatalystBatchProcessPhotos();
        KwAlertPage* alert = nullptr;
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                if (page->IsBatchWatermarking()) madeCurrent.insert(page->currPhotoIndex);
                mostInFlight = std::max(mostInFlight, page->CatalystBatchItemsInFlight());
                const QList<KwAlertPage*> open = OpenAlerts();
                alert = open.isEmpty() ? nullptr : open.last();
                return alert != nullptr;
            },
            120000));
        if (!alert) return pictures;
        EXPECT_EQ(ButtonTitles(alert), (QStringList{"Keep This Photo", "Done"}));
        EXPECT_EQ(page->GetPhotoTray()->GetStatus(), QStringLiteral("Batch complete"));
        for (const QString& name : LibraryFiles()) pictures[name] = QImage(LibraryFile(name));
        alert->Pick(1); // Done: the tray empties
        EXPECT_TRUE(
            QTest::qWaitFor([&] { return !page->GetPickedMediaAssets() && !page->IsWatermarking(); }, 20000));
        for (const QString& name : LibraryFiles()) QFile::remove(LibraryFile(name));
        return pictures;
    };

    gExportRender.Install([](MainPanel* p, const KwFilePath& path) { return p->WatermarkPhoto(path); });
    const std::map<QString, QImage> oneAtATime = runBatch("one at a time");
    ASSERT_EQ(mostInFlight, 0);
    gExportRender.Install(nullptr);
    const std::map<QString, QImage> onWorkers = runBatch("on workers");
    // The window stays on the first item until the last one is made current at the end.
    EXPECT_EQ(madeCurrent, (std::set<int>{0, int(urls.size()) - 1}));
    if (std::thread::hardware_concurrency() > 2) {
        EXPECT_GE(mostInFlight, 2);
    }

    ASSERT_EQ(oneAtATime.size(), size_t(urls.size()));
    QStringList expected, got;
    for (const auto& [name, picture] : oneAtATime) expected << name;
    for (const auto& [name, picture] : onWorkers) got << name;
    EXPECT_EQ(got, expected);
    for (const auto& [name, picture] : oneAtATime) {
        const auto found = onWorkers.find(name);
        if (found == onWorkers.end()) continue;
        EXPECT_FALSE(picture.isNull()) << name.toStdString();
        EXPECT_TRUE(found->second == picture) << name.toStdString() << " differs from one at a time";
    }
    EXPECT_EQ(KwFileLoadNumSetting("Ts+Exporting", -1), 0);
}

// A cancel while the workers render: every worker stops, the status counts the items saved, the library
// holds exactly those (each whole) and no working file is left behind.
TEST_F(ExportCommandsTest, ACancelStopsEveryWorkerAndLeavesNothingHalfWritten)
{
#if !__has_include("shell/PhotoExportJob.h")
    GTEST_SKIP() << "the photo render is not in this build";
#endif
    gExportRender.Install(nullptr);
    QStringList names;
    for (int n = 1; n <= 8; ++n) names << QStringLiteral("big %1.jpg").arg(n);
    ASSERT_NO_FATAL_FAILURE(WriteBatchPhotos(folder.path(), names, QSize(2400, 1800)));
    QList<QUrl> urls;
    for (const QString& name : names) urls << QUrl::fromLocalFile(folder.filePath(name));
    page->CatalystOpenUrls(urls);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return page->GetPickedMediaAssets() && page->GetPickedMediaAssets()->GetNumberOfAssets() == 8 &&
                   page->HasPhotoToWatermark() && !page->catalystAwaitingPhotoImportCompletion;
        },
        20000));
    QStringList exportFolders;
    for (int i = 0; i < 8; ++i)
        exportFolders << page->GetPickedMediaAssets()->GetTempDirPath(i).GetQString() +
                             QStringLiteral("/Export");

    page->OnCatalystBatchProcessPhotos();
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->CatalystBatchItemsInFlight() > 0; }, 60000));
    page->OnCatalystBatchProcessPhotos(); // the cancel
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return !page->IsWatermarking() && !page->IsBatchWatermarking(); }, 60000));
    EXPECT_EQ(page->CatalystBatchItemsInFlight(), 0);
    const QStringList saved = LibraryFiles();
    EXPECT_LT(saved.size(), 8);
    EXPECT_EQ(page->GetPhotoTray()->GetStatus(),
              QStringLiteral("Batch cancelled after %1 of 8 photos").arg(saved.size()));
    for (const QString& name : saved)
        EXPECT_EQ(QImage(LibraryFile(name)).size(), QSize(2400, 1800)) << name.toStdString();
    EXPECT_TRUE(WaitForQueuedTasks()); // a late worker would have written by now
    EXPECT_EQ(LibraryFiles(), saved);
    for (const QString& dir : exportFolders)
        EXPECT_TRUE(QDir(dir).entryList(QDir::Files | QDir::Hidden).isEmpty())
            << dir.toStdString() << ": "
            << QDir(dir).entryList(QDir::Files | QDir::Hidden).join(' ').toStdString();
    EXPECT_TRUE(OpenAlerts().isEmpty());
    EXPECT_EQ(KwFileLoadNumSetting("Ts+Exporting", -1), 0);
}

// A large photo first, small ones after it: the small ones' saves wait for the large one's turn without
// holding the workers, which go on with the photos after them; the library still names them in order.
TEST_F(ExportCommandsTest, ASlowPhotoDoesNotHoldTheWorkersOfThePhotosAfterIt)
{
#if !__has_include("shell/PhotoExportJob.h")
    GTEST_SKIP() << "the photo render is not in this build";
#else
    const int workers = PhotoExportJob_WorkerLimit();
    if (workers < 2) GTEST_SKIP() << "one worker: nothing renders beside the large photo";
    gExportRender.Install(nullptr);
    QStringList names{QStringLiteral("a large.jpg")};
    for (int n = 1; n <= 3 * workers; ++n)
        names << QStringLiteral("b small %1.jpg").arg(n, 2, 10, QLatin1Char('0'));
    ASSERT_NO_FATAL_FAILURE(WriteBatchPhotos(folder.path(), {names[0]}, QSize(4000, 3000)));
    ASSERT_NO_FATAL_FAILURE(WriteBatchPhotos(folder.path(), names.mid(1), QSize(64, 48)));
    QList<QUrl> urls;
    for (const QString& name : names) urls << QUrl::fromLocalFile(folder.filePath(name));
    ASSERT_TRUE(OpenIntoTray(page.get(), urls));
    page->OnCatalystBatchProcessPhotos();
    int mostInFlight = 0;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            mostInFlight = std::max(mostInFlight, page->CatalystBatchItemsInFlight());
            return !OpenAlerts().isEmpty();
        },
        120000));
    // More photos were handed out than there are workers before the first one's end was told.
    EXPECT_GT(mostInFlight, workers);
    const QStringList saved = LibraryFiles();
    EXPECT_EQ(saved.size(), names.size());
    EXPECT_EQ(QImage(LibraryFile(saved.value(0))).size(), QSize(4000, 3000));
#endif
}

// A tray of photos and a video, one photo damaged, through the real renders: the batch goes on after the
// video (whose export must not end the batch) and ends in one alert that names the failed item.
TEST_F(ExportCommandsTest, ABatchOfPhotosAndVideosRunsToTheEndAndNamesItsFailures)
{
    gExportRender.Install(nullptr);
#if !__has_include("shell/PhotoExportJob.h")
    GTEST_SKIP() << "the photo render is not in this build";
#endif
    const QStringList photos{"p1.jpg", "p3.jpg", "p4.jpg", "p5.jpg"};
    for (const QString& name : photos) {
        QImage image(64, 48, QImage::Format_RGB32);
        image.fill(QColor(40, 90, 160));
        ASSERT_TRUE(image.save(folder.filePath(name), "JPEG"));
    }
    std::string error;
    ASSERT_TRUE(MakeTestClip(folder.filePath("p2 clip.mp4"), TestClipOptions{}, &error)) << error;
    ASSERT_NO_FATAL_FAILURE(DamagePastItsHeader(folder.filePath("p4.jpg")));
    page->CatalystOpenUrls(
        {QUrl::fromLocalFile(folder.filePath("p1.jpg")), QUrl::fromLocalFile(folder.filePath("p2 clip.mp4")),
         QUrl::fromLocalFile(folder.filePath("p3.jpg")), QUrl::fromLocalFile(folder.filePath("p4.jpg")),
         QUrl::fromLocalFile(folder.filePath("p5.jpg"))});
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return page->GetPickedMediaAssets() && page->GetPickedMediaAssets()->GetNumberOfAssets() == 5 &&
                   page->HasPhotoToWatermark() && !page->catalystAwaitingPhotoImportCompletion;
        },
        20000));

    page->OnCatalystBatchProcessPhotos();
    KwAlertPage* alert = WaitForAlert(120000);
    ASSERT_TRUE(alert);
    // The one alert is the batch's summary, shown at its end.
    EXPECT_EQ(OpenAlerts().size(), 1);
    EXPECT_TRUE(alert->GetSpec().message.contains("4 of 5 items")) << alert->GetSpec().message.toStdString();
    EXPECT_TRUE(alert->GetSpec().message.contains("p4.jpg")) << alert->GetSpec().message.toStdString();
    EXPECT_EQ(page->GetPhotoTray()->GetStatus(), QStringLiteral("Batch complete: 4 of 5 exported, 1 failed"));
    const QStringList saved = LibraryFiles();
    EXPECT_EQ(saved.size(), 4) << saved.join(' ').toStdString();
    EXPECT_EQ(saved.filter(QRegularExpression("\\.(mp4|mov|m4v)$")).size(), 1)
        << saved.join(' ').toStdString();
    EXPECT_FALSE(page->IsBatchWatermarking());
    EXPECT_FALSE(page->IsWatermarking());
    EXPECT_EQ(KwFileLoadNumSetting("Ts+Exporting", -1), 0);
}

// "Done" after a batch clears the page: no picture left on the canvas under the welcome text, and nothing
// names the item that was shown.
TEST_F(ExportCommandsTest, DoneAfterTheBatchClearsTheCanvas)
{
    Import({"first.png", "second.png", "lastone.png"});
    page->OnCatalystBatchProcessPhotos();
    KwAlertPage* alert = WaitForAlert(30000);
    ASSERT_TRUE(alert);
    ASSERT_EQ(ButtonTitles(alert), (QStringList{"Keep This Photo", "Done"}));
    ASSERT_FALSE(page->GetCanvasView()->GetImageLayer()->GetContents().isNull());
    alert->Pick(1);
    QWidget* welcome = page->findChild<QWidget*>(QStringLiteral("welcomeView"));
    ASSERT_TRUE(welcome);
    EXPECT_TRUE(QTest::qWaitFor([&] { return welcome->isVisible(); }, 3000));
    // The late steps of the last item and the fades.
    EXPECT_TRUE(QTest::qWaitFor([&] { return page->GetPickedMediaAssets() == nullptr; }, 20000));
    EXPECT_EQ(page->GetPickedMediaAssets(), nullptr);
    EXPECT_TRUE(page->GetCanvasView()->GetImageLayer()->GetContents().isNull());
    EXPECT_TRUE(welcome->isVisible());
    const QString status = page->GetPhotoTray()->GetStatus();
    EXPECT_FALSE(status.contains("lastone", Qt::CaseInsensitive)) << status.toStdString();
    EXPECT_FALSE(page->GetCurrPhotoInfoLabel() && page->GetCurrPhotoInfoLabel()->isVisible())
        << page->GetCurrPhotoInfoLabel()->text().toStdString();
    page->grab().toImage().save(QDir::tempPath() + "/tessaro-after-batch-done.png");
}

// The window closed while the batch's success alert is still open: the alert goes with the page and its
// answer finds the page whole (the sanitizers catch an answer into a page that is half gone).
TEST_F(ExportCommandsTest, ClosingThePageWithTheSuccessAlertOpenIsSafe)
{
    Import({"one.png", "two.png"});
    page->OnCatalystBatchProcessPhotos();
    KwAlertPage* alert = WaitForAlert(30000);
    ASSERT_TRUE(alert);
    const QPointer<KwAlertPage> open(alert);
    page.reset();
    EXPECT_TRUE(open.isNull());
    EXPECT_TRUE(WaitForQueuedTasks());
}

// After the last item the satisfaction survey may ask, once the success alert has gone.
TEST_F(ExportCommandsTest, AfterTheLastItemTheSurveyMayAsk)
{
    const QPointer<KwPage> savedRoot = gRootPage;
    const KwAppReachabilityProbe savedProbe = gAppReachabilityProbe;
    gRootPage = page.get();
    gAppReachabilityProbe = [] { return KwInternetState::Online; };
    EXPECT_TRUE(KwFileDeleteSetting("customer-happy"));
    (void)KwFileSaveNumSetting(KwAppPR::RaterCounterKey().constData(), 2); // the rating gate's turn
    Import({"only.png"});
    page->OnCatalystSaveToPhotos();
    KwAlertPage* alert = WaitForAlert();
    ASSERT_TRUE(alert);
    ASSERT_EQ(ButtonTitles(alert), (QStringList{"Keep This Photo", "Done"}));
    static QStringList asked;
    asked.clear();
    const KwAppAlertPresenter savedPresenter = gAppAlertPresenter;
    gAppAlertPresenter = [](const QString& title, const QString&, const QStringList&,
                            const KwAlertCompletion&) -> QObject* {
        asked << title;
        return nullptr;
    };
    alert->Pick(0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !asked.isEmpty(); }, 5000));
    EXPECT_TRUE(asked.value(0).startsWith("Enjoying")) << asked.join('|').toStdString();
    gAppAlertPresenter = savedPresenter;
    gRootPage = savedRoot;
    gAppReachabilityProbe = savedProbe;
    KwAppPR::ResetAppStoreRater();
}

// The file and share routes mark the canvas busy while they render, and clear the mark at their end.
TEST_F(ExportCommandsTest, TheFileAndShareRoutesMarkTheCanvasBusy)
{
    Import({"a.png"});
    ExportDestinations::SetSavePanel(
        [](QWidget*, const QString&, const QString&, std::function<void(const QString&)> done) { done({}); });
    ExportDestinations::SetShareMenu([](QWidget*, const QList<ExportDestinations::ShareEntry>&,
                                        std::function<void(const QString&)> done) { done({}); });
    for (void (MainPanel::*route)() :
         {&MainPanel::OnCatalystExportToFile, &MainPanel::OnCatalystShareRenderedMedia}) {
        holdRender = true;
        const int before = renders.load();
        (page.get()->*route)();
        ASSERT_TRUE(QTest::qWaitFor([&] { return renders.load() == before + 1; }, 5000));
        EXPECT_TRUE(page->GetCanvasView()->IsAppBusy());
        holdRender = false;
        ASSERT_TRUE(WaitForExportEnd());
        EXPECT_TRUE(QTest::qWaitFor([&] { return !page->GetCanvasView()->IsAppBusy(); }, 5000));
    }
}

// In extra-tester mode an export failure's alert offers the support report, which goes to the mail
// program with the alert's text.
TEST_F(ExportCommandsTest, InExtraTesterModeTheErrorAlertSendsTheReport)
{
    static QStringList launched;
    launched.clear();
    const KwAppMailLauncher savedLauncher = gAppMailLauncher;
    gAppMailLauncher = [](const QString&, const QStringList& arguments, const std::function<void()>&) {
        launched = arguments;
        return true;
    };
    AppSettingsPanel::ChangeAppSettings([](AppSettings& s) { s.extraTesterFeedback = true; });
    Import({"a.png"});
    render = &FailingRender;
    page->OnCatalystShare();
    KwAlertPage* alert = WaitForAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(ButtonTitles(alert), (QStringList{"OK", "Share Tech. Support Report..."}));
    alert->Pick(1);
    EXPECT_TRUE(launched.join(' ').contains("The photo could not be rendered"))
        << launched.join(' ').toStdString();
    AppSettingsPanel::ChangeAppSettings([](AppSettings& s) { s.extraTesterFeedback = false; });
    gAppMailLauncher = savedLauncher;

    // Not in that mode: OK alone.
    page->OnCatalystShare();
    alert = WaitForAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(ButtonTitles(alert), QStringList{"OK"});
}

// An export-options watermark's file-name pattern names the exported file: expanded for the item, the
// export type's extension added, folder parts taken out, and a name the folder holds already numbered.
TEST_F(ExportCommandsTest, AFileNamePatternNamesTheExportSafely)
{
    Import({"50% off.png"});
    Watermark* options = store->NewWatermark(Watermark::TYPE_EXPORT_OPS);
    options->selected = true;
    const double optionsId = options->id;
    QString askedName;
    SaveUnderTheSuggestedName(&askedName);
    struct Case
    {
        const char* pattern;
        QString expected;
    };
    const Case cases[] = {
        {"%FNAME %DIMS %YEAR", QStringLiteral("50% off [40x30] %1.png").arg(QDate::currentDate().year())},
        // Collides with the file the first case left: numbered.
        {"%FNAME %DIMS %YEAR", QStringLiteral("50% off [40x30] %1-2.png").arg(QDate::currentDate().year())},
        {"../../%FNAME/x", QStringLiteral(".._.._50% off_x.png")},
        {"%FDAT", KwStrFormatDateTime(0).GetQString().left(10)},
        // Nothing usable is left: the export's own name.
        {"..", QStringLiteral("50- OFF-(W")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pattern);
        options = store->FindWatermark(optionsId);
        ASSERT_NE(options, nullptr);
        options->exportFileNamePattern = KwStr(c.pattern);
        askedName.clear();
        page->OnExportPhoto();
        ASSERT_TRUE(WaitForExportEnd());
        EXPECT_TRUE(askedName.startsWith(c.expected)) << askedName.toStdString();
        EXPECT_TRUE(askedName.endsWith(".png")) << askedName.toStdString();
        EXPECT_TRUE(QFileInfo::exists(QDir(saves.path()).filePath(askedName)));
        // The working file stays in the item's own "Export" folder.
        EXPECT_TRUE(page->lastExportPath.GetQString().contains("/Export/"));
        EXPECT_FALSE(page->lastExportPath.GetQString().contains("/../"));
    }
}

namespace {

// A photo of two halves (red left, blue right), so that a turn or a flip shows.
QImage HalvesPicture(QSize size)
{
    QImage picture(size, QImage::Format_RGB32);
    picture.fill(Qt::blue);
    QPainter painter(&picture);
    painter.fillRect(QRect(0, 0, size.width() / 2, size.height()), Qt::red);
    return picture;
}

bool WriteFileBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// A PNG with its own text chunks of every kind (plain, compressed, international) and an XMP packet.
QByteArray PngWithText(const QImage& picture)
{
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    const QByteArray chunks =
        PngChunk("tEXt", QByteArray("Title\0Harbour at dawn", 21)) +
        PngChunk("tEXt", QByteArray("Author\0Ada Lovelace", 19)) +
        PngChunk("zTXt", QByteArray("Comment\0\0", 9) + qCompress(QByteArray("Taken from the pier")).mid(4)) +
        PngChunk("iTXt", QByteArray("Description\0\0\0de\0Beschreibung\0", 30) +
                             QStringLiteral("Küste im Nebel – 霧").toUtf8()) +
        PngChunk("tEXt", QByteArray("Copyright\0(c) 2024 Ada", 22));
    return WithPngChunks(png, chunks);
}

} // namespace

// "Batch Process All" over a tray of every kind, a GIF first: each item is written in its own type with
// its own metadata (a JPEG keeps its camera and place, a PNG its text, a HEIC stays a HEIC, a WebM clip
// becomes an MP4 file that holds its H.264 video), not in the type of the item current when it starts.
TEST_F(ExportCommandsTest, ABatchWritesEachItemInItsOwnTypeWithItsOwnMetadata)
{
    gExportRender.Install(nullptr);
    const QImage picture = HalvesPicture(QSize(64, 48));
    ASSERT_TRUE(KwImageEncoder::SaveImage(KwImage(picture), KwFilePath(folder.filePath("a.gif")), 0,
                                          KwStr(kUTTypeGIF), nullptr, nullptr));
    ASSERT_TRUE(picture.save(folder.filePath("b.jpg"), "JPEG", 90));
    ASSERT_TRUE(WriteWithExifTool(folder.filePath("b.jpg"),
                                  {"-Make=Tessa", "-Model=Field 1", "-DateTimeOriginal=2023:06:01 10:00:00",
                                   "-GPSLatitude=48.8583", "-GPSLatitudeRef=N", "-GPSLongitude=2.2945",
                                   "-GPSLongitudeRef=E"}));
    ASSERT_TRUE(WriteFileBytes(folder.filePath("c.png"), PngWithText(picture)));
    ASSERT_TRUE(WriteWithExifTool(folder.filePath("c.png"), {"-XMP-dc:Creator=Ada L."}));
    const QByteArray heic = EncodeHeic(picture);
    const bool withHeic = !heic.isEmpty();
    if (withHeic) ASSERT_TRUE(WriteFileBytes(folder.filePath("d.heic"), heic));
    TestClipOptions clip;
    clip.videoEncoder = "libvpx-vp9";
    clip.audio = true;
    clip.audioEncoder = "libopus";
    std::string error;
    ASSERT_TRUE(MakeTestClip(folder.filePath("e.webm"), clip, &error)) << error;

    QList<QUrl> urls;
    for (const char* name : {"a.gif", "b.jpg", "c.png", "d.heic", "e.webm"})
        if (withHeic || std::strcmp(name, "d.heic") != 0) urls << QUrl::fromLocalFile(folder.filePath(name));
    ASSERT_TRUE(OpenIntoTray(page.get(), urls));
    ASSERT_EQ(page->currPhotoIndex, 0); // the GIF is current when the batch starts
    page->OnCatalystBatchProcessPhotos();
    KwAlertPage* alert = WaitForAlert(120000);
    ASSERT_TRUE(alert);
    EXPECT_EQ(page->GetPhotoTray()->GetStatus(), QStringLiteral("Batch complete"))
        << alert->GetSpec().message.toStdString();

    QStringList expected{"A-(W).gif", "B-(W).jpeg", "C-(W).png", "E-(W).mp4"};
    if (withHeic) expected.insert(3, "D-(W).heic");
    ASSERT_EQ(LibraryFiles(), expected);
    const QJsonObject gif = ReadWithExifTool(LibraryFile("A-(W).gif"));
    EXPECT_EQ(gif["File:FileType"].toString(), "GIF");
    const QJsonObject jpeg = ReadWithExifTool(LibraryFile("B-(W).jpeg"));
    EXPECT_EQ(jpeg["File:FileType"].toString(), "JPEG");
    EXPECT_EQ(jpeg["EXIF:Make"].toString(), "Tessa");
    EXPECT_EQ(jpeg["EXIF:Model"].toString(), "Field 1");
    EXPECT_NEAR(jpeg["EXIF:GPSLatitude"].toDouble(), 48.8583, 1e-3);
    EXPECT_NEAR(jpeg["EXIF:GPSLongitude"].toDouble(), 2.2945, 1e-3);
    const QJsonObject png = ReadWithExifTool(LibraryFile("C-(W).png"));
    EXPECT_EQ(png["File:FileType"].toString(), "PNG");
    EXPECT_EQ(png["PNG:Title"].toString(), "Harbour at dawn");
    EXPECT_EQ(png["PNG:Author"].toString(), "Ada Lovelace");
    EXPECT_EQ(png["PNG:Comment"].toString(), "Taken from the pier");
    EXPECT_EQ(png["PNG:Description-de"].toString(), QStringLiteral("Küste im Nebel – 霧"));
    EXPECT_EQ(png["PNG:Copyright"].toString(), "(c) 2024 Ada");
    EXPECT_EQ(png["XMP:Creator"].toString(), "Ada L.");
    if (withHeic) EXPECT_EQ(ReadWithExifTool(LibraryFile("D-(W).heic"))["File:FileType"].toString(), "HEIC");
    TestClipInfo video;
    ASSERT_TRUE(ReadTestClip(LibraryFile("E-(W).mp4"), &video, &error)) << error;
    EXPECT_EQ(video.videoCodec, "h264");
    EXPECT_EQ(video.audioCodec, "aac");
    EXPECT_EQ(ReadWithExifTool(LibraryFile("E-(W).mp4"))["File:FileType"].toString(), "MP4");
    // Every photo is the watermarked render of its own picture.
    for (const QString& name : LibraryFiles().filter(QRegularExpression("\\.(gif|jpeg|png)$"))) {
        const QImage written = KwImageDecoder::DecodeFile(LibraryFile(name), 1).GetUprightQImage();
        ASSERT_EQ(written.size(), QSize(64, 48)) << name.toStdString();
        EXPECT_GT(qRed(written.pixel(8, 24)), 180) << name.toStdString();
        EXPECT_GT(qBlue(written.pixel(56, 24)), 180) << name.toStdString();
    }
}

// A clip of each container the import takes, exported through the save panel: the watermarked copy is a
// file that holds what is written, its H.264 video and its sound. A WebM, Matroska or AVI clip becomes an
// MP4 file, a QuickTime or M4V clip keeps its container; sound an MP4 file carries is copied, other sound
// becomes AAC.
TEST_F(ExportCommandsTest, AClipOfEveryContainerIsWrittenInOneThatHoldsItsVideo)
{
    gExportRender.Install(nullptr);
    struct Case
    {
        const char* name;
        const char* videoEncoder;
        const char* audioEncoder;
        const char* written;
        const char* fileType; // exiftool's
        const char* audio;    // FFmpeg's codec name
    };
    const Case cases[] = {
        {"vp9.webm", "libvpx-vp9", "libopus", "VP9-(W).mp4", "MP4", "aac"},
        {"trip.mkv", "libx264", "libvorbis", "TRIP-(W).mp4", "MP4", "aac"},
        {"old cam.avi", "", "libmp3lame", "OLD CAM-(W).mp4", "MP4", "mp3"},
        {"home.mov", "", "pcm_s16le", "HOME-(W).mov", "MOV", "pcm_s16le"},
        {"phone.m4v", "", "aac", "PHONE-(W).m4v", "M4V", "aac"},
    };
    // A red text, which every frame of every copy shows.
    Watermark* text = store->NewWatermark(Watermark::TYPE_TEXT);
    ASSERT_TRUE(text);
    MakeRedText(text, "WW");
    text->textFontSize = 0.3f;
    text->shadowK = 0;
    text->selected = true;
    QList<QUrl> urls;
    for (const Case& c : cases) {
        TestClipOptions clip;
        clip.videoEncoder = c.videoEncoder;
        clip.audio = true;
        clip.audioEncoder = c.audioEncoder;
        std::string error;
        ASSERT_TRUE(MakeTestClip(folder.filePath(c.name), clip, &error)) << c.name << ": " << error;
        urls << QUrl::fromLocalFile(folder.filePath(c.name));
    }
    ASSERT_TRUE(OpenIntoTray(page.get(), urls, false));
    QString askedName;
    SaveUnderTheSuggestedName(&askedName);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The tray holds the clips in the order of their names.
        int i = 0;
        while (i < urls.size() && page->GetPickedMediaAssets()->GetFileName(i).GetQString() != c.name) ++i;
        ASSERT_LT(i, urls.size());
        page->CatalystSelectPhotoTrayItem(i);
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                return page->currPhotoIndex == i && page->HasVideoToWatermark() && !page->IsLoadingPhoto();
            },
            20000));
        askedName.clear();
        page->OnExportPhoto();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !askedName.isEmpty() || !OpenAlerts().isEmpty(); }, 60000));
        ASSERT_TRUE(OpenAlerts().isEmpty()) << OpenAlerts().first()->GetSpec().message.toStdString();
        ASSERT_TRUE(WaitForExportEnd());
        EXPECT_EQ(askedName, QString::fromUtf8(c.written));
        const QString written = QDir(saves.path()).filePath(askedName);
        TestClipInfo info;
        std::string error;
        ASSERT_TRUE(ReadTestClip(written, &info, &error)) << error;
        EXPECT_EQ(info.videoCodec, "h264");
        EXPECT_EQ(info.audioCodec, c.audio);
        ASSERT_EQ(info.frames.size(), 10u);
        int red = 0;
        for (int y = 0; y < info.frames[5].height(); ++y)
            for (int x = 0; x < info.frames[5].width(); ++x)
                red += IsNearColour(info.frames[5].pixel(x, y), QColor(255, 0, 0), 60);
        EXPECT_GT(red, 20);
        EXPECT_EQ(ReadWithExifTool(written)["File:FileType"].toString(), c.fileType);
        // A frame where a person can look at it, when TESSARO_SHELL_PNG_DIR names a folder.
        if (const QString look = qEnvironmentVariable("TESSARO_SHELL_PNG_DIR"); !look.isEmpty())
            info.frames[5].scaled(info.frames[5].size() * 4).save(look + "/export-" + c.written + ".png");
    }
}
