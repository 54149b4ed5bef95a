// The text watermark editor docked in the real window: the controls against the record (text, size in
// both units, spacing, alignment, colours through the colour page, opacity, angle, shadow), tags inserted
// through the real picker over a photo with EXIF data and drawn on the canvas, long texts and markup.
#include "EditorTestFixture.h"
#include "ShellItemServicesScope.h"

#include "editors/KeyboardExt.h"
#include "editors/TSCatalystTagPicker.h"
#include "editors/TextWatermarkPanel.h"

#include "appkit/KwPagePresentation.h"
#include "appkit/KwViewProps.h"
#include "canvas/CanvasView.h"
#include "canvas/CanvasWatermark.h"
#include "canvas/FXTextLayer.h"
#include "model/WatermarkStore.h"
#include "shell/AppSettingsPanel.h"
#include "support/ExifTool.h"
#include "widgets/KwTableCell.h"

#include <QtCore/QTemporaryDir>
#include <QtGui/QClipboard>
#include <QtGui/QImage>
#include <QtWidgets/QLabel>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QToolButton>

#include <cmath>

namespace {

class TextEditorTest : public EditorTest
{
protected:
    ShellItemServicesScope shellItems;
    void RegisterKindPages() override
    {
        // The colour page stands in here: it notes which colour it was opened for.
        KwApp_RegisterPage(QStringLiteral("PickColorPanel"), [this]() -> KwPage* {
            colourPages.push_back(page ? page->watermarkPropertyPageType : -1);
            return nullptr;
        });
        KwApp_RegisterPage(QStringLiteral("PickFontPanel"), {});
    }
    void TearDown() override
    {
        KwApp_RegisterPage(QStringLiteral("PickColorPanel"), {});
        EditorTest::TearDown();
    }
    // A photo of that size, with EXIF tags written by exiftool when there are any.
    void OpenPhoto(const QString& name, QSize size, const QStringList& tags = {})
    {
        const QString path = folder.filePath(name);
        QImage image(size, QImage::Format_RGB32);
        image.fill(QColor(48, 96, 150));
        ASSERT_TRUE(image.save(path, "JPEG", 90));
        if (!tags.isEmpty()) {
            ASSERT_TRUE(WriteWithExifTool(path, tags));
        }
        page->CatalystOpenUrls({QUrl::fromLocalFile(path)});
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                return page->HasPhotoToWatermark() && !page->IsLoadingPhoto() &&
                       !page->GetCanvasView()->GetImage().isNull();
            },
            30000));
    }
    TextWatermarkPanel* OpenText(const QString& text)
    {
        Watermark* record = store->NewWatermark(Watermark::TYPE_TEXT);
        record->name = KwStr("Credit line");
        record->text = KwStr(text);
        id = record->id;
        return OpenEditor<TextWatermarkPanel>(id);
    }
    Watermark* Record() { return store->FindWatermark(id); }
    // Clicks into the text box and puts the caret at the end.
    static void ClickInto(QPlainTextEdit* box)
    {
        QTest::mouseClick(box->viewport(), Qt::LeftButton, {}, QPoint(6, 6));
        ASSERT_TRUE(QTest::qWaitFor([&] { return box->hasFocus(); }, 20000));
        box->moveCursor(QTextCursor::End);
    }
    // Ends the edit of a box by giving the focus to the name field.
    void LeaveBox(TextWatermarkPanel* editor)
    {
        QTest::mouseClick(editor->nameTextBox, Qt::LeftButton);
        ASSERT_TRUE(QTest::qWaitFor([&] { return editor->nameTextBox->hasFocus(); }, 20000));
    }
    // The text the canvas draws for the record.
    QString CanvasText()
    {
        CanvasWatermark* entry = page->GetCanvasView()->GetCanvasWatermark(id);
        auto* layer = entry ? dynamic_cast<FXTextLayer*>(entry->layer.get()) : nullptr;
        return layer ? layer->GetText().GetNSString() : QString();
    }
    TSCatalystTagPicker* OpenPicker(TextWatermarkPanel* editor)
    {
        QTest::mouseClick(editor->keyboardExt->Button(1003), Qt::LeftButton);
        TSCatalystTagPicker* picker = nullptr;
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return (picker = window->findChild<TSCatalystTagPicker*>()) && picker->isVisible(); },
            20000));
        return picker;
    }
    // Searches the token in the picker and clicks its row.
    static void Choose(TSCatalystTagPicker* picker, const QString& token, bool labels)
    {
        if (picker->IncludesLabels() != labels) QTest::mouseClick(picker->includeLabels, Qt::LeftButton);
        QTest::keyClicks(picker->searchField, token);
        const auto& rows = picker->FilteredRows();
        for (size_t i = 0; i < rows.size(); ++i)
            if (rows[i].token == token) {
                QListWidgetItem* item = picker->list->item(int(i));
                QTest::mouseClick(picker->list->viewport(), Qt::LeftButton, {},
                                  picker->list->visualItemRect(item).center());
                return;
            }
        ADD_FAILURE() << "no row " << token.toStdString();
    }

    QTemporaryDir folder;
    double id = 0;
    std::vector<int> colourPages;
};

TEST_F(TextEditorTest, TextCountAlignmentAndMarkup)
{
    OpenPhoto(QStringLiteral("markup.jpg"), QSize(600, 400));
    TextWatermarkPanel* editor = OpenText(QString());
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->textBox->placeholderText(), "Text watermark content");
    EXPECT_FALSE(editor->ValidateWatermark()) << "an empty text";
    ClickInto(editor->textBox);
    QTest::keyClicks(editor->textBox, QStringLiteral("<b>Tom</b> &amp; Jerry"));
    // Every keystroke writes the record; markup stays as typed.
    EXPECT_EQ(Record()->text.GetQString(), "<b>Tom</b> &amp; Jerry");
    EXPECT_TRUE(editor->ValidateWatermark());
    ASSERT_TRUE(QTest::qWaitFor([&] { return editor->infoLabel->text() == "22"; }, 20000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !editor->IsCellShown(editor->alignmentCell); }, 20000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return CanvasText() == "<b>Tom</b> &amp; Jerry"; }, 20000))
        << CanvasText().toStdString();

    // A line feed shows the alignment row, without losing the text box's focus.
    QTest::keyClick(editor->textBox, Qt::Key_Return);
    QTest::keyClicks(editor->textBox, QStringLiteral("2nd"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return editor->infoLabel->text() == "26 (2)"; }, 20000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return editor->IsCellShown(editor->alignmentCell); }, 20000));
    EXPECT_TRUE(editor->textBox->hasFocus());
    ASSERT_TRUE(QTest::qWaitFor([&] { return editor->alignmentBar->isVisible(); }, 20000));
    QTest::mouseClick(editor->alignmentBar->Segment(3), Qt::LeftButton);
    EXPECT_EQ(Record()->textAlignment, 3);
    // Back to one line: natural alignment, no row.
    ClickInto(editor->textBox);
    for (int i = 0; i < 4; ++i) QTest::keyClick(editor->textBox, Qt::Key_Backspace);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !editor->IsCellShown(editor->alignmentCell); }, 20000));
    EXPECT_EQ(Record()->textAlignment, 0);

    // The clear button empties the text.
    ASSERT_TRUE(editor->clearTextButton->isVisible());
    QTest::mouseClick(editor->clearTextButton, Qt::LeftButton);
    EXPECT_TRUE(Record()->text.IsEmpty());
    ASSERT_TRUE(QTest::qWaitFor([&] { return editor->infoLabel->text().isEmpty(); }, 20000));
}

TEST_F(TextEditorTest, LongTextsAndTextsOfTokensOnly)
{
    OpenPhoto(QStringLiteral("long text.jpg"), QSize(400, 300));
    TextWatermarkPanel* editor = OpenText(QStringLiteral("x"));
    ASSERT_NE(editor, nullptr);
    // A pasted text longer than a record's texts may be is cut to the limit, and typing stops there.
    QString longText;
    for (int i = 0; longText.size() < Watermark::kMaxTextLength + 2000; ++i)
        longText += QStringLiteral("line %1 of a long credit, ").arg(i);
    QGuiApplication::clipboard()->setText(longText);
    ClickInto(editor->textBox);
    editor->textBox->selectAll();
    QTest::keyClick(editor->textBox, Qt::Key_V, Qt::ControlModifier);
    QTest::keyClicks(editor->textBox, QStringLiteral(" END"));
    EXPECT_EQ(Record()->text.GetQString(), longText.left(Watermark::kMaxTextLength));
    EXPECT_EQ(editor->textBox->toPlainText(), longText.left(Watermark::kMaxTextLength));
    const QString count = QString::number(Watermark::kMaxTextLength);
    ASSERT_TRUE(QTest::qWaitFor([&] { return editor->infoLabel->text() == count; }, 20000));

    // Only tokens: each is replaced on the canvas.
    editor->textBox->selectAll();
    QTest::keyClicks(editor->textBox, QStringLiteral("%FNAM%WCNT%DIMX"));
    EXPECT_EQ(Record()->text.GetQString(), "%FNAM%WCNT%DIMX");
    ASSERT_TRUE(QTest::qWaitFor([&] { return CanvasText().startsWith("long text"); }, 20000))
        << CanvasText().toStdString();
    EXPECT_FALSE(CanvasText().contains('%')) << CanvasText().toStdString();
    EXPECT_TRUE(CanvasText().endsWith("400")) << CanvasText().toStdString();
}

TEST_F(TextEditorTest, FontSizeOnOneScaleInBothUnits)
{
    OpenPhoto(QStringLiteral("size.jpg"), QSize(1200, 800));
    TextWatermarkPanel* editor = OpenText(QStringLiteral("Size"));
    ASSERT_NE(editor, nullptr);
    // W = 800: m = 4 px, f = 4/800 = 0.005; the slider runs 0.5..50 (per cent of the shorter side).
    EXPECT_FLOAT_EQ(editor->fontSizeSlider->Minimum(), 0.5f);
    EXPECT_FLOAT_EQ(editor->fontSizeSlider->Maximum(), 50.0f);
    EXPECT_EQ(editor->fontSizeUnits->text(), "%");
    // The number typed is the number shown afterwards, and the size is that place on the slider.
    TypeInto(editor->fontSizeTextBox, QStringLiteral("50"));
    PressReturn(editor->fontSizeTextBox);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !editor->fontSizeTextBox->hasFocus(); }, 20000));
    EXPECT_NEAR(Record()->textFontSize, (0.5 * 49.5 + 0.5) * 0.01, 1e-5);
    ASSERT_TRUE(QTest::qWaitFor([&] { return editor->fontSizeTextBox->text() == "50"; }, 20000))
        << editor->fontSizeTextBox->text().toStdString();
    EXPECT_NEAR(editor->fontSizeSlider->Value(), 25.25, 0.01);
    // The slider's ends show 0 and 100.
    for (const auto& [fraction, shown] : {std::pair{0.005f, "0"}, std::pair{0.5f, "100"}}) {
        Record()->textFontSize = fraction;
        editor->UpdateControls();
        EXPECT_EQ(editor->fontSizeTextBox->text(), shown) << fraction;
    }
    // Out of range: half the slider's minimum, twice its maximum.
    for (const auto& [size, kept] : {std::pair{0.001f, 0.0025f}, std::pair{1.2f, 1.0f}}) {
        Record()->textFontSize = size;
        editor->UpdateControls();
        EXPECT_NEAR(Record()->textFontSize, kept, 1e-6) << size;
    }

    // Pixels: the box shows and takes pixels; switching back to fractions maps the pixel range onto
    // the fraction range (W/2 -> 0.5, m -> f).
    Record()->sizeInPixels = 1;
    Record()->textFontSize = 120;
    editor->UpdateControls();
    EXPECT_EQ(editor->fontSizeTextBox->text(), "120");
    EXPECT_EQ(editor->fontSizeUnits->text(), "px");
    EXPECT_FLOAT_EQ(editor->fontSizeSlider->Minimum(), 4.0f);
    EXPECT_FLOAT_EQ(editor->fontSizeSlider->Maximum(), 400.0f);
    TypeInto(editor->fontSizeTextBox, QStringLiteral("400"));
    PressReturn(editor->fontSizeTextBox);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Record()->textFontSize == 400; }, 20000));
    editor->metricsSwitch->Segment(0)->click();
    EXPECT_EQ(Record()->sizeInPixels, 0);
    EXPECT_NEAR(Record()->textFontSize, 0.5, 1e-5);
    EXPECT_EQ(editor->fontSizeTextBox->text(), "100");
    Record()->sizeInPixels = 1;
    Record()->textFontSize = 4;
    editor->metricsSwitch->Segment(0)->click();
    EXPECT_NEAR(Record()->textFontSize, 0.005, 1e-6);
}

TEST_F(TextEditorTest, SpacingColoursEffectsAndTheCommonRows)
{
    TextWatermarkPanel* editor = OpenText(QStringLiteral("Rows"));
    ASSERT_NE(editor, nullptr);
    // Letter spacing read from a record: 0 or less is 1, the kind's limits 0.75..3.5.
    for (const auto& [stored, kept] : {std::pair{0.0f, 1.0f}, std::pair{-2.0f, 1.0f}, std::pair{0.6f, 0.75f},
                                       std::pair{5.0f, 3.5f}, std::pair{1.8f, 1.8f}}) {
        Record()->textArcSpacing = stored;
        editor->UpdateControls();
        EXPECT_FLOAT_EQ(Record()->textArcSpacing, kept) << stored;
        EXPECT_EQ(editor->spacingResetButton->isVisibleTo(editor), kept != 1) << stored;
    }
    QTest::mouseClick(editor->spacingResetButton, Qt::LeftButton);
    EXPECT_FLOAT_EQ(Record()->textArcSpacing, 1);
    // Spacing is typed in per cent, as the other factors.
    TypeInto(editor->spacingTexter, QStringLiteral("250"));
    PressReturn(editor->spacingTexter);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Record()->textArcSpacing == 2.5f; }, 20000))
        << Record()->textArcSpacing << " " << editor->spacingTexter->text().toStdString();

    // Colours: each swatch opens the colour page for its colour, and shows the record's colour.
    QTest::mouseClick(editor->colorButton, Qt::LeftButton);
    QTest::mouseClick(editor->backColorButton, Qt::LeftButton);
    EXPECT_EQ(colourPages, (std::vector<int>{1, 6}));
    Record()->colorR = 1;
    Record()->colorG = 0.5f;
    Record()->colorB = 0;
    editor->UpdateControls();
    float r = 0, g = 0, b = 0;
    editor->colorButton->GetRGB(&r, &g, &b);
    EXPECT_EQ(std::tuple(r, g, b), std::tuple(1.0f, 0.5f, 0.0f));
    DragSlider(editor->backOpacitySlider, 0.5);
    EXPECT_NEAR(Record()->opacity2, 0.5, 0.02);

    // Relief: five segments; the hollow row only for effects 1 and 2; hollow hides the text colour.
    ASSERT_EQ(editor->fx3dSwitch->Count(), 5);
    EXPECT_EQ(editor->fx3dSwitch->Segment(3)->text(), "Engrave 2");
    EXPECT_EQ(editor->fx3dSwitch->Segment(4)->text(), "Emboss 2");
    Record()->fxTransparent = false;
    QTest::mouseClick(editor->fx3dSwitch->Segment(1), Qt::LeftButton);
    EXPECT_EQ(Record()->fx3d, 1);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return editor->fxHollowSwitch->isVisible() && editor->IsSettled(); }, 20000));
    Record()->fxTransparent = false;
    editor->UpdateControls();
    ASSERT_FALSE(editor->fxHollowSwitch->isChecked());
    QTest::mouseClick(editor->fxHollowSwitch, Qt::LeftButton);
    EXPECT_TRUE(editor->fxHollowSwitch->isChecked());
    EXPECT_TRUE(Record()->fxTransparent);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !editor->colorButton->isVisible(); }, 20000));
    QTest::mouseClick(editor->fx3dSwitch->Segment(3), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return !editor->fxHollowSwitch->isVisible() && editor->colorButton->isVisible(); }, 20000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return editor->fxResetButton->isVisible(); }, 20000));
    QTest::mouseClick(editor->fxResetButton, Qt::LeftButton);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return Record()->fx3d == 0 && editor->fxResetButton->isHidden(); }, 20000));

    // The common rows: opacity, angle and shadow.
    TypeInto(editor->opacityTexter, QStringLiteral("35"));
    PressReturn(editor->opacityTexter);
    ASSERT_TRUE(QTest::qWaitFor([&] { return std::fabs(Record()->opacity - 0.35f) < 1e-6f; }, 20000));
    TypeInto(editor->angleTexter, QStringLiteral("-30"));
    PressReturn(editor->angleTexter);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Record()->angle == -30.0f; }, 20000)) << Record()->angle;
    DragSlider(editor->shadowSlider, 0.6);
    EXPECT_TRUE(Record()->shadow);
    EXPECT_GT(Record()->shadowK, 0);

    // No font page in this build: a note says so, the record keeps its font.
    Record()->textFontName = KwStr("No <i>Such</i> Font");
    editor->UpdateControls();
    EXPECT_EQ(editor->fontLabel->text(), "No <i>Such</i> Font");
    EXPECT_EQ(editor->fontLabel->textFormat(), Qt::PlainText);
    QTest::mouseClick(editor->fontButton, Qt::LeftButton);
    QWidget* note = nullptr;
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return (note = QApplication::activePopupWidget()) != nullptr; }, 20000));
    EXPECT_EQ(note->objectName(), "fontPagePlaceholder");
    note->close();
    EXPECT_EQ(Record()->textFontName.GetQString(), "No <i>Such</i> Font");
}

// A photo with the camera's EXIF data: five tags chosen in the picker go into the text at the caret,
// and the canvas draws the photo's values.
TEST_F(TextEditorTest, TagsFromThePickerShowThePhotosValuesOnTheCanvas)
{
    OpenPhoto(QStringLiteral("Harbour at dusk #1.jpg"), QSize(1200, 800),
              {QStringLiteral("-Make=Tessaro"), QStringLiteral("-Model=TS-1 Mark II"),
               QStringLiteral("-ExposureTime=1/250"), QStringLiteral("-FNumber=5.6"),
               QStringLiteral("-ISO=400"), QStringLiteral("-DateTimeOriginal=2024:07:14 18:32:05"),
               QStringLiteral("-GPSLatitude=48.8566"), QStringLiteral("-GPSLatitudeRef=N"),
               QStringLiteral("-GPSLongitude=2.3522"), QStringLiteral("-GPSLongitudeRef=E")});
    TextWatermarkPanel* editor = OpenText(QString());
    ASSERT_NE(editor, nullptr);
    Record()->textFontSize = 0.05f;
    ClickInto(editor->textBox);
    QTest::keyClicks(editor->textBox, QStringLiteral("Shot on "));

    const struct
    {
        const char* token;
        bool labels;
        const char* after;
    } tags[] = {
        {"%META[{TIFF}|Model]", false, ", "},
        {"%CAM_EXPT", true, " "},
        {"%CAM_FNUM", false, "\n"},
        {"%PDATE1", false, " @ "},
        {"%GPS_LA", false, ""},
    };
    for (const auto& tag : tags) {
        TSCatalystTagPicker* picker = OpenPicker(editor);
        ASSERT_NE(picker, nullptr);
        const QPointer<TSCatalystTagPicker> guard(picker);
        const QString before = Record()->text.GetQString();
        Choose(picker, QString::fromUtf8(tag.token), tag.labels);
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return guard.isNull() && Record()->text.GetQString() != before; }, 20000));
        // The caret stands right after the inserted text, no spaces added.
        const QString inserted = tag.labels
                                     ? QStringLiteral("Camera \"Exposure Time\" Value: %1").arg(tag.token)
                                     : QString::fromUtf8(tag.token);
        EXPECT_EQ(Record()->text.GetQString(), before + inserted);
        ASSERT_TRUE(QTest::qWaitFor([&] { return editor->textBox->hasFocus(); }, 20000));
        EXPECT_EQ(editor->textBox->textCursor().position(), int(editor->textBox->toPlainText().size()));
        if (QString::fromUtf8(tag.after) == QLatin1String("\n"))
            QTest::keyClick(editor->textBox, Qt::Key_Return);
        else
            QTest::keyClicks(editor->textBox, QString::fromUtf8(tag.after));
    }
    EXPECT_EQ(Record()->text.GetQString(), "Shot on %META[{TIFF}|Model], Camera \"Exposure Time\" Value: "
                                           "%CAM_EXPT %CAM_FNUM\n%PDATE1 @ %GPS_LA");

    // The canvas draws the values.
    QString drawn;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (drawn = CanvasText()).contains("TS-1 Mark II"); }, 20000))
        << drawn.toStdString();
    EXPECT_FALSE(drawn.contains('%')) << drawn.toStdString();
    EXPECT_TRUE(drawn.contains("Value: 0.004")) << drawn.toStdString();
    EXPECT_TRUE(drawn.contains("5.6")) << drawn.toStdString();
    EXPECT_TRUE(drawn.contains("48.857")) << drawn.toStdString();
    EXPECT_TRUE(drawn.contains("2024")) << drawn.toStdString();

    // A tag for another record than the one the picker was opened for is dropped.
    const QString kept = Record()->text.GetQString();
    editor->InsertPickedTag(-1, QStringLiteral("%WCNT"));
    EXPECT_EQ(Record()->text.GetQString(), kept);

    // The editor docked beside the canvas, light and dark (TESSARO_EDITORS_PNG_DIR keeps the pictures).
    LeaveBox(editor);
    for (const int dark : {0, 1}) {
        AppSettingsPanel::ApplyDarkSkinMode(dark);
        editor->UpdateControls();
        ASSERT_TRUE(QTest::qWaitFor([&] { return editor->IsSettled(); }, 20000)); // the redraws and the skin
        const QImage shot = window->grab().toImage();
        EXPECT_FALSE(shot.isNull());
        if (const QString dir = qEnvironmentVariable("TESSARO_EDITORS_PNG_DIR"); !dir.isEmpty())
            shot.save(QStringLiteral("%1/text-editor-%2.png").arg(dir, dark ? "dark" : "light"));
    }
    AppSettingsPanel::ApplyDarkSkinMode(-1);
}

// Held, the alignment control and the hollow switch let the canvas show what they choose: the alignment
// hides itself until released, the hollow switch shows the other state until released. Quick clicks
// choose and toggle as usual.
TEST_F(TextEditorTest, HoldingAlignmentOrHollowPreviewsOnTheCanvas)
{
    TextWatermarkPanel* editor = OpenText(QStringLiteral("Line 1\nLine 2"));
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return editor->alignmentBar->isVisible() && editor->IsSettled(); }, 20000));
    QWidget* segment = editor->alignmentBar->Segment(2);
    QTest::mousePress(segment, Qt::LeftButton, {}, segment->rect().center());
    EXPECT_EQ(Record()->textAlignment, 2) << "chosen as the press begins";
    ASSERT_TRUE(QTest::qWaitFor([&] { return KwViewProps::Alpha(editor->alignmentBar) == 0.0f; }, 20000))
        << "hidden while held";
    QTest::mouseRelease(segment, Qt::LeftButton, {}, segment->rect().center());
    EXPECT_FLOAT_EQ(KwViewProps::Alpha(editor->alignmentBar), 1.0f);
    EXPECT_EQ(Record()->textAlignment, 2);
    QTest::mouseClick(editor->alignmentBar->Segment(1), Qt::LeftButton);
    EXPECT_EQ(Record()->textAlignment, 1);
    EXPECT_FLOAT_EQ(KwViewProps::Alpha(editor->alignmentBar), 1.0f);

    // The hollow switch (offered with effect 1).
    Record()->fx3d = 1;
    Record()->fxTransparent = false;
    editor->UpdateControls();
    EffectTransparentSwitch* hollow = editor->fxHollowSwitch;
    ASSERT_TRUE(QTest::qWaitFor([&] { return hollow->isVisible() && editor->IsSettled(); }, 20000));
    const QPoint at = hollow->rect().center();
    QTest::mousePress(hollow, Qt::LeftButton, {}, at);
    EXPECT_FALSE(Record()->fxTransparent);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Record()->fxTransparent && hollow->isChecked(); }, 20000))
        << "the other state is shown while held";
    QTest::mouseRelease(hollow, Qt::LeftButton, {}, at);
    EXPECT_FALSE(Record()->fxTransparent) << "and taken back when released";
    EXPECT_FALSE(hollow->isChecked());
    EXPECT_EQ(KwViewProps::Tag(hollow), 0);
    QTest::mouseClick(hollow, Qt::LeftButton, {}, at);
    EXPECT_TRUE(Record()->fxTransparent) << "a click toggles";
    EXPECT_TRUE(hollow->isChecked());

    // While the text is being typed, a click on the switch ends the typing, keeping the text, and toggles.
    ClickInto(editor->textBox);
    QTest::keyClicks(editor->textBox, QStringLiteral(" end"));
    QTest::mouseClick(hollow, Qt::LeftButton, {}, at);
    EXPECT_FALSE(editor->textBox->hasFocus());
    EXPECT_FALSE(Record()->fxTransparent);
    EXPECT_EQ(Record()->text.GetQString(), "Line 1\nLine 2 end");
}

// Under the rows, the effects lab's button and its note; the lab gets the photo, the text, the font and
// the colour, and the record stays as it was. Beside the text colour, the photo's colours.
TEST_F(TextEditorTest, TheEffectsLabFooterAndThePhotoPalette)
{
    OpenPhoto(QStringLiteral("Palette 50% off.jpg"), QSize(400, 300));
    TextWatermarkPanel* editor = OpenText(QStringLiteral("Sale"));
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return editor->IsSettled(); }, 20000));
    ASSERT_NE(editor->effectsLabButton, nullptr);
    EXPECT_EQ(editor->effectsLabButton->text(), "Experimental Effects Lab…");
    EXPECT_EQ(editor->effectsLabNote->text(), "Preview new relief effects without changing this watermark.");
    // Without the lab in this build the button cannot be used, and says why.
    EXPECT_FALSE(editor->effectsLabButton->isEnabled());
    EXPECT_FALSE(editor->effectsLabButton->toolTip().isEmpty());

    // The photo palette: the photo's colour becomes the text's.
    QToolButton* palette = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            palette = editor->colorCell->findChild<QToolButton*>(QStringLiteral("photoPaletteButton"));
            return palette && palette->isVisible();
        },
        20000));
    QTest::mouseClick(palette, Qt::LeftButton);
    QToolButton* chip = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            QWidget* popover = QApplication::activePopupWidget();
            chip = popover ? popover->findChild<QToolButton*>(QStringLiteral("photoPaletteColor0")) : nullptr;
            return chip && chip->isVisible();
        },
        20000));
    QTest::mouseClick(chip, Qt::LeftButton);
    EXPECT_NEAR(Record()->colorR, 48 / 255.0, 0.03);
    EXPECT_NEAR(Record()->colorG, 96 / 255.0, 0.03);
    EXPECT_NEAR(Record()->colorB, 150 / 255.0, 0.03);
    float r = 0, g = 0, b = 0;
    editor->colorButton->GetRGB(&r, &g, &b);
    EXPECT_EQ(std::tuple(r, g, b), std::tuple(Record()->colorR, Record()->colorG, Record()->colorB));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !QApplication::activePopupWidget(); }, 20000));

    // With the lab registered the button opens it.
    QPointer<KwPage> lab;
    KwApp_RegisterPage(QString::fromLatin1(TextWatermarkPanel::kEffectsLabPage), [&lab]() -> KwPage* {
        lab = new KwPage;
        lab->resize(600, 400);
        return lab;
    });
    editor->OnPresentPage();
    ASSERT_TRUE(editor->effectsLabButton->isEnabled());
    Record()->textFontName = KwStr("DejaVu Sans");
    const Watermark before = *Record();
    editor->effectsLabButton->click();
    KwApp_RegisterPage(QString::fromLatin1(TextWatermarkPanel::kEffectsLabPage), {});
    ASSERT_TRUE(lab);
    EXPECT_EQ(lab->property("labText").toString(), "Sale");
    EXPECT_EQ(lab->property("labFont").value<QFont>().family(), "DejaVu Sans");
    EXPECT_EQ(lab->property("labFont").value<QFont>().pointSizeF(), 72);
    EXPECT_EQ(lab->property("labColor").value<QColor>(),
              QColor::fromRgbF(Record()->colorR, Record()->colorG, Record()->colorB, 1));
    EXPECT_FALSE(lab->property("labPhoto").value<QImage>().isNull());
    EXPECT_TRUE(Record()->IsEqual(before));
    ASSERT_TRUE(QTest::qWaitFor([&] { return lab && lab->isVisible(); }, 20000));
    KwApp_DismissPage(lab);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !lab || !lab->isVisible(); }, 20000));
}

} // namespace
