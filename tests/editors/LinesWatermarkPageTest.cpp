// The lines editor docked in the running window: the shape, size and width with their reset buttons, the
// corner marks and the colour page.
#include "EditorTestFixture.h"
#include "ShellItemServicesScope.h"

#include "editors/LinesWatermarkPage.h"

#include "model/WatermarkStore.h"

#include <QtWidgets/QToolButton>

namespace {

// Drives the lines editor with clicks and typed text and checks the stored record after each step;
// where a test value is written straight to the record, UpdateControls brings the controls in
// line. Record() looks the watermark up by id on each call, so id must be set first. The colour
// page is registered as a factory that only notes the page type it was asked under.
class LinesEditorTest : public EditorTest
{
protected:
    ShellItemServicesScope shellItems;
    void RegisterKindPages() override
    {
        // Returning nullptr means no colour page is built; -1 marks a request made while there is
        // no main page.
        KwApp_RegisterPage(QStringLiteral("PickColorPanel"), [this]() -> KwPage* {
            colourPages.push_back(page ? page->watermarkPropertyPageType : -1);
            return nullptr;
        });
    }
    void TearDown() override
    {
        // The factory captures this fixture, so it is replaced before the base teardown runs.
        KwApp_RegisterPage(QStringLiteral("PickColorPanel"), {});
        EditorTest::TearDown();
    }
    Watermark* Record() { return store->FindWatermark(id); }
    double id = 0;
    std::vector<int> colourPages;
};

TEST_F(LinesEditorTest, ShapeSizeWidthCornersAndColour)
{
    Watermark* record = store->NewWatermark(Watermark::TYPE_LINES);
    record->name = KwStr("Thirds");
    id = record->id;
    LinesWatermarkPage* editor = ShownEditor<LinesWatermarkPage>(id);
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->GetHelpTopic(), 12);
    EXPECT_EQ(Record()->linesType, 2);
    EXPECT_EQ(editor->shapeSwitch->SelectedIndex(), 2);
    QTest::mouseClick(editor->shapeSwitch->Segment(0), Qt::LeftButton);
    EXPECT_EQ(Record()->linesType, 0);

    // The reset buttons show beyond a hundredth from the default.
    for (const auto& limit : {std::pair{0.905f, false}, {0.92f, true}}) {
        // Against the default 0.9, 0.905 is 0.005 off and hides the button, 0.92 is 0.02 off and
        // shows it. The shown case comes last so that the click after the loop has a visible
        // button.
        const float size = limit.first;
        const bool shown = limit.second;
        Record()->linesSize = size;
        editor->UpdateControls();
        EXPECT_TRUE(QTest::qWaitFor([&] { return editor->sizeResetButton->isVisible() == shown; }, 20000))
            << size;
    }
    QTest::mouseClick(editor->sizeResetButton, Qt::LeftButton);
    EXPECT_FLOAT_EQ(Record()->linesSize, 0.9f);

    // Typed values are kept as typed (only dragging snaps).
    TypeInto(editor->sizeTexter, QStringLiteral("52"));
    // The field takes percent: 52 becomes 0.52.
    PressReturn(editor->sizeTexter);
    ASSERT_TRUE(QTest::qWaitFor([&] { return std::fabs(Record()->linesSize - 0.52f) < 1e-6; }, 20000));

    QTest::mouseClick(editor->cornersCheck, Qt::LeftButton);
    EXPECT_TRUE(Record()->linesCorners);
    Record()->linesWidth = 0.4f;
    editor->UpdateControls();
    ASSERT_TRUE(QTest::qWaitFor([&] { return editor->widthResetButton->isVisible(); }, 20000));
    QTest::mouseClick(editor->widthResetButton, Qt::LeftButton);
    EXPECT_FLOAT_EQ(Record()->linesWidth, 0.13f);
    // The width reset also clears the corner marks switched on above.
    EXPECT_FALSE(Record()->linesCorners);
    EXPECT_FALSE(editor->cornersCheck->isChecked());

    QTest::mouseClick(editor->colorButton, Qt::LeftButton);
    // Equality with a one-element vector also proves that the page was requested exactly once.
    EXPECT_EQ(colourPages, std::vector<int>{16});
}

} // namespace
