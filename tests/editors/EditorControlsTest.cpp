// Every control of the editors in step with the record both ways, through the real widgets: sliders
// dragged with the mouse, segments and switches clicked, numbers typed with their units and snapping;
// and the record changed underneath, shown by every control.
#include "EditorTestFixture.h"

#include "editors/EditorFieldInfo.h"
#include "editors/EditorSync.h"

#include "model/WatermarkStore.h"

#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QLabel>

#include <cmath>

namespace {

using namespace EditorSync;

TEST(EditorSync, FactorsNumberTextsAndSnapping)
{
    struct Factor
    {
        float minimum, maximum;
        int tag;
        float factor;
    };
    const Factor factors[] = {{0, 1, 0, 100},  {-180, 180, 0, 1},  {-3.1415927f, 3.1415927f, 0, 57.29578f},
                              {0, 50, 888, 2}, {0.01f, 1, 0, 100}, {0, 10, 0, 1}};
    for (const Factor& f : factors)
        EXPECT_FLOAT_EQ(DisplayFactor(f.minimum, f.maximum, f.tag), f.factor) << f.maximum;

    struct Text
    {
        float shown;
        const char* text;
    };
    const Text texts[] = {{75, "75"},   {12.5f, "12.5"}, {12.0f, "12"},
                          {-45, "-45"}, {0.04f, "0"},    {99998.9f, "99998.9"}};
    for (const Text& t : texts) EXPECT_EQ(FormatNumber(t.shown).value_or("none"), t.text) << t.shown;
    EXPECT_FALSE(FormatNumber(99999).has_value());
    EXPECT_FALSE(FormatNumber(NAN).has_value());
    EXPECT_EQ(FormatPlainNumber(3.004f), "3");
    EXPECT_EQ(FormatPlainNumber(3.7f), "3.7");

    // A 300-point angle slider snaps within 7.2 degrees.
    const float threshold = SnapThreshold(-180, 180, 300);
    EXPECT_FLOAT_EQ(threshold, 7.2f);
    EXPECT_EQ(Snap(40, kAngleSnaps, threshold), 45);
    EXPECT_EQ(Snap(37, kAngleSnaps, threshold), 37);
    EXPECT_EQ(Snap(-178, kAngleSnaps, threshold), -180);
    float first = 0, last = 0;
    ASSERT_TRUE(SnapBounds(kOpacitySnaps, &first, &last));
    EXPECT_EQ(first, 0.01f);
    EXPECT_EQ(last, 1.0f);

    struct Parse
    {
        const char* text;
        bool number;
        double value;
    };
    const Parse parses[] = {{"12", true, 12},    {" 12.5 ", true, 12.5}, {"12,5", true, 12.5},
                            {"-3", true, -3},    {"", false, 0},         {"-", false, 0},
                            {".", false, 0},     {"abc", false, 0},      {"nan", false, 0},
                            {"1e400", false, 0}, {"12a", false, 0},      {"inf", false, 0}};
    for (const Parse& p : parses) {
        const auto value = ParseNumber(QString::fromLatin1(p.text));
        EXPECT_EQ(value.has_value(), p.number) << p.text;
        if (p.number && value) {
            EXPECT_DOUBLE_EQ(*value, p.value) << p.text;
        }
    }
}

TEST(EditorFieldInfo, ControlsFindTheirFieldsByKey)
{
    EXPECT_EQ(EditorField_Member<float>("angle"), &Watermark::angle);
    EXPECT_EQ(EditorField_Member<float>("opacity"), &Watermark::opacity);
    EXPECT_EQ(EditorField_Member<int32_t>("fx3d"), &Watermark::fx3d);
    EXPECT_EQ(EditorField_Member<bool>("hFlip"), &Watermark::hFlip);
    EXPECT_EQ(EditorField_Member<float>("fx3d"), nullptr); // not a float
    EXPECT_EQ(EditorField_Member<float>("no such field"), nullptr);
    const EditorFieldInfo angle = EditorField_Info("angle");
    EXPECT_TRUE(angle.known);
    EXPECT_EQ(angle.minimum, -180);
    EXPECT_EQ(angle.maximum, 180);
    EXPECT_EQ(angle.labelKey, "EDITOR > ANGLE");
    EXPECT_DOUBLE_EQ(EditorField_Info("opacity").defaultValue, 0.75);
}

using ControlSyncTest = EditorTest;

// The user works a control: the record takes the value.
TEST_F(ControlSyncTest, ControlsWriteTheRecord)
{
    const double id = store->NewWatermark(Watermark::TYPE_GRAPHIC)->id;
    WatermarkPropsPanel* editor = OpenEditor(id);
    ASSERT_NE(editor, nullptr);
    const auto record = [&] { return store->FindWatermark(id); };
    const auto near = [](float a, float b, float tolerance) { return std::fabs(a - b) <= tolerance; };

    // Sliders, dragged: the angle's snapping keeps to its table and range; opacity in hundredths.
    DragSlider(editor->angleSlider, 1.0);
    EXPECT_EQ(record()->angle, 180);
    DragSlider(editor->angleSlider, 0.625); // 45 degrees, within the snap distance
    EXPECT_EQ(record()->angle, 45);
    DragSlider(editor->opacitySlider, 0.0);
    EXPECT_FLOAT_EQ(record()->opacity, 0.01f) << "the snap table's first entry bounds it";
    DragSlider(editor->opacitySlider, 0.5);
    EXPECT_TRUE(near(record()->opacity, 0.5f, 0.011f)) << record()->opacity;
    DragSlider(editor->shadowSlider, 0.5);
    EXPECT_TRUE(record()->shadow);
    DragSlider(editor->shadowSlider, 0.0);
    EXPECT_FALSE(record()->shadow) << "the shadow slider at its minimum turns the shadow off";

    // Typed numbers, in the units the box shows.
    struct Typed
    {
        QLineEdit* box;
        const char* text;
        float Watermark::*field;
        float value;
    };
    const Typed typed[] = {{editor->opacityTexter, "100", &Watermark::opacity, 1.0f},
                           {editor->opacityTexter, "0", &Watermark::opacity, 0.01f},
                           {editor->opacityTexter, "12,5", &Watermark::opacity, 0.125f},
                           {editor->angleTexter, "200", &Watermark::angle, 180},
                           {editor->angleTexter, "-30", &Watermark::angle, -30}};
    for (const Typed& t : typed) {
        TypeInto(t.box, QString::fromLatin1(t.text));
        PressReturn(t.box);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !t.box->hasFocus(); }, 20000));
        EXPECT_TRUE(near(record()->*t.field, t.value, 1e-5f)) << t.text << " gave " << record()->*t.field;
    }
    // A minus sign is refused by the opacity box and taken by the angle box.
    TypeInto(editor->opacityTexter, QStringLiteral("-5"));
    EXPECT_EQ(editor->opacityTexter->text(), "5");
    PressReturn(editor->opacityTexter);

    // Segments and switches, clicked.
    QTest::mouseClick(editor->fx3dSwitch->Segment(3), Qt::LeftButton);
    EXPECT_EQ(record()->fx3d, 3);
    QTest::mouseClick(editor->hFlipSwitch, Qt::LeftButton);
    EXPECT_TRUE(record()->hFlip);
    QTest::mouseClick(editor->vFlipSwitch, Qt::LeftButton);
    EXPECT_TRUE(record()->vFlip);
    QTest::mouseClick(editor->hFlipSwitch, Qt::LeftButton);
    EXPECT_FALSE(record()->hFlip);

    // The reset button: no turn, no mirror.
    ASSERT_TRUE(editor->angleResetButton->isVisible());
    QTest::mouseClick(editor->angleResetButton, Qt::LeftButton);
    EXPECT_EQ(record()->angle, 0);
    EXPECT_FALSE(record()->vFlip);
}

// The record changes underneath: every control shows it.
TEST_F(ControlSyncTest, ControlsShowTheRecord)
{
    const double id = store->NewWatermark(Watermark::TYPE_TEXT)->id;
    WatermarkPropsPanel* editor = OpenEditor(id);
    ASSERT_NE(editor, nullptr);
    struct Row
    {
        float angle, opacity;
        int fx3d;
        bool hFlip, shadow;
        float shadowK;
        int hPin, vPin;
        bool tile;
        const char* angleText;
        const char* opacityText;
        const char* position;
    };
    const Row rows[] = {
        {45, 0.75f, 2, true, true, 0.5f, 1, 3, false, "45", "75", "Right-Top"},
        {-12.5f, 0.125f, 0, false, false, 0.5f, 2, 2, false, "-12.5", "12.5", "Center-Center"},
        {0, 1, 4, false, true, 1, 0, 1, false, "0", "100", "---Bottom"},
        {90, 0.01f, 1, true, false, 0, 3, 3, true, "90", "1", "Tiled"},
    };
    for (const Row& row : rows) {
        Watermark* record = store->FindWatermark(id);
        record->angle = row.angle;
        record->opacity = row.opacity;
        record->fx3d = row.fx3d;
        record->hFlip = row.hFlip;
        record->shadow = row.shadow;
        record->shadowK = row.shadowK;
        record->horPosPin = row.hPin;
        record->verPosPin = row.vPin;
        record->tile = row.tile;
        record->shadowR = 0.2f;
        editor->UpdateControls();
        EXPECT_EQ(editor->angleTexter->text(), row.angleText);
        EXPECT_NEAR(editor->angleSlider->Value(), row.angle, 0.05);
        EXPECT_EQ(editor->opacityTexter->text(), row.opacityText);
        EXPECT_NEAR(editor->opacitySlider->Value(), row.opacity, 0.001);
        EXPECT_EQ(editor->fx3dSwitch->SelectedIndex(), row.fx3d);
        EXPECT_EQ(editor->hFlipSwitch->isChecked(), row.hFlip);
        EXPECT_NEAR(editor->shadowSlider->Value(), row.shadow ? row.shadowK : 0, 0.001);
        EXPECT_EQ(editor->positionLabel->text(), row.position);
        float r = 0, g = 0, b = 0;
        editor->shadowColorButton->GetRGB(&r, &g, &b);
        EXPECT_FLOAT_EQ(r, 0.2f);
        // Showing the record wrote nothing back (a shadow that is off keeps the slider at its minimum).
        EXPECT_EQ(store->FindWatermark(id)->angle, row.angle);
        EXPECT_EQ(store->FindWatermark(id)->opacity, row.opacity);
    }
    // The units row shows only while sizes are in pixels, and switches them back to fractions.
    KwTableCell* units = editor->metricsCell;
    ASSERT_TRUE(QTest::qWaitFor([&] { return !editor->IsCellShown(units); }, 20000));
    store->FindWatermark(id)->sizeInPixels = 1;
    editor->UpdateControls();
    ASSERT_TRUE(QTest::qWaitFor([&] { return editor->IsCellShown(units); }, 20000));
    EXPECT_EQ(editor->metricsSwitch->SelectedIndex(), 1);
    EXPECT_EQ(editor->GetMetricsUnitStr(), "px");
}

} // namespace
