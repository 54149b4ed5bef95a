// Every control of the editors in step with the record both ways, through the real widgets: sliders
// dragged with the mouse, segments and switches clicked, numbers typed with their units and snapping;
// and the record changed underneath, shown by every control.
#include "EditorTestFixture.h"

#include "editors/EditorFieldInfo.h"
#include "editors/EditorSync.h"

#include "appkit/KwAnimationClock.h"
#include "appkit/KwAppAnimation.h"
#include "appkit/KwViewProps.h"
#include "canvas/CanvasView.h"
#include "model/WatermarkStore.h"

#include <QtCore/QVariantAnimation>
#include <QtGui/QClipboard>
#include <QtGui/QContextMenuEvent>
#include <QtGui/QGuiApplication>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMenu>
#include <QtWidgets/QToolButton>

#include <cmath>
#include <numbers>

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
    const Text texts[] = {{75, "75"},          {12.5f, "12.5"},       {12.0f, "12"},     {-45, "-45"},
                          {0.04f, "0"},        {99998.9f, "99998.9"}, {14.99998f, "15"}, {0.96f, "1"},
                          {-14.99998f, "-15"}, {-0.04f, "0"}};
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

// The timed behaviours of the controls, on the animation clock: presses held, icons turning, the name's
// reminder.
class ControlTimingTest : public EditorTest
{
protected:
    WatermarkPropsPanel* Open()
    {
        id = store->NewWatermark(Watermark::TYPE_TEXT)->id;
        WatermarkPropsPanel* editor = OpenEditor(id);
        if (editor) {
            EXPECT_TRUE(QTest::qWaitFor([&] { return editor->IsSettled(); }, 20000));
        }
        // From here on time moves only when the test moves it. One endless animation keeps the clock
        // running, so that Qt's animation timer never starts again from another time; what was still
        // running ends first.
        clock.Install();
        keepRunning.setStartValue(0.0);
        keepRunning.setEndValue(1.0);
        keepRunning.setDuration(1000);
        keepRunning.setLoopCount(-1);
        keepRunning.start();
        clock.Advance(1);
        return editor;
    }
    static int Pulses(WatermarkPropsPanel* editor)
    {
        int shown = 0;
        for (QWidget* pulse :
             editor->nameTextBox->parentWidget()->findChildren<QWidget*>(QStringLiteral("namePulse")))
            shown += pulse->isVisible() ? 1 : 0;
        return shown;
    }
    CanvasView* Canvas() { return page->GetCanvasView(); }

    double id = 0;
    KwAnimationClock clock;
    QVariantAnimation keepRunning;
};

TEST_F(ControlTimingTest, AHeldReliefHidesItselfThenTracksUntilReleased)
{
    WatermarkPropsPanel* editor = Open();
    ASSERT_NE(editor, nullptr);
    QWidget* segment = editor->fx3dSwitch->Segment(2);
    const QPoint at = segment->rect().center();

    // A quick tap chooses the segment, and nothing more.
    QTest::mousePress(segment, Qt::LeftButton, {}, at);
    EXPECT_EQ(store->FindWatermark(id)->fx3d, 2) << "chosen as the press begins";
    clock.Advance(0.1);
    QTest::mouseRelease(segment, Qt::LeftButton, {}, at);
    clock.Advance(0.5);
    EXPECT_FLOAT_EQ(KwViewProps::Alpha(editor->fx3dSwitch), 1.0f);
    EXPECT_FALSE(Canvas()->IsTracking());

    // Held: hidden after 0.15 s, tracked by the canvas after 0.25 s, back when released.
    segment = editor->fx3dSwitch->Segment(4);
    QTest::mousePress(segment, Qt::LeftButton, {}, at);
    EXPECT_EQ(store->FindWatermark(id)->fx3d, 4);
    clock.Advance(0.12);
    EXPECT_FLOAT_EQ(KwViewProps::Alpha(editor->fx3dSwitch), 1.0f);
    clock.Advance(0.05);
    EXPECT_FLOAT_EQ(KwViewProps::Alpha(editor->fx3dSwitch), 0.0f);
    EXPECT_FALSE(Canvas()->IsTracking());
    clock.Advance(0.1);
    EXPECT_TRUE(Canvas()->IsTracking());
    EXPECT_EQ(editor->focusedView, editor->fx3dSwitch);
    QTest::mouseRelease(segment, Qt::LeftButton, {}, at);
    EXPECT_FLOAT_EQ(KwViewProps::Alpha(editor->fx3dSwitch), 1.0f);
    EXPECT_FALSE(Canvas()->IsTracking());
    EXPECT_EQ(editor->focusedView, nullptr);
    EXPECT_EQ(store->FindWatermark(id)->fx3d, 4);
}

// Also mended: a mirror switch stayed the focused control after its toggle and wrote its state back over
// the reset of the rotation.
TEST_F(ControlTimingTest, MirrorIconsTurnAndTheResetButtonFades)
{
    WatermarkPropsPanel* editor = Open();
    ASSERT_NE(editor, nullptr);
    auto* icon = qobject_cast<EditorFlipIcon*>(editor->hFlipIcon);
    ASSERT_NE(icon, nullptr);
    clock.Advance(0.05);
    EXPECT_DOUBLE_EQ(icon->Turn(), -std::numbers::pi) << "an icon not mirrored rests half a turn round";
    EXPECT_TRUE(editor->angleResetButton->isHidden() || KwViewProps::Alpha(editor->angleResetButton) < 0.01f);

    // Mirrored: the icon turns back over 0.3 s; the reset button fades in to 0.55.
    QTest::mouseClick(editor->hFlipSwitch, Qt::LeftButton);
    ASSERT_TRUE(store->FindWatermark(id)->hFlip);
    clock.Advance(0.15);
    EXPECT_GT(icon->Turn(), -std::numbers::pi);
    EXPECT_LT(icon->Turn(), 0);
    clock.Advance(0.2);
    EXPECT_DOUBLE_EQ(icon->Turn(), 0);
    EXPECT_FALSE(editor->angleResetButton->isHidden());
    EXPECT_NEAR(KwViewProps::Alpha(editor->angleResetButton), 0.55, 0.01);

    // The reset turns the icon back and fades the button out.
    QTest::mouseClick(editor->angleResetButton, Qt::LeftButton);
    EXPECT_FALSE(store->FindWatermark(id)->hFlip);
    clock.Advance(0.4);
    EXPECT_DOUBLE_EQ(icon->Turn(), -std::numbers::pi);
    EXPECT_TRUE(editor->angleResetButton->isHidden() || KwViewProps::Alpha(editor->angleResetButton) < 0.01f);
    // A hidden button takes no clicks.
    EXPECT_TRUE(editor->angleResetButton->testAttribute(Qt::WA_TransparentForMouseEvents));
}

TEST_F(ControlTimingTest, TheNameReminderPulsesOnceMoreAfterThirtySeconds)
{
    WatermarkPropsPanel* editor = Open();
    ASSERT_NE(editor, nullptr);
    editor->CatalystScheduleNameNag();
    clock.Advance(0.01);
    EXPECT_EQ(Pulses(editor), 1);
    clock.Advance(1.3);
    EXPECT_EQ(Pulses(editor), 0) << "a pulse lasts 1.2 s";
    clock.Advance(28.5);
    EXPECT_EQ(Pulses(editor), 0);
    clock.Advance(0.3);
    EXPECT_EQ(Pulses(editor), 1) << "30 s without a new name";
    clock.Advance(1.3);
    clock.Advance(60);
    EXPECT_EQ(Pulses(editor), 0) << "and never again";

    // Typing a name ends the reminder.
    editor->CatalystScheduleNameNag();
    clock.Advance(1.3);
    TypeInto(editor->nameTextBox, QStringLiteral("Studio logo"));
    clock.Advance(31);
    EXPECT_EQ(Pulses(editor), 0);
}

TEST_F(ControlTimingTest, ARefusedKeyShakesTheBoxAndTheUnitSlidesToItsNewText)
{
    WatermarkPropsPanel* editor = Open();
    ASSERT_NE(editor, nullptr);
    // A minus sign in the opacity box: refused, with a shake of the box.
    const QString before = editor->opacityTexter->text();
    TypeInto(editor->opacityTexter, QStringLiteral("-"));
    EXPECT_EQ(editor->opacityTexter->text(), before);
    EXPECT_TRUE(KwApp_DoesViewAnimate(editor->opacityTexter, KW_ANIM_SHAKE_HOR));
    PressReturn(editor->opacityTexter);
    clock.Advance(1);

    // A size row's unit label: out, the new unit, back, in 0.145 s each way.
    QLabel unit(editor->nameTextBox->parentWidget());
    unit.setGeometry(10, 2, 40, 20);
    unit.show();
    editor->UpdateMetricsUnitLabel(&unit, false);
    EXPECT_EQ(unit.text(), "%");
    store->FindWatermark(id)->sizeInPixels = 1;
    editor->UpdateMetricsUnitLabel(&unit, true);
    EXPECT_EQ(unit.text(), "%");
    clock.Advance(0.1);
    EXPECT_LT(KwViewProps::Alpha(&unit), 1.0f);
    EXPECT_GT(unit.x(), 10);
    clock.Advance(0.06);
    EXPECT_EQ(unit.text(), "px");
    clock.Advance(0.2);
    EXPECT_FLOAT_EQ(KwViewProps::Alpha(&unit), 1.0f);
    EXPECT_EQ(unit.x(), 10);
    store->FindWatermark(id)->sizeInPixels = 0;
}

// The edit menu of a text input: its entries work on the input being edited, and opening it does not end
// the edit (mended: the menu's popup ended the edit and began another, so Cancel put back the text of
// when the menu closed, and the record was committed while the menu was open).
TEST_F(ControlSyncTest, TheEditMenuWorksOnTheInputBeingEdited)
{
    Watermark* made = store->NewWatermark(Watermark::TYPE_TEXT);
    made->opacity = 1;
    const double id = made->id;
    WatermarkPropsPanel* editor = OpenEditor(id);
    ASSERT_NE(editor, nullptr);
    QLineEdit* box = editor->opacityTexter;
    ASSERT_EQ(box->text(), "100");
    TypeInto(box, QStringLiteral("40"));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return std::fabs(store->FindWatermark(id)->opacity - 0.4f) < 1e-6f; }, 20000));

    // A right click opens the menu with the usual entries; Paste puts in what was copied.
    QGuiApplication::clipboard()->setText(QStringLiteral("75"));
    box->selectAll();
    const QPoint at(4, box->height() / 2);
    QContextMenuEvent right(QContextMenuEvent::Mouse, at, box->mapToGlobal(at));
    QApplication::sendEvent(box, &right);
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr);
    QStringList entries;
    QAction* paste = nullptr;
    for (QAction* action : menu->actions()) {
        const QString text = action->text().remove(QLatin1Char('&')).section(QLatin1Char('\t'), 0, 0);
        if (!text.isEmpty()) entries << text;
        if (text == QLatin1String("Paste")) paste = action;
    }
    for (const char* entry : {"Undo", "Redo", "Cut", "Copy", "Paste", "Delete", "Select All"})
        EXPECT_TRUE(entries.contains(QLatin1String(entry)))
            << entry << " in " << entries.join(", ").toStdString();
    ASSERT_NE(paste, nullptr);
    EXPECT_TRUE(box->hasFocus());
    EXPECT_EQ(editor->focusedView, box) << "the edit goes on while the menu is open";
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(paste).center());
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activePopupWidget() == nullptr; }, 20000));
    // The window is the active one again (the offscreen platform leaves none active after a popup).
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    EXPECT_EQ(box->text(), "75");
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return std::fabs(store->FindWatermark(id)->opacity - 0.75f) < 1e-6f; }, 20000));

    // Cancel takes the input back to its text when the edit began.
    EXPECT_TRUE(box->hasFocus());
    editor->OnCancelButton();
    EXPECT_EQ(box->text(), "100");
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return std::fabs(store->FindWatermark(id)->opacity - 1.0f) < 1e-6f; }, 20000));
}

// The position row opens the position editor wherever it is clicked: its title, its summary, its arrow.
TEST_F(ControlSyncTest, ThePositionRowOpensThePositionEditor)
{
    const double id = store->NewWatermark(Watermark::TYPE_TEXT)->id;
    WatermarkPropsPanel* editor = OpenEditor(id);
    ASSERT_NE(editor, nullptr);
    QWidget* row = editor->positionLabel->parentWidget();
    QList<QWidget*> parts{editor->positionLabel,
                          row->findChild<QToolButton*>(QStringLiteral("positionButton"))};
    for (QLabel* title : row->findChildren<QLabel*>(QStringLiteral("rowTitle"))) parts << title;
    ASSERT_EQ(parts.size(), 3);
    for (QWidget* part : parts) {
        ASSERT_NE(part, nullptr);
        page->watermarkPropertyPageType = 0;
        QTest::mouseClick(part, Qt::LeftButton, {}, part->rect().center());
        EXPECT_EQ(page->watermarkPropertyPageType, 19) << part->objectName().toStdString();
    }
}

} // namespace
