/*
 * Keeps a stack of pages under a title bar and decides which steps a page hears when the stack
 * changes. A push, a pop or a replacement first rewrites the child page list, then goes through
 * ShowTop, which switches the stacked widget, sends the appearance steps, frees the pages that
 * left and has the bar rebuilt. RefreshBar reads the title, items and search bar from the top page
 * anew each time. The free functions at the end change a page's items or search bar and refresh
 * the bar when that page is on top.
 */
#include "KwNavPage.h"

#include "KwBarHelpers.h"
#include "KwPresentedPages.h"

#include <QtCore/QEvent>

#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QToolBar>
#include <QtWidgets/QToolButton>

#include <algorithm>
#include <functional>

// The order of the row matters later: PlaceTitle expects the title directly before rightBox_.
// RefreshBar comes last because it writes to the labels, boxes and toolbar made above it.
KwNavPage::KwNavPage(QWidget* parent) : KwPage(parent, Kind::Navigation)
{
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);
    bar_ = new QWidget(this);
    bar_->setObjectName(QStringLiteral("navigationBar"));
    bar_->setProperty("kwNavigationBar", true);
    // The bar's row of items; the title stands among them, or on a line of its own under them where the
    // bar is too narrow for both (PlaceTitle).
    auto* column = new QVBoxLayout(bar_);
    column->setContentsMargins(8, 4, 8, 4);
    column->setSpacing(2);
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    column->addLayout(row);
    row_ = row;
    bar_->installEventFilter(this);
    back_ = new QToolButton(bar_);
    back_->setText(QStringLiteral("‹"));
    back_->setAutoRaise(true);
    connect(back_, &QToolButton::clicked, this, [this] {
        // The signal goes out while the top page is still in place. With a single page the button
        // can show for a back item alone; PopPage then does nothing and the signal is the whole
        // effect.
        emit backRequested();
        PopPage(true);
    });
    row->addWidget(back_);
    leftBox_ = new QHBoxLayout;
    row->addLayout(leftBox_);
    title_ = new QLabel(bar_);
    title_->setAlignment(Qt::AlignCenter);
    QFont font = title_->font();
    font.setBold(true);
    title_->setFont(font);
    row->addWidget(title_, 1);
    rightBox_ = new QHBoxLayout;
    row->addLayout(rightBox_);
    page->addWidget(bar_);
    stack_ = new QStackedWidget(this);
    page->addWidget(stack_, 1);
    toolbar_ = new QToolBar(this);
    toolbar_->setObjectName(QStringLiteral("toolbar"));
    toolbar_->hide();
    page->addWidget(toolbar_);
    RefreshBar();
}

// A null page, or one already in the stack, is ignored. The old top is read before the list
// changes, because GetTopPage answers the last child. Pushing C on [A, B] passes no leaving pages,
// so B stays in the stacked widget, covered but not freed.
void KwNavPage::PushPage(KwPage* page, bool animated)
{
    Q_UNUSED(animated);
    if (!page || GetChildPages().contains(page)) return;
    QList<KwPage*> pages = GetChildPages();
    KwPage* oldTop = GetTopPage();
    pages.append(page);
    SetChildPages(pages);
    stack_->addWidget(page);
    ShowTop(oldTop, page, true, {});
}

// The page handed back has already been through KwApp_FreePage and waits for its deferred
// deletion, so a caller must not keep it past the return to the event loop.
KwPage* KwNavPage::PopPage(bool animated)
{
    QList<KwPage*> pages = GetChildPages();
    if (pages.size() < 2) return nullptr;
    KwPage* top = pages.last();
    pages.removeLast();
    SetPages(pages, animated);
    return top;
}

void KwNavPage::PopToPage(KwPage* page, bool animated)
{
    QList<KwPage*> pages = GetChildPages();
    const int index = pages.indexOf(page);
    if (index < 0) return;
    // With [A, B, C, D] and B the index is 1, so [A, B] stays and C and D leave. For the page
    // already on top nothing leaves and the bar is just refreshed.
    SetPages(pages.mid(0, index + 1), animated);
}

// Going from [A, B, C] to [A, D], B and C leave and D counts as pushed. C, the old top, hears the
// disappearance steps; B was covered and goes straight to being freed. A new top that was already
// in the stack is uncovered, not pushed, so it is not marked as being presented.
void KwNavPage::SetPages(const QList<KwPage*>& newPages, bool animated)
{
    Q_UNUSED(animated);
    const QList<KwPage*> oldPages = GetChildPages();
    KwPage* oldTop = GetTopPage();
    QList<KwPage*> leaving;
    for (KwPage* page : oldPages)
        if (!newPages.contains(page)) leaving.append(page);
    SetChildPages(newPages);
    for (KwPage* page : newPages)
        if (stack_->indexOf(page) < 0) stack_->addWidget(page);
    KwPage* newTop = GetTopPage();
    const bool pushed = newTop && !oldPages.contains(newTop);
    ShowTop(oldTop, newTop, pushed, leaving);
}

void KwNavPage::ShowTop(KwPage* oldTop, KwPage* newTop, bool newIsPushed, const QList<KwPage*>& leaving)
{
    const bool onScreen = isVisible() || KwApp_IsPresentingPage(this);
    const bool changes = oldTop != newTop;
    // The hooks run below may delete either page, so both are tested again before later steps.
    const QPointer<KwPage> newGuard(newTop), oldGuard(oldTop);
    {
        // While the scope lives, the show and hide events caused by switching pages do not send
        // the steps themselves (KwPage::showEvent, hideEvent); they are sent here by hand and
        // would otherwise come twice.
        KwPageHostScope scope;
        if (newTop) newTop->LoadViewIfNeeded();
        // The flags must stand before the steps: PageWillAppear reads the first to call
        // OnPresentPage, and PageDidDisappear needs the second to see that the old page is no
        // longer up and call OnDismissPage.
        if (oldTop && leaving.contains(oldTop)) oldTop->SetBeingDismissed(true);
        if (newTop && newIsPushed) newTop->SetBeingPresented(true);
        if (onScreen && changes && newTop) newTop->PageWillAppear();
        if (onScreen && changes && oldGuard) oldGuard->PageWillDisappear();
        if (newGuard) stack_->setCurrentWidget(newGuard);
        // Done after the new page is current, so that the stacked widget does not choose a page
        // itself. removeWidget leaves the page a child of the stacked widget, hence the explicit
        // setParent.
        for (KwPage* page : leaving) {
            stack_->removeWidget(page);
            page->hide();
            page->setParent(nullptr);
        }
        if (onScreen && changes && oldGuard) oldGuard->PageDidDisappear();
        if (onScreen && changes && newGuard) newGuard->PageDidAppear();
        if (newGuard) newGuard->SetBeingPresented(false);
        if (oldGuard) oldGuard->SetBeingDismissed(false);
    }
    // After the disappearance steps, so OnFreePage is the last hook a page hears. Deletion is
    // deferred, which lets RefreshBar still hand a search bar back to the page that left.
    for (KwPage* page : leaving) KwApp_FreePage(page);
    RefreshBar();
    if (changes) emit topPageShown(newGuard);
}

void KwNavPage::RefreshBar()
{
    // An item's live button (KwApp_MakeBarButtonLive) belongs to the item: it leaves the bar, it is kept.
    const auto clear = [](QHBoxLayout* box) {
        while (QLayoutItem* item = box->takeAt(0)) {
            if (QWidget* view = item->widget(); KwApp_IsBarButtonCustomView(view)) {
                view->hide();
                view->setParent(nullptr);
            } else {
                delete view;
            }
            delete item;
        }
    };
    clear(leftBox_);
    clear(rightBox_);
    KwPage* top = GetTopPage();
    // At depth 1 the button shows just for a top page with a back item; a page that hides it wins
    // over both conditions.
    back_->setVisible(!(top && top->HidesBackButton()) && (GetDepth() > 1 || (top && top->HasBackItem())));
    title_->setText(top && top->GetPageTitle() ? *top->GetPageTitle() : QString());
    // A page that lays its views out itself shows its search bar in the title's place.
    QLineEdit* search = top ? top->GetSearchBar() : nullptr;
    // Without the mark set by KwApp_ShowPageSearchBar the bar sits in the page's own box layout
    // and stays there.
    if (search && !search->property("kwTitleView").toBool()) search = nullptr;
    if (titleView_ && titleView_ != search) {
        row_->removeWidget(titleView_);
        titleView_->hide();
        // Back to its page, which frees it.
        titleView_->setParent(
            qobject_cast<QWidget*>(titleView_->property("kwTitleViewOwner").value<QObject*>()));
        titleView_ = nullptr;
    }
    if (search && titleView_ != search) {
        search->setProperty("kwTitleViewOwner", QVariant::fromValue<QObject*>(top));
        search->setParent(bar_);
        // The title must be in the row here: the search bar is inserted at its index, and that
        // index is -1 while the title stands on its own line.
        PlaceTitle(false);
        // As high as the bar already is: the page under it keeps its size.
        const QMargins margins = bar_->layout()->contentsMargins();
        // A bar 44 high with margins of 4 and 4 gives a field of 36.
        if (bar_->isVisible() && bar_->height() > 16)
            search->setFixedHeight(bar_->height() - margins.top() - margins.bottom());
        row_->insertWidget(row_->indexOf(title_), search, 1);
        search->show();
        titleView_ = search;
        // The page frees its bar with itself.
        connect(top, &QObject::destroyed, search, &QObject::deleteLater, Qt::UniqueConnection);
    }
    title_->setVisible(!titleView_);
    if (!top) {
        KwApp_FillToolBar(toolbar_, {});
        return;
    }
    const auto fill = [this](QHBoxLayout* box, const QList<QAction*>& items) {
        for (QAction* action : items) {
            if (QWidget* custom = KwApp_GetBarButtonCustomView(action)) {
                custom->setParent(bar_);
                box->addWidget(custom);
                custom->show();
                continue;
            }
            auto* button = new QToolButton(bar_);
            button->setDefaultAction(action);
            button->setAutoRaise(true);
            box->addWidget(button);
        }
    };
    fill(leftBox_, top->GetLeftBarItems());
    fill(rightBox_, top->GetRightBarItems());
    KwApp_FillToolBar(toolbar_, top->GetToolbarItems());
    // Measured last, when the new items are in the boxes.
    PlaceTitle(TitleNeedsOwnLine());
}

// Example: margins 8 + 8, a title of 120 and two buttons of 40 with a spacing of 2 need 16 + 120 +
// 2 * 42 = 220, so a bar 210 wide puts the title under the row. The title is counted up front and
// skipped in the walk, which makes the sum the same wherever it stands.
bool KwNavPage::TitleNeedsOwnLine() const
{
    if (titleView_ || title_->text().isEmpty()) return false;
    // The row's items side by side with the title at their natural widths. Buttons just made for the
    // items are not shown yet: only those hidden on purpose are left out.
    const QMargins margins = bar_->layout()->contentsMargins();
    const int spacing = std::max(0, row_->spacing());
    int needed = margins.left() + margins.right() + title_->sizeHint().width();
    const std::function<void(QLayout*)> add = [&](QLayout* layout) {
        for (int i = 0; i < layout->count(); ++i) {
            QLayoutItem* item = layout->itemAt(i);
            if (QLayout* inner = item->layout()) {
                add(inner);
            } else if (QWidget* view = item->widget();
                       view && view != title_ &&
                       !(view->isHidden() && view->testAttribute(Qt::WA_WState_ExplicitShowHide))) {
                needed += spacing + view->sizeHint().width();
            }
        }
    };
    add(row_);
    return needed > bar_->width();
}

// From back, left, title, right the title goes out and a stretch takes index 2, keeping the right
// items at the edge. On the way back that stretch, again just before rightBox_, is deleted and the
// title inserted there. Asking for the state already in force changes nothing, so this may be
// called on every resize.
void KwNavPage::PlaceTitle(bool ownLine)
{
    auto* column = static_cast<QVBoxLayout*>(bar_->layout());
    const bool onOwnLine = column->indexOf(title_) >= 0;
    if (ownLine == onOwnLine) return;
    // The title's place in the row is kept by a stretch while it stands under the row.
    const int place = row_->indexOf(rightBox_);
    if (ownLine) {
        row_->removeWidget(title_);
        row_->insertStretch(place - 1, 1);
        column->addWidget(title_);
    } else {
        column->removeWidget(title_);
        if (QLayoutItem* stretch = row_->itemAt(place - 1); stretch && stretch->spacerItem())
            delete row_->takeAt(place - 1);
        row_->insertWidget(row_->indexOf(rightBox_), title_, 1);
    }
    title_->setWordWrap(ownLine);
}

bool KwNavPage::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == bar_ && event->type() == QEvent::Resize) PlaceTitle(TitleNeedsOwnLine());
    return KwPage::eventFilter(watched, event);
}

void KwApp_SetNavBarButtons(KwPage* page, const QList<QAction*>& left, const QList<QAction*>& right,
                            bool animated)
{
    Q_UNUSED(animated);
    if (!page) return;
    page->SetBarItems(left, right);
    // For a covered page the items are just stored; ShowTop refreshes the bar when the page comes
    // to the top.
    if (auto* nav = qobject_cast<KwNavPage*>(KwApp_GetNavParent(page)); nav && nav->GetTopPage() == page)
        nav->RefreshBar();
}

QLineEdit* KwApp_ShowPageSearchBar(KwPage* page, bool show, bool animated, const QString& placeholder)
{
    Q_UNUSED(animated);
    if (!page) page = KwApp_GetTopPage();
    if (!page) return nullptr;
    QLineEdit* bar = page->GetSearchBar();
    if (show) {
        if (!bar) {
            bar = new QLineEdit(page);
            bar->setObjectName(QStringLiteral("pageSearchBar"));
            bar->setClearButtonEnabled(true);
            if (auto* box = qobject_cast<QBoxLayout*>(page->layout()))
                box->insertWidget(0, bar);
            else
                bar->setProperty("kwTitleView", true);
            page->SetSearchBar(bar);
        }
        bar->setPlaceholderText(placeholder);
        if (bar->property("kwTitleView").toBool()) {
            if (auto* nav = qobject_cast<KwNavPage*>(KwApp_GetNavParent(page));
                nav && nav->GetTopPage() == page) {
                // RefreshBar moves the bar into the title's place and shows it, so nothing is left
                // to do. On a covered page this waits until the page is on top.
                nav->RefreshBar();
                return bar;
            }
            if (bar->parentWidget() == page) bar->setGeometry(0, 0, page->width(), bar->sizeHint().height());
        }
        bar->show();
        return bar;
    }
    if (!bar) return nullptr;
    bar->clearFocus();
    // Taken from the page before the refresh, so that RefreshBar finds no search bar and restores
    // the title. Deletion is deferred because RefreshBar still handles the widget.
    page->SetSearchBar(nullptr);
    bar->hide();
    bar->deleteLater();
    if (auto* nav = qobject_cast<KwNavPage*>(KwApp_GetNavParent(page)); nav && nav->GetTopPage() == page)
        nav->RefreshBar();
    page->ReloadPageTable();
    return nullptr;
}
