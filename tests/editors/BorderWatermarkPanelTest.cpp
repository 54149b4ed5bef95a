// The border watermark editor docked in the real window over a 3000 x 2000 photo: its own size row (the
// picture editor's scale row is not on the page, so a change of units converts the size once), the inset,
// the shadow radius, the style picker's absence, and a frame exported on a photo.
#include "PictureExportTest.h"

#include "editors/BorderWatermarkPanel.h"

#include "model/ClipArtStore.h"

#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QToolButton>

namespace {

class BorderEditorTest : public PictureExportTest
{
protected:
    void SetUp() override
    {
        PictureExportTest::SetUp();
        if (!GetClipArtStore().IsLoaded()) GetClipArtStore().Load();
    }
    BorderWatermarkPanel* Open(float scale)
    {
        return OpenNew<BorderWatermarkPanel>(Watermark::TYPE_BORDER, [&](Watermark& w) {
            w.clipArtId = ClipArtStore::GetNameId("Solid Frame");
            w.imageScale = scale;
            w.borderInset = 0.1f;
            w.sizeInPixels = 0;
            w.colorR = 0.9f, w.colorG = 0.5f, w.colorB = 0.1f;
            w.opacity = 1;
        });
    }
};

TEST_F(BorderEditorTest, TheSizeRowConvertsOnceAndTheRangesFollowThePhoto)
{
    OpenPhoto(QSize(3000, 2000), QColor(60, 90, 120));
    ASSERT_NE(GetClipArtStore().FindItem(ClipArtStore::GetNameId("Solid Frame")), nullptr);
    BorderWatermarkPanel* editor = Open(0.4f);
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->GetHelpTopic(), 11);
    // The page holds one size row: no scale row of the picture editor.
    EXPECT_EQ(editor->scaleSlider, nullptr);
    EXPECT_EQ(editor->scaleTextBox, nullptr);
    EXPECT_EQ(editor->findChild<QWidget*>(QStringLiteral("scaleSlider")), nullptr);
    EXPECT_EQ(editor->pickImageButton->text(), QStringLiteral("Choose Style"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return editor->borderScaleLabel->text() == "Thickness"; }, 20000));
    // Solid frame, scale0 0.5: thickness shown as imageScale x 25 x 0.5, inset x 50.
    EXPECT_EQ(editor->borderScaleTextBox->text(), QStringLiteral("5.0"));
    EXPECT_EQ(editor->insetEditBox->text(), QStringLiteral("5.0"));
    EXPECT_FLOAT_EQ(editor->borderScaleSlider->Minimum(), 0.06f);
    EXPECT_FLOAT_EQ(editor->insetSlider->Maximum(), 0.5f);
    EXPECT_EQ(editor->imageInfoLabel->text(), QStringLiteral("Solid Frame"));

    // To pixels: h = 1000, the size runs 8 to 500, the inset 0 to 200, the size converted once.
    Record()->sizeInPixels = 1;
    editor->UpdateMetricsUI(true);
    EXPECT_NEAR(Record()->imageScale, (0.4 - 0.06) * 492 / 0.94 + 8, 0.01);
    EXPECT_NEAR(Record()->borderInset, 0.1 * 200 / 0.5, 0.01);
    EXPECT_FLOAT_EQ(editor->borderScaleSlider->Maximum(), 500);
    EXPECT_FLOAT_EQ(editor->insetSlider->Maximum(), 200);
    EXPECT_EQ(editor->borderScaleLabel->text(), QStringLiteral("Size"));
    EXPECT_EQ(editor->scaleUnitLabel->text(), QStringLiteral("px"));
    TypeIntoField(editor->borderScaleTextBox, QStringLiteral("9999"));
    PressReturn(editor->borderScaleTextBox);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Record()->imageScale == 500; }, 20000));

    // Back to percent: 500 px is the top of the range again.
    Record()->sizeInPixels = 0;
    editor->UpdateMetricsUI(true);
    EXPECT_NEAR(Record()->imageScale, 1.0, 0.001);
    EXPECT_EQ(editor->borderScaleTextBox->text(), QStringLiteral("12.5"));
}

TEST_F(BorderEditorTest, ShadowRadiusAndOpacity)
{
    OpenPhoto(QSize(1200, 800), QColor(60, 90, 120));
    BorderWatermarkPanel* editor = Open(0.3f);
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return editor->shadowRadiusSlider->width() > 50; }, 20000));
    DragSlider(editor->shadowRadiusSlider, 0.5);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Record()->shadow && Record()->borderShadowRadius > 0; }, 20000));
    EXPECT_FLOAT_EQ(Record()->shadowK, 0.5f);
    DragSlider(editor->shadowRadiusSlider, 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Record()->shadow; }, 20000));
    EXPECT_EQ(Record()->shadowK, 0);
    EXPECT_EQ(editor->shadowRadiusValueLabel->text(), QStringLiteral("0.0%"));

    // Without the pickers installed, the style button says so.
    KwApp_RegisterPage(QStringLiteral("PickClipArtPanel"), {});
    Click(editor->pickImageButton);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return editor->findChild<QLabel*>(QStringLiteral("clipArtPagePlaceholder")) != nullptr; },
        20000));
}

// An orange solid frame exported on a photo: the frame lies along the edges, the middle is the photo.
TEST_F(BorderEditorTest, AFrameExportedOnAPhoto)
{
    OpenPhoto(QSize(1200, 800), QColor(60, 90, 120));
    BorderWatermarkPanel* editor = Open(0.4f);
    ASSERT_NE(editor, nullptr);
    Record()->borderInset = 0;
    editor->UpdateControls();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !editor->imageView->pixmap().isNull(); }, 30000));
    GrabForLooking(QStringLiteral("border-editor.png"));
    BarAction(editor, "inspectorDone")->trigger();
    const QString exported = ExportPhoto();
    ASSERT_FALSE(exported.isEmpty());
    KeepForLooking(exported, QStringLiteral("border-export.png"));
    const QImage photo(exported);
    ASSERT_EQ(photo.size(), QSize(1200, 800));
    const QColor edge = photo.pixelColor(4, 400), middle = photo.pixelColor(600, 400);
    EXPECT_GT(edge.red(), 180) << edge.name().toStdString();
    EXPECT_LT(edge.blue(), 80);
    EXPECT_NEAR(middle.red(), 60, 12);
    EXPECT_NEAR(middle.blue(), 120, 12);
}

} // namespace
