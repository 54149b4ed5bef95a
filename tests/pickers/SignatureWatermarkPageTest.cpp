// The signature editor docked in the running window, worked as a user works it: strokes drawn with the
// mouse on the canvas, the tool buttons, the sketch window, the mode buttons and a photo chosen in the
// real file dialog; the record, its files and the photo exported with the signature follow.
#include "pickers/SignatureWatermarkPage.h"
#include "pickers/DrawSignatureCanvas.h"

#include "editors/EditorTestFixture.h"

#include "canvas/CanvasView.h"
#include "core/KwFile.h"
#include "core/KwFileStack.h"
#include "core/KwLocalize.h"
#include "core/KwSettings.h"
#include "editors/KwEditorsInstall.h"
#include "model/Watermark.h"
#include "model/WatermarkStore.h"
#include "shell/AppSettingsPanel.h"
#include "support/LookTestUtil.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtCore/QUrl>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QDialog>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QToolButton>

#include <atomic>
#include <cmath>
#include <random>
#include <thread>

namespace {

class SignatureEditorTest : public EditorTest
{
protected:
    void RegisterKindPages() override
    {
        KwEditors_RegisterKindPage(Watermark::TYPE_SIGNATURE, [] { return new SignatureWatermarkPage; });
    }
    void TearDown() override
    {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (qobject_cast<QDialog*>(widget)) widget->close();
        EditorTest::TearDown();
        static_cast<void>(KwFileDeleteSetting(SignatureWatermarkPage::kSuppressScanMessageKey));
    }
    Watermark* Record() { return store->FindWatermark(id); }
    QString FileOf(const char* name)
    {
        return WatermarkStore::GetWatermarkFilePath(Record(), KwStr(name)).GetQString();
    }
    SignatureWatermarkPage* OpenNewSignature()
    {
        Watermark* record = store->NewWatermark(Watermark::TYPE_SIGNATURE);
        record->name = KwStr("Ann's signature");
        id = record->id;
        SignatureWatermarkPage* editor = ShownEditor<SignatureWatermarkPage>(id);
        if (!editor) return nullptr;
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                return editor->signatureCanvas->isVisible() && editor->signatureCanvas->width() > 150 &&
                       DrawSignatureCanvas::UndoCount() == 1;
            },
            20000));
        return editor;
    }
    // A stroke with the mouse: press, a few moves with the button held, release.
    static void Stroke(QWidget* canvas, QPoint from, QPoint to, int steps = 8)
    {
        QTest::mousePress(canvas, Qt::LeftButton, {}, from);
        for (int i = 1; i <= steps; ++i) {
            const QPoint at = from + (to - from) * i / steps + QPoint(0, (i % 2) * 3);
            QMouseEvent move(QEvent::MouseMove, QPointF(at), canvas->mapToGlobal(QPointF(at)), Qt::NoButton,
                             Qt::LeftButton, {});
            QApplication::sendEvent(canvas, &move);
        }
        QTest::mouseRelease(canvas, Qt::LeftButton, {}, to);
    }
    // The group applied: the canvas idle and the record holding a picture of that size (any when empty).
    bool WaitApplied(DrawSignatureCanvas* canvas, QSize size = {})
    {
        return QTest::qWaitFor(
            [&] {
                const Watermark* record = Record();
                return record && !canvas->IsFingerDrawing() && !record->imageFileName.IsEmpty() &&
                       record->imageWidth > 0 &&
                       (size.isEmpty() || QSize(int(record->imageWidth), int(record->imageHeight)) == size);
            },
            20000);
    }
    QSize PictureSize() { return QSize(int(Record()->imageWidth), int(Record()->imageHeight)); }
    // The modal file dialog the page opened, once shown.
    QFileDialog* WaitForPhotoDialog()
    {
        QFileDialog* dialog = nullptr;
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                for (QWidget* widget : QApplication::topLevelWidgets())
                    if (widget->objectName() == QLatin1String("signaturePhotoDialog") && widget->isVisible())
                        dialog = qobject_cast<QFileDialog*>(widget);
                return dialog != nullptr;
            },
            20000));
        return dialog;
    }
    // Types the path into the dialog's name field and presses Return, as a user does.
    static void ChooseFile(QFileDialog* dialog, const QString& path)
    {
        auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(name, nullptr);
        name->setFocus();
        name->setText(path);
        QTest::keyClick(name, Qt::Key_Return);
    }
    static QRect InkBox(const QImage& image)
    {
        QRect box;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (qAlpha(image.pixel(x, y)) != 0) box |= QRect(x, y, 1, 1);
        return box;
    }
    double id = 0;
};

// Strokes are applied a moment after the last one, cropped to the ink, as one undo step each group; undo
// and redo walk the steps, a new stroke after an undo drops the redo step, and clear empties the record
// for good.
TEST_F(SignatureEditorTest, DrawUndoRedoAndClear)
{
    SignatureWatermarkPage* editor = OpenNewSignature();
    ASSERT_NE(editor, nullptr);
    DrawSignatureCanvas* canvas = editor->signatureCanvas;
    EXPECT_TRUE(editor->IsCurrentMode(SignatureWatermarkPage::DrawMode));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !editor->contrastSlider->isVisible(); }, 20000));
    EXPECT_EQ(editor->imageInfoLabel->text(), KwLocalize(QStringLiteral("WATERMARK > SIGNATURE > DRAW-IT")));
    // Undo right after opening: only the first step is recorded, nothing changes.
    QTest::mouseClick(editor->undoBarButton, Qt::LeftButton);
    EXPECT_TRUE(Record()->imageFileName.IsEmpty());
    EXPECT_TRUE(editor->isImageEmpty());

    // A: a wide stroke.
    const int w = canvas->width(), h = canvas->height();
    Stroke(canvas, {w / 5, h / 2}, {w * 4 / 5, h / 2});
    EXPECT_TRUE(canvas->IsWaitingToApply());
    ASSERT_TRUE(QTest::qWaitFor([&] { return canvas->AreAntsShown(); }, 20000));
    ASSERT_TRUE(WaitApplied(canvas));
    const QSize a = PictureSize();
    EXPECT_GE(a.width(), w / 2);
    EXPECT_GE(a.height(), 48); // the crop's minimum height
    EXPECT_EQ(Record()->imageFileName.GetQString(), QStringLiteral("image.png"));
    EXPECT_EQ(QImage(FileOf("image.png")).size(), a);
    EXPECT_EQ(Record()->signatureMode, 2);
    EXPECT_TRUE(editor->ValidateWatermark());
    ASSERT_TRUE(QTest::qWaitFor([&] { return canvas->clearButton->isVisible(); }, 20000));
    EXPECT_TRUE(canvas->infoLabel->isVisible());
    EXPECT_EQ(canvas->infoLabel->text(), QStringLiteral("%1 x %2").arg(a.width()).arg(a.height()));

    // B: a tall stroke beside it makes the picture taller.
    Stroke(canvas, {w / 2, h / 8}, {w / 2 + 10, h * 7 / 8});
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return !canvas->IsFingerDrawing() && PictureSize().height() > a.height(); }, 20000));
    const QSize b = PictureSize();
    EXPECT_TRUE(editor->undoBarButton->isEnabled());
    EXPECT_FALSE(editor->redoBarButton->isEnabled());

    QTest::mouseClick(editor->undoBarButton, Qt::LeftButton);
    ASSERT_TRUE(WaitApplied(canvas, a));
    EXPECT_TRUE(QTest::qWaitFor([&] { return editor->redoBarButton->isEnabled(); }, 20000));
    QTest::mouseClick(editor->redoBarButton, Qt::LeftButton);
    ASSERT_TRUE(WaitApplied(canvas, b));

    // After an undo a new stroke drops the redo step.
    QTest::mouseClick(editor->undoBarButton, Qt::LeftButton);
    ASSERT_TRUE(WaitApplied(canvas, a));
    Stroke(canvas, {w / 4, h / 4}, {w / 3, h / 3});
    ASSERT_TRUE(QTest::qWaitFor([&] { return !canvas->IsFingerDrawing() && PictureSize() != a; }, 20000));
    EXPECT_EQ(DrawSignatureCanvas::undoSlotIndex, 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !editor->redoBarButton->isEnabled(); }, 20000));

    // Clear: the record loses its picture, the mode is empty, and undo brings nothing back.
    ASSERT_TRUE(QTest::qWaitFor([&] { return editor->clearBarButton->isEnabled(); }, 20000));
    QTest::mouseClick(editor->clearBarButton, Qt::LeftButton);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return Record()->imageFileName.IsEmpty() && editor->isImageEmpty(); }, 20000));
    EXPECT_FALSE(QFile::exists(FileOf("image.png")));
    EXPECT_FALSE(editor->ValidateWatermark());
    EXPECT_EQ(editor->imageInfoLabel->text(), KwLocalize(QStringLiteral("WATERMARK > SIGNATURE > DRAW-IT")));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return !canvas->clearButton->isVisible() && !canvas->infoLabel->isVisible(); }, 20000));
    QTest::mouseClick(editor->undoBarButton, Qt::LeftButton);
    QTest::qWait(200);
    EXPECT_TRUE(Record()->imageFileName.IsEmpty());
    EXPECT_TRUE(InkBox(canvas->Bitmap()).isEmpty());
}

// Strokes with short pauses form one group, applied together as one step; a stroke drawn in a corner
// comes back centred in the canvas.
TEST_F(SignatureEditorTest, QuickStrokesAreOneStepAndComeBackCentred)
{
    SignatureWatermarkPage* editor = OpenNewSignature();
    ASSERT_NE(editor, nullptr);
    DrawSignatureCanvas* canvas = editor->signatureCanvas;
    const int w = canvas->width();
    for (int i = 0; i < 3; ++i) {
        Stroke(canvas, {20, 20 + 25 * i}, {20 + w / 2, 25 + 25 * i});
        QTest::qWait(150);
        EXPECT_TRUE(canvas->IsFingerDrawing()) << i;
    }
    ASSERT_TRUE(WaitApplied(canvas));
    EXPECT_EQ(DrawSignatureCanvas::UndoCount(), 2); // the opening state and the one group
    ASSERT_TRUE(QTest::qWaitFor([&] { return !InkBox(canvas->Bitmap()).isEmpty(); }, 20000));
    const QImage bitmap = canvas->Bitmap();
    const QRect ink = InkBox(bitmap);
    EXPECT_NEAR(ink.center().x(), bitmap.width() / 2, 3);
    EXPECT_NEAR(ink.center().y(), bitmap.height() / 2, 3);
}

// A stored picture three times the canvas's pixel size: the bitmap keeps its resolution, and a stroke at
// brush size 30 is 90 bitmap pixels wide.
TEST_F(SignatureEditorTest, BrushWidthFollowsThePictureResolution)
{
    Watermark* record = store->NewWatermark(Watermark::TYPE_SIGNATURE);
    id = record->id;
    record->signatureBrushSize = 45; // clamped when the page opens
    SignatureWatermarkPage* editor = ShownEditor<SignatureWatermarkPage>(id);
    ASSERT_NE(editor, nullptr);
    DrawSignatureCanvas* canvas = editor->signatureCanvas;
    ASSERT_TRUE(QTest::qWaitFor([&] { return canvas->isVisible() && canvas->width() > 150; }, 20000));
    EXPECT_FLOAT_EQ(Record()->signatureBrushSize, 30);
    EXPECT_EQ(editor->brushSizeTexter->text(), QStringLiteral("30"));
    // A picture whose longer side is three times the canvas's.
    const QSize pixels = canvas->CanvasPixelSize();
    QImage picture(pixels * 3, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    QPainter(&picture).fillRect(QRect(QPoint(0, 0), picture.size()).adjusted(10, 10, -10, -10),
                                QColor(0, 0, 0, 40));
    ASSERT_TRUE(editor->SetWatermarkImage(KwImage(picture)));
    editor->OnDrawModeButton(); // already drawing: only scrolls
    canvas->Activate();
    // The bitmap takes the picture's resolution (up to the screen's longer side).
    ASSERT_TRUE(QTest::qWaitFor([&] { return canvas->CanvasSizeK().width() > 2; }, 20000));
    const double k = std::max(canvas->CanvasSizeK().width(), canvas->CanvasSizeK().height());
    const int y = canvas->height() / 2;
    Stroke(canvas, {canvas->width() / 4, y}, {canvas->width() * 3 / 4, y}, 2);
    // Measured while the group waits: the column in the middle of the stroke.
    const QImage bitmap = canvas->Bitmap();
    const int x = bitmap.width() / 2;
    int top = -1, bottom = -1;
    for (int row = 0; row < bitmap.height(); ++row)
        if (qAlpha(bitmap.pixel(x, row)) == 255) {
            if (top < 0) top = row;
            bottom = row;
        }
    EXPECT_NEAR(bottom - top + 1, 30 * k, 4 + k);
    // The reset button brings the brush back to 10.
    ASSERT_TRUE(QTest::qWaitFor([&] { return editor->brushResetButton->isVisible(); }, 20000));
    QTest::mouseClick(editor->brushResetButton, Qt::LeftButton);
    EXPECT_FLOAT_EQ(Record()->signatureBrushSize, 10);
    ASSERT_TRUE(WaitApplied(canvas));
}

// A built-in sample is never drawn on: the first stroke goes to a new active copy; Cancel deletes the
// copy and makes the sample active again with its picture and name.
TEST_F(SignatureEditorTest, TheFirstStrokeOnASampleGoesToACopy)
{
    Watermark* record = store->NewWatermark(Watermark::TYPE_SIGNATURE);
    record->name = KwStr("Sample signature");
    id = record->id;
    QImage picture(300, 100, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    QPainter(&picture).fillRect(20, 40, 260, 20, Qt::black);
    ASSERT_TRUE(store->SetWatermarkImage(id, KwImage(picture), KwStr()));
    record = Record();
    record->isDefault = true;
    record->selected = true;
    record->signatureMode = 0; // a scanned sample
    store->SetWatermarkImage0(id, KwImage(picture));
    const double sampleId = id;
    const QString sampleImage = FileOf("image.png");
    const QString samplePhoto = FileOf("image0.jpg");
    ASSERT_TRUE(QFile::exists(samplePhoto));
    const int before = store->watermarks.numberOfItems;
    SignatureWatermarkPage* editor = ShownEditor<SignatureWatermarkPage>(id);
    ASSERT_NE(editor, nullptr);
    EXPECT_TRUE(editor->IsCurrentMode(SignatureWatermarkPage::ScanMode));
    QTest::mouseClick(editor->drawButton, Qt::LeftButton);
    DrawSignatureCanvas* canvas = editor->signatureCanvas;
    ASSERT_TRUE(QTest::qWaitFor([&] { return canvas->isVisible() && canvas->width() > 150; }, 20000));
    // Switching the mode alone changes nothing in the record.
    EXPECT_EQ(Record()->signatureMode, 0);
    Stroke(canvas, {60, 60}, {canvas->width() - 60, 90});
    ASSERT_TRUE(QTest::qWaitFor([&] { return store->watermarks.numberOfItems == before + 1; }, 20000));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return editor->LiveWatermark() && editor->LiveWatermark()->id != sampleId; }, 20000));
    const double copyId = editor->LiveWatermark()->id;
    id = copyId;
    ASSERT_TRUE(WaitApplied(canvas));
    EXPECT_EQ(Record()->signatureMode, 2);
    EXPECT_TRUE(Record()->selected);
    EXPECT_FALSE(Record()->isDefault);
    const Watermark* sample = store->FindWatermark(sampleId);
    ASSERT_NE(sample, nullptr);
    EXPECT_FALSE(sample->selected);
    EXPECT_TRUE(sample->isDefault);
    EXPECT_EQ(sample->signatureMode, 0);
    EXPECT_EQ(sample->name.GetQString(), QStringLiteral("Sample signature"));
    EXPECT_TRUE(QFile::exists(sampleImage));
    EXPECT_TRUE(QFile::exists(samplePhoto));
    EXPECT_EQ(QImage(sampleImage).size(), picture.size());

    QAction* cancel = BarAction(editor, "editorCancel");
    ASSERT_NE(cancel, nullptr);
    cancel->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return store->FindWatermark(copyId) == nullptr; }, 20000));
    ASSERT_NE(store->FindWatermark(sampleId), nullptr);
    EXPECT_TRUE(store->FindWatermark(sampleId)->selected);
    EXPECT_TRUE(QFile::exists(sampleImage));
}

// The sketch window: the canvas fills the screen; Done keeps the sketch, Cancel puts back the drawing of
// the moment the window opened.
TEST_F(SignatureEditorTest, FullScreenSketchDoneAndCancel)
{
    SignatureWatermarkPage* editor = OpenNewSignature();
    ASSERT_NE(editor, nullptr);
    DrawSignatureCanvas* canvas = editor->signatureCanvas;
    Stroke(canvas, {40, canvas->height() / 2}, {canvas->width() - 40, canvas->height() / 2});
    ASSERT_TRUE(WaitApplied(canvas));
    const QSize before = PictureSize();
    const QImage beforeImage(FileOf("image.png"));

    for (const bool keep : {false, true}) {
        QTest::mouseClick(editor->fullScreenBarButton, Qt::LeftButton);
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return canvas->SketchWindow() && canvas->SketchWindow()->isVisible(); }, 20000));
        QWidget* sketch = canvas->SketchWindow();
        EXPECT_TRUE(sketch->isFullScreen());
        EXPECT_EQ(canvas->window(), sketch);
        EXPECT_FALSE(canvas->fullScreenButton->isVisible());
        ASSERT_TRUE(QTest::qWaitFor([&] { return canvas->width() > editor->width(); }, 20000));
        Stroke(canvas, {canvas->width() / 2, 60}, {canvas->width() / 2 + 30, canvas->height() - 60});
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return !canvas->IsFingerDrawing() && PictureSize() != before; }, 20000));
        const QSize sketched = PictureSize();
        if (keep) {
            sketch->grab().save(QDir::temp().filePath(QStringLiteral("tessaro-signature-sketch.png")));
        }
        auto* button = sketch->findChild<QPushButton*>(keep ? QStringLiteral("sketchDoneButton")
                                                            : QStringLiteral("sketchCancelButton"));
        ASSERT_NE(button, nullptr);
        QTest::mouseClick(button, Qt::LeftButton);
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return canvas->SketchWindow() == nullptr && canvas->window() == window.get(); }, 20000));
        EXPECT_TRUE(canvas->isVisible());
        if (keep) {
            EXPECT_EQ(PictureSize(), sketched);
        } else {
            ASSERT_TRUE(WaitApplied(canvas, before));
            EXPECT_EQ(QImage(FileOf("image.png")).convertToFormat(QImage::Format_ARGB32),
                      beforeImage.convertToFormat(QImage::Format_ARGB32));
            // The steps drawn before and in the sketch window stay in the undo stack: Undo is offered.
            EXPECT_TRUE(editor->undoBarButton->isEnabled());
        }
    }
}

// A photo of a signature chosen in the file dialog: kept as "image0.jpg", scanned at the record's
// contrast; the typed contrast scans it again; the hint comes once and can be turned off; a blank sheet
// turns the contrast number red.
TEST_F(SignatureEditorTest, ScanAPhotoChosenInTheFileDialog)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // Handwriting on paper that darkens towards one corner.
    QImage photo(900, 600, QImage::Format_RGB32);
    std::mt19937 random(3);
    std::uniform_int_distribution<int> grain(-8, 8);
    for (int y = 0; y < photo.height(); ++y)
        for (int x = 0; x < photo.width(); ++x) {
            const int v = std::clamp(int(252 - 60.0 * (x + y) / 1500) + grain(random), 0, 255);
            photo.setPixel(x, y, qRgb(v, v, v));
        }
    {
        QPainter painter(&photo);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(QColor(20, 20, 60), 8, Qt::SolidLine, Qt::RoundCap));
        QPainterPath path(QPointF(200, 320));
        path.cubicTo(260, 180, 330, 430, 420, 300);
        path.cubicTo(500, 200, 560, 420, 690, 310);
        painter.drawPath(path);
    }
    const QString path = folder.filePath(QStringLiteral("Ann's signature – 50% (scan).jpg"));
    ASSERT_TRUE(photo.save(path, "JPG", 95));
    const QString blank = folder.filePath(QStringLiteral("blank sheet.png"));
    QImage white(600, 400, QImage::Format_RGB32);
    white.fill(Qt::white);
    ASSERT_TRUE(white.save(blank));

    SignatureWatermarkPage* editor = OpenNewSignature();
    ASSERT_NE(editor, nullptr);
    QTest::mouseClick(editor->pickButton, Qt::LeftButton);
    EXPECT_TRUE(editor->IsCurrentMode(SignatureWatermarkPage::PickMode));
    QFileDialog* dialog = WaitForPhotoDialog();
    ASSERT_NE(dialog, nullptr);
    // Cancelled: the record is as it was; the contrast row shows and the picture's rows wait.
    dialog->reject();
    EXPECT_EQ(Record()->signatureMode, 2);
    EXPECT_FALSE(editor->ValidateWatermark());
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return editor->contrastSlider->isVisible() && !editor->signatureCanvas->isVisible(); }, 20000));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return !editor->angleSlider->isEnabled() && !editor->contrastSlider->isEnabled(); }, 20000));
    EXPECT_TRUE(editor->pickHintView->isVisible());
    EXPECT_TRUE(editor->pickHintView->isEnabled());

    // Chosen: scanned at the preset contrast, where the shaded paper still counts as ink.
    EXPECT_FLOAT_EQ(Record()->scanContrast, 0.74f);
    QTest::mouseClick(editor->pickButton, Qt::LeftButton);
    dialog = WaitForPhotoDialog();
    ASSERT_NE(dialog, nullptr);
    ChooseFile(dialog, path);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return Record()->signatureMode == 1 && Record()->imageWidth > 0 && editor->ScansInFlight() == 0;
        },
        30000));
    EXPECT_TRUE(QFile::exists(FileOf("image0.jpg")));
    EXPECT_FALSE(Record()->scanEmpty);
    EXPECT_GT(Record()->imageWidth, 700);
    EXPECT_TRUE(editor->ValidateWatermark());
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return editor->contrastSlider->isEnabled() && editor->angleSlider->isEnabled(); }, 20000));

    // The hint dialog, once; its switch turns it off.
    QDialog* hint = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return (hint = qobject_cast<QDialog*>(editor->PostScanMessage())) && hint->isVisible(); },
        20000));
    EXPECT_EQ(hint->findChild<QLabel*>(QStringLiteral("signatureHintText"))->text(),
              KwLocalize(QStringLiteral("LwS-cQ-ADZ.text")));
    QTest::mouseClick(hint->findChild<QCheckBox*>(QStringLiteral("signatureHintSwitch")), Qt::LeftButton);
    EXPECT_EQ(KwFileLoadNumSetting(SignatureWatermarkPage::kSuppressScanMessageKey, 0), 1);
    hint->accept();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));

    // A lower contrast typed into the box scans the kept photo again: only the writing remains.
    TypeInto(editor->contrastTexter, QStringLiteral("45"));
    PressReturn(editor->contrastTexter);
    ASSERT_TRUE(QTest::qWaitFor([&] { return std::fabs(Record()->scanContrast - 0.45f) < 1e-4; }, 20000));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return Record()->imageWidth < 600 && editor->ScansInFlight() == 0; }, 30000));
    EXPECT_NEAR(Record()->imageWidth, 500, 30);
    const QImage scanned(FileOf("image.png"));
    ASSERT_FALSE(scanned.isNull());
    EXPECT_EQ(qAlpha(scanned.pixel(0, 0)), 0);
    scanned.save(QDir::temp().filePath(QStringLiteral("tessaro-signature-scanned.png")));

    // A blank sheet: an empty scan, the contrast number in red.
    QTest::mouseClick(editor->pickButton, Qt::LeftButton);
    dialog = WaitForPhotoDialog();
    ASSERT_NE(dialog, nullptr);
    ChooseFile(dialog, blank);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Record()->scanEmpty && editor->ScansInFlight() == 0; }, 30000));
    EXPECT_TRUE(editor->contrastTexter->property("scanEmpty").toBool());
    EXPECT_EQ(PictureSize(), QSize(16, 16));
    // The hint stays off.
    QTest::qWait(700);
    EXPECT_EQ(editor->PostScanMessage(), nullptr);
}

} // namespace

namespace {

// A drawn signature, kept with Done, is burned into a photo exported with it.
// The contrast number stays readable in either skin, and follows a change of skin while it is shown.
TEST_F(SignatureEditorTest, TheContrastNumberIsReadableInBothSkins)
{
    SignatureWatermarkPage* editor = OpenNewSignature();
    ASSERT_NE(editor, nullptr);
    QTest::mouseClick(editor->pickButton, Qt::LeftButton);
    QFileDialog* dialog = WaitForPhotoDialog();
    ASSERT_NE(dialog, nullptr);
    dialog->reject();
    ASSERT_TRUE(QTest::qWaitFor([&] { return editor->contrastTexter->isVisible(); }, 20000));
    for (const int dark : {0, 1, 0}) {
        AppSettingsPanel::ApplyDarkSkinMode(dark);
        QCoreApplication::processEvents();
        const QImage shot = editor->contrastTexter->grab().toImage();
        const TextContrast number = MeasureTextContrast(shot, shot.rect().adjusted(2, 2, -2, -2));
        EXPECT_GE(number.ratio, 4.5) << (dark ? "dark: " : "light: ") << number.text.name().toStdString()
                                     << " on " << number.back.name().toStdString();
    }
    AppSettingsPanel::ApplyDarkSkinMode(-1);
}

TEST_F(SignatureEditorTest, ADrawnSignatureIsExportedOnAPhoto)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString photoPath = folder.filePath(QStringLiteral("holiday – beach #2.png"));
    QImage photo(1200, 800, QImage::Format_RGB32);
    photo.fill(QColor(150, 200, 235));
    ASSERT_TRUE(photo.save(photoPath));
    page->CatalystOpenUrls({QUrl::fromLocalFile(photoPath)});
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return page->HasPhotoToWatermark() && !page->IsLoadingPhoto(); }, 30000));

    SignatureWatermarkPage* editor = OpenNewSignature();
    ASSERT_NE(editor, nullptr);
    DrawSignatureCanvas* canvas = editor->signatureCanvas;
    const int w = canvas->width(), h = canvas->height();
    // A name in two strokes: a wave and an underline.
    QTest::mousePress(canvas, Qt::LeftButton, {}, QPoint(w / 6, h / 2));
    for (int i = 1; i <= 24; ++i) {
        const QPoint at(w / 6 + i * (w * 2 / 3) / 24, int(h / 2 - std::sin(i * 0.8) * h / 5));
        QMouseEvent move(QEvent::MouseMove, QPointF(at), canvas->mapToGlobal(QPointF(at)), Qt::NoButton,
                         Qt::LeftButton, {});
        QApplication::sendEvent(canvas, &move);
    }
    QTest::mouseRelease(canvas, Qt::LeftButton, {}, QPoint(w * 5 / 6, h / 2));
    Stroke(canvas, {w / 5, h * 3 / 4}, {w * 4 / 5, h * 3 / 4 + 6});
    ASSERT_TRUE(WaitApplied(canvas));
    QAction* done = BarAction(editor, "inspectorDone");
    ASSERT_NE(done, nullptr);
    done->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return Record() && Record()->selected; }, 20000));

    const QString out = folder.filePath(QStringLiteral("holiday – signed.png"));
    std::atomic<bool> finished{false};
    bool written = false;
    std::thread worker([&] {
        written = page->WatermarkPhoto(KwFilePath(out));
        finished = true;
    });
    _KwAsyncYieldWhile([&] { return !finished; });
    worker.join();
    ASSERT_TRUE(written);
    const QImage exported(out);
    ASSERT_EQ(exported.size(), photo.size());
    int dark = 0;
    for (int y = 0; y < exported.height(); y += 2)
        for (int x = 0; x < exported.width(); x += 2) {
            const QColor c = exported.pixelColor(x, y);
            if (c.red() + c.green() + c.blue() < 200) ++dark;
        }
    EXPECT_GT(dark, 200);
    exported.save(QDir::temp().filePath(QStringLiteral("tessaro-signature-exported.png")));
}

} // namespace
