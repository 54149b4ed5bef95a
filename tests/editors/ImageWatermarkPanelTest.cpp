// The picture watermark editor docked in the real window: pictures chosen in the real file dialog,
// pasted from the clipboard and dropped on the thumbnail, replaced and taken back by Cancel; damaged,
// oversized and forged pictures refused with the old picture kept; a picture the store cannot write; the
// size row in both units; the warnings and the background repair.
#include "PictureExportTest.h"

#include "editors/ImageWatermarkPanel.h"

#include "appkit/KwAlert.h"
#include "appkit/KwAnimationClock.h"
#include "appkit/KwNavPage.h"
#include "canvas/CanvasView.h"
#include "core/KwCommonWords.h"
#include "shell/HelpPanel.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QMimeData>
#include <QtCore/QTemporaryDir>
#include <QtCore/QUrl>
#include <QtCore/QtEndian>
#include <QtGui/QClipboard>
#include <QtGui/QDropEvent>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QToolButton>

#include <zlib.h>

namespace {

class ImageEditorTest : public PictureExportTest
{
protected:
    void TearDown() override
    {
        for (KwAlertPage* alert : OpenAlerts()) alert->Cancel();
        PictureExportTest::TearDown();
    }
    ImageWatermarkPanel* Open(const std::function<void(Watermark&)>& fill = {})
    {
        return OpenNew<ImageWatermarkPanel>(Watermark::TYPE_GRAPHIC, fill);
    }
    static QList<KwAlertPage*> OpenAlerts()
    {
        QList<KwAlertPage*> open;
        for (QWidget* widget : QApplication::allWidgets())
            if (auto* alert = qobject_cast<KwAlertPage*>(widget); alert && !alert->HasPicked()) open << alert;
        return open;
    }
    // The alert that comes up next; null when none does.
    static KwAlertPage* NextAlert()
    {
        if (!QTest::qWaitFor([] { return !OpenAlerts().isEmpty(); }, 20000)) return nullptr;
        return OpenAlerts().last();
    }
    // A picture file: a logo on a transparent background, or with an opaque white one.
    QString Logo(const QString& name, QSize size, bool whiteBackground = false, const char* format = "PNG")
    {
        QImage image(size, QImage::Format_ARGB32);
        image.fill(whiteBackground ? QColor(Qt::white) : QColor(Qt::transparent));
        QPainter painter(&image);
        painter.fillRect(QRect(QPoint(size.width() / 4, size.height() / 4), size / 2), QColor(200, 30, 40));
        painter.end();
        const QString path = folder.filePath(name);
        EXPECT_TRUE(image.save(path, format));
        return path;
    }
    // Chooses the file in the real file dialog the pick button opens: its name typed, then Return.
    void PickThroughDialog(ImageWatermarkPanel* editor, const QString& path)
    {
        Click(editor->pickImageButton);
        QFileDialog* dialog = nullptr;
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                dialog = window->findChild<QFileDialog*>(QStringLiteral("pictureFileDialog"));
                return dialog && dialog->isVisible();
            },
            20000));
        auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(name, nullptr);
        name->setFocus();
        name->setText(path);
        QTest::keyClick(name, Qt::Key_Return);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !editor->FileDialog(); }, 20000));
    }
    void WaitSettled(ImageWatermarkPanel* editor)
    {
        // The thumbnails made and the information line that follows them set.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return editor->PendingWork() == 0 && !editor->IsInfoLinePending(); }, 30000));
        QCoreApplication::processEvents();
    }
    QString StoredFile() { return WatermarkStore::GetWatermarkImagePath(Record()).GetQString(); }
    static QByteArray Chunk(const char* type, const QByteArray& data)
    {
        QByteArray chunk;
        quint32 length = qToBigEndian(quint32(data.size()));
        chunk.append(reinterpret_cast<const char*>(&length), 4);
        const QByteArray body = QByteArray(type) + data;
        chunk.append(body);
        quint32 crc = qToBigEndian(
            quint32(crc32(0, reinterpret_cast<const Bytef*>(body.constData()), uInt(body.size()))));
        chunk.append(reinterpret_cast<const char*>(&crc), 4);
        return chunk;
    }
    // A PNG whose header claims the size while its data holds a few bytes.
    QString ForgedPng(const QString& name, quint32 width, quint32 height)
    {
        QByteArray ihdr;
        const quint32 w = qToBigEndian(width), h = qToBigEndian(height);
        ihdr.append(reinterpret_cast<const char*>(&w), 4).append(reinterpret_cast<const char*>(&h), 4);
        ihdr.append(char(8)).append(char(6)).append(char(0)).append(char(0)).append(char(0));
        QByteArray png("\x89PNG\r\n\x1a\n", 8);
        png += Chunk("IHDR", ihdr) + Chunk("IDAT", QByteArray::fromHex("789c6360000000020001")) +
               Chunk("IEND", {});
        QFile file(folder.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(png);
        return file.fileName();
    }

    QTemporaryDir folder;
};

TEST_F(ImageEditorTest, PickReplaceAndCancelThroughTheFileDialog)
{
    ImageWatermarkPanel* editor = Open();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->GetHelpTopic(), 7);
    // No picture yet: the prompt, and the watermark cannot be kept.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return editor->imageInfoLabel->text() == "Choose a picture, paste one or drop it here"; },
        20000));
    EXPECT_FALSE(editor->ValidateWatermark());

    const QString first = Logo(QStringLiteral("50% off logo.png"), QSize(300, 150));
    PickThroughDialog(editor, first);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Record()->imageFileName == "50% off logo.png"; }, 30000));
    WaitSettled(editor);
    EXPECT_EQ(Record()->imageWidth, 300);
    EXPECT_EQ(Record()->imageHeight, 150);
    EXPECT_FALSE(Record()->imageIsOpaque);
    EXPECT_TRUE(QFileInfo::exists(StoredFile()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !editor->imageView->pixmap().isNull(); }, 20000));
    WaitSettled(editor);
    EXPECT_EQ(editor->imageInfoLabel->text(), QStringLiteral("50% off logo.png"));
    // The line toggles to the size.
    Click(editor->imageInfoLabel);
    EXPECT_EQ(editor->imageInfoLabel->text(), QStringLiteral("300 x 150"));
    Click(editor->imageInfoLabel);
    EXPECT_TRUE(editor->ValidateWatermark());
    BarAction(editor, "inspectorDone")->trigger();
    const QString firstStored = StoredFile();

    // Replaced by a JPEG under another name, then Cancel gives the first picture back.
    editor = OpenEditor<ImageWatermarkPanel>(id);
    ASSERT_NE(editor, nullptr);
    PickThroughDialog(editor, Logo(QStringLiteral("Büro [v2].jpg"), QSize(640, 480), true, "JPEG"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return Record()->imageFileName == "Büro [v2].png"; }, 30000));
    WaitSettled(editor);
    EXPECT_EQ(Record()->imageWidth, 640);
    EXPECT_TRUE(Record()->imageWasImportedFromJPEG);
    EXPECT_FALSE(QFileInfo::exists(firstStored));
    ASSERT_TRUE(QTest::qWaitFor([&] { return BarAction(editor, "editorCancel") != nullptr; }, 20000));
    BarAction(editor, "editorCancel")->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return Record()->imageFileName == "50% off logo.png"; }, 20000));
    EXPECT_EQ(Record()->imageWidth, 300);
    EXPECT_TRUE(QFileInfo::exists(StoredFile()));
}

// A picture that cannot be used is refused with a message that says why; the watermark keeps its picture.
TEST_F(ImageEditorTest, BadPicturesAreRefusedAndTheOldPictureKept)
{
    ImageWatermarkPanel* editor = Open();
    ASSERT_NE(editor, nullptr);
    PickThroughDialog(editor, Logo(QStringLiteral("good.png"), QSize(200, 100)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return Record()->imageFileName == "good.png"; }, 30000));
    WaitSettled(editor);
    QFile stored(StoredFile());
    ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
    const QByteArray goodBytes = stored.readAll();
    stored.close();

    QString damaged = folder.filePath("damaged.png");
    {
        QFile good(folder.filePath("good.png")), cut(damaged);
        ASSERT_TRUE(good.open(QIODevice::ReadOnly) && cut.open(QIODevice::WriteOnly));
        cut.write(good.readAll().left(90));
    }
    // 100 megapixels, kept small on disk.
    const QString huge = folder.filePath("huge 100 MP.png");
    {
        QImage mono(10000, 10000, QImage::Format_Mono);
        mono.fill(1);
        ASSERT_TRUE(mono.save(huge, "PNG"));
    }
    QFile text(folder.filePath("notes.png"));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("just some text, not a picture");
    text.close();
    struct Case
    {
        QString path;
        QString reason;
    };
    const Case cases[] = {
        {damaged, "damaged or incomplete"},
        {huge, "too large"},
        {ForgedPng("forged huge.png", 30000, 30000), "too large"},
        {ForgedPng("forged.png", 3000, 2000), "damaged or incomplete"},
        {text.fileName(), "not a picture"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        QElapsedTimer clock;
        clock.start();
        PickThroughDialog(editor, c.path);
        KwAlertPage* alert = NextAlert();
        ASSERT_NE(alert, nullptr);
        EXPECT_EQ(alert->GetSpec().title, QStringLiteral("The Picture Could Not Be Used"));
        EXPECT_TRUE(alert->GetSpec().message.contains(c.reason)) << alert->GetSpec().message.toStdString();
        EXPECT_TRUE(alert->GetSpec().message.contains("keeps its previous picture"));
        alert->Cancel();
        WaitSettled(editor);
        EXPECT_EQ(Record()->imageFileName.GetQString(), QStringLiteral("good.png"));
        EXPECT_EQ(Record()->imageWidth, 200);
        QFile again(StoredFile());
        ASSERT_TRUE(again.open(QIODevice::ReadOnly));
        EXPECT_EQ(again.readAll(), goodBytes);
        EXPECT_FALSE(editor->imageView->pixmap().isNull());
    }
}

// The store cannot write the new picture: the storing alert, and the previous picture stays with its size.
TEST_F(ImageEditorTest, APictureThatCannotBeStoredKeepsThePreviousOne)
{
    ImageWatermarkPanel* editor = Open();
    ASSERT_NE(editor, nullptr);
    PickThroughDialog(editor, Logo(QStringLiteral("first.png"), QSize(120, 60)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return Record()->imageFileName == "first.png"; }, 30000));
    WaitSettled(editor);
    // A folder stands where the new picture file would be written.
    ASSERT_TRUE(QDir().mkpath(QFileInfo(StoredFile()).dir().filePath("second.png")));
    PickThroughDialog(editor, Logo(QStringLiteral("second.png"), QSize(400, 400)));
    KwAlertPage* alert = NextAlert();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->GetSpec().title, QStringLiteral("The Picture Could Not Be Stored"));
    alert->Cancel();
    WaitSettled(editor);
    EXPECT_EQ(Record()->imageFileName.GetQString(), QStringLiteral("first.png"));
    EXPECT_EQ(Record()->imageWidth, 120);
    EXPECT_EQ(Record()->imageHeight, 60);
    EXPECT_TRUE(QFileInfo::exists(StoredFile()));
    EXPECT_TRUE(QFileInfo(QFileInfo(StoredFile()).dir().filePath("second.png")).isDir());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !editor->imageView->pixmap().isNull(); }, 20000));
}

TEST_F(ImageEditorTest, PasteAndDrop)
{
    ImageWatermarkPanel* editor = Open();
    ASSERT_NE(editor, nullptr);
    // An empty clipboard: the paste alert, nothing changes.
    QGuiApplication::clipboard()->clear();
    Click(editor->pasteImageButton);
    KwAlertPage* alert = NextAlert();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->GetSpec().title, QStringLiteral("Nothing to Paste"));
    alert->Cancel();
    EXPECT_TRUE(Record()->imageFileName.IsEmpty());

    // A picture on the clipboard.
    QImage copied(240, 120, QImage::Format_ARGB32);
    copied.fill(QColor(20, 160, 60));
    QGuiApplication::clipboard()->setImage(copied);
    Click(editor->pasteImageButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Record()->imageWidth == 240; }, 30000));
    WaitSettled(editor);
    EXPECT_EQ(Record()->imageFileName.GetQString(), QStringLiteral("image.png"));

    // A file dropped on the thumbnail, named as Linux allows.
    const QString dropped = Logo(QStringLiteral("50% off \"sale\".png"), QSize(90, 45));
    auto* data = new QMimeData;
    data->setUrls({QUrl::fromLocalFile(dropped)});
    const QPoint at = editor->imageView->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(editor->imageView, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(at), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(editor->imageView, &drop);
    EXPECT_TRUE(drop.isAccepted());
    ASSERT_TRUE(QTest::qWaitFor([&] { return Record()->imageWidth == 90; }, 30000));
    WaitSettled(editor);
    EXPECT_EQ(Record()->imageFileName.GetQString(), QStringLiteral("50% off \"sale\".png"));
    delete data;

    // A damaged file dropped: refused, the dropped picture stays.
    QFile bad(folder.filePath("bad.jpg"));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write(QByteArray("\xFF\xD8\xFF\xE0", 4) + QByteArray(64, 'x'));
    bad.close();
    QMimeData badData;
    badData.setUrls({QUrl::fromLocalFile(bad.fileName())});
    QDragEnterEvent badEnter(at, Qt::CopyAction, &badData, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(editor->imageView, &badEnter);
    QDropEvent badDrop(QPointF(at), Qt::CopyAction, &badData, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(editor->imageView, &badDrop);
    alert = NextAlert();
    ASSERT_NE(alert, nullptr);
    alert->Cancel();
    WaitSettled(editor);
    EXPECT_EQ(Record()->imageWidth, 90);
}

// The size row in both units over a 4000 x 3000 photo, and the fair size the warning compares with.
TEST_F(ImageEditorTest, ScaleRowAndTheFairSizeInBothUnits)
{
    const QString photo = folder.filePath("photo.jpg");
    {
        QImage pixels(4000, 3000, QImage::Format_RGB32);
        pixels.fill(QColor(90, 120, 150));
        ASSERT_TRUE(pixels.save(photo, "JPEG", 80));
    }
    page->CatalystOpenUrls({QUrl::fromLocalFile(photo)});
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return page->HasPhotoToWatermark() && page->GetImageWidth() == 4000; }, 30000));
    ImageWatermarkPanel* editor = Open();
    ASSERT_NE(editor, nullptr);
    // A defined picture: an unfilled one holds whatever the memory held, and the transparency check the store
    // makes of every new picture (whose warning is the other reason for the button) then varies from run to
    // run.
    QImage wide(1000, 500, QImage::Format_ARGB32);
    wide.fill(Qt::transparent);
    ASSERT_TRUE(store->SetWatermarkImage(id, KwImage(wide), KwStr("wide.png")));
    Record()->imageScale = 0.5f;
    editor->UpdateControls();

    TypeIntoField(editor->scaleTextBox, QStringLiteral("50"));
    PressReturn(editor->scaleTextBox);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Record()->imageScale == 0.5f; }, 20000));
    EXPECT_EQ(editor->CalculateFairImageSize(), QSizeF(1500, 750));
    EXPECT_FALSE(editor->IsImageWarningWanted());

    // Pixels: 0.5 becomes 1500, the slider runs from 210 to 4500, and the fair size stays the same.
    Record()->sizeInPixels = 1;
    editor->UpdateMetricsUI(true);
    EXPECT_EQ(Record()->imageScale, 1500);
    EXPECT_FLOAT_EQ(editor->scaleSlider->Minimum(), 210);
    EXPECT_FLOAT_EQ(editor->scaleSlider->Maximum(), 4500);
    EXPECT_EQ(editor->scaleTextBox->text(), QStringLiteral("1500"));
    EXPECT_EQ(editor->CalculateFairImageSize(), QSizeF(1500, 750));
    EXPECT_FALSE(editor->IsImageWarningWanted());
    // Typed numbers apply a moment after the last keystroke.
    TypeIntoField(editor->scaleTextBox, QStringLiteral("3000"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return Record()->imageScale == 3000; }, 20000));
    EXPECT_EQ(editor->CalculateFairImageSize(), QSizeF(3000, 1500));
    EXPECT_TRUE(editor->IsImageWarningWanted());
    // The button is wanted (a row scrolled out of the table is not shown, so the user scrolls to it).
    ASSERT_TRUE(QTest::qWaitFor([&] { return !editor->imageSizeWarningButton->isHidden(); }, 20000));
    editor->ScrollToTop(false);

    // The size dialog's "don't warn again" silences it.
    Click(editor->imageSizeWarningButton);
    KwAlertPage* alert = NextAlert();
    ASSERT_NE(alert, nullptr);
    EXPECT_TRUE(alert->GetSpec().message.contains("1000x500")) << alert->GetSpec().message.toStdString();
    EXPECT_TRUE(alert->GetSpec().message.contains("3000x1500"));
    EXPECT_TRUE(alert->GetSpec().message.contains("4000x3000"));
    alert->Pick(1);
    EXPECT_TRUE(Record()->imageNoResolutionWarning);
    EXPECT_TRUE(editor->imageSizeWarningButton->isHidden());

    // Back to percent: 3000 px is 1.0 of the shorter edge.
    Record()->sizeInPixels = 0;
    editor->UpdateMetricsUI(true);
    EXPECT_FLOAT_EQ(Record()->imageScale, 1.0f);
    // Below the range: clamped to 7%.
    TypeIntoField(editor->scaleTextBox, QStringLiteral("5"));
    PressReturn(editor->scaleTextBox);
    ASSERT_TRUE(QTest::qWaitFor([&] { return std::abs(Record()->imageScale - 0.07f) < 1e-6f; }, 20000))
        << Record()->imageScale;
    EXPECT_EQ(editor->scaleTextBox->text(), QStringLiteral("7"));
}

// A white-background logo: the warning, and the repair that makes the white transparent.
TEST_F(ImageEditorTest, TransparencyWarningAndRepair)
{
    ImageWatermarkPanel* editor = Open();
    ASSERT_NE(editor, nullptr);
    PickThroughDialog(editor, Logo(QStringLiteral("white logo.png"), QSize(200, 200), true));
    ASSERT_TRUE(QTest::qWaitFor([&] { return Record()->imageFileName == "white logo.png"; }, 30000));
    WaitSettled(editor);
    EXPECT_TRUE(Record()->imageTransparencyWarning);
    // The button is wanted (a row scrolled out of the table is not shown, so the user scrolls to it).
    ASSERT_TRUE(QTest::qWaitFor([&] { return !editor->imageSizeWarningButton->isHidden(); }, 20000));
    editor->ScrollToTop(false);
    Click(editor->imageInfoLabel);
    EXPECT_EQ(editor->imageInfoLabel->text(), QStringLiteral("200 x 200 [PNG]"));
    Click(editor->imageInfoLabel);

    Click(editor->imageSizeWarningButton);
    KwAlertPage* alert = NextAlert();
    ASSERT_NE(alert, nullptr);
    EXPECT_TRUE(alert->GetSpec().message.contains("white logo.png"));
    EXPECT_TRUE(alert->GetSpec().message.contains("(200x200 pixels)"))
        << alert->GetSpec().message.toStdString();
    alert->Pick(0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !editor->IsRepairing(); }, 30000));
    EXPECT_FALSE(Record()->imageTransparencyWarning);
    EXPECT_TRUE(editor->imageSizeWarningButton->isHidden());
    const QImage repaired(StoredFile());
    ASSERT_FALSE(repaired.isNull());
    EXPECT_LT(qAlpha(repaired.pixel(2, 2)), 40);
    EXPECT_EQ(qAlpha(repaired.pixel(100, 100)), 255);
    EXPECT_EQ(Record()->imageFileName.GetQString(), QStringLiteral("white logo.png"));
    GrabForLooking(QStringLiteral("image-editor.png"));
}

} // namespace

namespace {

// A press on the picture's row beside its buttons opens the warning of a picture watermark; the warning's
// Help opens the manual at the picture warnings.
TEST_F(ImageEditorTest, PressingThePictureRowOpensItsWarning)
{
    ImageWatermarkPanel* editor = Open();
    ASSERT_NE(editor, nullptr);
    // No warning: a press opens nothing.
    PickThroughDialog(editor, Logo(QStringLiteral("clear logo.png"), QSize(200, 200)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return Record()->imageFileName == "clear logo.png"; }, 30000));
    WaitSettled(editor);
    ASSERT_FALSE(editor->IsImageWarningWanted());
    editor->ScrollToTop(false);
    Click(editor->imageView);
    QCoreApplication::processEvents();
    EXPECT_TRUE(OpenAlerts().isEmpty());

    PickThroughDialog(editor, Logo(QStringLiteral("white logo.png"), QSize(200, 200), true));
    ASSERT_TRUE(QTest::qWaitFor([&] { return Record()->imageFileName == "white logo.png"; }, 30000));
    WaitSettled(editor);
    ASSERT_TRUE(Record()->imageTransparencyWarning);
    editor->ScrollToTop(false);
    Click(editor->imageView);
    KwAlertPage* alert = NextAlert();
    ASSERT_NE(alert, nullptr);
    EXPECT_TRUE(alert->GetSpec().message.contains("white logo.png"));
    ASSERT_EQ(alert->GetSpec().buttons.size(), 4);
    EXPECT_EQ(alert->GetSpec().buttons[2].title, QString(COMMON_STR_HELP));
    alert->Pick(2);
    EXPECT_TRUE(Record()->imageTransparencyWarning) << "help changes nothing";
    auto* nav = qobject_cast<KwNavPage*>(page->GetParentPage());
    ASSERT_NE(nav, nullptr);
    HelpPanel* help = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return (help = qobject_cast<HelpPanel*>(nav->GetTopPage())) != nullptr; }, 20000));
    EXPECT_EQ(help->GetShownSection(), QStringLiteral("picture-warning"));
    EXPECT_TRUE(help->GetCurrentUrl().endsWith(QLatin1String("/manual/editors.html")));
}

// Held, a flip switch shows the watermark flipped until released; a click flips it.
TEST_F(ImageEditorTest, HoldingAFlipSwitchPreviewsTheFlip)
{
    ImageWatermarkPanel* editor = Open();
    ASSERT_NE(editor, nullptr);
    PickThroughDialog(editor, Logo(QStringLiteral("arrow logo.png"), QSize(200, 100)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return Record()->imageFileName == "arrow logo.png"; }, 30000));
    WaitSettled(editor);
    auto* flip = qobject_cast<FlipImageSwitch*>(editor->hFlipSwitch);
    ASSERT_NE(flip, nullptr);
    editor->ScrollToView(flip, false);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return flip->isVisible() && !flip->visibleRegion().isEmpty(); }, 20000));
    ASSERT_FALSE(Record()->hFlip);
    const QPoint at = flip->rect().center();
    QTest::mousePress(flip, Qt::LeftButton, {}, at);
    EXPECT_FALSE(Record()->hFlip);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Record()->hFlip && flip->isChecked(); }, 20000))
        << "flipped while held";
    if (const QString dir = qEnvironmentVariable("TESSARO_EDITORS_PNG_DIR"); !dir.isEmpty()) {
        // The canvas's redraw of the flipped watermark.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                return editor->IsSettled() && !CanvasView::DoWatermarksLoadStill() &&
                       !page->GetCanvasView()->IsUpdatingImage();
            },
            20000));
        window->grab().save(dir + QStringLiteral("/image-flip-held.png"));
    }
    QTest::mouseRelease(flip, Qt::LeftButton, {}, at);
    EXPECT_FALSE(Record()->hFlip) << "and back when released";
    EXPECT_FALSE(flip->isChecked());
    EXPECT_FALSE(flip->IsPreviewing());
    QTest::mouseClick(flip, Qt::LeftButton, {}, at);
    EXPECT_TRUE(Record()->hFlip) << "a click flips";
    EXPECT_TRUE(flip->isChecked());
}

// The information line follows the thumbnail a moment later, once for a burst of refreshes.
TEST_F(ImageEditorTest, TheInformationLineFollowsTheThumbnail)
{
    ImageWatermarkPanel* editor = Open();
    ASSERT_NE(editor, nullptr);
    PickThroughDialog(editor, Logo(QStringLiteral("line logo.png"), QSize(300, 150)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return editor->imageInfoLabel->text() == "line logo.png"; }, 30000));
    WaitSettled(editor);

    KwAnimationClock clock;
    clock.Install();
    ImageWatermarkPanel::imageInfoNameVsSize = false; // the size form, shown by the next line
    for (int i = 0; i < 3; ++i) editor->UpdateImageView();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return editor->PendingWork() == 0 && editor->IsInfoLinePending(); }, 30000));
    EXPECT_EQ(editor->imageInfoLabel->text(), QStringLiteral("line logo.png"));
    clock.Advance(ImageWatermarkPanel::kInfoLineDelay - 0.05);
    EXPECT_EQ(editor->imageInfoLabel->text(), QStringLiteral("line logo.png"));
    clock.Advance(0.1);
    EXPECT_EQ(editor->imageInfoLabel->text(), QStringLiteral("300 x 150"));
    EXPECT_FALSE(editor->IsInfoLinePending());
    ImageWatermarkPanel::imageInfoNameVsSize = true;
}

} // namespace
