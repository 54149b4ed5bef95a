// The filter editor docked in the window, worked as a user does: the filter chosen on the picker (typed
// into its search field, clicked in its tree), every parameter moved with its real slider or typed into
// its box, Cancel giving back exactly the record that was opened and Done keeping the edit, over the
// whole catalogue; the parameter rows by kind, sizes kept in their stored unit, the colour hand-over, an
// unknown filter name, and the dirty check that only reads the record. Also every filter rendered at a
// setting of its own on the canvas and through the export's photo pass, gathered on a contact sheet.
#include "NonDrawingEditorTest.h"

#include "editors/FilterWatermarkPage.h"
#include "editors/PickFilterPage.h"

#include "canvas/CanvasView.h"
#include "canvas/StillPhotoRenderer.h"
#include "imaging/KwBitmap.h"
#include "model/SystemPhotoFilters.h"
#include "widgets/KwTableCell.h"

#include <QtCore/QTemporaryDir>
#include <QtGui/QPainter>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTreeWidget>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <set>
#include <thread>

namespace {

using Cell = FilterWatermarkPage::ParamCell;

// Every filter of the catalogue once (a filter may sit in several categories), in catalogue order.
std::vector<const PhotoFilter*> CatalogueFilters()
{
    std::vector<const PhotoFilter*> filters;
    std::set<QString> seen;
    for (const SystemPhotoFilters::Category& category : GetSystemPhotoFilters().categories)
        for (const PhotoFilter& filter : category.filters)
            if (seen.insert(filter.name.GetQString()).second) filters.push_back(&filter);
    return filters;
}

bool SameValues(const PhotoFilter& a, const PhotoFilter& b)
{
    return a.IsEqual(b) && a.displayName.IsEqual(b.displayName);
}

class FilterEditorTest : public NonDrawingEditorTest
{
protected:
    FilterWatermarkPage* Open(const std::function<void(Watermark&)>& fill = {})
    {
        return OpenNew<FilterWatermarkPage>(Watermark::TYPE_FILTER, fill);
    }
    // The editor of the record again, once the previous editor has closed.
    FilterWatermarkPage* Reopen(QPointer<FilterWatermarkPage> previous)
    {
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                return !previous || Inspector()->GetTopPage() != previous.data() || !previous->isVisible();
            },
            20000));
        page->OpenEditWatermarkPanel(store->FindWatermark(id));
        QCoreApplication::processEvents();
        return Shown<FilterWatermarkPage>();
    }
    // Opens the picker with the editor's filter row, as a user does.
    PickFilterPage* OpenPicker(FilterWatermarkPage* editor)
    {
        Click(editor->filterButton);
        PickFilterPage* picker = nullptr;
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                picker = qobject_cast<PickFilterPage*>(Inspector()->GetTopPage());
                return picker && picker->isVisible() && picker->tree->topLevelItemCount() > 0;
            },
            20000));
        return picker;
    }
    static QTreeWidgetItem* ItemOf(PickFilterPage* picker, const QString& name)
    {
        for (QTreeWidgetItemIterator it(picker->tree); *it; ++it)
            if ((*it)->data(0, PickFilterPage::kFilterNameRole).toString() == name) return *it;
        return nullptr;
    }
    static void ClickItem(QTreeWidget* tree, QTreeWidgetItem* item)
    {
        tree->scrollToItem(item);
        QCoreApplication::processEvents();
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(item).center());
    }
    // Searches the filter by its display name on the picker and clicks its row.
    FilterWatermarkPage* ChooseOnPicker(FilterWatermarkPage* editor, const PhotoFilter& filter)
    {
        PickFilterPage* picker = OpenPicker(editor);
        EXPECT_NE(picker, nullptr);
        if (!picker) return nullptr;
        TypeIntoField(picker->searchField, filter.displayName.GetQString());
        QTreeWidgetItem* item = nullptr;
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                // The list built for the whole search (keys typed slowly rebuild it on the way).
                item = picker->IsSearchPending() ? nullptr : ItemOf(picker, filter.name.GetQString());
                return item != nullptr;
            },
            20000))
            << static_cast<const char*>(filter.name);
        if (!item) return nullptr;
        ClickItem(picker->tree, item);
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return Inspector()->GetTopPage() == editor && Record()->filter.name == filter.name; },
            20000))
            << static_cast<const char*>(filter.name);
        EXPECT_TRUE(
            QTest::qWaitFor([&] { return editor->ShownParamRows() == filter.params.numberOfItems; }, 20000));
        return editor;
    }
    void Drag(FilterWatermarkPage* editor, EditorSlider* slider, double fraction)
    {
        ASSERT_NE(slider, nullptr);
        editor->ScrollToView(slider, false);
        ASSERT_TRUE(QTest::qWaitFor([&] { return slider->isVisible() && slider->width() > 40; }, 20000));
        DragSlider(slider, fraction);
    }
    // Moves every parameter and the strength away from where they are, with the real controls; the
    // colours as the colour page hands them over.
    void EditEverything(FilterWatermarkPage* editor)
    {
        const PhotoFilter before = Record()->filter;
        const int count = editor->ShownParamRows();
        for (int i = 0; i < count; ++i) {
            SCOPED_TRACE(i);
            const FilterWatermarkPage::ParamRow& row = editor->Row(i);
            switch (row.kind) {
            case Cell::Angle:
            case Cell::Size:
            case Cell::Float: Drag(editor, row.slider, 0.8); break;
            case Cell::Point:
                Drag(editor, row.slider, 0.2);
                Drag(editor, row.ySlider, 0.7);
                break;
            case Cell::Color:
                Click(row.colorButton);
                ASSERT_TRUE(QTest::qWaitFor([&] { return editor->colorParamIndex == i; }, 20000));
                Record()->colorR = 0.1f + 0.1f * float(i);
                Record()->colorG = 0.6f;
                Record()->colorB = 0.3f;
                editor->AssignParamColor();
                break;
            case Cell::Fallback: ADD_FAILURE() << "no row of its own"; break;
            }
            const PhotoFilter::Param& now = Record()->filter.params.items[i];
            const PhotoFilter::Param& was = before.params.items[i];
            EXPECT_TRUE(now.values[0] != was.values[0] || now.values[1] != was.values[1] ||
                        now.values[2] != was.values[2])
                << static_cast<const char*>(now.name);
        }
        const float blend = Record()->filterBlendLevel;
        Drag(editor, editor->combineSlider, 0.45);
        ASSERT_TRUE(QTest::qWaitFor([&] { return Record()->filterBlendLevel != blend; }, 20000));
        EXPECT_NEAR(Record()->filterBlendLevel, 0.45, 0.05);
        EXPECT_TRUE(editor->IsWatermarkDirty());
    }
};

// ---- The whole catalogue through the real page

TEST_F(FilterEditorTest, EveryFilterIsChosenEditedCancelledAndCommitted)
{
    const std::vector<const PhotoFilter*> filters = CatalogueFilters();
    ASSERT_GE(filters.size(), 30u);
    for (const PhotoFilter* filter : filters) {
        SCOPED_TRACE(static_cast<const char*>(filter->name));
        FilterWatermarkPage* editor = Open();
        ASSERT_NE(editor, nullptr);
        const Watermark opened = *Record();

        // Chosen, edited, cancelled: the record is exactly the one that was opened.
        ASSERT_TRUE(ChooseOnPicker(editor, *filter));
        EXPECT_TRUE(SameValues(Record()->filter, *filter));
        EXPECT_EQ(store->defaultFilterName, filter->name);
        EditEverything(editor);
        const QPointer<FilterWatermarkPage> cancelled(editor);
        editor->OnCancelButton();
        ASSERT_TRUE(Record()->IsEqual(opened));
        EXPECT_TRUE(SameValues(Record()->filter, opened.filter));
        EXPECT_EQ(Record()->filterBlendLevel, opened.filterBlendLevel);

        // Chosen, edited, Done: the record keeps the edit and the editor has nothing left to keep.
        editor = Reopen(cancelled);
        ASSERT_NE(editor, nullptr);
        ASSERT_TRUE(ChooseOnPicker(editor, *filter));
        EditEverything(editor);
        const Watermark edited = *Record();
        BarAction(editor, "inspectorDone")->trigger();
        ASSERT_TRUE(QTest::qWaitFor([&] { return editor->IsSettled(); }, 20000));
        EXPECT_TRUE(Record()->IsEqual(edited));
        EXPECT_TRUE(SameValues(Record()->filter, edited.filter));
        EXPECT_FALSE(editor->IsWatermarkDirty());
        EXPECT_EQ(store->defaultFilterName, filter->name);
        editor->OnCancelButton();
        EXPECT_TRUE(SameValues(Record()->filter, edited.filter));
        store->DeleteWatermark(id);
        QCoreApplication::processEvents();
    }
}

TEST_F(FilterEditorTest, TypedValuesGoIntoTheRecordInTheirStoredUnits)
{
    struct Case
    {
        const char* filter;
        int param;
        Cell kind;
        const char* typed;
        float stored; // value 0 afterwards
    };
    const Case cases[] = {
        {"CIHueAdjust", 0, Cell::Angle, "90", 1.5707964f}, // degrees shown, radians stored
        {"CIVignetteEffect", 1, Cell::Size, "50", 2.0f},   // percent of the longer side; quarters
        {"CIZoomBlur", 1, Cell::Size, "12.5", 0.5f},       //
        {"CIGaussianBlur", 0, Cell::Float, "42", 42.0f},   // the filter's own unit
        {"CIColorControls", 2, Cell::Float, "250", 2.5f},  // a slider of about 0..1 in percent
        {"CIExposureAdjust", 0, Cell::Float, "-3", -3.0f}, //
        {"CIVignetteEffect", 0, Cell::Point, "25", 0.25f}, // x in percent of the width
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.filter);
        FilterWatermarkPage* editor = Open();
        ASSERT_NE(editor, nullptr);
        ASSERT_TRUE(ChooseOnPicker(editor, *GetSystemPhotoFilters().GetFilter(c.filter)));
        const FilterWatermarkPage::ParamRow& row = editor->Row(c.param);
        ASSERT_EQ(row.kind, c.kind);
        editor->ScrollToView(row.box, false);
        TypeIntoField(row.box, QString::fromLatin1(c.typed));
        PressReturn(row.box);
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return std::fabs(Record()->filter.params.items[c.param].values[0] - c.stored) < 1e-4f; },
            20000))
            << Record()->filter.params.items[c.param].values[0];
        EXPECT_FALSE(row.box->hasFocus());
        // Focusing the box again and leaving it without typing changes nothing.
        const float kept = Record()->filter.params.items[c.param].values[0];
        QTest::mouseClick(row.box, Qt::LeftButton, {}, QPoint(4, row.box->height() / 2));
        ASSERT_TRUE(QTest::qWaitFor([&] { return row.box->hasFocus(); }, 20000));
        PressReturn(row.box);
        QCoreApplication::processEvents();
        EXPECT_EQ(Record()->filter.params.items[c.param].values[0], kept);
        editor->OnCancelButton();
        QCoreApplication::processEvents();
    }
}

// ---- Rows by kind

TEST_F(FilterEditorTest, EachParameterGetsTheRowOfItsKind)
{
    struct Case
    {
        const char* filter;
        int param;
        Cell kind;
        float minimum, maximum; // of the slider
        const char* shown;      // the box for the catalogue's default
    };
    const float pi = 3.14159265f;
    const Case cases[] = {
        {"CIMotionBlur", 1, Cell::Angle, -pi, pi, "0"},   {"CIMotionBlur", 0, Cell::Float, 0, 100, "20"},
        {"CIZoomBlur", 1, Cell::Size, 0, 50, "5"},        {"CIVignetteEffect", 1, Cell::Size, 0, 250, "37.5"},
        {"CIVignetteEffect", 0, Cell::Point, 0, 1, "50"}, {"CIColorControls", 1, Cell::Float, -1, 1, "0"},
        {"CIFalseColor", 1, Cell::Color, 0, 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.filter) + " " + std::to_string(c.param));
        const PhotoFilter* filter = GetSystemPhotoFilters().GetFilter(c.filter);
        ASSERT_NE(filter, nullptr);
        FilterWatermarkPage* editor = Open([&](Watermark& w) { w.filter = filter->Clone(); });
        ASSERT_NE(editor, nullptr);
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return editor->ShownParamRows() == filter->params.numberOfItems; }, 20000));
        const FilterWatermarkPage::ParamRow& row = editor->Row(c.param);
        EXPECT_EQ(row.kind, c.kind);
        EXPECT_EQ(row.label->text(), filter->params.items[c.param].displayName.GetQString());
        EXPECT_TRUE(QTest::qWaitFor([&] { return editor->IsCellShown(row.cell); }, 20000));
        EXPECT_EQ(editor->NumberOfSections(editor->GetTableView()), 2);
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return editor->NumberOfRows(editor->GetTableView(), 1) == filter->params.numberOfItems; },
            20000));
        if (c.kind == Cell::Color) {
            ASSERT_NE(row.colorButton, nullptr);
            float r = 0, g = 0, b = 0;
            row.colorButton->GetRGB(&r, &g, &b);
            EXPECT_FLOAT_EQ(r, filter->params.items[c.param].values[0]);
        } else {
            ASSERT_NE(row.slider, nullptr);
            EXPECT_NEAR(row.slider->Minimum(), c.minimum, 1e-5);
            EXPECT_NEAR(row.slider->Maximum(), c.maximum, 1e-5);
            ASSERT_TRUE(QTest::qWaitFor([&] { return row.box->text() == QLatin1String(c.shown); }, 20000))
                << row.box->text().toStdString();
        }
        EXPECT_EQ(row.ySlider != nullptr, c.kind == Cell::Point);
        EXPECT_EQ(editor->GetCellHeight(KwCellPath(c.param, 1)), c.kind == Cell::Point ? 85.0f : 44.0f);
        // Showing the values wrote nothing.
        EXPECT_TRUE(SameValues(Record()->filter, *filter));
        editor->OnCancelButton();
        QCoreApplication::processEvents();
    }

    // A filter without parameters: no parameter rows, and the parameters' header with them.
    const PhotoFilter* invert = GetSystemPhotoFilters().GetFilter("CIColorInvert");
    ASSERT_NE(invert, nullptr);
    FilterWatermarkPage* editor = Open([&](Watermark& w) { w.filter = invert->Clone(); });
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->ShownParamRows(), 0);
    // The parameters' section (and its header) goes with its last row.
    ASSERT_TRUE(QTest::qWaitFor([&] { return editor->NumberOfRows(editor->GetTableView(), 1) == 0; }, 20000));
    EXPECT_EQ(editor->GetSectionHeaderHeight(1), 0);
    EXPECT_TRUE(editor->filterButton->text().startsWith(invert->displayName.GetQString()));
}

TEST_F(FilterEditorTest, StoredSizesAreNeverClampedByShowingThem)
{
    // The vignette's radius is stored in quarters of the longer side, from 0 to 10: values above 1.25
    // are ordinary, and one outside the range (an older file) stays as it is until the user moves it.
    for (const float stored : {1.5f, 7.0f, 10.0f, 40.0f, -3.0f}) {
        SCOPED_TRACE(stored);
        FilterWatermarkPage* editor = Open([&](Watermark& w) {
            w.filter = GetSystemPhotoFilters().GetFilter("CIVignetteEffect")->Clone();
            w.filter.params.items[1].values[0] = stored;
        });
        ASSERT_NE(editor, nullptr);
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return editor->ShownParamRows() == 4 && editor->IsSettled(); }, 20000));
        // The page's deferred refreshes after it was shown have run too (settled counts them).
        ASSERT_TRUE(QTest::qWaitFor([&] { return editor->IsSettled(); }, 20000));
        EXPECT_EQ(Record()->filter.params.items[1].values[0], stored);
        BarAction(editor, "inspectorDone")->trigger();
        ASSERT_TRUE(QTest::qWaitFor([&] { return editor->IsSettled(); }, 20000));
        EXPECT_EQ(Record()->filter.params.items[1].values[0], stored);
        editor->OnCancelButton();
        QCoreApplication::processEvents();
    }
}

// ---- Colours, unknown filters, the dirty check

TEST_F(FilterEditorTest, PickingAColourWritesOnlyThatParameterWithFullAlpha)
{
    FilterWatermarkPage* editor =
        Open([](Watermark& w) { w.filter = GetSystemPhotoFilters().GetFilter("CIFalseColor")->Clone(); });
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return editor->ShownParamRows() == 2; }, 20000));
    EXPECT_EQ(editor->colorParamIndex, -1);
    const PhotoFilter::Param first = Record()->filter.params.items[0];
    const PhotoFilter::Param second = Record()->filter.params.items[1];
    Click(editor->Row(1).colorButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return editor->colorParamIndex == 1; }, 20000));
    // Colour 1 carries the parameter's colour to the colour page.
    EXPECT_EQ(Record()->colorR, second.values[0]);
    EXPECT_EQ(Record()->colorG, second.values[1]);
    EXPECT_EQ(Record()->colorB, second.values[2]);
    Record()->colorR = 0.2f;
    Record()->colorG = 0.4f;
    Record()->colorB = 0.8f;
    Record()->filter.params.items[1].values[3] = 0.5f;
    editor->AssignParamColor();
    const PhotoFilter::Param& now = Record()->filter.params.items[1];
    EXPECT_EQ(now.values[0], 0.2f);
    EXPECT_EQ(now.values[1], 0.4f);
    EXPECT_EQ(now.values[2], 0.8f);
    EXPECT_EQ(now.values[3], 1.0f);
    EXPECT_EQ(std::memcmp(Record()->filter.params.items[0].values, first.values, sizeof first.values), 0);
    float r = 0, g = 0, b = 0;
    editor->Row(1).colorButton->GetRGB(&r, &g, &b);
    EXPECT_EQ(r, 0.2f);
    EXPECT_EQ(b, 0.8f);
    // An index that names no colour parameter changes nothing.
    editor->colorParamIndex = 7;
    const PhotoFilter kept = Record()->filter;
    editor->AssignParamColor();
    EXPECT_TRUE(SameValues(Record()->filter, kept));
}

TEST_F(FilterEditorTest, AnUnknownFilterShowsUnsupportedAndAppliesNothing)
{
    FilterWatermarkPage* editor = Open([](Watermark& w) {
        w.filter.name = KwStr("CIKaleidoscope");
        w.filter.displayName = KwStr("Kaleidoscope");
        PhotoFilter::Param param;
        param.type = PhotoFilter::PARAM_NUMBER;
        param.name = KwStr("inputCount");
        param.values[0] = 6;
        w.filter.params.NewItem(0, &param);
    });
    ASSERT_NE(editor, nullptr);
    const PhotoFilter stored = Record()->filter;
    ASSERT_TRUE(QTest::qWaitFor([&] { return editor->filterStateLabel->isVisible(); }, 20000));
    EXPECT_EQ(editor->filterStateLabel->text(), QStringLiteral("unsupported filter"));
    EXPECT_EQ(editor->ShownParamRows(), 0);
    BarAction(editor, "inspectorDone")->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return editor->IsSettled(); }, 20000));
    EXPECT_TRUE(SameValues(Record()->filter, stored));
    // The photo passes unchanged.
    QImage photo(40, 30, QImage::Format_ARGB32_Premultiplied);
    photo.fill(QColor(200, 60, 20));
    const KwImage out = Record()->filter.FilterUIImage(KwImage(photo), 1);
    EXPECT_EQ(out.GetQImage().convertToFormat(QImage::Format_ARGB32_Premultiplied), photo);
    // Choosing a known filter on the picker replaces it.
    ASSERT_TRUE(ChooseOnPicker(editor, *GetSystemPhotoFilters().GetFilter("CISepiaTone")));
    EXPECT_FALSE(editor->filterStateLabel->isVisible());
}

TEST_F(FilterEditorTest, TheDirtyCheckOnlyReadsTheRecord)
{
    FilterWatermarkPage* editor =
        Open([](Watermark& w) { w.filter = GetSystemPhotoFilters().GetFilter("CIBloom")->Clone(); });
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return editor->ShownParamRows() == 2; }, 20000));
    EXPECT_FALSE(editor->IsWatermarkDirty());

    struct Case
    {
        const char* change;
        std::function<void(Watermark&)> apply;
        bool dirty;
    };
    const std::vector<Case> cases = {
        {"a parameter value", [](Watermark& w) { w.filter.params.items[0].values[0] += 1; }, true},
        {"the filter name", [](Watermark& w) { w.filter.name = KwStr("CIGloom"); }, true},
        {"the filter flag", [](Watermark& w) { w.filter.flag = !w.filter.flag; }, true},
        {"a parameter fewer", [](Watermark& w) { w.filter.params.RemoveItem(1); }, true},
        {"the strength", [](Watermark& w) { w.filterBlendLevel = 0.3f; }, true},
        {"the filter's display name", [](Watermark& w) { w.filter.displayName = KwStr("Glow"); }, false},
        {"a parameter's display name",
         [](Watermark& w) { w.filter.params.items[0].displayName = KwStr("R"); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.change);
        const Watermark before = *Record();
        c.apply(*Record());
        const Watermark changed = *Record();
        const Watermark saved = *editor->savedWatermark;
        EXPECT_EQ(editor->IsWatermarkDirty(), c.dirty);
        // Neither record was touched by the check.
        EXPECT_TRUE(Record()->IsEqual(changed));
        EXPECT_TRUE(SameValues(Record()->filter, changed.filter));
        EXPECT_TRUE(SameValues(editor->savedWatermark->filter, saved.filter));
        *Record() = before;
    }

    // Another thread reads the live record (as the export and the canvas do) while the editor checks it
    // again and again: it never finds the filter emptied. The filters are equal and the strength is
    // not, so every check compares the rest of the record.
    Record()->filterBlendLevel = 0.25f;
    const Watermark* live = Record();
    std::atomic<bool> stop{false};
    std::atomic<int> emptySeen{0}, reads{0};
    std::thread reader([&] {
        while (!stop.load()) {
            if (live->filter.name.IsEmpty() || live->filter.params.numberOfItems != 2) ++emptySeen;
            ++reads;
        }
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return reads.load() > 100; }, 20000));
    for (int i = 0; i < 3000; ++i) EXPECT_TRUE(editor->IsWatermarkDirty());
    stop = true;
    reader.join();
    EXPECT_EQ(emptySeen.load(), 0);
}

// ---- Every filter on the canvas and exported

class FilterEditorLook : public FilterEditorTest
{
protected:
    // A photo with colours, tones, edges and detail, named as Linux allows.
    static QString WritePhoto(const QTemporaryDir& dir)
    {
        QImage image(360, 240, QImage::Format_RGB32);
        QPainter painter(&image);
        QLinearGradient sky(0, 0, 0, 240);
        sky.setColorAt(0, QColor(40, 110, 220));
        sky.setColorAt(1, QColor(250, 220, 150));
        painter.fillRect(image.rect(), sky);
        painter.setBrush(QColor(230, 40, 40));
        painter.setPen(Qt::NoPen);
        painter.drawEllipse(QRect(40, 60, 110, 110));
        painter.setBrush(QColor(30, 160, 60));
        painter.drawRect(QRect(190, 120, 130, 100));
        painter.setPen(QPen(Qt::black, 3));
        for (int x = 200; x < 320; x += 14) painter.drawLine(x, 130, x, 210);
        painter.setPen(Qt::white);
        QFont font = painter.font();
        font.setPixelSize(28);
        font.setBold(true);
        painter.setFont(font);
        painter.drawText(QRect(0, 8, 360, 40), Qt::AlignCenter, QStringLiteral("Tessaro"));
        painter.end();
        const QString path = dir.filePath(QStringLiteral("50% off (sale).png"));
        EXPECT_TRUE(image.save(path));
        return path;
    }
    // The filter at a setting of its own: every number at 70 % of its slider, positions off centre,
    // colours changed; the strength full.
    static PhotoFilter NonDefault(const PhotoFilter& filter)
    {
        PhotoFilter set = filter.Clone();
        for (int i = 0; i < set.params.numberOfItems; ++i) {
            PhotoFilter::Param& p = set.params.items[i];
            float lo = 0, hi = 0;
            const Cell kind = FilterWatermarkPage::CellKindOf(set, i, &lo, &hi);
            if (kind == Cell::Angle || kind == Cell::Size || kind == Cell::Float)
                p.values[0] = (lo + 0.7f * (hi - lo)) / FilterWatermarkPage::SliderScaleOf(kind);
            else if (kind == Cell::Point)
                p.values[0] = 0.35f, p.values[1] = 0.4f;
            else if (kind == Cell::Color)
                p.values[0] = 0.2f + 0.5f * float(i), p.values[1] = 0.7f, p.values[2] = 0.25f,
                p.values[3] = 1;
        }
        return set;
    }
};

TEST_F(FilterEditorLook, TheEditorAndThePickerAsShown)
{
    FilterWatermarkPage* editor =
        Open([](Watermark& w) { w.filter = GetSystemPhotoFilters().GetFilter("CIVignetteEffect")->Clone(); });
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return editor->ShownParamRows() == 4 && editor->IsSettled(); }, 20000));
    // Every control of the rows is laid out inside the inspector; the position row is the tall one.
    const FilterWatermarkPage::ParamRow& point = editor->Row(0);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return point.ySlider->isVisible() && point.ySlider->width() > 40; }, 20000));
    EXPECT_GE(point.cell->height(), 80);
    EXPECT_LT(editor->Row(1).cell->height(), 60);
    for (int i = 0; i < 4; ++i) {
        QWidget* box = editor->Row(i).box;
        ASSERT_NE(box, nullptr);
        const QRect inEditor(box->mapTo(editor, QPoint(0, 0)), box->size());
        EXPECT_TRUE(editor->rect().contains(inEditor)) << i;
    }
    // Focusing the position's x box shows the mark on the photo; the strength's box hides it.
    QTest::mouseClick(point.box, Qt::LeftButton, {}, QPoint(4, point.box->height() / 2));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return page->GetFilterXYPosMark() && page->GetFilterXYPosMark()->isVisible(); }, 20000));
    QTest::mouseClick(editor->combineTextBox, Qt::LeftButton, {},
                      QPoint(4, editor->combineTextBox->height() / 2));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !page->GetFilterXYPosMark()->isVisible(); }, 20000));
    const QString dir = qEnvironmentVariable("TESSARO_EDITORS_PNG_DIR");
    if (!dir.isEmpty()) window->grab().save(dir + QStringLiteral("/filter-editor.png"));

    PickFilterPage* picker = OpenPicker(editor);
    ASSERT_NE(picker, nullptr);
    TypeIntoField(picker->searchField, QStringLiteral("vignette"));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return !picker->IsSearchPending() && picker->tree->topLevelItemCount() == 1; }, 20000));
    if (!dir.isEmpty()) window->grab().save(dir + QStringLiteral("/filter-picker.png"));
}

TEST_F(FilterEditorLook, EveryFilterOnTheCanvasAndExported)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = WritePhoto(dir);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray encoded = file.readAll();
    const QImage original = QImage(path).convertToFormat(QImage::Format_RGB32);

    FilterWatermarkPage* editor = Open();
    ASSERT_NE(editor, nullptr);
    CanvasView* canvas = page->GetCanvasView();
    ASSERT_NE(canvas, nullptr);
    const auto show = [&] {
        auto shown = std::make_shared<bool>(false);
        canvas->UpdateImageWithSourcePhotoPath(path, false, [shown] { *shown = true; });
        return QTest::qWaitFor([&] { return *shown && !canvas->IsUpdatingImage(); }, 20000);
    };

    const std::vector<const PhotoFilter*> filters = CatalogueFilters();
    const int columns = 6, cellW = 240, cellH = 2 * 160 + 22;
    const int rows = int(filters.size() + 1 + columns - 1) / columns;
    QImage sheet(columns * cellW, rows * cellH, QImage::Format_RGB32);
    sheet.fill(QColor(40, 40, 40));
    QPainter painter(&sheet);
    painter.setPen(Qt::white);
    const auto place = [&](int index, const QString& title, const QImage& onCanvas, const QImage& exported) {
        const QRect cell((index % columns) * cellW, (index / columns) * cellH, cellW, cellH);
        painter.drawText(cell.adjusted(4, 2, -4, 0), Qt::AlignLeft | Qt::AlignTop, title);
        painter.drawImage(QRect(cell.x() + 2, cell.y() + 20, cellW - 4, 158),
                          onCanvas.scaled(cellW - 4, 158, Qt::KeepAspectRatio, Qt::SmoothTransformation));
        painter.drawImage(QRect(cell.x() + 2, cell.y() + 20 + 160, cellW - 4, 158),
                          exported.scaled(cellW - 4, 158, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    };
    place(0, QStringLiteral("original"), original, original);

    int index = 1;
    for (const PhotoFilter* filter : filters) {
        SCOPED_TRACE(static_cast<const char*>(filter->name));
        Record()->filter = NonDefault(*filter);
        Record()->filterBlendLevel = 1;
        editor->UpdateControls();
        ASSERT_TRUE(show());
        const QImage onCanvas = canvas->GetImage().convertToFormat(QImage::Format_RGB32);
        ASSERT_FALSE(onCanvas.isNull());

        // The export's photo pass over the photo at full size.
        StillPhotoSnapshot snapshot;
        snapshot.records = {*Record()};
        KwBitmap photo;
        ASSERT_TRUE(photo.LoadEncoded(encoded, {0, 0}, BITMAP_ARGB32 | BITMAP_SCALE_1));
        const StillPhotoResult result = StillPhotoRenderer::RenderPhoto(snapshot, photo, true, nullptr);
        const QImage exported = result.picture.GetQImage().convertToFormat(QImage::Format_RGB32);
        ASSERT_EQ(exported.size(), original.size());
        // Each filter at its setting changes the photo, on the canvas and in the export.
        EXPECT_NE(exported, original);
        const QImage small =
            original.scaled(onCanvas.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        long diff = 0;
        for (int y = 0; y < onCanvas.height(); y += 4)
            for (int x = 0; x < onCanvas.width(); x += 4)
                diff += std::abs(qGray(onCanvas.pixel(x, y)) - qGray(small.pixel(x, y))) +
                        std::abs(qRed(onCanvas.pixel(x, y)) - qRed(small.pixel(x, y))) +
                        std::abs(qBlue(onCanvas.pixel(x, y)) - qBlue(small.pixel(x, y)));
        EXPECT_GT(diff, 0);
        place(index++, filter->displayName.GetQString(), onCanvas, exported);
    }
    painter.end();
    if (const char* out = std::getenv("TESSARO_EDITORS_PNG_DIR"))
        sheet.save(QString::fromLocal8Bit(out) + QStringLiteral("/filter-contact-sheet.png"));
}

} // namespace
