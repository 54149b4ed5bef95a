// The cover panel: cleaning of the values it is given, one report per change, the switch from glasses
// when the placement leaves the eyes, and the face-scan line.
#include "canvas/RedactionControls.h"
#include "canvas/FaceScanNotifier.h"
#include "canvas/RedactionControlsFactory.h"
#include "imaging/KwStringTable.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QRegularExpression>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLayout>
#include <QtWidgets/QSlider>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

namespace {

using V = RedactionControlsValues;
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// The cleaned width and height lie between 0.01 and 1, and the origin then has to fit into what is
// left. With x 0.9 and width 0.3 the room is 1 - 0.3 = 0.7, so x becomes 0.7; with width 2 the
// width is cut to 1, no room is left and x becomes 0. An origin that is not finite becomes 0.
TEST(RedactionControlsFactory, CleansTheRegion)
{
    struct Case
    {
        QRectF region;
        QRectF shown;
    };
    const Case cases[] = {
        {{0.2, 0.3, 0, 0.5}, {0.2, 0.3, 0.01, 0.5}},    // no width: 1 %
        {{0.2, 0.3, kNaN, 0.5}, {0.2, 0.3, 0.01, 0.5}}, // width not a number: 1 %
        {{0.4, 0.3, 2, 0.5}, {0, 0.3, 1, 0.5}},         // too wide: 100 %, x 0
        {{0.9, 0.1, 0.3, 0.2}, {0.7, 0.1, 0.3, 0.2}},   // runs off the right: moved in
        {{0.5, 0.5, -0.2, -0.1}, {0.3, 0.4, 0.2, 0.1}}, // negative sizes count from the far edge
        {{kNaN, -3, 0.5, 0.5}, {0, 0, 0.5, 0.5}},       // bad origin
        {{std::numeric_limits<double>::infinity(), 0.99, 0.5, 0.5}, {0, 0.5, 0.5, 0.5}},
    };
    for (const Case& c : cases) {
        const V v = RedactionControlsFactory::CleanValues(c.region, 0, 0, 0, Qt::red, 0, 0);
        // Compared with a tolerance because values such as 1 - 0.3 are not exact in binary
        // floating point.
        EXPECT_NEAR(v.region.x(), c.shown.x(), 1e-9) << c.region.x() << "," << c.region.width();
        EXPECT_NEAR(v.region.y(), c.shown.y(), 1e-9) << c.region.y() << "," << c.region.height();
        EXPECT_NEAR(v.region.width(), c.shown.width(), 1e-9) << c.region.width();
        EXPECT_NEAR(v.region.height(), c.shown.height(), 1e-9) << c.region.height();
    }
}

// An unknown mode falls back to solid, an unknown placement to manual and an unknown shape to the
// rectangle. Strength is held to 0..1 and rotation to -180..180, with 0 for a value that is not a
// number. Mode 3 depends on a second value: it survives with placement 1 and turns solid with
// placement 2.
TEST(RedactionControlsFactory, CleansTheNumbers)
{
    struct Case
    {
        int64_t mode, placement, shape;
        double strength, rotation;
        int64_t shownMode, shownPlacement, shownShape;
        double shownStrength, shownRotation;
    };
    const Case cases[] = {
        {3, 2, 0, 0.5, 10, V::MODE_SOLID, V::PLACEMENT_FACE, V::SHAPE_ROUNDED, 0.5,
         10}, // glasses off the eyes
        {3, 1, 2, 0.5, 10, V::MODE_GLASSES, V::PLACEMENT_EYES, V::SHAPE_OVAL, 0.5, 10}, // glasses on the eyes
        {1, -1, 7, 2, 400, V::MODE_BLUR, V::PLACEMENT_MANUAL, V::SHAPE_RECTANGLE, 1, 180}, // out of range
        {2, 9, -4, -1, -400, V::MODE_PIXELATE, V::PLACEMENT_MANUAL, V::SHAPE_RECTANGLE, 0, -180},
        {8, 0, 1, kNaN, kNaN, V::MODE_SOLID, V::PLACEMENT_MANUAL, V::SHAPE_RECTANGLE, 0, 0},
    };
    for (const Case& c : cases) {
        const V v = RedactionControlsFactory::CleanValues({0, 0, 0.5, 0.5}, c.mode, c.placement, c.strength,
                                                          QColor(1, 2, 3, 4), c.shape, c.rotation);
        EXPECT_EQ(v.mode, c.shownMode) << c.mode << " " << c.placement;
        EXPECT_EQ(v.placement, c.shownPlacement) << c.placement;
        EXPECT_EQ(v.shape, c.shownShape) << c.shape;
        // This comparison also fails for a value that is not a number, so the last row proves that
        // strength and rotation came out as real zeros.
        EXPECT_DOUBLE_EQ(v.strength, c.shownStrength);
        EXPECT_DOUBLE_EQ(v.rotation, c.shownRotation);
        EXPECT_EQ(v.color, QColor(1, 2, 3, 4)); // kept as given
    }
}

// One call of the change callback. The fields stand in the order of the callback's arguments
// because Make fills them with a plain brace list; two neighbours of the same type that swap
// places would still compile.
struct Report
{
    QRectF region;
    int64_t mode, placement;
    double strength;
    QColor color;
    int64_t shape;
    double rotation;
};

class RedactionControlsTest : public ::testing::Test
{
protected:
    // Builds a panel with a fixed strength of 0.4 and blue, and records what it reports. The new
    // panel is made before reset() deletes the previous one, so pointers from an earlier call,
    // including menus and sliders, are dead afterwards. The reports are kept from one call to the
    // next. The result is null if the factory returns some other widget.
    RedactionControls* Make(const QRectF& region, int64_t mode, int64_t placement, int64_t shape = 0,
                            double rotation = 0)
    {
        widget.reset(RedactionControlsFactory::makeController(
            region, mode, placement, 0.4, Qt::blue, shape, rotation,
            [this](const QRectF& r, int64_t m, int64_t p, double s, const QColor& c, int64_t sh, double rot) {
                reports.push_back({r, m, p, s, c, sh, rot});
            }));
        return qobject_cast<RedactionControls*>(widget.get());
    }
    // The number follows the order in which findChildren meets the menus: 0 is the placement, 1
    // the effect, 2 the shape. Moving a menu within the panel can shift these numbers.
    QComboBox* Menu(int index) const { return widget->findChildren<QComboBox*>().at(index); }
    // Finds a slider by its accessible name and gives null if there is none. The strength slider
    // is named after the effect, so which names exist depends on the mode set at the time.
    QSlider* Slider(const QString& name) const
    {
        for (QSlider* slider : widget->findChildren<QSlider*>())
            if (slider->accessibleName() == name) return slider;
        return nullptr;
    }
    // Takes the first word-wrapped label that is not hidden and skips the fixed hint by its exact
    // text, which has to stay the same as the panel's. isVisibleTo asks whether the label would
    // show if the panel did, so it works on a panel that has not been shown. Empty when no label
    // qualifies.
    QString Status() const
    {
        for (QLabel* label : widget->findChildren<QLabel*>())
            if (label->isVisibleTo(widget.get()) && label->wordWrap() &&
                label->text() != "For sensitive details, use Solid and inspect the exported copy.")
                return label->text();
        return {};
    }

    std::unique_ptr<QWidget> widget;
    std::vector<Report> reports;
};

TEST_F(RedactionControlsTest, ShowsTheCleanedValues)
{
    RedactionControls* panel = Make({0.9, 0, 0.3, 0.2}, 3, 1, 7, 400);
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(Menu(0)->currentText(), "Eyes");
    EXPECT_EQ(Menu(1)->currentText(), "Glasses");
    EXPECT_EQ(Menu(1)->count(), 4);
    EXPECT_EQ(Menu(2)->currentText(), "Rectangle");
    // The position is the share of the free room, not the x itself: x 0.9 is cleaned to 0.7, the
    // room is 1 - 0.3 = 0.7, and 0.7 / 0.7 gives 1.
    EXPECT_DOUBLE_EQ(panel->GetHorizontalPosition(), 1);
    // Cleaning the starting values is not an edit, so it reaches the callback with no report.
    EXPECT_TRUE(reports.empty());

    Make({0.4, 0, 2, 0.2}, 3, 2, 0, 400);
    EXPECT_EQ(Menu(1)->currentText(), "Solid");
    EXPECT_EQ(Menu(1)->count(), 3); // no glasses away from the eyes
    Make({0.4, 0, 2, 0.2}, 0, -1, 0, 400);
    EXPECT_EQ(Menu(0)->currentText(), "Manual");
    EXPECT_EQ(Slider("Rotation")->value(), 180);
    EXPECT_EQ(Slider("Width")->value(), 1000);
    // A width of 2 is cut to 1, which leaves nowhere to move sideways; the height of 0.2 still
    // leaves 0.8 to move up and down.
    EXPECT_FALSE(Slider("Horizontal position")->isEnabled());
    EXPECT_TRUE(Slider("Vertical position")->isEnabled());
}

TEST_F(RedactionControlsTest, LeavingTheEyesWithGlassesReportsOneChange)
{
    RedactionControls* panel = Make({0.1, 0.1, 0.2, 0.2}, 3, 1);
    // Setting the index from code does not emit activated(), which Qt keeps for a choice by the
    // user, so the next line sends it by hand.
    Menu(0)->setCurrentIndex(2);
    emit Menu(0)->activated(2); // the user picks Full Face
    // Placement and effect both change here, yet they have to arrive together: a report with the
    // face placement and the glasses still on would be a pair the panel does not allow.
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].placement, V::PLACEMENT_FACE);
    EXPECT_EQ(reports[0].mode, V::MODE_SOLID);
    EXPECT_EQ(Menu(1)->currentText(), "Solid");

    reports.clear();
    panel->SetPlacement(V::PLACEMENT_EYES); // no glasses: reported as such
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].placement, V::PLACEMENT_EYES);
}

TEST_F(RedactionControlsTest, EveryEditReportsAllValues)
{
    RedactionControls* panel = Make({0.5, 0.6, 0.2, 0.2}, 0, 0);
    Slider("Width")->setValue(1000); // 100 %: the cover moves to the left edge
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_DOUBLE_EQ(reports[0].region.width(), 1);
    // The cover started at x 0.5; with the full width taken, 0 is the one x that keeps it inside.
    // The y of 0.6 stays as it was.
    EXPECT_DOUBLE_EQ(reports[0].region.x(), 0);
    EXPECT_DOUBLE_EQ(reports[0].region.y(), 0.6);
    EXPECT_FALSE(Slider("Horizontal position")->isEnabled());

    Slider("Vertical position")->setValue(500); // half of the room of 0.8
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_NEAR(reports[1].region.y(), 0.4, 1e-9);
    EXPECT_NEAR(panel->GetVerticalPosition(), 0.5, 1e-9);

    Slider("Rotation")->setValue(-45);
    ASSERT_EQ(reports.size(), 3u);
    EXPECT_DOUBLE_EQ(reports[2].rotation, -45);
    // Colour and strength have not been touched since Make, and the report for the rotation still
    // carries them.
    EXPECT_EQ(reports[2].color, QColor(Qt::blue));
    EXPECT_DOUBLE_EQ(reports[2].strength, 0.4);

    panel->SetColor(Qt::green);
    panel->SetShape(V::SHAPE_OVAL);
    panel->SetMode(V::MODE_BLUR);
    // The three setters add one report each to the three from the sliders, and the last one still
    // holds the green and the oval set before it.
    ASSERT_EQ(reports.size(), 6u);
    EXPECT_EQ(reports[5].mode, V::MODE_BLUR);
    EXPECT_EQ(reports[5].shape, V::SHAPE_OVAL);
    EXPECT_EQ(reports[5].color, QColor(Qt::green));
    EXPECT_NE(Slider("Blur strength"), nullptr);
    panel->SetMode(V::MODE_BLUR); // no change, no report
    EXPECT_EQ(reports.size(), 6u);
}

TEST_F(RedactionControlsTest, FaceScanLine)
{
    RedactionControls* panel = Make({0.1, 0.1, 0.2, 0.2}, 0, 0);
    FaceScanNotifier::Instance().Post(3);
    EXPECT_FALSE(panel->GetFaceScanCount()); // manual: ignored

    // The 3 posted under manual placement was not kept, so the line starts by waiting for a scan.
    panel->SetPlacement(V::PLACEMENT_FACE);
    EXPECT_EQ(Status(), "Looking for faces…");
    struct Case
    {
        QVariant object;
        QString text;
    };
    // A negative count means a failed scan, and one face has its own wording. An invalid value
    // puts the line back to waiting after the row with 0. The string "7" is not taken as a count,
    // although QVariant could convert it to a number.
    const Case cases[] = {
        {-1, "Couldn’t scan this photo for faces. Choose Manual to place a cover."},
        {3, "3 faces found"},
        {1, "1 face found"},
        {0, "No faces found. Choose Manual to place a cover."},
        {QVariant(), "Looking for faces…"},
        {QString("7"), "Looking for faces…"},
    };
    for (const Case& c : cases) {
        FaceScanNotifier::Instance().Post(c.object);
        EXPECT_EQ(Status(), c.text) << c.object.toString().toStdString();
    }
    // Gives the panel a count to lose; without it the missing count after the change of placement
    // would prove nothing.
    FaceScanNotifier::Instance().Post(2);
    reports.clear();
    panel->SetPlacement(V::PLACEMENT_EYES); // a new placement waits for a new scan
    EXPECT_FALSE(panel->GetFaceScanCount());
    EXPECT_EQ(reports.size(), 1u);
}

// Each face-scan note shows whole at the inspector's narrow and wide widths: as high as its lines need
// at the width it is given.
TEST_F(RedactionControlsTest, TheFaceScanLineShowsWhole)
{
    RedactionControls* panel = Make({0.1, 0.1, 0.2, 0.2}, 0, V::PLACEMENT_FACE);
    auto* status = panel->findChild<QLabel*>(QStringLiteral("faceScanStatus"));
    ASSERT_NE(status, nullptr);
    for (const int width : {260, 400}) {
        for (const QVariant& count : {QVariant(-1), QVariant(0), QVariant(3)}) {
            FaceScanNotifier::Instance().Post(count);
            // The height is asked for after the post because it depends on the text now in the
            // label, and a longer note can wrap onto more lines.
            widget->resize(width, RedactionControlsFactory::heightForController(widget.get(), width));
            widget->show();
            // A changed text posts a layout request that waits for the event loop, which does not
            // run here. Delivering it and activating the layout gives the label its final size
            // before it is measured.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            if (widget->layout()) widget->layout()->activate();
            EXPECT_GE(status->height(), status->heightForWidth(status->width()))
                << width << " \"" << status->text().toStdString() << "\" at " << status->width();
            EXPECT_GE(status->width(), status->parentWidget()->width() - 2) << width;
        }
    }
}

TEST_F(RedactionControlsTest, HeightForController)
{
    Make({0.1, 0.1, 0.2, 0.2}, 0, 0);
    const int manual = RedactionControlsFactory::heightForController(widget.get(), 320);
    EXPECT_GT(manual, 200);
    Make({0.1, 0.1, 0.2, 0.2}, 0, 2);
    const int automatic = RedactionControlsFactory::heightForController(widget.get(), 320);
    EXPECT_GT(automatic, 100);
    // An automatic placement needs less height than the manual one, for the same region and width.
    EXPECT_LT(automatic, manual);
    // A widget that is not the panel, and no widget at all, both give 0.
    QWidget other;
    EXPECT_EQ(RedactionControlsFactory::heightForController(&other, 320), 0);
    EXPECT_EQ(RedactionControlsFactory::heightForController(nullptr, 320), 0);
}

} // namespace

// Every text the panel shows, in each placement and effect, and each status line, comes from the
// string table (the text is its own key).
TEST_F(RedactionControlsTest, EveryTextIsInTheStringTable)
{
    const KwStringTable& table = KwStringTable::Main();
    QStringList missing;
    const auto check = [&](const QString& text) {
        // Values (percentages, degrees) are not keys.
        if (!text.isEmpty() && !text.contains(QRegularExpression(QStringLiteral("\\d"))) &&
            !table.Contains(text))
            missing.append(text);
    };
    // The first pair is spelled out so that the type of the list can be deduced. Glasses, mode 3,
    // come with placement 1, since another placement would turn them solid and their texts would
    // not be met.
    for (const auto& [mode, placement] : {std::pair{0, 0}, {1, 0}, {2, 1}, {3, 1}, {0, 2}}) {
        Make({0.1, 0.1, 0.3, 0.2}, mode, placement);
        for (QLabel* label : widget->findChildren<QLabel*>()) check(label->text());
        for (QComboBox* menu : widget->findChildren<QComboBox*>())
            for (int i = 0; i < menu->count(); ++i) check(menu->itemText(i));
        for (QWidget* child : widget->findChildren<QWidget*>()) check(child->accessibleName());
    }
    // The notes with a number are skipped by the check above because they contain digits, so their
    // format strings are looked up here, together with the status lines that need a scan result to
    // appear.
    for (const char* key :
         {"%lld faces found", "%lld°", "1 face found", "Looking for faces…",
          "No faces found. Choose Manual to place a cover.",
          "Couldn’t scan this photo for faces. Choose Manual to place a cover.", "Blur strength"})
        if (!table.Contains(QString::fromUtf8(key))) missing.append(QString::fromUtf8(key));
    // Labels shared by several of the panels would otherwise be listed once per pass.
    missing.removeDuplicates();
    EXPECT_TRUE(missing.isEmpty()) << missing.join(QStringLiteral(" | ")).toStdString();
}
