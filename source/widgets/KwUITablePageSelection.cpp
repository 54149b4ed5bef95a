// Selection, highlight and search of the table page.
#include "KwUITablePage.h"

#include "KwPageSearchBar.h"
#include "KwTableCell.h"
#include "KwViewActionJobs.h"

#include "appkit/KwAppSound.h"
#include "appkit/KwNavPage.h"
#include "appkit/KwPagePresentation.h"
#include "appkit/KwViewTree.h"
#include "core/KwCommonWords.h"

#include <QtCore/QEvent>
#include <QtCore/QTimer>
#include <QtGui/QAction>
#include <QtGui/QIcon>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>

namespace {

constexpr int32_t kSearchTag = 0x53454152; // 'SEAR'
constexpr int32_t kCancelTag = 0x43414E43; // 'CANC'
constexpr int32_t kDoneTag = 0x444F4E45;   // 'DONE'
// The tag on a button tells UpdateDefaultSearchNavBar which one already stands there; 0 means that
// no button is wanted.
const char* const kTagProperty = "kwBarButtonTag";
const char* const kConnectedProperty = "kwTablePageConnected";

// Nested calls of UpdateSearchBar do nothing (it runs from OnUpdatePage).
int gUpdatingSearchBar = 0;

// A first button without the property also gives 0, so it is not told apart from an empty side.
int BarTag(const QList<QAction*>& items)
{
    return items.isEmpty() ? 0 : items.first()->property(kTagProperty).toInt();
}

// Tells the page when its search bar is about to take the focus or has lost it. The bar may lose the
// focus while the page is being destroyed (its window closes): the page is then no table page any more
// and hears nothing.
class SearchBarWatcher : public QObject
{
public:
    // The bar is the parent, so the watcher is deleted with the bar and may outlive the page.
    SearchBarWatcher(KwUITablePage* page, QLineEdit* bar) : QObject(bar), page_(page) {}

protected:
    // Watches without swallowing: the result is false on each path, so the bar still handles its
    // own events.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The cast is made anew at each event because page_ can still be set while the page's base
        // class is being destroyed. The object then no longer reports itself as a KwUITablePage,
        // and the cast gives null.
        auto* page = qobject_cast<KwUITablePage*>(page_.data());
        if (!page) return false;
        auto* bar = static_cast<QLineEdit*>(watched);
        if (event->type() == QEvent::FocusIn) {
            if (!page->OnSearchBarShouldBeginEditing()) {
                // The filter runs before the bar handles FocusIn, so giving up the focus waits for
                // the next turn of the event loop. The FocusOut that follows reports the change to
                // the page.
                QTimer::singleShot(0, bar, [bar] { bar->clearFocus(); });
                return false;
            }
            // Posted, so that the focus has settled by the time the page asks the bar for it.
            QTimer::singleShot(0, page, [guard = QPointer<KwUITablePage>(page)] {
                if (guard) guard->OnSearchBarEditingChanged();
            });
        } else if (event->type() == QEvent::FocusOut) {
            QTimer::singleShot(0, page, [guard = QPointer<KwUITablePage>(page)] {
                if (guard) guard->OnSearchBarEditingChanged();
            });
        }
        return false;
    }

private:
    QPointer<QWidget> page_;
};

} // namespace

// Selection and highlight.

int KwUITablePage::GetNumberOfSelectedCells()
{
    KwTableView* table = GetTargetTable();
    return table ? int(table->IndexPathsForSelectedRows().size()) : 0;
}

KwCellPath KwUITablePage::GetSelectedCellPath()
{
    KwTableView* table = GetTargetTable();
    return table ? table->IndexPathsForSelectedRows().value(0) : KwCellPath();
}

bool KwUITablePage::IsCellSelected(KwCellPath path)
{
    KwTableView* table = GetTargetTable();
    return path && table && table->IndexPathsForSelectedRows().contains(path);
}

// The selection is made in the job after the scroll, about half a second later, so the row is not
// yet selected on return. The result tells whether it was unselected at the time of the call.
bool KwUITablePage::SelectCellAt(KwCellPath path, bool animated)
{
    if (!path) return false;
    const bool wasSelected = IsCellSelected(path);
    ScrollToCellAt(path, animated, [this, animated](KwCellPath at) {
        if (KwTableView* table = GetTargetTable())
            table->SelectRow(at, animated, KwTableView::ScrollPosition::None);
        OnCellSelected(at);
    });
    return !wasSelected;
}

bool KwUITablePage::SelectCell(const KwTableCell* cell, bool animated)
{
    return cell && SelectCellAt(GetCellPath(cell), animated);
}

bool KwUITablePage::DeselectCellAt(KwCellPath path)
{
    if (!path) return false;
    const bool wasSelected = IsCellSelected(path);
    if (KwTableView* table = GetTargetTable()) table->DeselectRow(path, false);
    return wasSelected;
}

int KwUITablePage::DeselectAllCells()
{
    KwTableView* table = GetTargetTable();
    if (!table) return 0;
    // The list is taken before the loop, because deselecting changes the table's selection.
    const KwCellPaths selected = table->IndexPathsForSelectedRows();
    for (const KwCellPath& path : selected) DeselectCellAt(path);
    return int(selected.size());
}

// The highlight is put on the cell itself. The row is first deselected in the table, so a
// highlighted cell does not count as selected there.
void KwUITablePage::HighlightCellAt(KwCellPath path, bool on)
{
    KwTableView* table = GetTargetTable();
    if (!path || !table) return;
    table->DeselectRow(path, false);
    KwTableCell* cell = GetCellAt(path);
    if (!cell) return;
    if (on) {
        // Switched off first without animation, so that a cell already selected shows the change
        // again.
        cell->SetSelected(false, false);
        cell->SetSelected(true, true);
    } else {
        cell->SetSelected(false, true);
    }
}

void KwUITablePage::HighlightCell(const KwTableCell* cell, bool on)
{
    if (const KwCellPath path = GetCellPath(cell)) HighlightCellAt(path, on);
}

// Flips the state without animation and animates back, so the cell ends as it began.
void KwUITablePage::FlashCell(KwTableCell* cell)
{
    if (!cell) return;
    const bool selected = cell->IsSelected();
    cell->SetSelected(!selected, false);
    cell->SetSelected(selected, true);
}

// Does the same through the table's selection: a selected row is selected again with animation,
// another one is selected briefly and fades out.
void KwUITablePage::FlashCellAt(KwCellPath path)
{
    KwTableView* table = GetTargetTable();
    if (!path || !table) return;
    if (IsCellSelected(path)) {
        table->DeselectRow(path, false);
        table->SelectRow(path, true, KwTableView::ScrollPosition::None);
    } else {
        table->SelectRow(path, false, KwTableView::ScrollPosition::None);
        table->DeselectRow(path, true);
    }
}

// The flash waits for the end of the scroll, while the path is returned at once. It is empty when
// no row matches or the match has no current path.
KwCellPath KwUITablePage::FlashMatchingCell(const KwCellPathTest& block)
{
    return ScrollToMatchingCell(block, false, [this](KwCellPath path) { FlashCellAt(path); });
}

bool KwUITablePage::OnIsCellHighlightable(KwCellPath)
{
    return true;
}

void KwUITablePage::OnCellHighlighted(KwCellPath)
{
    KwApp_EndActiveTextInput();
}

// The row is deselected as soon as it is chosen, so neither a press nor SelectCellAt leaves a
// lasting selection here.
void KwUITablePage::OnCellSelected(KwCellPath path)
{
    DeselectCellAt(path);
}

bool KwUITablePage::ShouldHighlightRow(KwTableView* table, KwCellPath path)
{
    // A page can have more than one table, so the reporting one is selected before the hook, which
    // is given a path without its table.
    SelectTargetTable(table);
    return OnIsCellHighlightable(path);
}

void KwUITablePage::DidHighlightRow(KwTableView* table, KwCellPath path)
{
    SelectTargetTable(table);
    OnCellHighlighted(path);
}

void KwUITablePage::DidSelectRow(KwTableView* table, KwCellPath path)
{
    KwApp_PlaySound(KwSoundCode("UIse"), false);
    SelectTargetTable(table);
    OnCellSelected(path);
}

void KwUITablePage::OnCellDeselected(KwCellPath) {}

void KwUITablePage::DidDeselectRow(KwTableView* table, KwCellPath path)
{
    SelectTargetTable(table);
    OnCellDeselected(path);
}

// Search.

bool KwUITablePage::IsCellFound(KwTableCell* cell)
{
    // One matching label anywhere inside the cell is enough; text in other kinds of widget is not
    // looked at.
    return KwApp_FindSubView(cell, [this](QWidget* view) {
               auto* label = qobject_cast<QLabel*>(view);
               return label && KwApp_DoesMatchPageSearchBarString(this, label->text(), false);
           }) != nullptr;
}

QLineEdit* KwUITablePage::ShowSearchBar()
{
    QLineEdit* bar = KwApp_ShowPageSearchBar(this, true, false, QString());
    if (!bar) return nullptr;
    ConnectSearchBar(bar);
    // Without a placeholder of its own the bar names the page, else the search.
    if (bar->placeholderText().isEmpty()) {
        const QString title = GetPageTitle().value_or(QString());
        bar->setPlaceholderText(title.isEmpty() ? COMMON_STR_SEARCH : title);
    }
    return bar;
}

void KwUITablePage::ConnectSearchBar(QLineEdit* bar)
{
    // ShowSearchBar and UpdateSearchBar may bring the same bar here many times. Without the mark
    // each call would add connections, and one typed letter would run the handler several times.
    if (!bar || bar->property(kConnectedProperty).toBool()) return;
    bar->setProperty(kConnectedProperty, true);
    connect(bar, &QLineEdit::textChanged, this, &KwUITablePage::OnSearchTextChanged);
    connect(bar, &QLineEdit::returnPressed, this, &KwUITablePage::OnSearchBarSearchButton);
    bar->installEventFilter(new SearchBarWatcher(this, bar));
    if (KwTableView* table = KwApp_GetPageUITable(this)) table->keyboardDismissMode = 1;
}

void KwUITablePage::OnSearchTextChanged(const QString& text)
{
    Q_UNUSED(text);
    ScrollToTop(false);
    QLineEdit* bar = KwApp_GetPageSearchBar(nullptr);
    if (!bar) bar = KwApp_GetPageSearchBar(this);
    if (!bar || bar->text().trimmed().isEmpty()) {
        // Emptying a bar that is being edited reloads at once, without the delay used for typing.
        if (bar && bar->hasFocus()) {
            ReloadTable();
        } else {
            // The clear button of a bar that is not being edited: the rows come back at once, and the
            // press does not start an edit.
            if (!KwApp_ClearPageSearchBar(this)) ReloadTable();
            searchClearPressed = true;
        }
        return;
    }
    // Typing: the rows follow half a second later (one reload for a burst of changes).
    ++searchReloadsPending;
    // Each change starts its own timer, and searchReloadsPending counts those that have not fired
    // yet. It goes down before the reload is asked for.
    QTimer::singleShot(520, this, [this] {
        --searchReloadsPending;
        ReloadTableSoonAnimated(false);
    });
}

bool KwUITablePage::OnSearchBarShouldBeginEditing()
{
    // The flag set by the clear button is used up here: the next focus is refused and the one
    // after it is allowed.
    if (searchClearPressed) {
        searchClearPressed = false;
        return false;
    }
    return true;
}

void KwUITablePage::OnSearchBarEditingChanged()
{
    OnUpdatePage();
}

void KwUITablePage::OnSearchBarSearchButton()
{
    KwApp_CancelPageSearchBarInput(this, false);
}

void KwUITablePage::UpdateSearchBar()
{
    if (gUpdatingSearchBar > 0 || (searchBarMode & kKeepSearchBar)) return;
    ++gUpdatingSearchBar;
    QLineEdit* bar = KwApp_GetPageSearchBar(this);
    if (bar) ConnectSearchBar(bar);
    // A bar out of focus is closed when the page is not up or the text is blank, and spaces alone
    // count as blank. A bar with a search word stays while the page is up.
    if (bar && !bar->hasFocus() && (!KwApp_IsPageUp(this) || bar->text().trimmed().isEmpty()))
        KwApp_ShowPageSearchBar(this, false, false, QString());
    --gUpdatingSearchBar;
}

// Without a bar the left side is empty and the right one shows Search. A bar being edited gives
// Cancel and Done, a bar out of focus Cancel and Search. forceCancel adds Cancel where there is no
// bar.
void KwUITablePage::UpdateDefaultSearchNavBar(bool forceCancel)
{
    QLineEdit* bar = KwApp_GetPageSearchBar(this);
    const bool editing = bar && bar->hasFocus();
    const int rightTag = editing ? kDoneTag : kSearchTag;
    const int leftTag = bar || forceCancel ? kCancelTag : 0;
    const bool leftChanges = BarTag(GetLeftBarItems()) != leftTag;
    const bool rightChanges = BarTag(GetRightBarItems()) != rightTag;
    // Repeated calls in the same state leave the standing buttons alone.
    if (!leftChanges && !rightChanges) return;

    const auto make = [this](int tag) {
        auto* action = new QAction(this);
        action->setProperty(kTagProperty, tag);
        if (tag == kSearchTag) {
            action->setIcon(QIcon::fromTheme(QStringLiteral("edit-find")));
            action->setText(COMMON_STR_SEARCH);
            connect(action, &QAction::triggered, this, &KwUITablePage::OnDefaultSearchNavButton);
        } else if (tag == kCancelTag) {
            action->setText(COMMON_STR_CANCEL);
            connect(action, &QAction::triggered, this, &KwUITablePage::OnDefaultSearchCancelNavButton);
        } else {
            action->setText(COMMON_STR_DONE);
            connect(action, &QAction::triggered, this, &KwUITablePage::OnDefaultSearchDoneNavButton);
        }
        return action;
    };
    // Both sides are set in one call, so a side that does not change is handed back with its
    // present actions.
    QList<QAction*> left = GetLeftBarItems(), right = GetRightBarItems();
    if (leftChanges) left = leftTag ? QList<QAction*>{make(leftTag)} : QList<QAction*>();
    if (rightChanges) right = {make(rightTag)};
    KwApp_SetNavBarButtons(this, left, right, true);
}

void KwUITablePage::OnDefaultSearchNavButton()
{
    if (QLineEdit* bar = ShowSearchBar()) {
        if (!KwApp_IsPresentingPage(this)) bar->setFocus();
    }
    OnUpdatePage();
}

// The first press closes the search bar; with no bar left, the next one dismisses the page.
void KwUITablePage::OnDefaultSearchCancelNavButton()
{
    if (!KwApp_GetPageSearchBar(this)) {
        KwApp_DismissPage(this);
        return;
    }
    KwApp_ShowPageSearchBar(this, false, true, QString());
    OnUpdatePage();
}

// Undoes one layer at a press: input in the search bar first, then page editing, then the page
// itself.
void KwUITablePage::OnDefaultSearchDoneNavButton()
{
    QLineEdit* bar = KwApp_GetPageSearchBar(this);
    if (bar && bar->hasFocus()) {
        KwApp_CancelPageSearchBarInput(this, false);
        OnUpdatePage();
        return;
    }
    if (KwApp_IsPageEditing(this)) {
        KwApp_SetPageEditing(this, false, true);
        OnUpdatePage();
        return;
    }
    KwApp_DismissPage(this);
}
