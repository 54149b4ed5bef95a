/*
 * Shows the store's watermarks as a list and turns clicks, keys, buttons and a context menu into
 * changes of the store's records. Requests carry a record's id, and the record is looked up in the
 * store when the work is done, because a pointer into the store goes stale once records are added
 * or removed. After a change the main panel is told, the model takes the panel's edited id as its
 * current one, and UpdateBar recomputes the buttons and the footer. Arrange mode is a separate
 * state held by the model: the store stays untouched until Done commits, and activating, editing
 * and duplicating are refused meanwhile.
 */
#include "WatermarksPage.h"

#include "WatermarkListDelegate.h"
#include "WatermarkListModel.h"
#include "WatermarkListRows.h"

#include "appkit/KwAppSound.h"
#include "appkit/KwKeyboard.h"
#include "core/KwAppServices.h"
#include "core/KwCommonWords.h"
#include "core/KwLocalize.h"
#include "model/WatermarkStore.h"
#include "shell/MainPanel.h"

#include <QtCore/QTimer>
#include <QtGui/QAction>
#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListView>
#include <QtWidgets/QMenu>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QVBoxLayout>

// The page that code without a page pointer reaches. The constructor, OnInitPage and OnPresentPage
// each claim it, so the last page to do so wins; it becomes null when that page is freed or
// destroyed.
QPointer<WatermarksPage> gWatermarksPage;

namespace {

// The ids in store order, as a copy: callers can go on using the list while they activate, delete
// or reorder records.
QList<double> IdsOf(const WatermarkStore& store)
{
    QList<double> ids;
    ids.reserve(store.watermarks.numberOfItems);
    for (const Watermark& record : store.watermarks) ids.append(record.id);
    return ids;
}

} // namespace

// Builds the widgets first, then connects the signals, and follows the store last: UpdateBar
// touches the labels, the buttons and the model, so all of them must exist before a signal can
// call it.
WatermarksPage::WatermarksPage(QWidget* parent) : KwPage(parent)
{
    setObjectName(QStringLiteral("WatermarksPage"));
    SetPageTitle(QString());
    gWatermarksPage = this;

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 4, 0, 4);
    column->setSpacing(4);

    title_ = new QLabel(KwLocalize("WATERMARK-LIST > ORGANIZE"), this);
    title_->setObjectName(QStringLiteral("watermarkListArrangeTitle"));
    title_->setAlignment(Qt::AlignCenter);
    title_->hide();
    column->addWidget(title_);

    search_ = new QLineEdit(this);
    search_->setObjectName(QStringLiteral("watermarkListFilter"));
    search_->setPlaceholderText(KwLocalize("WATERMARK-LIST > FILTER"));
    search_->setClearButtonEnabled(true);
    search_->setAccessibleName(KwLocalize("WATERMARK-LIST > FILTER"));
    // The filter sees Escape, Return and Down before the line edit does; see eventFilter.
    search_->installEventFilter(this);
    column->addWidget(search_);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(4);
    // These buttons take the focus by Tab only, so clicking one leaves the keyboard with the list
    // or the filter field.
    auto makeButton = [this, buttons](const char* key, const char* name) {
        auto* button = new QPushButton(KwLocalize(key), this);
        button->setObjectName(QString::fromLatin1(name));
        button->setFocusPolicy(Qt::TabFocus);
        buttons->addWidget(button);
        return button;
    };
    arrangeButton_ = makeButton("WATERMARK-LIST > ARRANGE", "watermarkListArrange");
    deReselectButton_ = makeButton("WATERMARK-LIST > DESELECT-ALL", "watermarkListDeReselect");
    nextButton_ = makeButton("WATERMARK-LIST > NEXT", "watermarkListNext");
    cancelButton_ = new QPushButton(COMMON_STR_CANCEL, this);
    cancelButton_->setObjectName(QStringLiteral("watermarkListCancel"));
    buttons->addWidget(cancelButton_);
    doneButton_ = makeButton("WATERMARK-LIST > DONE", "watermarkListDone");
    doneButton_->setDefault(true);
    column->addLayout(buttons);

    model_ = new WatermarkListModel(this);
    delegate_ = new WatermarkListDelegate(model_, this);
    list_ = new QListView(this);
    list_->setObjectName(QStringLiteral("watermarkList"));
    list_->setAccessibleName(KwLocalize("WATERMARK-LIST > PAGE-TITLE"));
    list_->setModel(model_);
    list_->setItemDelegate(delegate_);
    // Lets the view measure one row and use its size for all of them; rows of differing heights
    // would be laid out wrongly.
    list_->setUniformItemSizes(true);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setDragDropMode(QAbstractItemView::DragDrop);
    list_->setDefaultDropAction(Qt::MoveAction);
    list_->setDragEnabled(true);
    list_->setDropIndicatorShown(true);
    list_->setFrameShape(QFrame::NoFrame);
    list_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_->setContextMenuPolicy(Qt::CustomContextMenu);
    // An item view gets its mouse events on the viewport and its key events on itself, so the
    // filter is installed on both. Hover and mouse tracking report moves with no button held,
    // which the delegate needs to show the settings button under the pointer.
    list_->viewport()->installEventFilter(this);
    list_->viewport()->setAttribute(Qt::WA_Hover);
    list_->setMouseTracking(true);
    list_->installEventFilter(this);
    column->addWidget(list_, 1);
    // Giving the page the focus gives it to the list, so the list's keys work at once.
    setFocusProxy(list_);

    footer_ = new QLabel(this);
    footer_->setObjectName(QStringLiteral("watermarkListTotal"));
    footer_->setAlignment(Qt::AlignCenter);
    footer_->setForegroundRole(QPalette::PlaceholderText);
    column->addWidget(footer_);

    connect(search_, &QLineEdit::textChanged, this, [this](const QString& text) {
        model_->SetSearchText(text);
        // The footer is shown only while the filter is empty, so the bar follows each change of
        // the text.
        UpdateBar();
    });
    connect(arrangeButton_, &QPushButton::clicked, this, &WatermarksPage::OnArrangeButton);
    connect(doneButton_, &QPushButton::clicked, this, [this] {
        KwApp_PlaySound(KwSoundCode("UIex"), false);
        ExitArrangeMode(true);
    });
    connect(cancelButton_, &QPushButton::clicked, this, [this] {
        KwApp_PlaySound(KwSoundCode("UIex"), false);
        ExitArrangeMode(false);
    });
    connect(deReselectButton_, &QPushButton::clicked, this, &WatermarksPage::DeReselectWatermarks);
    connect(nextButton_, &QPushButton::clicked, this, &WatermarksPage::OnNextSelectedWatermark);
    connect(list_, &QListView::customContextMenuRequested, this, &WatermarksPage::OnContextMenuRequested);
    // Records also change outside this page, in an editor for example. The model's signals then
    // bring the counts and the buttons up to date.
    connect(model_, &WatermarkListModel::RowsRebuilt, this, &WatermarksPage::UpdateBar);
    connect(model_, &QAbstractItemModel::dataChanged, this, &WatermarksPage::UpdateBar);
    // A new watermark (made by an editor, duplicated, imported) enters at the front: the list shows it.
    connect(model_, &QAbstractItemModel::rowsInserted, this, [this](const QModelIndex&, int first, int) {
        if (first == 0) list_->scrollToTop();
    });

    model_->Follow(gWatermarkStore);
    UpdateBar();
}

WatermarksPage::~WatermarksPage()
{
    // Another page may have claimed the pointer since; only the page it still names may clear it.
    if (gWatermarksPage == this) gWatermarksPage = nullptr;
}

WatermarkStore* WatermarksPage::Store() const
{
    // Read anew at each call, as the global store can be replaced or be null. Callers check for
    // null.
    return gWatermarkStore;
}

void WatermarksPage::OnInitPage()
{
    KwPage::OnInitPage();
    gWatermarksPage = this;
    if (gMainPanel) gMainPanel->creatingNewWatermark = false;
}

void WatermarksPage::OnPresentPage()
{
    KwPage::OnPresentPage();
    gWatermarksPage = this;
    // The store or the edited watermark may have changed while the page was out of view.
    ReloadPageTable();
}

void WatermarksPage::OnFreePage()
{
    KwPage::OnFreePage();
    if (gWatermarksPage == this) gWatermarksPage = nullptr;
}

void WatermarksPage::ReloadPageTable()
{
    // A new store (the start-up's, a test's) is followed; the same store is already shown.
    if (model_->GetStore() != gWatermarkStore) model_->Follow(gWatermarkStore);
    if (gMainPanel) model_->SetCurrentId(gMainPanel->editedWatermarkId);
    UpdateBar();
    // Repaints the visible rows even when neither the store nor the current id has changed.
    list_->viewport()->update();
}

void WatermarksPage::Refresh()
{
    const QPointer<WatermarksPage> self(this);
    // Waits a quarter of a second, then saves the store before the rows are reloaded. Each call
    // starts its own timer, so several calls in a row save several times.
    QTimer::singleShot(250, this, [self] {
        if (gWatermarkStore) gWatermarkStore->Save();
        if (self) self->ReloadPageTable();
    });
}

// ---- Bar and footer

void WatermarksPage::UpdateBar()
{
    // The counts come from the store and not from the visible rows, so a filter does not disable a
    // button. With 5 records, none of them active and no remembered ids, Arrange is enabled while
    // Next and Deselect All are disabled.
    const bool arranging = model_->IsArranging();
    WatermarkStore* store = Store();
    const int records = store ? store->watermarks.numberOfItems : 0;
    int active = 0;
    if (store)
        for (const Watermark& record : store->watermarks) active += record.selected ? 1 : 0;
    title_->setVisible(arranging);
    search_->setVisible(!arranging);
    arrangeButton_->setVisible(!arranging);
    arrangeButton_->setEnabled(records > 0);
    deReselectButton_->setVisible(!arranging);
    nextButton_->setVisible(!arranging);
    nextButton_->setEnabled(active > 0);
    doneButton_->setVisible(arranging);
    cancelButton_->setVisible(arranging);
    // Must be the same test as in DeReselectWatermarks, so that the label names what the click
    // will do. Remembered ids keep the button enabled even with no active watermark.
    const bool reselect = CanReselectDeselectedWatermarks();
    deReselectButton_->setText(reselect ? KwLocalize("WATERMARK-LIST > RESELECT")
                                        : KwLocalize("WATERMARK-LIST > DESELECT-ALL"));
    deReselectButton_->setEnabled(reselect || active > 0);
    // The footer counts every record; it is gone while a filter text narrows the list.
    footer_->setVisible(model_->GetSearchText().isEmpty());
    footer_->setText(
        KwLocalize("WATERMARK-LIST > TOTAL").replace(QStringLiteral("%d"), QString::number(records)));
}

// ---- Activation

void WatermarksPage::ActivateByTap(double id)
{
    WatermarkStore* store = Store();
    const Watermark* record = store ? store->FindWatermark(id) : nullptr;
    if (!record || model_->IsArranging()) return;
    KwApp_EndTextInput(nullptr);
    // An inactive watermark goes on and an active one goes off, unless it is pinned: a pinned
    // active one is selected again and stays on. It goes off by unpinning or by Deselect All.
    if (!record->selected || record->isSelectionLocked) {
        KwApp_PlaySound(KwSoundCode("UIse"), false);
        SelectWatermark(id);
    } else {
        KwApp_PlaySound(KwSoundCode("UIde"), false);
        DeselectWatermark(id);
    }
}

void WatermarksPage::SelectWatermark(double id)
{
    WatermarkStore* store = Store();
    Watermark* record = store ? store->FindWatermark(id) : nullptr;
    if (!record) return;
    // Read before the change, because the main panel is told only when the watermark goes from off
    // to on. Selecting an active one again just renews its place in the history.
    const bool wasActive = record->selected;
    lastSelectedId_ = id;
    // Keeps each id once, with the latest at the end: selecting 7 in 3, 7, 9 gives 3, 9, 7. Ids of
    // deleted records are dropped only when the history grows past 64 entries.
    selectionHistory_.removeAll(id);
    selectionHistory_.append(id);
    // The history keeps only ids the store still has.
    if (selectionHistory_.size() > 64)
        selectionHistory_.removeIf([store](double old) { return !store->FindWatermark(old); });
    store->SetWatermarkActive(id, true);
    if (!wasActive && gMainPanel) gMainPanel->OnWatermarkActivated(store->FindWatermark(id));
    // Taken after the panel has handled the activation, since that may change which watermark is
    // being edited.
    if (gMainPanel) model_->SetCurrentId(gMainPanel->editedWatermarkId);
    UpdateBar();
}

void WatermarksPage::DeselectWatermark(double id)
{
    WatermarkStore* store = Store();
    const Watermark* record = store ? store->FindWatermark(id) : nullptr;
    // An inactive record is left alone, so DuplicateWatermark and TogglePin can call this without
    // checking first.
    if (!record || !record->selected) return;
    store->SetWatermarkActive(id, false);
    if (gMainPanel) {
        // The inspector is reset when either the panel's edited id or the record it shows live is
        // this one; the two are checked separately because they need not agree.
        const Watermark* live = gMainPanel->CatalystInspectorLiveWatermark();
        if (gMainPanel->editedWatermarkId == id || (live && live->id == id))
            gMainPanel->ResetCatalystInspector();
        // Null tells the panel that the set of active watermarks changed without one being
        // switched on. Deleting and arranging report in the same way.
        gMainPanel->OnWatermarkActivated(nullptr);
        model_->SetCurrentId(gMainPanel->editedWatermarkId);
    }
    UpdateBar();
}

void WatermarksPage::TogglePin(double id)
{
    WatermarkStore* store = Store();
    Watermark* record = store ? store->FindWatermark(id) : nullptr;
    if (!record) return;
    const bool pin = !record->isSelectionLocked;
    KwApp_PlaySound(pin ? KwSoundCode("UIlo") : KwSoundCode("UIul"), false);
    // The pin is written straight into the record, so the store has to be told by GotModified.
    // This happens before the activation below, which then works on a record already in its new
    // state.
    record->isSelectionLocked = pin;
    store->GotModified(id);
    // Pinning activates and unpinning deactivates, through the main page like every activation, so a
    // single-active kind never ends up with two active records.
    if (pin)
        SelectWatermark(id);
    else
        DeselectWatermark(id);
}

void WatermarksPage::OpenEditor(double id)
{
    WatermarkStore* store = Store();
    const Watermark* record = store ? store->FindWatermark(id) : nullptr;
    if (!record || model_->IsArranging()) return;
    KwApp_EndTextInput(nullptr);
    // The watermark is switched on first, so the one being edited is also on the photo.
    if (!record->selected) SelectWatermark(id);
    // The row is negative when the list does not show the watermark, for instance because of the
    // filter. The editor still opens; only the current row stays where it is.
    const int row = model_->RowOfId(id);
    if (row >= 0) list_->setCurrentIndex(model_->index(row));
    KwApp_PlaySound(KwSoundCode("UIen"), false);
    if (gMainPanel) {
        gMainPanel->OpenEditWatermarkPanel(store->FindWatermark(id));
        model_->SetCurrentId(gMainPanel->editedWatermarkId);
    }
}

void WatermarksPage::OnNextSelectedWatermark()
{
    // Steps through the rows the list shows, so active watermarks hidden by the filter are passed
    // over. It moves the current row and scrolls, but switches nothing on or off.
    const QList<double>& ids = model_->GetRowIds();
    WatermarkStore* store = Store();
    if (!store || ids.isEmpty()) return;
    // One entry per row, in the order of ids, so a row number found in this list is also an index
    // into ids.
    QList<bool> active;
    active.reserve(ids.size());
    for (double id : ids) {
        const Watermark* record = store->FindWatermark(id);
        active.append(record && record->selected);
    }
    // The row at the top of the visible part, a few pixels in from the corner, is given as a
    // starting point beside the last visited id; row 0 stands in when no row is there.
    const QModelIndex top = list_->indexAt(QPoint(4, 4));
    const int start =
        WatermarkListRows::NextActiveStartRow(ids, lastSelectedId_, top.isValid() ? top.row() : 0);
    const int row = WatermarkListRows::NextActiveRow(active, start);
    if (row < 0) return;
    // Remembered so that the next press goes on from this row.
    lastSelectedId_ = ids[row];
    list_->setCurrentIndex(model_->index(row));
    list_->scrollTo(model_->index(row), QAbstractItemView::EnsureVisible);
}

void WatermarksPage::ScrollToId(double id)
{
    const int row = model_->RowOfId(id);
    if (row < 0) return;
    list_->setCurrentIndex(model_->index(row));
    list_->scrollTo(model_->index(row), QAbstractItemView::EnsureVisible);
}

void WatermarksPage::FlashSpecialWatermarkCells()
{
    // Asked before the list is opened, since opening it changes the answer. A page that has to
    // come up first gets a full second before the scroll, a visible one a quarter of a second.
    const bool opened = !gWatermarksPage || !gWatermarksPage->isVisible();
    if (gMainPanel) gMainPanel->OpenWatermarkListPage();
    // The timer hangs on the application because there may be no page yet. The store and the page
    // are read again when it fires.
    QTimer::singleShot(opened ? 1000 : 250, qApp, [] {
        WatermarkStore* store = gWatermarkStore;
        if (!store) return;
        double first = 0;
        // Clears the pending mark of every record but scrolls only to the first marked one in
        // store order. Here 0 means that none was found.
        for (Watermark& record : store->watermarks) {
            if (!record.isFlashPending) continue;
            record.isFlashPending = false;
            if (first == 0) first = record.id;
        }
        if (first != 0 && gWatermarksPage) gWatermarksPage->ScrollToId(first);
    });
}

// ---- Editing

void WatermarksPage::DuplicateWatermark(double id)
{
    WatermarkStore* store = Store();
    if (!store || !store->FindWatermark(id) || model_->IsArranging()) return;
    // The source goes off the photo; the clone, made at the store's front, is active, unpinned and edited.
    DeselectWatermark(id);
    // A copy, not a pointer: cloning adds a record to the store, and a pointer to the source would
    // not survive that.
    const Watermark source = *store->FindWatermark(id);
    Watermark* clone = store->CloneWatermark(&source);
    if (!clone) return;
    const double cloneId = clone->id;
    // A clone of a pinned watermark would start pinned, so the pin is taken off and the store
    // told.
    if (clone->isSelectionLocked) {
        clone->isSelectionLocked = false;
        store->GotModified(cloneId);
    }
    // The clone does not pass through SelectWatermark, so the last selected id and the history are
    // set here.
    lastSelectedId_ = cloneId;
    selectionHistory_.removeAll(cloneId);
    selectionHistory_.append(cloneId);
    // With a main panel the clone is opened in its editor; without one it is only switched on.
    if (gMainPanel) {
        gMainPanel->OpenEditWatermarkPanel(store->FindWatermark(cloneId));
        model_->SetCurrentId(gMainPanel->editedWatermarkId);
    } else {
        store->SetWatermarkActive(cloneId, true);
    }
    ScrollToId(cloneId);
    UpdateBar();
}

void WatermarksPage::AskToDeleteWatermark(double id)
{
    WatermarkStore* store = Store();
    const Watermark* record = store ? store->FindWatermark(id) : nullptr;
    if (!record) return;
    // In arrange mode the row only leaves the arrangement; Done deletes it, Cancel brings it back.
    if (model_->IsArranging()) {
        model_->RemoveArrangedId(id);
        return;
    }
    const QString title =
        KwLocalize("WATERMARK-LIST > DELETE-02").replace(QStringLiteral("%@"), record->name.GetQString());
    // The answer comes later, when the page or the record may be gone. The callback therefore
    // holds a guarded pointer and the id, and DeleteWatermarkNow looks the record up again. Button
    // 0 is Delete, the first in the list.
    const QPointer<WatermarksPage> self(this);
    KwApp_PresentAlert(title, KwLocalize("WATERMARK-LIST > DELETE-03"),
                       {COMMON_STR_DELETE, COMMON_STR_CANCEL}, [self, id](int button) {
                           if (self && button == 0) self->DeleteWatermarkNow(id);
                       });
}

void WatermarksPage::DeleteWatermarkNow(double id)
{
    WatermarkStore* store = Store();
    const Watermark* record = store ? store->FindWatermark(id) : nullptr;
    if (!record) return;
    // Read now, as the record no longer exists after DeleteWatermark.
    const bool wasActive = record->selected;
    // The editor of the watermark closes on the store's removal signal.
    store->DeleteWatermark(id);
    if (gMainPanel) {
        // The panel must not go on naming a deleted record as the edited one. It hears of a
        // changed active set only if the watermark was on.
        if (gMainPanel->editedWatermarkId == id) gMainPanel->editedWatermarkId = 0;
        if (wasActive) gMainPanel->OnWatermarkActivated(nullptr);
    }
    UpdateBar();
}

bool WatermarksPage::CanReselectDeselectedWatermarks() const
{
    WatermarkStore* store = Store();
    // The remembered ids are kept in the store, not in the page, so they do not depend on this
    // page staying alive.
    return store && store->deselectedWatermarkIds.numberOfItems > 0;
}

void WatermarksPage::DeReselectWatermarks()
{
    // Remembered ids take precedence over active watermarks: as long as there are any, the click
    // brings them back, even if other watermarks have been switched on since.
    if (model_->IsArranging()) return;
    if (CanReselectDeselectedWatermarks())
        ReselectDeselectedWatermarks();
    else
        DeselectAllWatermarks();
}

void WatermarksPage::DeselectAllWatermarks()
{
    WatermarkStore* store = Store();
    if (!store) return;
    // Runs parallel to IdsOf: both walk the store in the same order, so entry n of each belongs to
    // the same record.
    QList<bool> active;
    for (const Watermark& record : store->watermarks) active.append(record.selected);
    const QList<double> ids = WatermarkListRows::DeselectAll(IdsOf(*store), active);
    // The new set replaces the remembered one. If it is empty, nothing is remembered and the
    // button keeps offering Deselect All.
    store->deselectedWatermarkIds.RemoveAll();
    for (double id : ids)
        store->deselectedWatermarkIds.NewItem(store->deselectedWatermarkIds.numberOfItems, &id);
    // Pinned watermarks go off too; their pin stays.
    for (double id : ids) store->SetWatermarkActive(id, false);
    // The panel is reset and told once, after all of them are off, and not once per watermark.
    if (gMainPanel) {
        gMainPanel->ResetCatalystInspector();
        gMainPanel->OnWatermarkActivated(nullptr);
        model_->SetCurrentId(gMainPanel->editedWatermarkId);
    }
    UpdateBar();
}

void WatermarksPage::ReselectDeselectedWatermarks()
{
    WatermarkStore* store = Store();
    if (!store) return;
    QList<double> deselected;
    // Copied out because the store's list is emptied before the watermarks go on again; the button
    // then returns to Deselect All.
    for (double id : store->deselectedWatermarkIds) deselected.append(id);
    const QList<double> ids = WatermarkListRows::Reselect(deselected, IdsOf(*store));
    store->deselectedWatermarkIds.RemoveAll();
    // Each goes through the main page, so the single-active kinds stay single.
    for (double id : ids) {
        Watermark* record = store->FindWatermark(id);
        // Passes over a record that has been deleted or that is already on, so the panel does not
        // hear of an activation that changed nothing.
        if (!record || record->selected) continue;
        store->SetWatermarkActive(id, true);
        if (gMainPanel) gMainPanel->OnWatermarkActivated(store->FindWatermark(id));
    }
    if (gMainPanel) model_->SetCurrentId(gMainPanel->editedWatermarkId);
    UpdateBar();
}

// ---- Arrange mode

bool WatermarksPage::IsInArrangeMode() const
{
    return model_->IsArranging();
}

void WatermarksPage::OnArrangeButton()
{
    if (model_->IsArranging() || !Store()) return;
    KwApp_PlaySound(KwSoundCode("UIen"), false);
    KwApp_EndTextInput(nullptr);
    // The filter goes before the arrangement starts, so that it covers all the records. Committing
    // compares the arranged ids with the store's, and a row left out could count as deleted.
    search_->clear();
    model_->BeginArrange();
    UpdateBar();
    // UpdateBar has just hidden the filter field and the Arrange button, so the focus moves to a
    // control that is visible.
    doneButton_->setFocus(Qt::OtherFocusReason);
}

void WatermarksPage::ExitArrangeMode(bool commit)
{
    if (!model_->IsArranging()) return;
    WatermarkStore* store = Store();
    if (commit && store) {
        const auto plan = WatermarkListRows::CommitArrangement(IdsOf(*store), model_->GetArrangedIds());
        // Every row was deleted: the user says so once more before everything goes.
        if (plan.deletesEverything) {
            // A second Done while the question is still open is ignored. Either answer clears the
            // flag.
            if (askingToDeleteAll_) return;
            askingToDeleteAll_ = true;
            const QPointer<WatermarksPage> self(this);
            KwApp_PresentAlert(KwLocalize("WATERMARK-LIST > DELETE-ALL-01"),
                               KwLocalize("WATERMARK-LIST > DELETE-ALL-02")
                                   .replace(QStringLiteral("%d"), QString::number(plan.deleted.size())),
                               {COMMON_STR_DELETE, COMMON_STR_CANCEL}, [self](int button) {
                                   if (!self) return;
                                   self->askingToDeleteAll_ = false;
                                   // Arrange mode may have ended while the question was open, and
                                   // then there is nothing to commit. Answering Cancel deletes
                                   // nothing and leaves the arrangement as it was.
                                   if (button == 0 && self->model_->IsArranging()) self->CommitArrangement();
                               });
            return;
        }
        CommitArrangement();
        return;
    }
    // Cancel only ends the mode in the model; the store was not changed while arranging, so the
    // old order and the removed rows are simply shown again.
    model_->EndArrange();
    UpdateBar();
}

void WatermarksPage::CommitArrangement()
{
    WatermarkStore* store = Store();
    if (!store) return;
    // Worked out again here, because the store may have changed while the question was open, and
    // before EndArrange, because it needs the arranged ids. With store ids 1, 2, 3 and the
    // arrangement 3, 1, record 2 is deleted and 3 is put before 1.
    const auto plan = WatermarkListRows::CommitArrangement(IdsOf(*store), model_->GetArrangedIds());
    // Leaving arrange mode first: the deletions and the new order then show as they happen.
    model_->EndArrange();
    for (double id : plan.deleted) {
        if (gMainPanel && gMainPanel->editedWatermarkId == id) gMainPanel->editedWatermarkId = 0;
        store->DeleteWatermark(id);
    }
    // The deletions come first, so the new order is applied to the records that remain.
    store->ReorderWatermarks(plan.order);
    if (gMainPanel) gMainPanel->OnWatermarkActivated(nullptr);
    store->Save();
    UpdateBar();
}

// ---- Menu, mouse and keys

QMenu* WatermarksPage::MakeContextMenu(double id)
{
    WatermarkStore* store = Store();
    const Watermark* record = store ? store->FindWatermark(id) : nullptr;
    // Null when the record is gone or the list is being arranged; the caller has to check.
    // Otherwise the menu is returned unshown and deletes itself when it closes.
    if (!record || model_->IsArranging()) return nullptr;
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("watermarkListMenu"));
    menu->setTitle(record->name.GetQString());
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const QPointer<WatermarksPage> self(this);
    // Each entry finds the watermark again by its id when it is chosen.
    auto add = [&](const QString& title, const char* name, auto action) {
        QAction* entry = menu->addAction(title);
        entry->setObjectName(QString::fromLatin1(name));
        // The page, the id and the action are captured by value, because this function has
        // returned long before an entry is chosen.
        connect(entry, &QAction::triggered, this, [self, id, action] {
            if (self && self->Store() && self->Store()->FindWatermark(id)) action(self.data(), id);
        });
        return entry;
    };
    add(KwLocalize("WATERMARK-LIST > EDIT"), "edit",
        [](WatermarksPage* page, double id) { page->OpenEditor(id); });
    add(KwLocalize("WATERMARK-LIST > DUPLICATE"), "duplicate",
        [](WatermarksPage* page, double id) { page->DuplicateWatermark(id); });
    add(KwLocalize("WATERMARK-LIST > EXPORT-SINGLE"), "export", [](WatermarksPage*, double id) {
        if (gMainPanel) gMainPanel->ExportSingleWatermark(id);
    });
    // The title shows the pin as it is when the menu is built; TogglePin reads it afresh when the
    // entry is chosen.
    add(record->isSelectionLocked ? KwLocalize("WATERMARK-LIST > UNPIN") : KwLocalize("WATERMARK-LIST > PIN"),
        "pin", [](WatermarksPage* page, double id) { page->TogglePin(id); });
    menu->addSeparator();
    add(COMMON_STR_DELETE, "delete", [](WatermarksPage* page, double id) { page->AskToDeleteWatermark(id); });
    return menu;
}

void WatermarksPage::OnContextMenuRequested(const QPoint& pos)
{
    QModelIndex index = list_->indexAt(pos);
    // A request from the keyboard or over empty space may hit no row; the menu is then for the
    // current row, if there is one.
    if (!index.isValid()) index = list_->currentIndex();
    if (!index.isValid()) return;
    list_->setCurrentIndex(index);
    QMenu* menu = MakeContextMenu(model_->IdAt(index.row()));
    if (menu) menu->popup(list_->viewport()->mapToGlobal(pos));
}

double WatermarksPage::IdAtViewportPoint(const QPoint& point) const
{
    const QModelIndex index = list_->indexAt(point);
    // 0 stands for no row, here and in CurrentRowId, and callers test for it before acting.
    return index.isValid() ? model_->IdAt(index.row()) : 0;
}

double WatermarksPage::CurrentRowId() const
{
    const QModelIndex index = list_->currentIndex();
    return index.isValid() ? model_->IdAt(index.row()) : 0;
}

bool WatermarksPage::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == list_->viewport()) {
        switch (event->type()) {
        case QEvent::MouseButtonPress: {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            // Remembers the watermark and not the row: if the rows shift before the button is
            // released, the click counts only when the same watermark is still under the pointer.
            pressedId_ =
                mouse->button() == Qt::LeftButton ? IdAtViewportPoint(mouse->position().toPoint()) : 0;
            break;
        }
        // A double click arrives as press, release, double click, release. Clearing the id here
        // makes the second release count for nothing, so the watermark is switched once and not
        // back again.
        case QEvent::MouseButtonDblClick: pressedId_ = 0; break;
        case QEvent::MouseButtonRelease: {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            const QPoint point = mouse->position().toPoint();
            const double id = IdAtViewportPoint(point);
            const bool click = mouse->button() == Qt::LeftButton && id != 0 && id == pressedId_;
            pressedId_ = 0;
            if (!click || model_->IsArranging()) break;
            // Either action below waits for the next turn of the event loop, so the view finishes
            // with this release before an editor opens or the rows change.
            const QModelIndex index = list_->indexAt(point);
            // The settings button (shown on active rows and under the pointer) opens the editor; anywhere
            // else the click switches the watermark.
            if (WatermarkListDelegate::SettingsRect(list_->visualRect(index)).contains(point))
                QTimer::singleShot(0, this, [self = QPointer<WatermarksPage>(this), id] {
                    if (self) self->OpenEditor(id);
                });
            else
                QTimer::singleShot(0, this, [self = QPointer<WatermarksPage>(this), id] {
                    if (self) self->ActivateByTap(id);
                });
            break;
        }
        default: break;
        }
        // Passed on rather than swallowed, so the view still handles selection and dragging
        // itself.
        return KwPage::eventFilter(watched, event);
    }
    if (watched == list_ && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const double id = CurrentRowId();
        switch (key->key()) {
        case Qt::Key_Delete:
        case Qt::Key_Backspace:
            // While arranging, this only takes the row out of the arrangement. The key is consumed
            // even without a current row, so the list does not act on it.
            if (id != 0) AskToDeleteWatermark(id);
            return true;
        case Qt::Key_Space:
            if (id != 0) ActivateByTap(id);
            return true;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // While arranging, Return means Done, whichever row is current.
            if (model_->IsArranging())
                ExitArrangeMode(true);
            else if (id != 0)
                OpenEditor(id);
            return true;
        case Qt::Key_Escape:
            // Outside arrange mode Escape is not consumed and goes on to the list's own handling.
            if (model_->IsArranging()) {
                ExitArrangeMode(false);
                return true;
            }
            break;
        default: break;
        }
    }
    if (watched == search_ && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // The first Escape empties the filter; with the filter already empty the key passes on.
        if (key->key() == Qt::Key_Escape && !search_->text().isEmpty()) {
            search_->clear();
            return true;
        }
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter || key->key() == Qt::Key_Down) {
            list_->setFocus(Qt::OtherFocusReason);
            // Makes the first row current if none is, so that the next Return or Space already has
            // a watermark to act on.
            if (!list_->currentIndex().isValid() && model_->rowCount() > 0)
                list_->setCurrentIndex(model_->index(0));
            return true;
        }
    }
    return KwPage::eventFilter(watched, event);
}
