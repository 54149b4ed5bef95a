// The clip-art pickers as the editors open them: the folder list, the thumbnail grid of a folder and the
// border frames, chosen with the pointer as the user does; the record, the canvas, the store file and the
// remembered folder follow.
#include "pickers/PickClipArtPanel.h"
#include "pickers/KwPickersInstall.h"
#include "pickers/PickClipArtFolderPage.h"

#include "editors/EditorTestFixture.h"

#include "core/KwLocalize.h"
#include "core/KwSettings.h"
#include "editors/PickClipArtPanelPage.h"
#include "model/ClipArtStore.h"
#include "model/Watermark.h"
#include "model/WatermarkStore.h"
#include "pickers/PickerPictures.h"
#include "shell/AppSettingsPanel.h"

#include <QtWidgets/QLabel>
#include <QtWidgets/QListView>

#include <cmath>

namespace {

// ---- Geometry: the table of the grid's sizes.

TEST(PickClipArtGeometry, ColumnsRowsAndSlotFrames)
{
    const struct
    {
        float scale, width;
        int columns;
        float firstX;
    } cases[] = {
        {1, 600, 5, (600 - 525) / 2.f + 2}, // 601 / 105 = 5.7
        {1, 104, 1, (104 - 105) / 2.f + 2}, // never fewer than one column
        {1, 0, 1, (0 - 105) / 2.f + 2},     // a missing table counts as width 0
        {1, 629, 6, (629 - 630) / 2.f + 2}, // 630 / 105 = 6 exactly
        {1.2f, 600, 4, (600 - 4 * 125.6f) / 2 + 2},
        {0.5f, 320, 6, (320 - 6 * 53.5f) / 2 + 2}, // 321 / 53.5 = 6 exactly
    };
    for (const auto& c : cases) {
        const PickClipArtPanel::Geometry g{c.scale};
        EXPECT_FLOAT_EQ(g.Pitch(), 103 * c.scale + 2) << c.scale;
        EXPECT_EQ(g.Columns(c.width), c.columns) << c.width << " at " << c.scale;
        EXPECT_FLOAT_EQ(g.FirstSlotX(c.width, c.columns), c.firstX) << c.width;
    }
    const struct
    {
        int items, columns, rows;
    } rows[] = {{11, 5, 3}, {10, 5, 2}, {1, 5, 1}, {0, 5, 0}, {7, 1, 7}};
    for (const auto& r : rows)
        EXPECT_EQ(PickClipArtPanel::Geometry::Rows(r.items, r.columns), r.rows) << r.items;
    // 11 items in 5 columns: the last row holds one slot.
    EXPECT_EQ(11 - 2 * 5, 1);
    // Slot frames in a 600-point view: button at (x, 2) 103 square, image at (x + 2, 4) 99 square.
    const PickClipArtPanel::Geometry g{1};
    EXPECT_EQ(g.ButtonFrame(600, 5, 0), QRect(int(std::lround(39.5)), 2, 103, 103));
    EXPECT_EQ(g.ButtonFrame(600, 5, 4), QRect(int(std::lround(39.5 + 4 * 105)), 2, 103, 103));
    EXPECT_EQ(g.ImageFrame(600, 5, 1), QRect(int(std::lround(39.5 + 105)) + 2, 4, 99, 99));
}

// ---- The pages

class PickClipArtPageTest : public EditorTest
{
protected:
    void SetUp() override
    {
        EXPECT_TRUE(KwFileDeleteSetting("selectedFolderId"));
        EditorTest::SetUp();
        for (const char* id : {PickClipArtPanelPage::kPageId, PickClipArtPanelPage::kFolderPageId})
            KwApp_RegisterPage(QString::fromLatin1(id), {});
        KwPickers_Install();
    }
    void TearDown() override
    {
        QCoreApplication::processEvents();
        EditorTest::TearDown();
        EXPECT_TRUE(KwFileDeleteSetting("selectedFolderId"));
        PickClipArtFolderPage::SetSelectedFolder(-1);
    }

    // A watermark of the kind with its editor open.
    double MakeRecord(int32_t type, double clipArtId = 0)
    {
        Watermark* record = store->NewWatermark(type);
        record->name = KwStr("Clip-art test");
        record->clipArtId = clipArtId;
        const double id = record->id;
        store->GotModified(id);
        WaitForSave();
        EXPECT_NE(OpenEditor(id), nullptr);
        return id;
    }
    KwPage* Editor() { return Inspector()->GetTopPage(); }
    PickClipArtPanel* WaitForGrid()
    {
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                return gPickClipArtPanel && gPickClipArtPanel->isVisible() &&
                       Inspector()->GetTopPage() == gPickClipArtPanel &&
                       gPickClipArtPanel->tableView->width() > 200;
            },
            20000));
        return gPickClipArtPanel.data();
    }
    // Every thumbnail of the grid made and shown.
    static void WaitForThumbnails(PickClipArtPanel* grid)
    {
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                grid->tableView->viewport()->repaint();
                for (const double id : grid->GetItemIds())
                    if (!grid->IsThumbnailLoaded(id)) return false;
                return true;
            },
            30000));
    }
    static double ItemNamed(const char* name)
    {
        const ClipArt* item = GetClipArtStore().FindItemByName(KwStr(name));
        EXPECT_NE(item, nullptr) << name;
        return item ? item->id : 0;
    }
    static void Press(PickClipArtPanel* grid, QPoint at)
    {
        QTest::mousePress(grid->tableView->viewport(), Qt::LeftButton, {}, at);
    }
    static void Release(PickClipArtPanel* grid, QPoint at)
    {
        QTest::mouseRelease(grid->tableView->viewport(), Qt::LeftButton, {}, at);
    }
    static void Move(PickClipArtPanel* grid, QPoint at)
    {
        QMouseEvent move(QEvent::MouseMove, QPointF(at),
                         grid->tableView->viewport()->mapToGlobal(QPointF(at)), Qt::NoButton, Qt::LeftButton,
                         {});
        QApplication::sendEvent(grid->tableView->viewport(), &move);
    }
    Watermark FileRecord(double id)
    {
        WaitForSave();
        WatermarkStore* live = gWatermarkStore;
        Watermark copy;
        {
            WatermarkStore file;
            file.Load();
            if (const Watermark* record = file.FindWatermark(id)) copy = *record;
        }
        gWatermarkStore = live;
        return copy;
    }
};

TEST_F(PickClipArtPageTest, TheBorderPickerWritesTheChosenFrameAndReturnsToTheEditor)
{
    const double solid = ItemNamed("Solid Frame");
    const double id = MakeRecord(Watermark::TYPE_BORDER, solid);
    KwPage* editor = Editor();
    ASSERT_NE(PickClipArtPanelPage::OpenGridPage(-1, editor), nullptr);
    PickClipArtPanel* grid = WaitForGrid();
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(grid->GetPageTitle().value_or(QString()),
              KwLocalize(QStringLiteral("WATERMARK > BORDER > PICK")));
    EXPECT_EQ(grid->GetThumbnailKind(), 'L');
    EXPECT_EQ(grid->GetItemIds().size(), size_t(5));
    EXPECT_EQ(PickClipArtPanel::ItemLabel(solid), KwLocalize(QStringLiteral("Solid Frame")));
    EXPECT_EQ(PickClipArtPanel::ItemLabel(ItemNamed("Classic Frame")), QStringLiteral("Classic Frame"));
    // The record's frame is highlighted.
    EXPECT_EQ(grid->GetHighlightedItemId(), solid);
    WaitForThumbnails(grid);

    const double classic = ItemNamed("Classic Frame");
    const QPoint at = grid->GetSlotRect(classic).center();
    Press(grid, at);
    EXPECT_EQ(grid->GetHighlightedItemId(), classic);
    Release(grid, at);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Inspector()->GetTopPage() == editor; }, 20000));
    const Watermark* record = store->FindWatermark(id);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->clipArtId, classic);
    // (A border takes the photo's size as its picture size; a clip-art watermark the item's, below.)
    EXPECT_EQ(record->imageScale, GetClipArtStore().FindItem(classic)->iniScale);
    // The store file holds the choice.
    EXPECT_EQ(FileRecord(id).clipArtId, classic);
}

TEST_F(PickClipArtPageTest, SlidingOffAThumbnailPicksNothingAndCancelChangesNothing)
{
    const double wood = ItemNamed("Wood Frame");
    const double id = MakeRecord(Watermark::TYPE_BORDER, wood);
    KwPage* editor = Editor();
    PickClipArtPanelPage::OpenGridPage(-1, editor);
    PickClipArtPanel* grid = WaitForGrid();
    ASSERT_NE(grid, nullptr);
    WaitForThumbnails(grid);
    const double classic = ItemNamed("Classic Frame");
    const QRect slot = grid->GetSlotRect(classic);
    Press(grid, slot.center());
    EXPECT_EQ(grid->GetHighlightedItemId(), classic);
    Move(grid, slot.bottomRight() + QPoint(30, 60));
    EXPECT_EQ(grid->GetHighlightedItemId(), 0);
    Release(grid, slot.bottomRight() + QPoint(30, 60));
    // The current frame is highlighted again and nothing was picked.
    EXPECT_EQ(grid->GetHighlightedItemId(), wood);
    QTest::qWait(300);
    EXPECT_EQ(Inspector()->GetTopPage(), grid);
    EXPECT_EQ(store->FindWatermark(id)->clipArtId, wood);
    // A press outside every slot picks nothing either.
    Press(grid, QPoint(1, grid->tableView->viewport()->height() - 2));
    Release(grid, QPoint(1, grid->tableView->viewport()->height() - 2));
    QTest::qWait(300);
    EXPECT_EQ(Inspector()->GetTopPage(), grid);
    grid->cancelAction->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return Inspector()->GetTopPage() == editor; }, 20000));
    EXPECT_EQ(store->FindWatermark(id)->clipArtId, wood);
}

TEST_F(PickClipArtPageTest, ThumbnailsOfAnEarlierFillingOrALeftPageAreDropped)
{
    MakeRecord(Watermark::TYPE_VECTOR);
    KwPage* editor = Editor();
    const ClipArtFolder* nature = GetClipArtStore().FindFolder(ClipArtStore::GetNameId("Nature"));
    ASSERT_NE(nature, nullptr);
    PickClipArtPanelPage::OpenGridPage(nature->id, editor);
    PickClipArtPanel* grid = WaitForGrid();
    ASSERT_NE(grid, nullptr);
    ASSERT_FALSE(grid->GetItemIds().empty());
    EXPECT_FLOAT_EQ(grid->GetThumbnailScale(), 1.2f);
    EXPECT_EQ(grid->GetThumbnailKind(), 's');
    WaitForThumbnails(grid);
    // A result made for an older filling of the grid does not reach it.
    const double first = grid->GetItemIds().front();
    QImage red(16, 16, QImage::Format_ARGB32);
    red.fill(Qt::red);
    const int loading = grid->GetNumberOfLoadingImages();
    grid->OnThumbnailLoaded(first, grid->GetGeneration() - 1, red);
    EXPECT_EQ(grid->GetNumberOfLoadingImages(), loading);
    const QImage shot = grid->tableView->viewport()->grab().toImage();
    const QPoint centre = grid->GetSlotRect(first).center() * shot.devicePixelRatio();
    EXPECT_NE(shot.pixelColor(centre), QColor(Qt::red));
    // Leaving the page while thumbnails are still being made: they arrive to no page.
    grid->Init(nature->id); // a fresh filling: every thumbnail asked again
    grid->tableView->viewport()->repaint();
    grid->cancelAction->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return Inspector()->GetTopPage() == editor; }, 20000));
    EXPECT_TRUE(gPickClipArtPanel.isNull());
    QTest::qWait(500);
}

TEST_F(PickClipArtPageTest, TheFolderListOpensAFolderAndFindsItAgainAfterARestart)
{
    const double before = store->NewWatermark(Watermark::TYPE_TEXT)->id;
    const double id = MakeRecord(Watermark::TYPE_VECTOR);
    const double after = store->NewWatermark(Watermark::TYPE_TEXT)->id;
    KwPage* editor = Editor();
    auto* folders = qobject_cast<PickClipArtFolderPage*>(PickClipArtPanelPage::OpenFolderPage(editor));
    ASSERT_NE(folders, nullptr);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return Inspector()->GetTopPage() == folders && folders->isVisible(); }, 20000));
    ClipArtStore& catalogue = GetClipArtStore();
    ASSERT_EQ(folders->tableView->model()->rowCount(), catalogue.folders.numberOfItems);
    EXPECT_TRUE(folders->footerLabel->text().contains(QString::number(catalogue.folders.numberOfItems)));
    // Each row counts its folder's items in words that fit the count ("1 item", "12 items").
    bool oneItemFolder = false;
    for (int row = 0; row < catalogue.folders.numberOfItems; ++row) {
        const int count = catalogue.folders.items[row].itemCount;
        oneItemFolder |= count == 1;
        EXPECT_EQ(folders->tableView->model()->index(row, 0).data(Qt::UserRole + 1).toString(),
                  count == 1 ? QStringLiteral("1 item") : QStringLiteral("%1 items").arg(count));
    }
    EXPECT_TRUE(oneItemFolder) << "the catalogue has a folder of one item";
    // Choosing "Nature" opens its grid and remembers it.
    int natureRow = -1;
    for (int i = 0; i < catalogue.folders.numberOfItems; ++i)
        if (catalogue.folders.items[i].name.GetQString() == QStringLiteral("Nature")) natureRow = i;
    ASSERT_GE(natureRow, 0);
    const QModelIndex index = folders->tableView->model()->index(natureRow, 0);
    QTest::mouseClick(folders->tableView->viewport(), Qt::LeftButton, {},
                      folders->tableView->visualRect(index).center());
    PickClipArtPanel* grid = WaitForGrid();
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(grid->GetFolderId(), catalogue.folders.items[natureRow].id);
    EXPECT_EQ(grid->GetPageTitle().value_or(QString()), QStringLiteral("Nature"));
    // A new launch: the process forgets, the setting (a 32-bit float) remembers. The folder's id is not
    // a float exactly, yet the list finds it.
    ASSERT_NE(double(float(catalogue.folders.items[natureRow].id)), catalogue.folders.items[natureRow].id);
    PickClipArtFolderPage::SetSelectedFolder(-1);
    folders->ScrollToSelectedFolder();
    EXPECT_EQ(folders->GetScrolledRow(), natureRow);

    // Choosing a thumbnail writes the item, its picture size and its initial scale, and returns to the
    // editor past the folder list; other records deleted meanwhile do not lead the pick astray.
    WaitForThumbnails(grid);
    store->DeleteWatermark(before);
    store->DeleteWatermark(after);
    const double leaf = grid->GetItemIds().back();
    const QPoint at = grid->GetSlotRect(leaf).center();
    Press(grid, at);
    Release(grid, at);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Inspector()->GetTopPage() == editor; }, 20000));
    const Watermark* record = store->FindWatermark(id);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->clipArtId, leaf);
    // The picture size the catalogue gave (the record had none before).
    EXPECT_GT(record->imageWidth, 0);
    EXPECT_GT(record->imageHeight, 0);
    EXPECT_EQ(record->imageScale, catalogue.FindItem(leaf)->iniScale);
    EXPECT_EQ(FileRecord(id).clipArtId, leaf);
}

TEST_F(PickClipArtPageTest, ThePickersInBothSkins)
{
    const double star = ItemNamed("Star");
    MakeRecord(Watermark::TYPE_VECTOR, star);
    KwPage* editor = Editor();
    PickClipArtPanelPage::OpenFolderPage(editor);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return Inspector()->GetTopPage()->inherits("PickClipArtFolderPage"); }, 20000));
    const double shapes = ClipArtStore::GetNameId("Shapes");
    PickClipArtPanelPage::OpenGridPage(shapes, Inspector()->GetTopPage());
    PickClipArtPanel* grid = WaitForGrid();
    ASSERT_NE(grid, nullptr);
    WaitForThumbnails(grid);
    EXPECT_EQ(grid->GetHighlightedItemId(), star);
    for (const int dark : {0, 1}) {
        AppSettingsPanel::ApplyDarkSkinMode(dark);
        QTest::qWait(400);
        Keep(window->grab().toImage(),
             dark ? QStringLiteral("clip-art-grid-dark") : QStringLiteral("clip-art-grid-light"));
    }
    grid->cancelAction->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return Inspector()->GetTopPage() == editor; }, 20000));
    PickClipArtPanelPage::OpenFolderPage(editor);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return Inspector()->GetTopPage()->inherits("PickClipArtFolderPage"); }, 20000));
    for (const int dark : {0, 1}) {
        AppSettingsPanel::ApplyDarkSkinMode(dark);
        QTest::qWait(400);
        Keep(window->grab().toImage(),
             dark ? QStringLiteral("clip-art-folders-dark") : QStringLiteral("clip-art-folders-light"));
    }
    AppSettingsPanel::ApplyDarkSkinMode(-1);
}

} // namespace
