/*
 * Shows the clip art of one folder, or the borders, as a grid and writes the picked item into the
 * edited watermark. Init collects the item ids, and showing the page finds the watermark,
 * highlights its current item and reloads the grid. Painting a slot asks for its thumbnail; one
 * that is not ready is made on a queue and handed back on the main thread, where a generation
 * number tells whether it still belongs to this filling. The mouse is handled by an event filter
 * on the list's viewport, which highlights on press and picks on release. Both picking and Cancel
 * end in ReturnToEditor.
 */
#include "PickClipArtPanel.h"

#include "PickClipArtFolderPage.h"

#include "appkit/KwBarHelpers.h"
#include "appkit/KwNavPage.h"
#include "appkit/KwPagePresentation.h"
#include "appkit/KwSkin.h"
#include "canvas/CanvasView.h"
#include "core/KwAsyncQueue.h"
#include "core/KwLocalize.h"
#include "editors/WatermarkPropsPanel.h"
#include "model/ClipArtStore.h"
#include "model/Watermark.h"
#include "model/WatermarkStore.h"
#include "shell/MainPanel.h"

#include <QtCore/QAbstractListModel>
#include <QtCore/QCoreApplication>
#include <QtCore/QTimer>
#include <QtGui/QAction>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QApplication>
#include <QtWidgets/QListView>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QStyledItemDelegate>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>
#include <cmath>

// The grid page now on show, or null. Finished thumbnails find the page through it instead of
// carrying a page pointer, so a page closed in the meantime is simply not found.
QPointer<PickClipArtPanel> gPickClipArtPanel;

namespace {

// Each filling of a grid gets a new number; thumbnails made for an older one are dropped.
uint64_t lastGeneration = 0;

KwAsyncQueue* ThumbnailQueue()
{
    // The queue is looked up or made at the first call and then kept for the life of the process,
    // shared by all grids.
    static KwAsyncQueue* queue = [] {
        KwAsyncQueue* made = KwAsyncQueue::GetQueue("Load ClipArt Thumbnails", false);
        if (!made) {
            made = new KwAsyncQueue("Load ClipArt Thumbnails", KwAsyncQueue::PriorityDefault);
        }
        return made;
    }();
    return queue;
}

// The list view with settable viewport margins: the slots are centred in the table's width.
class ClipArtGridView : public QListView
{
public:
    using QListView::QListView;
    void SetMargins(int left, int right) { setViewportMargins(left, 0, right, 0); }
};

} // namespace

// ---- Geometry

int PickClipArtPanel::Geometry::Columns(float tableWidth) const
{
    // The result is at least 1, even for a zero or negative width. The added 1 lets a width one
    // short of a full column still count: with a pitch of 100, 299 gives 300 / 100 = 3 columns and
    // 298 gives 2.
    return std::max(1, int(std::trunc((std::max(tableWidth, 0.f) + 1) / Pitch())));
}

int PickClipArtPanel::Geometry::Rows(int items, int columns)
{
    // Rounds up, so a partly filled last row counts: 10 items in 4 columns give 13 / 4 = 3 rows.
    // The check also keeps a column count of 0 out of the division.
    if (items <= 0 || columns <= 0) return 0;
    return (items + columns - 1) / columns;
}

float PickClipArtPanel::Geometry::FirstSlotX(float viewWidth, int columns) const
{
    // Half of the width left over by the columns, plus the 2 by which a button is inset in its
    // cell. For a width of 350 and 3 columns at a pitch of 100 this is 25 + 2 = 27.
    return (viewWidth - float(columns) * Pitch()) / 2 + 2;
}

QRect PickClipArtPanel::Geometry::ButtonFrame(float viewWidth, int columns, int slot) const
{
    // The position is summed as a float and rounded once at the end, so rounding errors do not add
    // up from slot to slot.
    const float x = FirstSlotX(viewWidth, columns) + float(slot) * Pitch();
    const int side = int(std::lround(kThumbnailSide * scale));
    return QRect(int(std::lround(x)), 2, side, side);
}

QRect PickClipArtPanel::Geometry::ImageFrame(float viewWidth, int columns, int slot) const
{
    const QRect button = ButtonFrame(viewWidth, columns, slot);
    // The image is 4 smaller than the button and starts 2 further in on both axes, which leaves an
    // even margin of 2 around it.
    const int side = int(std::lround(kThumbnailSide * scale - 4));
    return QRect(button.x() + 2, 4, side, side);
}

// ---- The grid's rows: one per item id

class ClipArtGridModel : public QAbstractListModel
{
public:
    explicit ClipArtGridModel(PickClipArtPanel* page) : QAbstractListModel(page), page_(page) {}
    int rowCount(const QModelIndex& parent) const override
    {
        return parent.isValid() ? 0 : int(page_->itemIds.size());
    }
    QVariant data(const QModelIndex& index, int role) const override
    {
        // Init can replace the page's ids before Reset tells the view, so a request for a row that
        // no longer exists has to be answered with nothing.
        if (!index.isValid() || index.row() >= int(page_->itemIds.size())) return {};
        const double id = page_->itemIds[size_t(index.row())];
        if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole || role == Qt::ToolTipRole)
            return PickClipArtPanel::ItemLabel(id);
        if (role == Qt::UserRole) return id;
        return {};
    }
    void Reset()
    {
        // The page changes itemIds itself. The reset only makes the view drop what it knew of the
        // rows and ask again.
        beginResetModel();
        endResetModel();
    }

private:
    PickClipArtPanel* page_;
};

// Paints a slot: the thumbnail aspect-fit on light grey with a grey border, dimmed with a wheel while it
// is being made, and the slot's frame (the tint while highlighted).
class ClipArtGridDelegate : public QStyledItemDelegate
{
public:
    explicit ClipArtGridDelegate(PickClipArtPanel* page) : QStyledItemDelegate(page), page_(page) {}

    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override
    {
        // This must round the pitch just as LayoutGrid does for the grid size, or cells and items
        // would differ in size.
        const int pitch = int(std::lround(PickClipArtPanel::Geometry{page_->thumbnailScale}.Pitch()));
        return QSize(pitch, pitch);
    }
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const double id = index.data(Qt::UserRole).toDouble();
        const float s = page_->thumbnailScale;
        const int side = int(std::lround(PickClipArtPanel::kThumbnailSide * s));
        const QRect cell = option.rect;
        // The same insets as in Geometry, but counted from the cell the view gives. ItemAt uses
        // this button square too, so the three have to change together.
        const QRect button(cell.x() + 2, cell.y() + 2, side, side);
        const QRect imageRect(button.x() + 2, cell.y() + 4, side - 4, side - 4);
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->fillRect(imageRect, QColor::fromRgbF(0.96f, 0.96f, 0.96f));
        // Asking here is what starts the loading, at a slot's first painting. A null pointer means
        // still being made, while a pointer to an empty image means that the making gave nothing,
        // and the slot then stays plain grey without a wheel.
        const QImage* thumbnail = page_->Thumbnail(id);
        if (thumbnail && !thumbnail->isNull()) {
            QSizeF fitted = QSizeF(thumbnail->size()) / std::max(thumbnail->devicePixelRatio(), 1.0);
            fitted.scale(QSizeF(imageRect.size()), Qt::KeepAspectRatio);
            const QRectF target(imageRect.x() + (imageRect.width() - fitted.width()) / 2,
                                imageRect.y() + (imageRect.height() - fitted.height()) / 2, fitted.width(),
                                fitted.height());
            painter->drawImage(target, *thumbnail);
        } else if (!thumbnail) {
            // Being made: the wheel.
            painter->setPen(QPen(QColor(0, 0, 0, 160), 2.5));
            const QRect wheel(imageRect.center() - QPoint(10, 10), QSize(20, 20));
            // Angles are in sixteenths of a degree: the arc starts at the top and runs 270 degrees
            // counter-clockwise. The translucent white painted next covers the wheel as well and
            // softens it.
            painter->drawArc(wheel, 90 * 16, 270 * 16);
            painter->fillRect(imageRect, QColor(255, 255, 255, 180));
        }
        painter->setPen(QPen(QColor::fromRgbF(0.8f, 0.8f, 0.8f), 1));
        painter->setBrush(Qt::NoBrush);
        // The half-pixel inset puts the one-wide line on whole pixels, as antialiasing would
        // otherwise spread it over two.
        painter->drawRect(QRectF(imageRect).adjusted(0.5, 0.5, -0.5, -0.5));
        // 0 stands for no highlight, so it must not match an item.
        if (id != 0 && id == page_->highlightedItemId) {
            painter->setPen(QPen(KwApp_MakeColor("#UI-TINT-COLOR", 1), 2.5));
            // The inset is half the pen's width of 2.5, which keeps the whole stroke inside the
            // button.
            painter->drawRoundedRect(QRectF(button).adjusted(1.25, 1.25, -1.25, -1.25), 1, 1);
        } else {
            painter->setPen(QPen(QColor(0, 0, 0, 51), 1));
            painter->drawRoundedRect(QRectF(button).adjusted(0.5, 0.5, -0.5, -0.5), 2, 2);
        }
        painter->restore();
    }

private:
    PickClipArtPanel* page_;
};

// ---- The page

PickClipArtPanel::PickClipArtPanel(QWidget* parent) : KwPage(parent)
{
    setObjectName(QString::fromLatin1("PickClipArtPanel"));
    SetPageTitle(QString());
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // LayoutGrid casts tableView back to this class to set its margins, so the view made here must
    // stay a ClipArtGridView.
    auto* grid = new ClipArtGridView(this);
    tableView = grid;
    tableView->setObjectName(QStringLiteral("tableView"));
    model = new ClipArtGridModel(this);
    tableView->setModel(model);
    tableView->setItemDelegate(new ClipArtGridDelegate(this));
    tableView->setViewMode(QListView::IconMode);
    tableView->setMovement(QListView::Static);
    tableView->setResizeMode(QListView::Adjust);
    tableView->setFlow(QListView::LeftToRight);
    tableView->setWrapping(true);
    tableView->setUniformItemSizes(true);
    tableView->setSpacing(0);
    // The view selects nothing itself. The highlight is the page's own highlightedItemId, painted
    // by the delegate.
    tableView->setSelectionMode(QAbstractItemView::NoSelection);
    tableView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tableView->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // A bar that is always there keeps the usable width independent of the number of items. The
    // column count relies on this when it takes off the bar's width.
    tableView->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    tableView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    tableView->setFrameShape(QFrame::NoFrame);
    tableView->setAutoFillBackground(true);
    StyleViews();
    // Mouse events go to the viewport and not to the list view, so the filter has to sit there.
    tableView->viewport()->installEventFilter(this);
    // Without tracking, moves arrive only while a button is held, which is the only time the
    // filter needs them.
    tableView->viewport()->setMouseTracking(false);
    layout->addWidget(tableView);

    cancelAction = new QAction(KwLocalizeOr("COMMON_STR_CANCEL", "Cancel"), this);
    cancelAction->setObjectName(QStringLiteral("cancelAction"));
    connect(cancelAction, &QAction::triggered, this, &PickClipArtPanel::OnCancelButton);
    SetBarItems({cancelAction}, {});
}

PickClipArtPanel::~PickClipArtPanel()
{
    // Another grid may have been shown since, and its entry must stay.
    if (gPickClipArtPanel == this) gPickClipArtPanel = nullptr;
}

void PickClipArtPanel::Init(double folder)
{
    // Folder -1 is the one IsBorderPicker takes for the borders when there is no watermark to ask.
    // SetSelectedFolder does not save it.
    folderId = folder;
    PickClipArtFolderPage::SetSelectedFolder(folder);
    itemIds.clear();
    ClipArtStore& store = GetClipArtStore();
    for (int i = 0; i < store.items.numberOfItems; ++i)
        if (store.items.items[i].folderId == folderId) itemIds.push_back(store.items.items[i].id);
    // The scale falls back to 1 for the borders, for an unknown folder and for one whose own scale
    // is not above 0, since the slot sizes and the column count are worked out from it.
    thumbnailScale = 1;
    if (folderId != -1)
        if (const ClipArtFolder* entry = store.FindFolder(folderId); entry && entry->thumbScale > 0)
            thumbnailScale = entry->thumbScale;
    // A hidden page needs no reload here, because OnShowPage does one itself.
    if (isVisible()) Reload();
}

Watermark* PickClipArtPanel::LiveWatermark() const
{
    // The record is looked up by id at each use and no pointer is kept, since it can be deleted
    // while the grid is open. The result may be null.
    return gWatermarkStore && watermarkId != 0 ? gWatermarkStore->FindWatermark(watermarkId) : nullptr;
}

bool PickClipArtPanel::IsBorderPicker() const
{
    // The edited watermark's type decides when there is one, and the folder only when there is
    // none.
    const Watermark* record = LiveWatermark();
    return record ? record->type == Watermark::TYPE_BORDER : folderId == -1;
}

QString PickClipArtPanel::ItemLabel(double id)
{
    const ClipArt* item = GetClipArtStore().FindItem(id);
    if (!item) return QString();
    // A solid frame is shown under a localized name instead of its file name.
    if (item->outputScheme == ClipArt::SOLID_COLOR_FRAME) return KwLocalizeOr("Solid Frame", "Solid Frame");
    return item->fileName.GetQString();
}

void PickClipArtPanel::OnShowPage()
{
    KwPage::OnShowPage();
    // Set before the reload, since thumbnail results and highlighting both do nothing for a page
    // that is not the one recorded here.
    gPickClipArtPanel = this;
    ThumbnailQueue();
    const Watermark* record = gMainPanel ? gMainPanel->GetEditedWatermark() : nullptr;
    watermarkId = record ? record->id : 0;
    selectedItemId = 0;
    highlightedItemId = 0;
    if (record) {
        const auto at = std::find(itemIds.begin(), itemIds.end(), record->clipArtId);
        if (at != itemIds.end()) {
            // The record's clip art is highlighted and its row scrolled to the middle.
            selectedItemId = highlightedItemId = *at;
            const int index = int(at - itemIds.begin());
            // The call waits for the event loop and so runs after the Reload below has reset the
            // model. The columns are counted only then: item 10 in 4 columns is in row 2, and
            // ScrollToRow goes to item 8, the first of that row.
            QTimer::singleShot(0, this, [this, index] { ScrollToRow(index / GetNumberOfColumns()); });
        }
    }
    SetTitle();
    Reload();
}

void PickClipArtPanel::OnHidePage()
{
    KwPage::OnHidePage();
    // Thumbnails that finish from now on are dropped if no other grid is on show. The requests
    // left open do no harm, because the next showing reloads and clears them.
    if (gPickClipArtPanel == this) gPickClipArtPanel = nullptr;
}

void PickClipArtPanel::OnFreePage()
{
    // Both must go together: an id left in requested without its image would make Thumbnail answer
    // null and never ask again.
    thumbnails.clear();
    requested.clear();
    KwPage::OnFreePage();
}

void PickClipArtPanel::SetTitle()
{
    if (IsBorderPicker()) {
        SetPageTitle(KwLocalizeOr("WATERMARK > BORDER > PICK", "Pick a Border"));
        return;
    }
    const ClipArtFolder* folder = GetClipArtStore().FindFolder(folderId);
    SetPageTitle(folder ? folder->name.GetQString() : QString());
}

int PickClipArtPanel::GetNumberOfColumns() const
{
    // The table's width without its scroll bar.
    const int width = tableView ? tableView->width() - 2 * tableView->frameWidth() -
                                      tableView->verticalScrollBar()->sizeHint().width()
                                : 0;
    // At least 1 whatever the width, so callers can divide by it.
    return Geometry{thumbnailScale}.Columns(float(width));
}

void PickClipArtPanel::StyleViews()
{
    // The strips beside the centred slots take the grid's own background.
    QPalette palette = tableView->palette();
    const QPalette app = QApplication::palette();
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        palette.setColor(group, QPalette::Base, app.color(group, QPalette::Base));
        palette.setColor(group, QPalette::Window, app.color(group, QPalette::Base));
    }
    tableView->setPalette(palette);
    tableView->viewport()->update();
}

void PickClipArtPanel::changeEvent(QEvent* event)
{
    KwPage::changeEvent(event);
    // The styling flag stops a palette event that arrives while StyleViews runs from starting it
    // again. The tableView test covers events that come before the view is made.
    if ((event->type() == QEvent::PaletteChange || event->type() == QEvent::ApplicationPaletteChange) &&
        tableView && !styling) {
        styling = true;
        StyleViews();
        styling = false;
    }
}

void PickClipArtPanel::resizeEvent(QResizeEvent* event)
{
    KwPage::resizeEvent(event);
    LayoutGrid();
}

void PickClipArtPanel::LayoutGrid()
{
    if (!tableView) return;
    const Geometry geometry{thumbnailScale};
    const int width =
        tableView->width() - 2 * tableView->frameWidth() - tableView->verticalScrollBar()->sizeHint().width();
    const int columns = GetNumberOfColumns();
    const int pitch = int(std::lround(geometry.Pitch()));
    // With a width of 350 and 3 columns of 100, spare is 50: the left margin becomes 25 and the
    // right 24, so the slots get 301.
    const int spare = std::max(width - columns * pitch, 0);
    // The list wraps a row that fills its width exactly: one point is kept spare on the right.
    const int left = spare - spare / 2 >= 1 ? spare / 2 : std::max(spare - 1, 0);
    static_cast<ClipArtGridView*>(tableView)->SetMargins(left, std::max(spare - left - 1, 0));
    tableView->setGridSize(QSize(pitch, pitch));
}

void PickClipArtPanel::Reload()
{
    // The new number comes first, so that results still on their way count as old. Numbers are
    // drawn from one counter for all pages, which also keeps a result asked for by one grid out of
    // another. The model is reset last, when the cache is empty and the grid laid out, as the
    // repainting that follows starts the new requests.
    generation = ++lastGeneration;
    thumbnails.clear();
    requested.clear();
    StartLoadingImages();
    LayoutGrid();
    model->Reset();
}

void PickClipArtPanel::ScrollToRow(int row)
{
    // Turns the row into its first item. Rows outside the grid, and any row of an empty one, are
    // ignored.
    const int index = row * GetNumberOfColumns();
    if (index < 0 || index >= int(itemIds.size())) return;
    tableView->scrollTo(model->index(index), QAbstractItemView::PositionAtCenter);
}

QRect PickClipArtPanel::GetSlotRect(double id) const
{
    // The rectangle is the whole cell in viewport coordinates, and an empty one for an id that is
    // not in the grid.
    const auto at = std::find(itemIds.begin(), itemIds.end(), id);
    if (at == itemIds.end()) return QRect();
    return tableView->visualRect(model->index(int(at - itemIds.begin())));
}

// ---- Thumbnails

const QImage* PickClipArtPanel::Thumbnail(double id)
{
    // The pointer leads into the hash and holds only until the next insertion or clearing, so
    // callers use it at once and do not keep it.
    if (const auto found = thumbnails.constFind(id); found != thumbnails.constEnd()) return &found.value();
    // Already asked for: repainting a waiting slot must not queue a second task.
    if (requested.value(id)) return nullptr;
    requested.insert(id, true);
    // Counted before the store is asked. Each request is taken off again by one LessLoadingImages,
    // either just below or in OnThumbnailLoaded.
    MoreLoadingImages();
    const float side = kThumbnailSide * thumbnailScale;
    const char kind = GetThumbnailKind();
    // An image the store already has is shown in this same painting, without the queue and without
    // a flash of the wheel.
    const KwImage ready = GetClipArtStore().HasThumbnailReady(id, side, side, kind);
    if (!ready.IsNull()) {
        thumbnails.insert(id, ready.GetQImage());
        LessLoadingImages();
        return &thumbnails.find(id).value();
    }
    // Made on the queue; only the id and the generation travel, and the page is looked at again on the
    // main thread.
    const uint64_t asked = generation;
    // The outer task runs off the main thread and must not touch the page or its members, so
    // everything it needs is captured by value. The task it posts reads gPickClipArtPanel on the
    // main thread.
    _KwAsyncCreateTask("Load ClipArt Thumbnail", __FILE__, __LINE__, ThumbnailQueue(), 0, false, true,
                       [id, asked, side, kind] {
                           const QImage pixels =
                               GetClipArtStore().GetThumbnail(id, side, side, kind).GetQImage();
                           _KwAsyncCreateTask("Load ClipArt Thumbnail", __FILE__, __LINE__, "MAIN-QUEUE", 0,
                                              false, true, [id, asked, pixels] {
                                                  if (gPickClipArtPanel)
                                                      gPickClipArtPanel->OnThumbnailLoaded(id, asked, pixels);
                                              });
                       });
    return nullptr;
}

void PickClipArtPanel::OnThumbnailLoaded(double id, uint64_t asked, const QImage& image)
{
    // The return comes before the count is lowered: Reload has set the count to 0 for the new
    // filling, and an old result must not take from it.
    if (asked != generation) return; // made for an earlier filling of the grid
    LessLoadingImages();
    // Init can change the ids of a hidden page without a new generation, so the item may no longer
    // be in the grid.
    if (std::find(itemIds.begin(), itemIds.end(), id) == itemIds.end()) return;
    // An empty image is stored too. It ends the wheel and keeps the item from being asked for
    // again.
    thumbnails.insert(id, image);
    tableView->viewport()->update(GetSlotRect(id));
}

void PickClipArtPanel::StartLoadingImages()
{
    numberOfLoadingImages = 0;
    // The count is read when the timer fires, by which time the first painting may have made its
    // requests.
    QTimer::singleShot(100, this, [this] { UpdateLoadingImagesStatus(numberOfLoadingImages > 0); });
}

void PickClipArtPanel::MoreLoadingImages()
{
    // Only the step from 0 to 1 starts the timer, so a run of requests gives one status update and
    // not one for each image.
    if (numberOfLoadingImages++ == 0)
        QTimer::singleShot(400, this, [this] { UpdateLoadingImagesStatus(true); });
}

void PickClipArtPanel::LessLoadingImages()
{
    // The old value is compared: 3 becomes 2 and nothing else happens, while 1 ends the run.
    // Setting 0 afterwards keeps the count from going negative.
    if (numberOfLoadingImages-- <= 1) {
        numberOfLoadingImages = 0;
        UpdateLoadingImagesStatus(false);
    }
}

void PickClipArtPanel::UpdateLoadingImagesStatus(bool loading)
{
    Q_UNUSED(loading);
    SetTitle();
}

// ---- Highlighting and picking

void PickClipArtPanel::HighlightItem(double id)
{
    if (gPickClipArtPanel != this) return;
    // The id may be 0, which clears the highlight. The whole viewport is repainted because the old
    // slot changes as well as the new one.
    highlightedItemId = id;
    tableView->viewport()->update();
}

void PickClipArtPanel::UnhighlightItem(double id)
{
    if (gPickClipArtPanel != this || id == 0) return;
    // Only the item that is highlighted now is cleared, so a late call for another id leaves the
    // present highlight alone.
    if (highlightedItemId == id) highlightedItemId = 0;
    tableView->viewport()->update();
}

double PickClipArtPanel::ItemAt(const QPoint& point) const
{
    // indexAt answers for the whole cell, including the gaps between the buttons, which the check
    // below takes out. The result 0 means no item.
    const QModelIndex index = tableView->indexAt(point);
    if (!index.isValid()) return 0;
    const double id = itemIds[size_t(index.row())];
    // Only the slot's button takes the touch, and only once its thumbnail is shown.
    const QRect cell = tableView->visualRect(index);
    const int side = int(std::lround(kThumbnailSide * thumbnailScale));
    if (!QRect(cell.x() + 2, cell.y() + 2, side, side).contains(point)) return 0;
    // Having an entry is enough, so an item whose image came out empty can still be picked.
    return thumbnails.contains(id) ? id : 0;
}

bool PickClipArtPanel::eventFilter(QObject* watched, QEvent* event)
{
    // For the viewport's own mouse events the cases below return true, which keeps the list view
    // from handling them as well.
    if (watched != tableView->viewport()) return KwPage::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    // The second press of a quick pair arrives as a double click in place of a press, so it has to
    // start a touch in the same way.
    case QEvent::MouseButtonDblClick: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton) return true;
        // Cleared at each press, so an earlier touch cannot lend its start to this one.
        touchOnSlot = false;
        if (const double id = ItemAt(mouse->position().toPoint())) {
            touchOnSlot = true;
            UnhighlightItem(selectedItemId);
            HighlightItem(id);
        }
        return true;
    }
    case QEvent::MouseMove: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        // Leaving the slot ends the touch for good: moving back does not highlight it again, and
        // the release then finds nothing to pick.
        if (highlightedItemId != 0 && !GetSlotRect(highlightedItemId).contains(mouse->position().toPoint()))
            UnhighlightItem(highlightedItemId);
        return true;
    }
    case QEvent::MouseButtonRelease: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton) return true;
        // A press that began outside every slot picks nothing.
        const bool began = touchOnSlot;
        touchOnSlot = false;
        if (began && highlightedItemId != 0) {
            // The wait leaves the tint visible for a moment. The highlight is read again
            // afterwards because Cancel, pressed in between, sets it to 0 through ReturnToEditor
            // and so stops the pick.
            QTimer::singleShot(100, this, [this] {
                if (highlightedItemId != 0) PickClipArt(highlightedItemId);
            });
        } else if (selectedItemId != 0) {
            // A touch that picked nothing gives the highlight back to the watermark's current
            // item.
            HighlightItem(selectedItemId);
        }
        return true;
    }
    default: return KwPage::eventFilter(watched, event);
    }
}

void PickClipArtPanel::PickClipArt(double clipArtId)
{
    ClipArtStore& catalogue = GetClipArtStore();
    // A missing watermark or an unknown item changes no record, yet the page still closes below.
    if (Watermark* record = LiveWatermark()) {
        if (const ClipArt* item = catalogue.FindItem(clipArtId)) {
            KwGSize size{0, 0};
            // Copied before the size is asked for, so that item is not used after a call that may
            // take a while.
            const float scale = item->iniScale;
            // When the size cannot be had, the record keeps its old width and height but still
            // takes the new item and scale.
            if (catalogue.GetItemSize(clipArtId, &size)) {
                record = LiveWatermark(); // the size may take a moment: look again
                if (record) {
                    record->imageWidth = size.width;
                    record->imageHeight = size.height;
                }
            }
            if (record) {
                record->clipArtId = clipArtId;
                record->imageScale = scale;
            }
        }
    }
    if (gCanvasView) {
        // The canvas and the file follow only after the record is complete, so both get the new
        // item together with its size and scale.
        gCanvasView->SyncWatermarks(false);
        gCanvasView->UpdateSelectedWatermark(true);
    }
    if (gWatermarkStore) gWatermarkStore->Save();
    ReturnToEditor();
}

void PickClipArtPanel::OnCancelButton()
{
    // Nothing has to be undone: until PickClipArt runs, a touch changes only the highlight.
    ReturnToEditor();
}

void PickClipArtPanel::ReturnToEditor()
{
    // This also calls off a pick still waiting for its timer.
    highlightedItemId = 0;
    auto* nav = qobject_cast<KwNavPage*>(KwApp_GetNavParent(this));
    if (nav) {
        const QList<KwPage*> pages = nav->GetPages();
        // Searches downwards from the page below this one for the nearest editor. With editor,
        // folder list and grid stacked, it starts at 1, passes over the list and pops to 0,
        // closing both. If this page is not in the stack, indexOf gives -1, the search starts at
        // -2 and does not run.
        for (qsizetype i = pages.indexOf(this) - 1; i >= 0; --i)
            if (auto* editor = qobject_cast<WatermarkPropsPanel*>(pages[i])) {
                nav->PopToPage(editor, true);
                // The update runs 50 ms after the pop, and the editor may be closed by then, so it
                // is held by a pointer that turns null.
                QPointer<WatermarkPropsPanel> shown(editor);
                QTimer::singleShot(50, editor, [shown] {
                    if (shown) shown->UpdateControls();
                });
                return;
            }
    }
    // Reached without a navigation parent or without an editor below: the page just closes itself.
    KwApp_DismissPage(this);
}
