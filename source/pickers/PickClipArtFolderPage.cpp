/*
 * Shows the clip-art folders as a list and sends the chosen one on to its grid. The model reads
 * the shared clip-art store each time the view asks and keeps only the thumbnails, while the
 * delegate draws each row from the model's roles. Showing the page fills the footer and, a moment
 * later, scrolls to the folder chosen last. That choice lives in one variable shared by all pages
 * of the process, with a saved setting behind it that is read when the variable holds -1. Picking
 * a row records the folder first and then opens the grid.
 */
#include "PickClipArtFolderPage.h"

#include "PickClipArtPanel.h"

#include "appkit/KwBarHelpers.h"
#include "appkit/KwPagePresentation.h"
#include "core/KwLocalize.h"
#include "core/KwSettings.h"
#include "editors/PickClipArtPanelPage.h"
#include "model/ClipArtStore.h"

#include <QtCore/QAbstractListModel>
#include <QtCore/QHash>
#include <QtCore/QTimer>
#include <QtGui/QAction>
#include <QtGui/QPainter>
#include <QtWidgets/QLabel>
#include <QtWidgets/QListView>
#include <QtWidgets/QStyledItemDelegate>
#include <QtWidgets/QVBoxLayout>

namespace {

// -1 means that no folder is chosen in this process, and ScrollToSelectedFolder then turns to the
// saved setting.
double selectedFolderId = -1;

constexpr int kRowHeight = 72;
constexpr int kThumbnailSide = 60;

} // namespace

// The folders of the catalogue, in catalogue order, with their thumbnails made once per page.
class ClipArtFolderModel : public QAbstractListModel
{
public:
    using QAbstractListModel::QAbstractListModel;
    int rowCount(const QModelIndex& parent) const override
    {
        // The list is flat: a row has no children, so a valid parent gives 0.
        return parent.isValid() ? 0 : GetClipArtStore().folders.numberOfItems;
    }
    QVariant data(const QModelIndex& index, int role) const override
    {
        ClipArtStore& store = GetClipArtStore();
        // The model holds no copy of the folders, so the row is checked against the store as it
        // stands now.
        if (!index.isValid() || index.row() >= store.folders.numberOfItems) return {};
        const ClipArtFolder& folder = store.folders.items[index.row()];
        switch (role) {
        case Qt::DisplayRole:
        case Qt::AccessibleTextRole: return folder.name.GetQString();
        case Qt::ToolTipRole:
        case Qt::UserRole + 1:
            // One item is not "1 items".
            return (folder.itemCount == 1
                        ? KwLocalizeOr("WATERMARK > VECTOR > TOTAL-FOLDER-ITEM", "%d item")
                        : KwLocalizeOr("WATERMARK > VECTOR > TOTAL-FOLDER-ITEMS", "%d items"))
                .replace(QStringLiteral("%d"), QString::number(folder.itemCount));
        case Qt::UserRole: return folder.id;
        case Qt::DecorationRole: {
            // The first request for a folder makes its thumbnail and later ones find it by folder
            // id. An empty image is kept as well, so it is not made again at each painting.
            auto found = thumbnails.constFind(folder.id);
            if (found == thumbnails.constEnd())
                found = thumbnails.insert(
                    folder.id,
                    store.GetFolderThumbnail(folder.id, kThumbnailSide, kThumbnailSide).GetQImage());
            return found.value();
        }
        default: return {};
        }
    }

private:
    // Mutable because data() is const and still has to fill it.
    mutable QHash<double, QImage> thumbnails;
};

namespace {

// A folder row: the thumbnail on light grey with a thin border, the name and the item count.
class ClipArtFolderDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override
    {
        // The painting below places everything by kRowHeight, so the row must have exactly this
        // height.
        return QSize(option.rect.width(), kRowHeight);
    }
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        painter->save();
        const QPalette& palette = option.palette;
        if (option.state & QStyle::State_Selected)
            painter->fillRect(option.rect, palette.color(QPalette::Highlight).lighter(160));
        // The thumbnail is centred in the row's height: (72 - 60) / 2 leaves 6 above and 6 below.
        const QRect image(option.rect.x() + 12, option.rect.y() + (kRowHeight - kThumbnailSide) / 2,
                          kThumbnailSide, kThumbnailSide);
        painter->fillRect(image, QColor::fromRgbF(0.96f, 0.96f, 0.96f));
        const QImage thumbnail = index.data(Qt::DecorationRole).value<QImage>();
        if (!thumbnail.isNull()) {
            // The size is taken in logical units and then fitted. A 120 x 60 image at ratio 2
            // counts as 60 x 30, fills the square's width and gets 15 free above and below.
            QSizeF fitted = QSizeF(thumbnail.size()) / std::max(thumbnail.devicePixelRatio(), 1.0);
            fitted.scale(QSizeF(image.size()), Qt::KeepAspectRatio);
            painter->drawImage(QRectF(image.x() + (image.width() - fitted.width()) / 2,
                                      image.y() + (image.height() - fitted.height()) / 2, fitted.width(),
                                      fitted.height()),
                               thumbnail);
        }
        painter->setPen(QColor::fromRgbF(0.8f, 0.8f, 0.8f));
        // A one-pixel outline covers one pixel more to the right and below than its rectangle, so
        // it is drawn one smaller to stay on the grey square.
        painter->drawRect(image.adjusted(0, 0, -1, -1));
        QFont name = option.font;
        name.setPointSizeF(name.pointSizeF() * 1.15);
        painter->setFont(name);
        painter->setPen(palette.color(QPalette::Text));
        // In a row 400 wide starting at x 0, image.right() is 71: the text starts at 85, is 301
        // wide and so ends 14 before the row's edge.
        const QRect text(image.right() + 14, option.rect.y() + 12, option.rect.width() - image.right() - 28,
                         26);
        painter->drawText(text, Qt::AlignLeft | Qt::AlignVCenter, index.data(Qt::DisplayRole).toString());
        QColor dim = palette.color(QPalette::Text);
        dim.setAlphaF(0.55f);
        painter->setPen(dim);
        painter->setFont(option.font);
        // The count line is the name's rectangle moved down by 24. It spans 36 to 62 of the 72
        // high row.
        painter->drawText(text.translated(0, 24), Qt::AlignLeft | Qt::AlignVCenter,
                          index.data(Qt::UserRole + 1).toString());
        QColor line = palette.color(QPalette::Text);
        line.setAlphaF(0.1f);
        painter->setPen(line);
        painter->drawLine(QPoint(text.left(), option.rect.bottom()), option.rect.bottomRight());
        painter->restore();
    }
};

} // namespace

PickClipArtFolderPage::PickClipArtFolderPage(QWidget* parent) : KwPage(parent)
{
    setObjectName(QStringLiteral("PickClipArtFolderPage"));
    SetPageTitle(KwLocalizeOr("WATERMARK > VECTOR > FOLDERS", "Clip Art"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    model = new ClipArtFolderModel(this);
    tableView = new QListView(this);
    tableView->setObjectName(QStringLiteral("tableView"));
    tableView->setModel(model);
    // The view does not take ownership of a delegate, so the delegate gets the view as its parent.
    tableView->setItemDelegate(new ClipArtFolderDelegate(tableView));
    tableView->setUniformItemSizes(true);
    tableView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tableView->setSelectionMode(QAbstractItemView::SingleSelection);
    tableView->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    tableView->setFrameShape(QFrame::NoFrame);
    connect(tableView, &QListView::clicked, this, [this](const QModelIndex& index) {
        if (index.isValid()) OnFolderPicked(index.row());
    });
    connect(tableView, &QListView::activated, this, [this](const QModelIndex& index) {
        if (index.isValid()) OnFolderPicked(index.row());
    });
    layout->addWidget(tableView, 1);
    footerLabel = new QLabel(this);
    footerLabel->setObjectName(QStringLiteral("footerLabel"));
    footerLabel->setAlignment(Qt::AlignCenter);
    footerLabel->setContentsMargins(0, 8, 0, 8);
    layout->addWidget(footerLabel);
    cancelAction = new QAction(KwLocalizeOr("COMMON_STR_CANCEL", "Cancel"), this);
    cancelAction->setObjectName(QStringLiteral("cancelAction"));
    connect(cancelAction, &QAction::triggered, this, &PickClipArtFolderPage::OnCancelButton);
    SetBarItems({cancelAction}, {});
}

void PickClipArtFolderPage::SetSelectedFolder(double folderId)
{
    // A grid opened with -1 also comes through here. The variable then forgets the folder but the
    // setting keeps the last real one, which the list finds again when it is next shown.
    selectedFolderId = folderId;
    if (folderId != -1) (void)KwFileSaveNumSetting("selectedFolderId", float(folderId));
}

double PickClipArtFolderPage::GetSelectedFolder()
{
    return selectedFolderId;
}

// Both sides are narrowed, not only the saved one. An id of 16777217 comes back from a float as
// 16777216, and the two still match here.
bool PickClipArtFolderPage::IsSameFolder(double a, double b)
{
    // The setting keeps a 32-bit float: an id read back from it equals the folder's id only as a float.
    return float(a) == float(b);
}

void PickClipArtFolderPage::OnShowPage()
{
    KwPage::OnShowPage();
    ClipArtStore& store = GetClipArtStore();
    QString footer = KwLocalizeOr("WATERMARK > VECTOR > TOTAL", "%d items in %d folders");
    // Each pass fills the first "%d" still left, so the items come before the folders: 120 and 8
    // give "120 items in 8 folders". A translation with fewer placeholders simply takes fewer
    // numbers.
    for (const int value : {int(store.items.numberOfItems), int(store.folders.numberOfItems)})
        if (const qsizetype at = footer.indexOf(QStringLiteral("%d")); at >= 0)
            footer.replace(at, 2, QString::number(value));
    footerLabel->setText(footer);
    // The delay gives the view time to be laid out before it scrolls. The timer is bound to the
    // page and does not fire once the page is gone.
    QTimer::singleShot(150, this, [this] { ScrollToSelectedFolder(); });
}

void PickClipArtFolderPage::ScrollToSelectedFolder()
{
    // The row flashes only for a folder chosen in this process. One restored from the setting is
    // scrolled to without a flash.
    bool flash = true;
    if (selectedFolderId == -1) {
        selectedFolderId = KwFileLoadNumSetting("selectedFolderId", 0);
        flash = false;
    }
    ClipArtStore& store = GetClipArtStore();
    // Cleared before the search, so that a folder that is gone leaves -1 and not the row of an
    // earlier scroll.
    scrolledRow = -1;
    for (int i = 0; i < store.folders.numberOfItems; ++i)
        if (IsSameFolder(store.folders.items[i].id, selectedFolderId)) {
            scrolledRow = i;
            break;
        }
    if (scrolledRow < 0) return;
    const QModelIndex index = model->index(scrolledRow);
    tableView->scrollTo(index, QAbstractItemView::PositionAtCenter);
    if (!flash) {
        tableView->clearSelection();
        return;
    }
    // Making the row current also selects it, which paints the highlight until the timer clears it
    // 100 ms later.
    tableView->setCurrentIndex(index);
    QTimer::singleShot(100, this, [this] { tableView->clearSelection(); });
}

void PickClipArtFolderPage::OnFolderPicked(int row)
{
    ClipArtStore& store = GetClipArtStore();
    if (row < 0 || row >= store.folders.numberOfItems) return;
    tableView->clearSelection();
    // Recorded before the grid opens, so the list can scroll back to this folder and flash it when
    // it is shown again.
    SetSelectedFolder(store.folders.items[row].id);
    PickClipArtPanelPage::OpenGridPage(store.folders.items[row].id, this);
}

void PickClipArtFolderPage::OnCancelButton()
{
    KwApp_DismissPage(this);
}
