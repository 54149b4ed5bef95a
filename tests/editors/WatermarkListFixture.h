/*
 * Finds the list page when a test starts, waits until it is laid out, and then feeds it synthetic
 * Qt mouse, key, menu and drag events, so that tests go through the widgets' own event handling. A
 * record id is turned into a row by the list model and into a rectangle by the view, in viewport
 * coordinates, which is where the mouse events are sent. Records are made directly in the store
 * and then reported to the page. The alert presenter is a global, exchanged while a test runs and
 * put back afterwards.
 */
#pragma once

// The watermark list in the sidebar of the running window, as the user drives it: clicks on rows and on
// their settings button, the row's context menu, keys on a row, dragging rows, the alerts it asks with,
// and the Create tab's kinds.
#include "editors/EditorTestFixture.h"

#include "editors/NewWatermarkPage.h"
#include "editors/WatermarkListDelegate.h"
#include "editors/WatermarkListModel.h"
#include "editors/WatermarksPage.h"

#include "appkit/KwAlert.h"
#include "core/KwAppServices.h"
#include "model/WatermarkStore.h"
#include "shell/CatalystWatermarksSidebarHost.h"
#include "support/NewWatermarkKindRow.h"

#include <QtCore/QMimeData>
#include <QtWidgets/QListView>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QMenu>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTabBar>

#include <memory>

// Helpers that act on a row take record ids, which stay the same when rows move; the drop target
// of DragRow is a row number. A failed ASSERT in a helper leaves that helper alone, and the
// calling test goes on unless it checks for the failure.
class WatermarkList : public EditorTest
{
protected:
    void SetUp() override
    {
        EditorTest::SetUp();
        // Saved before the install replaces it, so that TearDown can hand the next test the
        // presenter it would have had.
        savedPresenter = gAppAlertPresenter;
        KwApp_InstallAlertPresenter();
        list = qobject_cast<WatermarksPage*>(page->GetCatalystSidebarHost()->GetListPage());
        ASSERT_NE(list, nullptr) << "the sidebar's List tab holds the list page";
        page->OpenWatermarkListPage();
        // A page can be visible before its layout has given it a size, and row rectangles taken
        // then would be useless to click on.
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return list->isVisible() && list->GetListView()->height() > 100; }, 20000));
    }
    void TearDown() override
    {
        // An alert that a test left open is cancelled while its presenter and the window still
        // exist, hence before the two steps below.
        for (QWidget* widget : QApplication::allWidgets())
            if (auto* alert = qobject_cast<KwAlertPage*>(widget); alert && !alert->HasPicked())
                alert->Cancel();
        gAppAlertPresenter = savedPresenter;
        EditorTest::TearDown();
    }

    double Make(int32_t type, const char* name, bool active)
    {
        Watermark* record = store->NewWatermark(type);
        record->name = KwStr(name);
        // The id is kept, and the record looked up by it again below, so that the pointer is not
        // relied on once the store has been changed.
        const double id = record->id;
        store->GotModified(id);
        store->SetWatermarkActive(id, active);
        page->OnWatermarkActivated(active ? store->FindWatermark(id) : nullptr);
        return id;
    }
    bool Active(double id) { return store->FindWatermark(id) && store->FindWatermark(id)->selected; }
    QList<double> StoreOrder()
    {
        QList<double> ids;
        for (const Watermark& record : store->watermarks) ids.append(record.id);
        return ids;
    }
    QListView* View() { return list->GetListView(); }
    QRect RowRect(double id)
    {
        const int row = list->GetModel()->RowOfId(id);
        EXPECT_GE(row, 0);
        // Scrolling moves the rows, so it has to come before the rectangle is read. The result
        // holds until the list scrolls again.
        View()->scrollTo(list->GetModel()->index(row));
        return View()->visualRect(list->GetModel()->index(row));
    }
    void ClickAt(QPoint point) { QTest::mouseClick(View()->viewport(), Qt::LeftButton, {}, point); }
    // Clicks about a quarter of the way in from the left: in a row 240 wide starting at 0, the
    // centre is 119 and the click lands at 59.
    void ClickRow(double id) { ClickAt(RowRect(id).center() - QPoint(RowRect(id).width() / 4, 0)); }
    void ClickSettings(double id) { ClickAt(WatermarkListDelegate::SettingsRect(RowRect(id)).center()); }
    void ClickCheck(double id) { ClickAt(WatermarkListDelegate::CheckRect(RowRect(id)).center()); }
    // The sidebar's Create tab, and a click on the kind's row there (the kind's editor then makes the
    // record); the List tab.
    void ClickCreateKind(int32_t type)
    {
        CatalystWatermarksSidebarHost* host = page->GetCatalystSidebarHost();
        QTest::mouseClick(host->GetTabBar(), Qt::LeftButton, {}, host->GetTabBar()->tabRect(0).center());
        auto* create = qobject_cast<NewWatermarkPage*>(host->GetCreatePage());
        ASSERT_NE(create, nullptr);
        QListWidget* kinds = create->GetKindList();
        ASSERT_TRUE(QTest::qWaitFor([&] { return kinds->isVisible(); }, 20000));
        if (!ClickNewWatermarkKindRow(kinds, type)) ADD_FAILURE() << "no row for kind " << type;
    }
    void ClickListTab()
    {
        CatalystWatermarksSidebarHost* host = page->GetCatalystSidebarHost();
        QTest::mouseClick(host->GetTabBar(), Qt::LeftButton, {}, host->GetTabBar()->tabRect(1).center());
        ASSERT_TRUE(QTest::qWaitFor([&] { return list->isVisible(); }, 20000));
    }
    // Opens the row's menu with the right button and chooses the entry.
    void ChooseFromMenu(double id, const char* entry)
    {
        const QPoint point = RowRect(id).center();
        View()->setCurrentIndex(list->GetModel()->index(list->GetModel()->RowOfId(id)));
        // sendEvent returns when the handler does, so the wait below relies on the menu being
        // opened without a blocking loop of its own.
        QContextMenuEvent event(QContextMenuEvent::Mouse, point, View()->viewport()->mapToGlobal(point));
        QApplication::sendEvent(View()->viewport(), &event);
        QMenu* menu = nullptr;
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
                return menu && menu->isVisible();
            },
            20000));
        QAction* action = nullptr;
        // Entries are matched by object name, so the text they show can change or be translated.
        for (QAction* candidate : menu->actions())
            if (candidate->objectName() == QLatin1String(entry)) action = candidate;
        ASSERT_NE(action, nullptr) << entry;
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
        ASSERT_TRUE(QTest::qWaitFor([&] { return !QApplication::activePopupWidget(); }, 20000));
        QCoreApplication::processEvents();
    }
    static KwAlertPage* WaitForAlert()
    {
        KwAlertPage* found = nullptr;
        // EXPECT, because ASSERT cannot be used in a function that returns a value. After a
        // timeout the result is null, which Answer reports as a failure.
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                for (QWidget* widget : QApplication::allWidgets())
                    if (auto* alert = qobject_cast<KwAlertPage*>(widget);
                        alert && !alert->HasPicked() && alert->isVisible())
                        found = alert;
                return found != nullptr;
            },
            20000))
            << "no alert came up";
        return found;
    }
    // Clicks the alert's button of that title.
    static void Answer(KwAlertPage* alert, const QString& title)
    {
        ASSERT_NE(alert, nullptr);
        QPushButton* chosen = nullptr;
        for (QPushButton* button : alert->GetButtons())
            if (button->text() == title) chosen = button;
        ASSERT_NE(chosen, nullptr) << title.toStdString();
        QTest::mouseClick(chosen, Qt::LeftButton);
        ASSERT_TRUE(QTest::qWaitFor([&] { return alert->HasPicked(); }, 20000));
        QCoreApplication::processEvents();
    }
    void PressKeyOnRow(double id, Qt::Key key)
    {
        // Focus comes first, since a Qt item view may pick a current row itself when it gains
        // focus; the row set afterwards is the one that gets the key.
        View()->setFocus(Qt::OtherFocusReason);
        View()->setCurrentIndex(list->GetModel()->index(list->GetModel()->RowOfId(id)));
        QTest::keyClick(View(), key);
        QCoreApplication::processEvents();
    }
    // Drags the row of the id onto the upper part of the row at, as the mouse's drop does.
    void DragRow(double id, int at)
    {
        WatermarkListModel* model = list->GetModel();
        // The caller owns the data mimeData returns, and the events only point to it, so it has to
        // outlive all three.
        std::unique_ptr<QMimeData> data(model->mimeData({model->index(model->RowOfId(id))}));
        ASSERT_NE(data, nullptr);
        // Unlike RowRect this does not scroll, so the point lies inside the viewport only if the
        // target row is in view. For a row whose top is at 40 the drop is at 43.
        const QRect target = View()->visualRect(model->index(at));
        const QPoint point(target.center().x(), target.top() + 3);
        // Enter, move and drop are sent in the order a real drag produces, because the view
        // decides in the earlier ones whether it takes the drop.
        QDragEnterEvent enter(point, Qt::MoveAction, data.get(), Qt::LeftButton, {});
        QApplication::sendEvent(View()->viewport(), &enter);
        QDragMoveEvent move(point, Qt::MoveAction, data.get(), Qt::LeftButton, {});
        QApplication::sendEvent(View()->viewport(), &move);
        QDropEvent drop(QPointF(point), Qt::MoveAction, data.get(), Qt::LeftButton, {});
        QApplication::sendEvent(View()->viewport(), &drop);
        QCoreApplication::processEvents();
    }

    // Borrowed from the sidebar host, and set once SetUp has found it.
    WatermarksPage* list = nullptr;
    KwAppAlertPresenter savedPresenter = nullptr;
};
