// The arc-text editor docked in the real window: one line of text, the radius in both units (and its
// conversion when the unit changes), size-to-fit, the start angle, the letters' direction and the inner
// circle.
#include "EditorTestFixture.h"
#include "ShellItemServicesScope.h"

#include "editors/ArcTextWatermarkPanel.h"
#include "editors/KeyboardExt.h"

#include "canvas/CanvasView.h"
#include "model/WatermarkStore.h"

#include <QtCore/QTemporaryDir>
#include <QtGui/QClipboard>
#include <QtGui/QImage>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QToolButton>

namespace {

class ArcEditorTest : public EditorTest
{
protected:
    ShellItemServicesScope shellItems;
    void RegisterKindPages() override
    {
        KwApp_RegisterPage(QStringLiteral("PickColorPanel"), [this]() -> KwPage* {
            colourPages.push_back(page ? page->watermarkPropertyPageType : -1);
            return nullptr;
        });
    }
    void TearDown() override
    {
        KwApp_RegisterPage(QStringLiteral("PickColorPanel"), {});
        EditorTest::TearDown();
    }
    ArcTextWatermarkPanel* OpenArc()
    {
        const QString path = folder.filePath(QStringLiteral("arc & circle.jpg"));
        QImage image(900, 600, QImage::Format_RGB32);
        image.fill(QColor(30, 60, 90));
        EXPECT_TRUE(image.save(path, "JPEG", 90));
        page->CatalystOpenUrls({QUrl::fromLocalFile(path)});
        EXPECT_TRUE(
            QTest::qWaitFor([&] { return page->HasPhotoToWatermark() && !page->IsLoadingPhoto(); }, 30000));
        Watermark* record = store->NewWatermark(Watermark::TYPE_ARC_TEXT);
        record->name = KwStr("Round stamp");
        record->text = KwStr("AROUND THE WORLD");
        id = record->id;
        return OpenEditor<ArcTextWatermarkPanel>(id);
    }
    Watermark* Record() { return store->FindWatermark(id); }

    QTemporaryDir folder;
    double id = 0;
    std::vector<int> colourPages;
};

TEST_F(ArcEditorTest, OneLineNoEffectsAndTheKindsRanges)
{
    ArcTextWatermarkPanel* editor = OpenArc();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->GetHelpTopic(), 6);
    // No line feed button, the tag button stays; no relief rows.
    EXPECT_TRUE(editor->keyboardExt->Button(1004)->isHidden());
    EXPECT_FALSE(editor->keyboardExt->Button(1003)->isHidden());
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return !editor->fx3dSwitch->isVisible() && !editor->fxHollowSwitch->isVisible(); }, 20000));
    EXPECT_TRUE(editor->colorButton->isVisible());
    EXPECT_FLOAT_EQ(editor->spacingSlider->Minimum(), 0.7f);
    for (const auto& [stored, kept] : {std::pair{0.6f, 0.6f}, std::pair{0.4f, 0.5f}, std::pair{3.4f, 3.0f}}) {
        Record()->textArcSpacing = stored;
        editor->UpdateControls();
        EXPECT_FLOAT_EQ(Record()->textArcSpacing, kept) << stored;
    }
    Record()->fx3d = 2;
    Record()->fxTransparent = true;
    editor->UpdateControls();
    EXPECT_EQ(Record()->fx3d, 0);
    EXPECT_FALSE(Record()->fxTransparent);

    // A pasted line feed becomes a space.
    QGuiApplication::clipboard()->setText(QStringLiteral("TWO\nLINES"));
    QTest::mouseClick(editor->textBox->viewport(), Qt::LeftButton, {}, QPoint(6, 6));
    ASSERT_TRUE(QTest::qWaitFor([&] { return editor->textBox->hasFocus(); }, 20000));
    editor->textBox->selectAll();
    QTest::keyClick(editor->textBox, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(Record()->text.GetQString(), "TWO LINES");
    QTest::mouseClick(editor->nameTextBox, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return editor->textBox->toPlainText() == "TWO LINES"; }, 20000));
}

TEST_F(ArcEditorTest, RadiusAngleSwitchesAndInnerCircle)
{
    ArcTextWatermarkPanel* editor = OpenArc();
    ASSERT_NE(editor, nullptr);
    // The radius in per cent.
    TypeInto(editor->radiusTextBox, QStringLiteral("35"));
    PressReturn(editor->radiusTextBox);
    ASSERT_TRUE(QTest::qWaitFor([&] { return std::fabs(Record()->textArcRadius - 0.35f) < 1e-6f; }, 20000));
    EXPECT_EQ(editor->radiusMeticsUnits->text(), "%");
    TypeInto(editor->radiusTextBox, QStringLiteral("250"));
    PressReturn(editor->radiusTextBox);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Record()->textArcRadius == 1.0f; }, 20000));

    // The start angle: clamped to the slider; an empty box or a text that is no number leaves the angle
    // as it was; the slider snaps to 90.
    TypeInto(editor->angle0TextBox, QStringLiteral("250"));
    PressReturn(editor->angle0TextBox);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Record()->textArcAngle0 == 180.0f; }, 20000));
    TypeInto(editor->angle0TextBox, QStringLiteral("-45"));
    PressReturn(editor->angle0TextBox);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Record()->textArcAngle0 == -45.0f; }, 20000));
    TypeInto(editor->angle0TextBox, QString());
    QTest::keyClick(editor->angle0TextBox, Qt::Key_Backspace);
    PressReturn(editor->angle0TextBox);
    TypeInto(editor->angle0TextBox, QStringLiteral("abc"));
    PressReturn(editor->angle0TextBox);
    // A number typed after them lands; the texts before it changed nothing.
    TypeInto(editor->radiusTextBox, QStringLiteral("35"));
    PressReturn(editor->radiusTextBox);
    ASSERT_TRUE(QTest::qWaitFor([&] { return std::fabs(Record()->textArcRadius - 0.35f) < 1e-6f; }, 20000));
    EXPECT_EQ(Record()->textArcAngle0, -45.0f);
    DragSlider(editor->angle0Slider, 0.751);
    EXPECT_FLOAT_EQ(Record()->textArcAngle0, 90.0f);

    // Size to fit turns the radius off; the radius slider turns size to fit off.
    QTest::mouseClick(editor->sizeToFitSwitch, Qt::LeftButton);
    EXPECT_TRUE(Record()->textArcSizeToFit);
    EXPECT_FALSE(editor->radiusSlider->isEnabled());
    EXPECT_FALSE(editor->radiusTextBox->isEnabled());
    EXPECT_FALSE(editor->radiusTitle->isEnabled());
    QTest::mouseClick(editor->sizeToFitSwitch, Qt::LeftButton);
    EXPECT_FALSE(Record()->textArcSizeToFit);
    EXPECT_TRUE(editor->radiusSlider->isEnabled());
    Record()->textArcSizeToFit = true;
    editor->radiusSlider->setEnabled(true);
    DragSlider(editor->radiusSlider, 0.4);
    EXPECT_FALSE(Record()->textArcSizeToFit);
    EXPECT_FALSE(editor->sizeToFitSwitch->isChecked());
    EXPECT_NEAR(Record()->textArcRadius, 0.4, 0.02);

    // The letters face outward; the inner circle's colour page and opacity.
    QTest::mouseClick(editor->faceSwitch, Qt::LeftButton);
    EXPECT_TRUE(Record()->textArcOutward);
    QTest::mouseClick(editor->innerCircleColorButton, Qt::LeftButton);
    EXPECT_EQ(colourPages, std::vector<int>{8});
    DragSlider(editor->innerCircleOpacitySlider, 0.3);
    EXPECT_NEAR(Record()->opacity3, 0.3, 0.02);
}

TEST_F(ArcEditorTest, ARadiusInPixelsBecomesTheFractionAtTheSamePlace)
{
    ArcTextWatermarkPanel* editor = OpenArc();
    ASSERT_NE(editor, nullptr);
    // The pixel slider runs from the automatic radius to the shorter side (600): its ends are 0 and 1.
    const float automatic = page->GetCanvasView()->GetTextArcAutoRadius();
    ASSERT_GT(automatic, 0);
    ASSERT_LT(automatic, 600);
    for (const auto& [pixels, fraction] :
         {std::pair{600.0f, 1.0f}, std::pair{automatic, 0.0f}, std::pair{(automatic + 600) / 2, 0.5f}}) {
        Record()->sizeInPixels = 1;
        Record()->textArcRadius = pixels;
        editor->metricsSwitch->Segment(0)->click();
        EXPECT_EQ(Record()->sizeInPixels, 0);
        EXPECT_NEAR(Record()->textArcRadius, fraction, 0.01) << pixels;
        EXPECT_FLOAT_EQ(editor->radiusSlider->Maximum(), 1.0f);
    }
    EXPECT_FLOAT_EQ(ArcTextWatermarkPanel::RadiusPixelsToFraction(900, 100, 600), 1.0f);
    EXPECT_FLOAT_EQ(ArcTextWatermarkPanel::RadiusPixelsToFraction(50, 100, 600), 0.0f);
}

} // namespace
