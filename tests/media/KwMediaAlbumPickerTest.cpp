#include "media/KwMediaAlbumPicker.h"
#include "MediaBrowserTestUtil.h"

#include "appkit/KwNavPage.h"
#include "widgets/KwTableCell.h"

#include <QtGui/QAction>
#include <QtWidgets/QToolButton>

#include <functional>

using namespace media_test;

namespace {

class KwMediaAlbumPickerTest : public MediaBrowserFixture
{
protected:
    void TearDown() override
    {
        delete stack;
        MediaBrowserFixture::TearDown();
    }
    // The album list as the first page of a navigation stack, shown.
    KwMediaAlbumPicker* Open(int32_t type)
    {
        delete stack;
        stack = new KwNavPage;
        auto* page = new KwMediaAlbumPicker;
        page->SetPicking(type, true);
        stack->resize(420, 640);
        stack->PushPage(page, false);
        stack->show();
        if (!QTest::qWaitForWindowExposed(stack)) return nullptr;
        page->BuildAlbumLists();
        return page;
    }
    std::vector<QString> Titles(const std::vector<KwMediaAlbumPicker::Album>& albums) const
    {
        std::vector<QString> titles;
        for (const auto& album : albums)
            titles.push_back(album.title + QLatin1Char('=') + QString::number(album.count));
        return titles;
    }
    void MakeLibrary()
    {
        ASSERT_FALSE(AddPhoto(QStringLiteral("top.jpg"), 30, 20, 1000).isEmpty());
        ASSERT_FALSE(AddPhoto(QStringLiteral("Trips/a.jpg"), 30, 20, 2000).isEmpty());
        ASSERT_FALSE(AddPhoto(QStringLiteral("Trips/b.jpg"), 30, 20, 9000).isEmpty());
        ASSERT_FALSE(AddPhoto(QStringLiteral("50% off/c.jpg"), 30, 20, 3000).isEmpty());
        QDir().mkpath(library + QStringLiteral("Clips"));
        QDir().mkpath(library + QStringLiteral("Notes"));
        ASSERT_TRUE(WriteBytes(library + QStringLiteral("Clips/clip.mp4"), QByteArray(100, 'v')));
        ASSERT_TRUE(WriteBytes(library + QStringLiteral("Notes/readme.txt"), QByteArray("text")));
    }
    KwNavPage* stack = nullptr;
};

} // namespace

// Which albums are listed for each kind of pick: an album without matching items is not listed at all.
TEST_F(KwMediaAlbumPickerTest, AlbumsWithoutMatchingItemsAreNotListed)
{
    MakeLibrary();
    struct Case
    {
        int32_t type;
        QString all;
        std::vector<QString> user, smart;
    } const cases[] = {
        {KW_PICKER_PHOTOS, "All Photos=4", {"50% off=1", "Trips=2"}, {"Photos=4"}},
        {KW_PICKER_VIDEOS, "All Videos=1", {"Clips=1"}, {"Videos=1"}},
        {KW_PICKER_MEDIA, "All Photos=5", {"50% off=1", "Clips=1", "Trips=2"}, {"Photos=4", "Videos=1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.all.toStdString());
        KwMediaAlbumPicker* page = Open(c.type);
        ASSERT_TRUE(page);
        const auto& all = page->GetAllItemsAlbum();
        EXPECT_EQ(all.title + QLatin1Char('=') + QString::number(all.count), c.all);
        EXPECT_EQ(Titles(page->GetUserAlbums()), c.user);
        EXPECT_EQ(Titles(page->GetAutoAlbums()), c.smart);
        EXPECT_EQ(page->GetTableView()->NumberOfRows(0), 1);
        EXPECT_EQ(page->GetTableView()->NumberOfRows(1), int(c.user.size()));
    }
}

// An empty library: the one all-items row with a count of 0 and no section headers.
TEST_F(KwMediaAlbumPickerTest, AnEmptyLibraryHasOnlyTheAllItemsRow)
{
    KwMediaAlbumPicker* page = Open(KW_PICKER_PHOTOS);
    ASSERT_TRUE(page);
    EXPECT_EQ(page->GetTableView()->NumberOfRows(1), 0);
    EXPECT_EQ(page->GetTableView()->NumberOfRows(2), 0);
    EXPECT_EQ(page->GetTableView()->HeaderViewForSection(1), nullptr);
    EXPECT_EQ(page->GetTableView()->HeaderViewForSection(2), nullptr);
    EXPECT_EQ(page->GetRowCountText(KwCellPath(0, 0)), QStringLiteral("0"));
}

// Rows show the newest item's thumbnail and the count; a click opens the grid on that album, and the
// list reopens on the chosen row.
TEST_F(KwMediaAlbumPickerTest, ARowOpensItsAlbumAndIsRememberedAcrossOpenings)
{
    MakeLibrary();
    KwMediaAlbumPicker* page = Open(KW_PICKER_PHOTOS);
    ASSERT_TRUE(page);
    const KwCellPath trips(1, 1);
    EXPECT_EQ(page->GetAlbum(trips)->title, QStringLiteral("Trips"));
    EXPECT_EQ(page->GetRowCountText(trips), QStringLiteral("2"));
    EXPECT_EQ(page->GetAlbum(trips)->newestPath, library + QStringLiteral("Trips/b.jpg"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !page->GetRowThumbnail(trips).isNull(); }, 20000));
    EXPECT_TRUE(page->grab().save(QString::fromUtf8(qgetenv("TESSARO_TEST_HOME")) +
                                  QStringLiteral("/album-list.png")));

    KwTableCell* cell = page->GetTableView()->CellForRow(trips);
    ASSERT_TRUE(cell);
    QTest::mouseClick(cell, Qt::LeftButton, {}, QPoint(150, 30));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return page->GetAssetPicker() && stack->GetTopPage() == page->GetAssetPicker(); }, 20000));
    KwMediaAssetPicker* grid = page->GetAssetPicker();
    EXPECT_EQ(grid->GetNumberOfAssets(), 2);
    EXPECT_EQ(grid->GetPageTitle().value_or(QString()), QStringLiteral("Trips"));

    const QString title = page->GetPageTitle().value_or(QString());
    EXPECT_EQ(
        KwFileLoadNumSetting(KwMediaAlbumPicker::GetSettingName(title, "Section0").toUtf8().constData(), -1),
        1);
    EXPECT_EQ(
        KwFileLoadNumSetting(KwMediaAlbumPicker::GetSettingName(title, "Album0").toUtf8().constData(), -1),
        1);
    // The row lights up for a quarter of a second only: it is looked for before every event, so that a
    // loaded machine that runs the lighting and the dimming in one turn of the loop does not hide it.
    delete stack;
    stack = nullptr;
    struct LitRowWatch : QObject
    {
        std::function<bool()> lit;
        bool seen = false;
        bool eventFilter(QObject*, QEvent*) override
        {
            if (!seen && lit()) seen = true;
            return false;
        }
    } watch;
    watch.lit = [&] {
        auto* shown = stack ? qobject_cast<KwMediaAlbumPicker*>(stack->GetTopPage()) : nullptr;
        return shown && shown->GetTableView()->IndexPathsForSelectedRows().contains(trips);
    };
    qApp->installEventFilter(&watch);
    KwMediaAlbumPicker* again = Open(KW_PICKER_PHOTOS);
    ASSERT_TRUE(again);
    const bool lit = QTest::qWaitFor([&] { return watch.seen; }, 20000);
    qApp->removeEventFilter(&watch);
    ASSERT_TRUE(lit) << "the last chosen row lights up";
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return again->GetTableView()->IndexPathsForSelectedRows().isEmpty(); }, 20000));
}

// Setting names: the CRC-32 of the title, the same for the same title, 0 for none, not upper-cased.
TEST_F(KwMediaAlbumPickerTest, SettingNamesFollowTheTitle)
{
    EXPECT_EQ(KwMediaAlbumPicker::GetSettingName("Albums", "ScrollY0"),
              "KwMediaAlbumPicker_-212974983_ScrollY0");
    EXPECT_EQ(KwMediaAlbumPicker::GetSettingName("", "Album0"), "KwMediaAlbumPicker_0_Album0");
    EXPECT_NE(KwMediaAlbumPicker::GetSettingName("albums", "ScrollY0"),
              KwMediaAlbumPicker::GetSettingName("Albums", "ScrollY0"));
}

// The album list as the browser's first page (over at most one page) has Cancel on the right of the
// navigation bar, and Cancel closes the browser; deeper in a stack it has none.
TEST_F(KwMediaAlbumPickerTest, CancelClosesTheBrowserFromItsFirstPage)
{
    MakeLibrary();
    for (const int below : {1, 2}) {
        SCOPED_TRACE(below);
        delete stack;
        stack = new KwNavPage;
        QList<KwPage*> pages;
        for (int i = 0; i < below; ++i) {
            pages.append(new KwPage);
            pages.back()->SetPageTitle(QStringLiteral("Page %1").arg(i));
            stack->PushPage(pages.back(), false);
        }
        stack->resize(420, 640);
        stack->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(stack));
        auto* page = new KwMediaAlbumPicker;
        page->SetPicking(KW_PICKER_PHOTOS, true);
        stack->PushPage(page, false);
        ASSERT_TRUE(QTest::qWaitFor([&] { return stack->GetTopPage() == page && page->isVisible(); }, 20000));
        if (below == 2) {
            EXPECT_TRUE(page->GetRightBarItems().isEmpty());
            continue;
        }
        EXPECT_EQ(page->GetRightBarItems(), QList<QAction*>{page->GetCancelItem()});
        EXPECT_TRUE(page->GetLeftBarItems().isEmpty());
        EXPECT_EQ(page->GetCancelItem()->text(), QStringLiteral("Cancel"));
        QToolButton* cancel = nullptr;
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                for (QToolButton* button : stack->GetBar()->findChildren<QToolButton*>())
                    if (button->defaultAction() == page->GetCancelItem() && button->isVisible())
                        cancel = button;
                return cancel != nullptr;
            },
            20000));
        if (const QByteArray dir = qgetenv("TESSARO_LOOK_DIR"); !dir.isEmpty()) {
            EXPECT_TRUE(
                stack->grab().save(QString::fromUtf8(dir) + QStringLiteral("/album-list-cancel.png")));
        }
        QTest::mouseClick(cancel, Qt::LeftButton);
        ASSERT_TRUE(QTest::qWaitFor([&] { return stack->GetTopPage() == pages[0] && stack->GetDepth() == 1; },
                                    20000));
    }
}
