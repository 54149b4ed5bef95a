#include "MediaBrowserTestUtil.h"

#include "appkit/KwSkin.h"
#include "core/KwAppColor.h"
#include "widgets/KwUIBadge.h"

#include <QtGui/QAction>
#include <QtWidgets/QMenu>

#include <algorithm>
#include <iterator>
#include <sys/stat.h>

using namespace media_test;

namespace {

class KwMediaAssetCellTest : public MediaBrowserFixture
{
protected:
    // An album of n photos, oldest first (item i modified at 1,000,000 s + i hours).
    void AddAlbum(int n)
    {
        for (int i = 0; i < n; ++i)
            ASSERT_FALSE(AddPhoto(QStringLiteral("Album/IMG_%1.jpg").arg(i, 4, 10, QLatin1Char('0')), 24, 16,
                                  1000000 + i * 3600)
                             .isEmpty());
    }

    // Presses on an item until the drag selection begins.
    KwMediaAssetCell* LongPress(int index)
    {
        QPoint center;
        KwMediaAssetCell* cell = CellOf(index, &center);
        if (!cell) return nullptr;
        QTest::mousePress(cell, Qt::LeftButton, {}, center);
        if (!QTest::qWaitFor([] { return KwMediaAssetCell::IsDragSelecting(); }, 20000)) return nullptr;
        return cell;
    }

    // Moves the held pointer over an item; the events go to the pressed row, as the pointer's grab sends
    // them.
    void DragTo(KwMediaAssetCell* pressed, int index)
    {
        const int columns = grid->GetNumberOfColumns();
        KwMediaAssetCell* cell = grid->GetCell(index / columns);
        ASSERT_TRUE(cell);
        const QPoint point = pressed->mapFromGlobal(
            cell->mapToGlobal(cell->GetThumbnailFrame(index % columns).center().toPoint()));
        QTest::mouseMove(pressed, point);
    }
};

} // namespace

// The row's geometry for widths of the grid: columns of at least 101 points sharing the width.
TEST_F(KwMediaAssetCellTest, RowsShareTheirWidthAmongColumnsOfAtLeast101Points)
{
    struct Case
    {
        float width;
        float thumb;
    } const cases[] = {{0, 100}, {-5, 100}, {100, 100}, {303, 100.3333f}, {424, 105.25f}, {2600, 103.04f}};
    for (const Case& c : cases)
        EXPECT_NEAR(KwMediaAssetCell::ThumbSizeForWidth(c.width), c.thumb, 0.001) << c.width;

    // Through the grid: 9 items in a viewport 424 points wide make rows of 4, 4 and 1.
    AddAlbum(9);
    ASSERT_TRUE(OpenGrid(KwStr("Album"), 424, 500));
    EXPECT_EQ(grid->GetNumberOfColumns(), 4);
    EXPECT_EQ(grid->GetNumberOfRows(), 3);
    ASSERT_TRUE(grid->GetCell(0) && grid->GetCell(2));
    EXPECT_EQ(grid->GetCell(0)->GetNumberOfAssets(), 4);
    EXPECT_EQ(grid->GetCell(2)->GetNumberOfAssets(), 1);
    EXPECT_NEAR(KwMediaAssetCell::GetThumbnailWidth(), 106.25, 0.001);
    EXPECT_EQ(grid->GetCell(1)->y() - grid->GetCell(0)->y(), 106);
    KwMediaAssetCell* cell = grid->GetCell(0);
    const QRectF frame = cell->GetThumbnailFrame(3);
    EXPECT_NEAR(frame.x(), 0.5 + 3 * 106.25, 0.001);
    EXPECT_NEAR(frame.width(), 105.25, 0.001);
    // Clicks in the gaps hit nothing and select nothing.
    EXPECT_EQ(cell->HitTest(QPointF(frame.x() - 0.6, 20)), -1);
    EXPECT_EQ(cell->HitTest(QPointF(frame.x() + 1, 20)), 3);
    QTest::mouseClick(grid->GetCell(2), Qt::LeftButton, {}, QPoint(300, 50));
    EXPECT_TRUE(Selection().empty());
}

// A row holds as many thumbnails as the grid's width gives it: a window 2,600 points wide has rows of 25.
TEST_F(KwMediaAssetCellTest, AWideRowHoldsMoreThan24Thumbnails)
{
    AddAlbum(60);
    ASSERT_TRUE(OpenGrid(KwStr("Album"), 2600, 300));
    ASSERT_EQ(grid->GetNumberOfColumns(), 25);
    KwMediaAssetCell* cell = grid->GetCell(0);
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->GetNumberOfAssets(), 25);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !cell->GetThumbnail(24).isNull(); }, 20000));
    Click(24);
    EXPECT_EQ(Selection(), std::vector<int>{24});
    Click(49);
    EXPECT_EQ(Selection(), (std::vector<int>{24, 49}));
}

// Clicks and double clicks, as tables of what the user does and the selection that follows (4 columns).
TEST_F(KwMediaAssetCellTest, ClicksAndDoubleClicksSelect)
{
    AddAlbum(12);
    struct Step
    {
        bool doubleClick;
        int index;
    };
    struct Case
    {
        const char* name;
        std::vector<Step> steps;
        std::vector<int> selection;
    } const cases[] = {
        {"a click toggles", {{false, 1}, {false, 1}, {false, 3}}, {3}},
        {"a double click selects from the item clicked before", {{false, 2}, {true, 6}}, {2, 3, 4, 5, 6}},
        {"backwards, in that order", {{false, 5}, {true, 2}}, {5, 4, 3, 2}},
        {"following the earlier item's state",
         {{false, 1}, {false, 2}, {false, 3}, {false, 4}, {false, 5}, {false, 6}, {false, 1}, {true, 5}},
         {6}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(OpenGrid(KwStr("Album"), 424, 400));
        for (const Step& step : c.steps) {
            const size_t heard = sounds.sounds.size();
            if (step.doubleClick)
                DoubleClick(step.index);
            else
                Click(step.index);
            // Each click is heard; a range clicks once more, not once per item.
            EXPECT_LE(sounds.sounds.size() - heard, step.doubleClick ? 3u : 1u);
            EXPECT_GT(sounds.sounds.size(), heard);
        }
        EXPECT_EQ(Selection(), c.selection);
    }
}

// Picking one item: the first click picks it and ends the pick; nothing is toggled after.
TEST_F(KwMediaAssetCellTest, PickingOneItemEndsWithTheFirstClick)
{
    AddAlbum(6);
    ASSERT_TRUE(OpenGrid(KwStr("Album"), 424, 400, KW_PICKER_PHOTOS, false));
    std::vector<std::vector<KwStr>> picks;
    grid->onPicked = [&picks](const std::vector<KwStr>& ids) { picks.push_back(ids); };
    Click(3);
    ASSERT_EQ(picks.size(), 1u);
    EXPECT_EQ(picks[0], std::vector<KwStr>{KwStr("Album/IMG_0003.jpg")});
    EXPECT_EQ(Selection(), std::vector<int>{3});
}

// A long press starts a drag that gives the items it passes the state of the first one.
TEST_F(KwMediaAssetCellTest, ALongPressDragsTheSelectionAcrossRows)
{
    AddAlbum(12);
    ASSERT_TRUE(OpenGrid(KwStr("Album"), 424, 400));
    KwMediaAssetCell* pressed = LongPress(0);
    ASSERT_TRUE(pressed);
    EXPECT_EQ(grid->GetDragSelectCount(), 1);
    DragTo(pressed, 1);
    DragTo(pressed, 2);
    DragTo(pressed, 6);
    QTest::mouseRelease(pressed, Qt::LeftButton, {},
                        pressed->mapFromGlobal(grid->GetCell(1)->mapToGlobal(QPoint(220, 50))));
    EXPECT_FALSE(KwMediaAssetCell::IsDragSelecting());
    EXPECT_EQ(grid->GetDragSelectCount(), 0);
    EXPECT_EQ(Selection(), (std::vector<int>{0, 1, 2, 6})) << "the release is no click";

    // Starting on a selected item, the drag deselects.
    ASSERT_TRUE(QTest::qWaitFor([] { return !KwMediaAssetCell::IsExpectingDoubleTap(); }, 20000));
    pressed = LongPress(1);
    ASSERT_TRUE(pressed);
    DragTo(pressed, 2);
    DragTo(pressed, 3);
    QTest::mouseRelease(pressed, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_EQ(Selection(), (std::vector<int>{0, 6})) << "3 was off already and stays off";
}

// Held near the bottom edge, the drag scrolls a row every 0.65 s down to the last row, selecting the
// items that pass under the pointer.
TEST_F(KwMediaAssetCellTest, ADragNearTheBottomEdgeScrollsToTheLastRow)
{
    AddAlbum(40);
    ASSERT_TRUE(OpenGrid(KwStr("Album"), 424, 300));
    ASSERT_EQ(grid->GetNumberOfRows(), 10);
    ASSERT_EQ(grid->GetScrollY(), 0);
    KwMediaAssetCell* pressed = LongPress(1);
    ASSERT_TRUE(pressed);
    QWidget* viewport = grid->GetTableView()->viewport();
    const int x = int(grid->GetCell(0)->GetThumbnailFrame(1).center().x());
    QTest::mouseMove(pressed, pressed->mapFrom(viewport, QPoint(x, viewport->height() - 8)));
    EXPECT_EQ(KwMediaAssetCell::GetScrollDirection(), 1);
    QScrollBar* bar = grid->GetTableView()->verticalScrollBar();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return bar->value() == bar->maximum() && grid->IsAssetSelected(37); }, 20000));
    QTest::mouseRelease(pressed, Qt::LeftButton, {},
                        pressed->mapFrom(viewport, QPoint(x, viewport->height() - 8)));
    for (int row = 3; row < 10; ++row) EXPECT_TRUE(grid->IsAssetSelected(row * 4 + 1)) << row;
    EXPECT_FALSE(grid->IsAssetSelected(0));
    EXPECT_FALSE(grid->IsAssetSelected(38));
}

// In the file-type caption a name that says JPEG over another format is flagged: PNG and HEIC content
// named in amber, anything else by its extension in red. The type comes from the first bytes: a PNG whose
// header claims a huge size is still a PNG, an empty file is no JPEG, and a named pipe among the photos
// does not hold the grid up.
TEST_F(KwMediaAssetCellTest, AJpegNameOverAnotherFormatIsColouredInTheFileTypeCaption)
{
    const QByteArray png = EncodeImage(Picture(12, 8), "PNG");
    QByteArray hugePng = png;
    // The header's width and height say 100,000 x 100,000.
    for (int at : {16, 20}) hugePng.replace(at, 4, QByteArray("\x00\x01\x86\xA0", 4));
    const QByteArray heic = QByteArray("\x00\x00\x00\x18", 4) + "ftypheic" + QByteArray(4, '\0') +
                            "mif1heic" + QByteArray(64, 'h');
    const QByteArray hevcBrand = QByteArray("\x00\x00\x00\x18", 4) + "ftypmif1" + QByteArray(4, '\0') +
                                 "mif1heic" + QByteArray(64, 'h');
    const QColor pen = KwApp_GetColor("#UI-PEN-COLOR", Qt::black);
    const QColor amber = KwApp_GetAmberTintColor(), red = KwApp_MakeRedTintColor(1);
    struct Case
    {
        QString name;
        QByteArray bytes; // empty: a real JPEG
        QString caption;
        QColor color;
    } const cases[] = {
        {"50% off.jpg", {}, "JPG", pen},
        {"png inside.jpg", png, "PNG", amber},
        {"huge png.JPEG", hugePng, "PNG", amber},
        {"heic inside.JPG", heic, "HEIC", amber},
        {"heic brand.jpeg", hevcBrand, "HEIC", amber},
        {"gif inside.jpg", QByteArray("GIF89a") + QByteArray(40, '\x01'), "JPG", red},
        {"empty.jpg", QByteArray(), "JPG", red},
        {"plain.png", png, "PNG", pen},
    };
    int modified = 1000;
    for (const Case& c : cases) {
        if (c.name == QLatin1String("50% off.jpg")) {
            ASSERT_FALSE(AddPhoto(QStringLiteral("Types/") + c.name, 30, 20, modified++).isEmpty());
            continue;
        }
        ASSERT_TRUE(WriteBytes(library + QStringLiteral("Types/") + c.name, c.bytes));
    }
    ASSERT_EQ(::mkfifo(QFile::encodeName(library + QStringLiteral("Types/pipe.jpg")).constData(), 0600), 0);
    ASSERT_TRUE(OpenGrid(KwStr("Types"), 520, 400));
    // Chosen through the info menu, as the user does.
    QMenu* menu = grid->GetInfoItem()->menu();
    emit menu->aboutToShow();
    // Choosing reloads the album and remakes the menu: its actions go.
    for (QAction* action : menu->actions())
        if (action->text() == QStringLiteral("File Type")) {
            action->trigger();
            break;
        }
    ASSERT_EQ(grid->GetMode(), 3);
    ASSERT_EQ(grid->GetNumberOfAssets(), int(std::size(cases))) << "the pipe is no photo";
    WaitUntilStill();
    const int columns = grid->GetNumberOfColumns();
    for (int i = 0; i < grid->GetNumberOfAssets(); ++i) {
        const QString name = grid->GetAsset(i)->name;
        SCOPED_TRACE(name.toStdString());
        const auto c =
            std::find_if(std::begin(cases), std::end(cases), [&](const Case& k) { return k.name == name; });
        ASSERT_NE(c, std::end(cases));
        KwMediaAssetCell* cell = CellOf(i, nullptr);
        ASSERT_TRUE(cell);
        KwUIBadge* badge = cell->GetBadge(i % columns);
        ASSERT_TRUE(badge);
        EXPECT_EQ(badge->GetText(), c->caption);
        EXPECT_EQ(badge->GetTextColor(), c->color);
        EXPECT_TRUE(badge->isVisibleTo(cell));
    }
    if (const QByteArray dir = qgetenv("TESSARO_LOOK_DIR"); !dir.isEmpty()) {
        grid->SetScrollY(0);
        WaitUntilStill();
        EXPECT_TRUE(grid->grab().save(QString::fromUtf8(dir) + QStringLiteral("/album-grid-file-types.png")));
    }
}
