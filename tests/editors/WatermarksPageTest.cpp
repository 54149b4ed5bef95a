// The watermark list in the sidebar of the running window, driven as a user drives it: clicks on rows and
// on their settings button, the row's context menu, the Delete key, the buttons above the list, the
// filter field and dragging rows.
#include "WatermarkListFixture.h"

#include "editors/WatermarkListDelegate.h"
#include "editors/WatermarkListModel.h"
#include "editors/WatermarksPage.h"

#include "appkit/KwAlert.h"
#include "appkit/KwAppSound.h"
#include "core/KwAppServices.h"
#include "core/KwCommonWords.h"
#include "model/WatermarkPackage.h"
#include "model/WatermarkStore.h"
#include "shell/CatalystWatermarksSidebarHost.h"

#include <QtCore/QDir>
#include <QtCore/QMimeData>
#include <QtCore/QTemporaryDir>
#include <QtGui/QDrag>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QLabel>
#include <QtWidgets/QListView>
#include <QtWidgets/QMenu>
#include <QtWidgets/QPushButton>

#include <algorithm>

namespace {

TEST_F(WatermarkList, AClickSwitchesAWatermarkAndAPinnedOneStaysOn)
{
    const double a = Make(Watermark::TYPE_TEXT, "Harbour credit", false);
    ASSERT_FALSE(Active(a));
    // The sounds of each step (a sound that still plays is not started again: each ends first).
    const auto played = [&](const char(&code)[5]) {
        const double resolved = KwApp_ResolveSound(KwSoundCode(code));
        // 'UIse' stands for haptic feedback, the others for system sounds.
        const bool same = resolved > 2048 ? !sounds.haptics.empty()
                                          : std::find(sounds.sounds.begin(), sounds.sounds.end(), resolved) !=
                                                sounds.sounds.end();
        sounds.Finish();
        sounds.sounds.clear();
        sounds.haptics.clear();
        return same;
    };
    sounds.Finish();
    ClickRow(a);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Active(a); }, 20000));
    EXPECT_TRUE(played("UIse"));
    EXPECT_EQ(page->editedWatermarkId, a);
    ClickRow(a);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Active(a); }, 20000));
    EXPECT_TRUE(played("UIde"));
    for (double id : store->activeWatermarkIds) EXPECT_NE(id, a);

    // Pinning an inactive watermark puts it on; a click then keeps it on; unpinning takes it off.
    ChooseFromMenu(a, "pin");
    EXPECT_TRUE(Active(a));
    EXPECT_TRUE(store->FindWatermark(a)->isSelectionLocked);
    EXPECT_TRUE(played("UIlo"));
    ClickRow(a);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !sounds.haptics.empty(); }, 20000));
    EXPECT_TRUE(played("UIse"));
    EXPECT_TRUE(Active(a));
    ChooseFromMenu(a, "pin");
    EXPECT_TRUE(played("UIul"));
    EXPECT_FALSE(Active(a));
    EXPECT_FALSE(store->FindWatermark(a)->isSelectionLocked);
}

// Pinning goes through the main page's activation: a single-active kind never has two active records.
TEST_F(WatermarkList, PinningKeepsASingleActiveKindSingle)
{
    for (int32_t type : {Watermark::TYPE_BORDER, Watermark::TYPE_CROP, Watermark::TYPE_LINES,
                         Watermark::TYPE_EXPORT_OPS, Watermark::TYPE_METADATA, Watermark::TYPE_STEGO}) {
        const double second = Make(type, "Second", false);
        const double first = Make(type, "First", true);
        ASSERT_TRUE(Active(first)) << type;
        ChooseFromMenu(second, "pin");
        EXPECT_TRUE(Active(second)) << type;
        EXPECT_FALSE(Active(first)) << type << ": two active records of a single-active kind";
        int active = 0;
        for (const Watermark& record : store->watermarks) active += record.type == type && record.selected;
        EXPECT_EQ(active, 1) << type;
    }
}

TEST_F(WatermarkList, TheSettingsButtonOpensTheEditorAndTheFooterCountsEveryRecord)
{
    const double a = Make(Watermark::TYPE_TEXT, "50% off", true);
    Make(Watermark::TYPE_TEXT, "Other", false);
    EXPECT_EQ(list->GetFooter()->text(), "Watermarks: 2");
    ClickSettings(a);
    WatermarkPropsPanel* editor = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            editor = qobject_cast<WatermarkPropsPanel*>(Inspector()->GetTopPage());
            return editor && editor->LiveWatermark() && editor->LiveWatermark()->id == a;
        },
        20000));
    EXPECT_TRUE(Active(a));
}

TEST_F(WatermarkList, DeletingAsksFirst)
{
    const double a = Make(Watermark::TYPE_TEXT, "Keep me?", true);
    const QString folder = WatermarkStore::GetWatermarkDirPath(store->FindWatermark(a)).GetQString();
    ASSERT_TRUE(QDir(folder).exists());

    // The Delete key asks; Cancel keeps it.
    PressKeyOnRow(a, Qt::Key_Delete);
    KwAlertPage* alert = WaitForAlert();
    ASSERT_NE(alert, nullptr);
    EXPECT_TRUE(alert->GetSpec().title.contains("Keep me?")) << alert->GetSpec().title.toStdString();
    Answer(alert, COMMON_STR_CANCEL);
    EXPECT_NE(store->FindWatermark(a), nullptr);

    // The menu's Delete asks too; Delete deletes it, takes it off the canvas and out of the list.
    ChooseFromMenu(a, "delete");
    Answer(WaitForAlert(), COMMON_STR_DELETE);
    EXPECT_EQ(store->FindWatermark(a), nullptr);
    EXPECT_LT(list->GetModel()->RowOfId(a), 0);
    EXPECT_EQ(store->activeWatermarkIds.numberOfItems, 0);
    EXPECT_EQ(list->GetFooter()->text(), "Watermarks: 0");
}

// The menu's Duplicate and the command are one path: the source goes off, the clone is first, active,
// unpinned and open in the editor.
TEST_F(WatermarkList, DuplicateMakesTheCloneActiveAndEdited)
{
    const double source = Make(Watermark::TYPE_TEXT, "Summer sale", true);
    store->FindWatermark(source)->isSelectionLocked = true;
    Make(Watermark::TYPE_TEXT, "Other", false);
    ChooseFromMenu(source, "duplicate");
    ASSERT_EQ(store->watermarks.numberOfItems, 3);
    const Watermark& clone = store->watermarks.items[0];
    const double cloneId = clone.id;
    EXPECT_NE(cloneId, source);
    EXPECT_TRUE(clone.selected);
    EXPECT_FALSE(clone.isSelectionLocked);
    EXPECT_FALSE(Active(source));
    EXPECT_EQ(list->GetModel()->RowOfId(cloneId), 0);
    EXPECT_EQ(page->editedWatermarkId, cloneId);
    EXPECT_TRUE(std::find(store->activeWatermarkIds.begin(), store->activeWatermarkIds.end(), cloneId) !=
                store->activeWatermarkIds.end());
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            auto* editor = qobject_cast<WatermarkPropsPanel*>(Inspector()->GetTopPage());
            return editor && editor->LiveWatermark() && editor->LiveWatermark()->id == cloneId;
        },
        20000));
}

TEST_F(WatermarkList, DeselectAllAndReselect)
{
    const double a = Make(Watermark::TYPE_TEXT, "A", true);
    const double b = Make(Watermark::TYPE_TEXT, "B", false);
    const double c = Make(Watermark::TYPE_TEXT, "C", true);
    store->FindWatermark(a)->isSelectionLocked = true;
    QPushButton* button = list->GetDeReselectButton();
    EXPECT_EQ(button->text(), "Deselect All");
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_FALSE(Active(a));
    EXPECT_FALSE(Active(b));
    EXPECT_FALSE(Active(c));
    EXPECT_TRUE(store->FindWatermark(a)->isSelectionLocked) << "the pin stays";
    // Store order: c, b, a (new records enter at the front).
    ASSERT_EQ(store->deselectedWatermarkIds.numberOfItems, 2);
    EXPECT_EQ(store->deselectedWatermarkIds.items[0], c);
    EXPECT_EQ(store->deselectedWatermarkIds.items[1], a);
    EXPECT_EQ(store->activeWatermarkIds.numberOfItems, 0);
    EXPECT_EQ(button->text(), "Reselect");

    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_TRUE(Active(a));
    EXPECT_FALSE(Active(b));
    EXPECT_TRUE(Active(c));
    EXPECT_EQ(store->deselectedWatermarkIds.numberOfItems, 0);
    EXPECT_EQ(store->activeWatermarkIds.numberOfItems, 2);
    EXPECT_EQ(button->text(), "Deselect All");
}

// Arrange mode changes nothing in the store until Done: Cancel brings back the order and the deleted
// record with its folder; Done deletes it and writes the new order.
TEST_F(WatermarkList, ArrangeCancelRestoresAndDoneCommits)
{
    const double c = Make(Watermark::TYPE_TEXT, "C", false);
    const double b = Make(Watermark::TYPE_TEXT, "B", false);
    const double a = Make(Watermark::TYPE_TEXT, "A", true);
    const QList<double> before{a, b, c};
    ASSERT_EQ(StoreOrder(), before);
    const QString folder = WatermarkStore::GetWatermarkDirPath(store->FindWatermark(b)).GetQString();

    for (const bool done : {false, true}) {
        QTest::mouseClick(list->GetArrangeButton(), Qt::LeftButton);
        ASSERT_TRUE(list->IsInArrangeMode());
        EXPECT_TRUE(list->GetDoneButton()->isVisible());
        EXPECT_FALSE(list->GetSearchField()->isVisible());
        DragRow(c, 0);
        EXPECT_EQ(list->GetModel()->GetRowIds(), (QList<double>{c, a, b}));
        PressKeyOnRow(b, Qt::Key_Delete);
        EXPECT_EQ(list->GetModel()->GetRowIds(), (QList<double>{c, a}));
        EXPECT_EQ(StoreOrder(), before) << "nothing changes before Done";
        // Clicks switch nothing while arranging.
        ClickRow(a);
        QCoreApplication::processEvents();
        EXPECT_TRUE(Active(a));

        QTest::mouseClick(done ? list->GetDoneButton() : list->GetCancelButton(), Qt::LeftButton);
        EXPECT_FALSE(list->IsInArrangeMode());
        if (!done) {
            EXPECT_EQ(StoreOrder(), before);
            EXPECT_NE(store->FindWatermark(b), nullptr);
            EXPECT_TRUE(QDir(folder).exists());
            EXPECT_EQ(list->GetModel()->GetRowIds(), before);
        } else {
            EXPECT_EQ(StoreOrder(), (QList<double>{c, a}));
            EXPECT_EQ(store->FindWatermark(b), nullptr);
            EXPECT_EQ(list->GetModel()->GetRowIds(), (QList<double>{c, a}));
            EXPECT_TRUE(Active(a));
            // The new order is what the store file keeps.
            ASSERT_TRUE(store->FlushPendingSave());
            const QByteArray text = StoreText();
            EXPECT_LT(text.indexOf("name=C\n"), text.indexOf("name=A\n")) << text.left(400).constData();
        }
    }
}

// Deleting every row in arrange mode keeps the mode; Done asks before everything goes.
TEST_F(WatermarkList, DoneWithEveryRowDeletedAsksFirst)
{
    const double a = Make(Watermark::TYPE_TEXT, "A", true);
    const double b = Make(Watermark::TYPE_TEXT, "B", false);
    QTest::mouseClick(list->GetArrangeButton(), Qt::LeftButton);
    PressKeyOnRow(a, Qt::Key_Delete);
    PressKeyOnRow(b, Qt::Key_Delete);
    EXPECT_EQ(list->GetModel()->rowCount(), 0);
    EXPECT_TRUE(list->IsInArrangeMode()) << "still arranging with no row left";
    EXPECT_TRUE(list->GetDoneButton()->isVisible());

    QTest::mouseClick(list->GetDoneButton(), Qt::LeftButton);
    Answer(WaitForAlert(), COMMON_STR_CANCEL);
    EXPECT_TRUE(list->IsInArrangeMode());
    EXPECT_EQ(store->watermarks.numberOfItems, 2);

    QTest::mouseClick(list->GetDoneButton(), Qt::LeftButton);
    Answer(WaitForAlert(), COMMON_STR_DELETE);
    EXPECT_FALSE(list->IsInArrangeMode());
    EXPECT_EQ(store->watermarks.numberOfItems, 0);
    EXPECT_EQ(store->activeWatermarkIds.numberOfItems, 0);
}

TEST_F(WatermarkList, TheFilterNarrowsTheListByName)
{
    const double lgo = Make(Watermark::TYPE_TEXT, "Lgo", false);
    const double logo2 = Make(Watermark::TYPE_TEXT, "Logo 2", false);
    const double myLogo = Make(Watermark::TYPE_TEXT, "my logo", false);
    TypeInto(list->GetSearchField(), QStringLiteral("LOGO"));
    EXPECT_EQ(list->GetModel()->GetRowIds(), (QList<double>{myLogo, logo2}));
    EXPECT_FALSE(list->GetFooter()->isVisible());
    // No row moves while filtered.
    EXPECT_FALSE(list->GetModel()->flags(list->GetModel()->index(0)) & Qt::ItemIsDragEnabled);
    DragRow(logo2, 0);
    EXPECT_EQ(StoreOrder(), (QList<double>{myLogo, logo2, lgo}));
    // A renamed record joins the rows at once.
    store->FindWatermark(lgo)->name = KwStr("Logo 3");
    store->GotModified(lgo);
    EXPECT_EQ(list->GetModel()->GetRowIds().size(), 3);

    // Escape clears the text: every row and the footer are back.
    QTest::keyClick(list->GetSearchField(), Qt::Key_Escape);
    EXPECT_EQ(list->GetSearchField()->text(), QString());
    EXPECT_EQ(list->GetModel()->GetRowIds(), StoreOrder());
    EXPECT_TRUE(list->GetFooter()->isVisible());
}

// Outside arrange mode a dragged row takes its place in the store at once, and the store is saved.
TEST_F(WatermarkList, DraggingARowReordersTheStore)
{
    const double c = Make(Watermark::TYPE_TEXT, "C", false);
    const double b = Make(Watermark::TYPE_TEXT, "B", false);
    const double a = Make(Watermark::TYPE_TEXT, "A", false);
    DragRow(c, 0);
    EXPECT_EQ(StoreOrder(), (QList<double>{c, a, b}));
    EXPECT_EQ(list->GetModel()->GetRowIds(), StoreOrder());
    DragRow(c, 2);
    EXPECT_EQ(StoreOrder(), (QList<double>{a, c, b}));
}

// The list follows the store's signals: an edit and a deletion show without a timer or a refresh.
TEST_F(WatermarkList, StoreChangesShowAtOnce)
{
    const double id = Make(Watermark::TYPE_TEXT, "Draft", false);
    const QModelIndex index = list->GetModel()->index(list->GetModel()->RowOfId(id));
    store->FindWatermark(id)->name = KwStr("Summer sale");
    store->GotModified(id);
    EXPECT_EQ(index.data().toString(), "Summer sale");
    store->SetWatermarkActive(id, true);
    EXPECT_TRUE(index.data(WatermarkListModel::ActiveRole).toBool());
    store->DeleteWatermark(id);
    EXPECT_LT(list->GetModel()->RowOfId(id), 0);
}

TEST_F(WatermarkList, NextActiveWalksToTheNextActiveRow)
{
    const double c = Make(Watermark::TYPE_TEXT, "C", true);
    Make(Watermark::TYPE_TEXT, "B", false);
    const double a = Make(Watermark::TYPE_TEXT, "A", true);
    ClickRow(a);
    ClickRow(a); // off and on again: the last one chosen
    ASSERT_TRUE(QTest::qWaitFor([&] { return Active(a) && list->GetLastSelectedWatermarkId() == a; }, 20000));
    QTest::mouseClick(list->GetNextButton(), Qt::LeftButton);
    EXPECT_EQ(list->GetLastSelectedWatermarkId(), c);
    QTest::mouseClick(list->GetNextButton(), Qt::LeftButton);
    EXPECT_EQ(list->GetLastSelectedWatermarkId(), a) << "wraps to the first row";
}

// Records a package import brought in are shown once: the list opens on them and their marks are cleared.
TEST_F(WatermarkList, ImportedRecordsAreShownOnce)
{
    const double imported = Make(Watermark::TYPE_TEXT, "Imported", true);
    for (int i = 0; i < 30; ++i) Make(Watermark::TYPE_TEXT, "Older", false);
    // New records enter at the front: the imported one is last, out of sight.
    ASSERT_EQ(store->watermarks.items[store->watermarks.numberOfItems - 1].id, imported);
    store->FindWatermark(imported)->isFlashPending = true;
    page->CatalystSidebarShowCreateTab();
    WatermarksPage::FlashSpecialWatermarkCells();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !store->FindWatermark(imported)->isFlashPending; }, 20000));
    EXPECT_TRUE(list->isVisible());
    const QModelIndex row = list->GetModel()->index(list->GetModel()->RowOfId(imported));
    EXPECT_EQ(View()->currentIndex(), row);
    EXPECT_TRUE(View()->viewport()->rect().intersects(View()->visualRect(row)));
}

// A package dropped on the list itself is imported as a drop on the window is; rows dragged within the
// list still move.
TEST_F(WatermarkList, APackageDroppedOnTheListIsImported)
{
    const double kept = Make(Watermark::TYPE_TEXT, "Kept", false);
    const double id = Make(Watermark::TYPE_TEXT, "50% off", true);
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("50% off.ts+"));
    ASSERT_TRUE(WatermarkPackage::ExportWatermarkPackage(KwFilePath(path), store->FindWatermark(id)).written);
    store->DeleteWatermark(id);
    ASSERT_EQ(store->FindWatermark(id), nullptr);

    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(path)});
    const QPoint point = RowRect(kept).center();
    QDragEnterEvent enter(point, Qt::CopyAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(View()->viewport(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDragMoveEvent move(point, Qt::CopyAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(View()->viewport(), &move);
    EXPECT_TRUE(move.isAccepted());
    QDropEvent drop(QPointF(point), Qt::CopyAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(View()->viewport(), &drop);
    EXPECT_TRUE(drop.isAccepted());
    ASSERT_TRUE(QTest::qWaitFor([&] { return store->FindWatermark(id) != nullptr; }, 20000));
    EXPECT_STREQ(store->FindWatermark(id)->name, "50% off");
    EXPECT_TRUE(Active(id));
    EXPECT_EQ(StoreOrder().count(id), 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return list->GetModel()->RowOfId(id) >= 0; }, 20000));

    DragRow(kept, 0);
    EXPECT_EQ(StoreOrder().first(), kept);
}

} // namespace

// The menu's Export offers the one watermark as a package in the save dialog.
TEST_F(WatermarkList, TheMenusExportOffersThePackageDialog)
{
    const double id = Make(Watermark::TYPE_TEXT, "50% off", true);
    ChooseFromMenu(id, "export");
    QFileDialog* dialog = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            for (QWidget* widget : QApplication::topLevelWidgets())
                if (auto* found = qobject_cast<QFileDialog*>(widget); found && found->isVisible())
                    dialog = found;
            return dialog != nullptr;
        },
        20000));
    EXPECT_TRUE(dialog->nameFilters().contains(QStringLiteral("Watermark packages (*.ts+)")));
    dialog->close();
}
