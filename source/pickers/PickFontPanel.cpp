/*
 * Lets the user choose the font family, bold and italic of the edited watermark. A pick sets
 * selectedFontIndex, Apply writes it with the switches into the store's record, found again by id,
 * and UpdateControls brings the record back to the views. RebuildFontsTable fills filteredFonts
 * from the catalogue, the search text and the favourites mode, and the model and delegate read
 * that list live, so a change to it must be announced to the model. The file is saved on Done, or
 * on Cancel after the old font has been put back. OnShowPage must come before any pick, since it
 * sets the id and the values to revert to.
 */
#include "PickFontPanel.h"

#include "FontCatalogue.h"

#include "appkit/KwAppScroll.h"
#include "appkit/KwAppSound.h"
#include "appkit/KwBarHelpers.h"
#include "appkit/KwMessageBanner.h"
#include "appkit/KwNavPage.h"
#include "appkit/KwPagePresentation.h"
#include "appkit/KwSkin.h"
#include "canvas/CanvasView.h"
#include "core/KwLocalize.h"
#include "core/KwStr.h"
#include "editors/EditorControls.h"
#include "editors/WatermarkPropsPanel.h"
#include "model/Watermark.h"
#include "model/WatermarkStore.h"
#include "shell/HelpPanel.h"
#include "shell/MainPanel.h"

#include <QtCore/QAbstractListModel>
#include <QtCore/QDateTime>
#include <QtCore/QEvent>
#include <QtCore/QRandomGenerator>
#include <QtCore/QTimer>
#include <QtGui/QAction>
#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QWheelEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QGraphicsOpacityEffect>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListView>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QStyledItemDelegate>
#include <QtWidgets/QToolButton>

#include <algorithm>
#include <cmath>

// Set when a page is initialised and again when it is shown, so the latest of these wins. As a
// QPointer it turns null when that page is destroyed.
QPointer<PickFontPanel> gFontPage;

namespace {

// The preview's point size the first time the controls were updated in the process.
float previewFontSize0 = 0;

// The same height for each row is what allows the uniform item sizes set on the list.
constexpr int kFontRowHeight = 40;
constexpr int kHeartWidth = 34;
constexpr int kCheckWidth = 28;

// Both flags together are tested first, or a bold italic font would be reported as just "B". The
// results are string literals, so the caller frees nothing.
const char* StyleLetters(bool bold, bool italic)
{
    return bold && italic ? "BI" : bold ? "B" : italic ? "I" : "R";
}

} // namespace

// The rows of the family list: the page's filteredFonts.
class FontListModel : public QAbstractListModel
{
public:
    // Keeps no rows of its own but reads the page's filteredFonts. The page is its parent, so the
    // plain pointer holds for as long as the model lives.
    explicit FontListModel(PickFontPanel* page) : QAbstractListModel(page), page_(page) {}

    int rowCount(const QModelIndex& parent) const override
    {
        // A flat list: an item has no children, so a valid parent yields 0.
        return parent.isValid() ? 0 : int(page_->filteredFonts.size());
    }
    QVariant data(const QModelIndex& index, int role) const override
    {
        const int row = index.row();
        // The row is checked against the list as it is now, because filteredFonts is replaced
        // before the view is told and an older index may still be asked about.
        if (!index.isValid() || row < 0 || row >= int(page_->filteredFonts.size())) return {};
        // The list holds catalogue indices, not names. The name and the font are looked up on each
        // request.
        const int family = page_->filteredFonts[size_t(row)];
        FontCatalogue& catalogue = GetFontCatalogue();
        switch (role) {
        case Qt::DisplayRole:
        case Qt::AccessibleTextRole: return catalogue.GetFamilyName(family);
        case Qt::FontRole: {
            QFont font = catalogue.GetFamilyDisplayFont(family);
            // The list shows the names a little smaller than the catalogue's list size.
            if (font.pointSizeF() > 20) font.setPointSizeF(20);
            return font;
        }
        case Qt::UserRole: return family;
        default: return {};
        }
    }
    // Called once filteredFonts has been replaced. A reset makes the view forget its current index
    // and scroll state, so HighlightCurrentFont has to find and set the row again afterwards.
    void Reset()
    {
        beginResetModel();
        endResetModel();
    }
    // Qt needs the announcement before the row is taken out and EndRemove after it.
    // OnRemoveFavorite erases the entry between the two calls.
    void BeginRemove(int row) { beginRemoveRows(QModelIndex(), row, row); }
    void EndRemove() { endRemoveRows(); }
    void RowsChanged()
    {
        // Reports the whole list as changed, because the check mark and hearts come from the page
        // and not from the item data. An empty list has no last row to name, hence the test.
        if (rowCount(QModelIndex()) > 0) emit dataChanged(index(0), index(rowCount(QModelIndex()) - 1));
    }

private:
    PickFontPanel* page_;
};

namespace {

// Paints a row: the name in the family's display font (tint on the current row), the check mark of the
// current row and the heart of a favourite; a click on the heart toggles the favourite.
class FontListDelegate : public QStyledItemDelegate
{
public:
    explicit FontListDelegate(PickFontPanel* page) : QStyledItemDelegate(page), page_(page) {}

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override
    {
        return QSize(option.rect.width(), kFontRowHeight);
    }
    // Shared by painting and by the click test, so the area that reacts is the one where the heart
    // is drawn. In a row 320 wide it covers x 257 to 290, and the check mark begins at 291.
    static QRect HeartRect(const QRect& row)
    {
        return QRect(row.right() - kCheckWidth - kHeartWidth, row.top(), kHeartWidth, row.height());
    }
    // Draws the row entirely by itself and does not call the base class, so no selection or focus
    // frame of the style appears. Which row is current and which names are favourites is asked of
    // the page at each painting.
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        painter->save();
        const QPalette& palette = page_->palette();
        // The skin is told by the window colour's lightness. In a dark one the palette's base is
        // used and the skin's cell colour is not asked for.
        const bool dark = palette.color(QPalette::Window).lightnessF() < 0.5;
        const QColor cell =
            dark ? palette.color(QPalette::Base) : KwApp_GetColor("#UI-CELL-COLOR", Qt::white);
        // An invalid or wholly transparent cell colour falls back to the palette's base, so that
        // the row's old contents are always covered.
        painter->fillRect(option.rect,
                          cell.isValid() && cell.alpha() > 0 ? cell : palette.color(QPalette::Base));
        const bool current = index.row() == page_->GetSelectedRow();
        const QColor tint = KwApp_MakeColor("#UI-TINT-COLOR", 1);
        const QColor text = current ? tint : palette.color(QPalette::Text);
        // Keeps the name clear of both marks, also in rows that show neither: a row 320 wide
        // leaves 320 - 14 - 66 = 240 for it.
        QRect nameRect = option.rect.adjusted(14, 0, -(kCheckWidth + kHeartWidth + 4), 0);
        // The model hands out at most 20 points. Each pass of the loop below takes off a tenth
        // until the name fits or the size is no longer above 8: from 20 points the ninth pass
        // reaches about 7.7 and ends it, before the limit of twelve.
        QFont font = index.data(Qt::FontRole).value<QFont>();
        const QString name = index.data(Qt::DisplayRole).toString();
        // The name shrinks to fit its width.
        for (int i = 0; i < 12 && QFontMetricsF(font).horizontalAdvance(name) > nameRect.width() &&
                        font.pointSizeF() > 8;
             ++i)
            font.setPointSizeF(font.pointSizeF() * 0.9);
        painter->setFont(font);
        painter->setPen(text);
        painter->drawText(nameRect, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, name);
        QFont symbols = page_->font();
        symbols.setPointSizeF(15);
        painter->setFont(symbols);
        if (page_->GetFavorites().IsFavorite(name)) {
            QColor heart(230, 60, 90);
            // The heart is paler in favourites mode, where each row has one and editorEvent does
            // not treat it as a button.
            if (page_->IsShowingFavorites()) heart.setAlphaF(0.45f);
            painter->setPen(heart);
            painter->drawText(HeartRect(option.rect), Qt::AlignCenter, QStringLiteral("\u2665"));
        }
        if (current) {
            painter->setPen(tint);
            painter->drawText(QRect(option.rect.right() - kCheckWidth, option.rect.top(), kCheckWidth,
                                    option.rect.height()),
                              Qt::AlignCenter, QStringLiteral("\u2713"));
        }
        QColor line = palette.color(QPalette::Text);
        line.setAlphaF(0.1f);
        painter->setPen(line);
        painter->drawLine(option.rect.bottomLeft() + QPoint(14, 0), option.rect.bottomRight());
        painter->restore();
    }
    // Takes left presses and releases on a heart and leaves other events to the base class. The
    // press is reported as handled too, but only the release acts.
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override
    {
        // The heart is a button only on a favourite's row outside favourites mode.
        if (event->type() == QEvent::MouseButtonRelease || event->type() == QEvent::MouseButtonPress) {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            const QString name = index.data(Qt::DisplayRole).toString();
            if (mouse->button() == Qt::LeftButton && !page_->IsShowingFavorites() &&
                page_->GetFavorites().IsFavorite(name) && HeartRect(option.rect).contains(mouse->pos())) {
                if (event->type() == QEvent::MouseButtonRelease) {
                    const int row = index.row();
                    // Put off until the event has been dealt with, because OnFavoriteFontButton
                    // rebuilds the list and resets the model while the view is still working with
                    // this index. The row may be out of date by then, and that method checks its
                    // range.
                    QTimer::singleShot(0, page_, [page = page_, row] { page->OnFavoriteFontButton(row); });
                }
                return true;
            }
        }
        return QStyledItemDelegate::editorEvent(event, model, option, index);
    }

private:
    PickFontPanel* page_;
};

} // namespace

// Only the views are made here. The favourites are loaded in OnInitPage, and the record is looked
// up in OnShowPage.
PickFontPanel::PickFontPanel(QWidget* parent) : KwPage(parent)
{
    setObjectName(QStringLiteral("PickFontPanel"));
    SetPageTitle(KwLocalizeOr("FONT-PICKER > TITLE-1", "Fonts"));
    BuildView();
}

PickFontPanel::~PickFontPanel() = default;

// ---- Views

void PickFontPanel::BuildView()
{
    previewView = new QLabel(this);
    previewView->setObjectName(QStringLiteral("previewView"));
    // Plain text, so that a '<' in a font name or sample text is shown as it is and not read as
    // markup.
    previewView->setTextFormat(Qt::PlainText);
    previewView->setWordWrap(true);
    previewView->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    previewView->setTextInteractionFlags(Qt::NoTextInteraction);
    // Wheel events on the preview go to eventFilter, which zooms the text.
    previewView->installEventFilter(this);

    boldLabel = new QLabel(KwLocalizeOr("FONT-PICKER > BOLD", "Bold"), this);
    boldLabel->setObjectName(QStringLiteral("boldLabel"));
    boldSwitch = new EditorSwitch(this);
    boldSwitch->setObjectName(QStringLiteral("boldSwitch"));
    boldSwitch->setProperty("kwEditorWired", true);
    // clicked comes from the user and not from setChecked, so UpdateSwitch can set the switch
    // without starting a pick.
    connect(boldSwitch, &QAbstractButton::clicked, this, [this] { OnBoldSwitch(); });
    italicLabel = new QLabel(KwLocalizeOr("FONT-PICKER > ITALIC", "Italic"), this);
    italicLabel->setObjectName(QStringLiteral("italicLabel"));
    italicSwitch = new EditorSwitch(this);
    italicSwitch->setObjectName(QStringLiteral("italicSwitch"));
    italicSwitch->setProperty("kwEditorWired", true);
    connect(italicSwitch, &QAbstractButton::clicked, this, [this] { OnItalicSwitch(); });
    // UpdateSwitch looks up these effects to fade a switch and its label when the family lacks the
    // style. Without them the controls would be disabled but not faded.
    for (QWidget* view : {static_cast<QWidget*>(boldSwitch), static_cast<QWidget*>(boldLabel),
                          static_cast<QWidget*>(italicSwitch), static_cast<QWidget*>(italicLabel)})
        view->setGraphicsEffect(new QGraphicsOpacityEffect(view));

    fontInfoButton = new QToolButton(this);
    fontInfoButton->setObjectName(QStringLiteral("fontInfoButton"));
    fontInfoButton->setText(QStringLiteral("i"));
    fontInfoButton->setAutoRaise(true);
    auto* infoOpacity = new QGraphicsOpacityEffect(fontInfoButton);
    // Nearly invisible at about 0.012, but still able to take clicks. OnShowFontInfo reads this
    // opacity back as its state: below 0.1 a click counts as a tap, and from 0.1 up it shows the
    // information.
    infoOpacity->setOpacity(3.0 / 255);
    fontInfoButton->setGraphicsEffect(infoOpacity);
    connect(fontInfoButton, &QToolButton::clicked, this, [this] { OnShowFontInfo(); });

    model = new FontListModel(this);
    fontTable = new QListView(this);
    fontTable->setObjectName(QStringLiteral("fontTable"));
    fontTable->setModel(model);
    fontTable->setItemDelegate(new FontListDelegate(this));
    // Lets the view measure one row for all, which holds because the delegate's sizeHint gives
    // each the same height.
    fontTable->setUniformItemSizes(true);
    // The view marks no selection: the chosen row is selectedRow0, which the delegate paints. The
    // view's current index still exists and serves the keys in eventFilter.
    fontTable->setSelectionMode(QAbstractItemView::NoSelection);
    fontTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    fontTable->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    fontTable->setFrameShape(QFrame::NoFrame);
    fontTable->setContextMenuPolicy(Qt::CustomContextMenu);
    fontTable->installEventFilter(this);
    connect(fontTable, &QListView::clicked, this, [this](const QModelIndex& index) {
        if (index.isValid()) OnRowPicked(index.row());
    });
    // The press comes before the click, so the search bar gives up the keyboard before the row is
    // picked.
    connect(fontTable, &QListView::pressed, this, [this] { EndSearchInput(); });
    // The row actions: favour and unfavour (swipe actions elsewhere; here the context menu).
    connect(fontTable, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        const QModelIndex index = fontTable->indexAt(at);
        if (!index.isValid()) return;
        const int row = index.row();
        const bool favorite = favorites.IsFavorite(index.data(Qt::DisplayRole).toString());
        // exec waits until the menu closes, so the menu can live on the stack. The actions carry
        // the row number, which their methods check against the list before using it.
        QMenu menu(this);
        menu.setObjectName(QStringLiteral("fontRowMenu"));
        if (!showFavorites)
            menu.addAction(KwLocalizeOr("FONT-PICKER > FAVOR", "Favor"), this,
                           [this, row] { OnAddFavorite(row); });
        // In favourites mode each row is a favourite and can be removed. In the full list the
        // entry appears only for a family that is one.
        if (showFavorites || favorite)
            menu.addAction(KwLocalizeOr("FONT-PICKER > UNFAVOR", "Unfavor"), this,
                           [this, row] { OnRemoveFavorite(row); });
        menu.exec(fontTable->viewport()->mapToGlobal(at));
    });

    footerLabel = new QLabel(this);
    footerLabel->setObjectName(QStringLiteral("footerLabel"));
    footerLabel->setAlignment(Qt::AlignCenter);
    // Faded, yet readable (a contrast of 4.5 in either skin).
    auto* footerOpacity = new QGraphicsOpacityEffect(footerLabel);
    footerOpacity->setOpacity(0.7);
    footerLabel->setGraphicsEffect(footerOpacity);

    // The three actions are made here but not put into the bar. UpdateSearchNavBar decides which
    // of them show at each moment.
    searchAction = new QAction(KwLocalizeOr("FONT-PICKER > SEARCH", "Search"), this);
    searchAction->setObjectName(QStringLiteral("searchAction"));
    searchAction->setProperty("kwTag", 0x53454152);
    connect(searchAction, &QAction::triggered, this, &PickFontPanel::OnSearchNavButton);
    cancelAction = new QAction(KwLocalizeOr("COMMON_STR_CANCEL", "Cancel"), this);
    cancelAction->setObjectName(QStringLiteral("cancelAction"));
    cancelAction->setProperty("kwTag", 0x43414E43);
    connect(cancelAction, &QAction::triggered, this, &PickFontPanel::OnCancelNavButton);
    doneAction = new QAction(KwLocalizeOr("COMMON_STR_DONE", "Done"), this);
    doneAction->setObjectName(QStringLiteral("doneAction"));
    doneAction->setProperty("kwTag", 0x444F4E45);
    connect(doneAction, &QAction::triggered, this, &PickFontPanel::OnDoneNavButton);

    previewBarButton = new QAction(this);
    previewBarButton->setObjectName(QStringLiteral("previewBarButton"));
    // A QAction has no pressed or released signal, which holding the dice needs, so diceButton
    // receives the presses. It copies this action's text and tool tip, and the pick methods read
    // the action's enabled state.
    randomPickButton = new QAction(QStringLiteral("\u2684"), this);
    randomPickButton->setObjectName(QStringLiteral("randomPickButton"));
    randomPickButton->setToolTip(KwLocalizeOr("FONT-PICKER > RANDOM", "Random font"));
    toolbarUndoButton = new QAction(QStringLiteral("\u21B6"), this);
    toolbarUndoButton->setObjectName(QStringLiteral("toolbarUndoButton"));
    connect(toolbarUndoButton, &QAction::triggered, this, &PickFontPanel::OnUndoButton);
    toolbarRedoButton = new QAction(QStringLiteral("\u21B7"), this);
    toolbarRedoButton->setObjectName(QStringLiteral("toolbarRedoButton"));
    connect(toolbarRedoButton, &QAction::triggered, this, &PickFontPanel::OnRedoButton);
    favoritesButton0 = new QAction(QStringLiteral("\u2665"), this);
    favoritesButton0->setObjectName(QStringLiteral("favoritesButton0"));
    connect(favoritesButton0, &QAction::triggered, this, [this] { OnFavoritesBarButton(); });
    helpAction = new QAction(QStringLiteral("?"), this);
    helpAction->setObjectName(QStringLiteral("helpAction"));
    connect(helpAction, &QAction::triggered, this, &PickFontPanel::OnHelpButton);
    // The tool row under the list: dice (held for repeated picks), undo, redo, favourites, help.
    toolRow = new QWidget(this);
    toolRow->setObjectName(QStringLiteral("toolRow"));
    auto* row = new QHBoxLayout(toolRow);
    row->setContentsMargins(10, 0, 10, 0);
    auto tool = [&](QAction* action) {
        auto* button = new QToolButton(toolRow);
        button->setDefaultAction(action);
        button->setAutoRaise(true);
        button->setMinimumSize(40, 30);
        QFont big = button->font();
        big.setPointSizeF(big.pointSizeF() * 1.5);
        button->setFont(big);
        row->addWidget(button);
        return button;
    };
    diceButton = new QToolButton(toolRow);
    diceButton->setObjectName(QStringLiteral("diceButton"));
    diceButton->setText(randomPickButton->text());
    diceButton->setToolTip(randomPickButton->toolTip());
    diceButton->setAutoRaise(true);
    diceButton->setMinimumSize(40, 30);
    {
        QFont big = diceButton->font();
        big.setPointSizeF(big.pointSizeF() * 1.5);
        diceButton->setFont(big);
    }
    // Press and release are handled apart: holding repeats the pick, and a short tap makes its one
    // pick on release.
    connect(diceButton, &QToolButton::pressed, this, [this] { OnRandomPickButtonDown(); });
    connect(diceButton, &QToolButton::released, this, [this] { OnRandomPickButtonUp(); });
    row->addWidget(diceButton);
    tool(toolbarUndoButton);
    tool(toolbarRedoButton);
    row->addStretch(1);
    // Made checkable so that the button can show the favourites mode. The click flips the check
    // mark first, and OnFavoritesBarButton then sets it from showFavorites.
    favoritesButton0->setCheckable(true);
    favoritesButton = tool(favoritesButton0);
    tool(helpAction);
    StyleViews();
}

void PickFontPanel::StyleViews()
{
    // The preview: black text on white with the interface's border, whatever the skin.
    const QColor border = KwApp_MakeColor("#UI-BORDER-COLOR", 1);
    previewView->setStyleSheet(
        QStringLiteral("QLabel#previewView { color: black; background: white; border: 1px solid %1;"
                       " border-radius: 4px; padding: 6px; }")
            .arg(border.name()));
    fontInfoButton->setStyleSheet(QStringLiteral("QToolButton { background: white; border-radius: 11px; }"));
    // The page takes the skin's colours of the moment (the application's palette follows the skin).
    if (styling) return;
    // setPalette below sends this page a PaletteChange, and changeEvent then calls StyleViews
    // again. The flag stops that inner call at the test above, or the two would go on calling each
    // other.
    styling = true;
    const QPalette app = QApplication::palette();
    setAutoFillBackground(true);
    // Starts from the page's own palette and replaces just the listed roles, in all three groups,
    // so that disabled and inactive controls follow the skin too.
    QPalette own = palette();
    for (const QPalette::ColorRole role :
         {QPalette::Window, QPalette::WindowText, QPalette::Text, QPalette::Base, QPalette::Button,
          QPalette::ButtonText, QPalette::Mid})
        for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
            own.setColor(group, role, app.color(group, role));
    setPalette(own);
    const QString labelStyle =
        QStringLiteral("QLabel { color: %1; }").arg(app.color(QPalette::WindowText).name());
    for (QLabel* label : {boldLabel, italicLabel, footerLabel}) label->setStyleSheet(labelStyle);
    styling = false;
    fontTable->viewport()->update();
}

void PickFontPanel::changeEvent(QEvent* event)
{
    KwPage::changeEvent(event);
    // previewView is the first view BuildView makes. While it is null there is nothing to style.
    if ((event->type() == QEvent::PaletteChange || event->type() == QEvent::ApplicationPaletteChange) &&
        previewView)
        StyleViews();
}

void PickFontPanel::resizeEvent(QResizeEvent* event)
{
    KwPage::resizeEvent(event);
    Layout();
}

// Fixed rows at the top and bottom with the list taking the rest. The limits keep sizes from going
// negative and the lower rows from climbing into the switches while the page is still very small.
void PickFontPanel::Layout()
{
    const int w = width(), h = height();
    previewView->setGeometry(10, 8, std::max(w - 20, 10), 66);
    const int y = 80;
    boldLabel->setGeometry(14, y, 60, 30);
    boldSwitch->setGeometry(76, y, 56, 30);
    italicLabel->setGeometry(150, y, 60, 30);
    italicSwitch->setGeometry(212, y, 56, 30);
    // Follows the right edge but stops at x 280, so on a narrow page it does not cover the italic
    // switch, which ends at 268.
    fontInfoButton->setGeometry(std::max(w - 36, 280), y + 4, 22, 22);
    // The family list: 118 from the top, 58 kept below.
    fontTable->setGeometry(0, 118, w, std::max(h - 176, 0));
    footerLabel->setGeometry(0, std::max(h - 58, 118), w, 22);
    toolRow->setGeometry(0, std::max(h - 36, 140), w, 34);
}

bool PickFontPanel::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == previewView && event->type() == QEvent::Wheel) {
        // Zooming the preview: the wheel stands in for the pan gesture.
        const auto* wheel = static_cast<QWheelEvent*>(event);
        // An ordinary wheel notch reports 120, which gives a step of 4, and ZoomPreview halves it:
        // one notch changes the size by 2 points.
        ZoomPreview(float(wheel->angleDelta().y()) / 30.f);
        return true;
    }
    if (watched == fontTable && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // This is the view's own current index, moved by the arrow keys as well as by
        // FlashCellRow, so it may differ from selectedRow0 until Return picks it.
        const QModelIndex current = fontTable->currentIndex();
        // Removes the family from the favourites, in either mode. In the full list the row stays
        // and loses its heart.
        if ((key->key() == Qt::Key_Delete || key->key() == Qt::Key_Backspace) && current.isValid()) {
            OnRemoveFavorite(current.row());
            return true;
        }
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && current.isValid()) {
            OnRowPicked(current.row());
            return true;
        }
    }
    return KwPage::eventFilter(watched, event);
}

// ---- Life cycle

void PickFontPanel::OnInitPage()
{
    KwPage::OnInitPage();
    gFontPage = this;
    favorites.LoadFavorites(GetFontCatalogue());
    showFavorites = false;
    // Holds the mode of the last rebuild. Starting equal to showFavorites, it makes the first
    // rebuild keep the search bar's text as this mode's filter and not replace it.
    showFavorites0 = false;
    favoritesButton0->setChecked(showFavorites);
}

// Starts each showing afresh, and the order matters: the id comes before InitRevert, which finds
// the record by it, and the undo stack is emptied before the current font goes in as its first
// entry. UpdateControls comes last and fills the list because filtered is false.
void PickFontPanel::OnShowPage()
{
    KwPage::OnShowPage();
    gFontPage = this;
    const Watermark* record = gMainPanel ? gMainPanel->GetEditedWatermark() : nullptr;
    // The id is kept and not the pointer, because the record may be deleted while the page is
    // open. 0 means that there is none.
    watermarkId = record ? record->id : 0;
    randomPicking = false;
    rebuilding = 0;
    filteredFonts.clear();
    model->Reset();
    filtered = false;
    selectedFontIndex = -1;
    selectedRow0 = -1;
    lastTapTime = kNoTapTime;
    wroteRecord = false;
    InitRevert();
    InitUndoButton();
    MainPanel::InitPreviewButton(previewBarButton, nullptr, this);
    // Hides the information button again, so the taps that revealed it last for one showing.
    if (auto* effect = qobject_cast<QGraphicsOpacityEffect*>(fontInfoButton->graphicsEffect()))
        effect->setOpacity(3.0 / 255);
    fontInfoButton->setIconSize(QSize(16, 16));
    if (record) {
        // Gives -1 when the record's font is not in the catalogue; no row is then marked until the
        // user picks one.
        selectedFontIndex = GetFontCatalogue().GetFamilyIndex(record->textFontName.GetQString());
        RememberUndoFont(selectedFontIndex);
    }
    UpdateControls();
    Layout();
    // Lays the views out once more with the size the page has 200 ms later.
    QTimer::singleShot(200, this, [this] { Layout(); });
}

void PickFontPanel::OnShowedPage()
{
    KwPage::OnShowedPage();
    // CloseIfRecordGone dismisses only a page that is up, so a missing record that could not close
    // the page during OnShowPage can do so here.
    UpdateControls();
}

void PickFontPanel::OnUpdatePage()
{
    KwPage::OnUpdatePage();
    UpdateSearchNavBar();
}

void PickFontPanel::OnHidePage()
{
    KwPage::OnHidePage();
    // The search texts of both modes are dropped, so they do not carry over to the next showing.
    allFontsFilter.clear();
    favFontsFilter.clear();
    // The timers of a random pick test this flag when they fire, so clearing it ends the chain.
    randomPicking = false;
}

void PickFontPanel::OnFreePage()
{
    filteredFonts.clear();
    allFontsFilter.clear();
    favFontsFilter.clear();
    KwPage::OnFreePage();
}

// ---- The record

Watermark* PickFontPanel::LiveWatermark() const
{
    // Ask again at each use and do not keep the pointer over calls that may change the store. Null
    // means no store, no id, or a record that is gone.
    return gWatermarkStore && watermarkId != 0 ? gWatermarkStore->FindWatermark(watermarkId) : nullptr;
}

bool PickFontPanel::CloseIfRecordGone()
{
    // Returns true when the caller has to stop, whether or not the page could be dismissed.
    if (LiveWatermark()) return false;
    // The record was deleted (or the store replaced) while the page was open: nothing left to edit.
    randomPicking = false;
    // A page already on its way out is not dismissed a second time.
    if (IsPageUp() && !IsBeingDismissed()) KwApp_DismissPage(this);
    return true;
}

void PickFontPanel::InitRevert()
{
    const Watermark* record = LiveWatermark();
    if (!record) return;
    // These four values are what Revert puts back, and UpdateSearchNavBar compares the record with
    // them to decide whether Cancel is offered.
    savedFontName = record->textFontName.GetQString();
    savedFontBold = record->textFontBold;
    savedFontItalic = record->textFontItalic;
    savedFontOutline = record->textOutlined;
}

// Changes the record in memory and redraws the canvas. Writing the file is left to
// OnCancelNavButton.
void PickFontPanel::Revert()
{
    Watermark* record = LiveWatermark();
    if (!record) return;
    record->textFontName = KwStr(savedFontName);
    record->textFontBold = savedFontBold;
    record->textFontItalic = savedFontItalic;
    record->textOutlined = savedFontOutline;
    RedrawCanvas();
}

// Moves the choice from the page to the record: the family from selectedFontIndex, the styles from
// the switches. It neither redraws nor saves. A style lost here stays lost: going from a bold font
// to a family without bold writes false, UpdateControls then shows the switch off, and the next
// family starts without bold.
void PickFontPanel::Apply()
{
    Watermark* record = LiveWatermark();
    if (!record) return;
    FontCatalogue& catalogue = GetFontCatalogue();
    record->textFontName = KwStr(catalogue.GetFamilyName(selectedFontIndex));
    // A style the family cannot show is never written.
    record->textFontBold = boldSwitch->isChecked() && catalogue.HasBold(selectedFontIndex);
    record->textFontItalic = italicSwitch->isChecked() && catalogue.HasItalic(selectedFontIndex);
    // Tells Cancel and Done that the store has something to write. If it stays false, both leave
    // the file alone.
    wroteRecord = true;
}

void PickFontPanel::RedrawCanvas()
{
    if (gCanvasView) gCanvasView->UpdateSelectedWatermark();
}

void PickFontPanel::FlashCanvasLater(int ms)
{
    // The canvas is looked up when the timer fires, since it may be gone by then. If the page is
    // destroyed first, the flash is dropped.
    QTimer::singleShot(ms, this, [] {
        if (gCanvasView) gCanvasView->FlashSelectedWatermark();
    });
}

double PickFontPanel::Now() const
{
    // Clock time in seconds with milliseconds in the fraction, used to measure the gaps between
    // taps.
    return double(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
}

// ---- Controls

void PickFontPanel::UpdateControls()
{
    // RebuildFontsTable ends in HighlightCurrentFont, which calls back here. The flag ends that
    // inner call, and every way out below must clear it, or the controls would stop following the
    // record.
    if (updatingControls) return;
    updatingControls = true;
    const Watermark* record = LiveWatermark();
    if (!record) {
        // Cleared before CloseIfRecordGone, because dismissing the page may bring further calls to
        // this method.
        updatingControls = false;
        CloseIfRecordGone();
        return;
    }
    FontCatalogue& catalogue = GetFontCatalogue();
    const QString name = record->textFontName.GetQString();
    int family = catalogue.GetFamilyIndex(name);
    // The list is filled on the first refresh even when the record's font is not installed here (a new
    // watermark's default font, a store from another computer): the user then picks one of the list.
    if (!filtered || (family >= 0 && (selectedRow0 < 0 || selectedRow0 >= int(filteredFonts.size()) ||
                                      filteredFonts[size_t(selectedRow0)] != family))) {
        filtered = false;
        filteredFonts.clear();
        RebuildFontsTable();
        // Looked up again, since the pointer taken above is not trusted to survive the rebuild.
        record = LiveWatermark();
        if (!record) {
            updatingControls = false;
            return;
        }
    }
    // A font that is not installed is previewed in Helvetica, or in the default font when that is
    // missing too, while the text still names the record's font.
    const int shown = family >= 0 ? family : catalogue.GetFamilyIndex(QStringLiteral("Helvetica"));
    QString sample = shown >= 0 ? catalogue.GetFamilySampleText(shown) : QString();
    if (sample.isEmpty()) sample = catalogue.GetDefaultSampleText();
    previewView->setText(QStringLiteral("\u00AB%1\u00BB -- %2").arg(name.toUpper(), sample));
    // Taken before the first setFont, while the label still has its own size. Read later it would
    // return a size set here or by zooming, and this value is kept for later pages as well.
    if (previewFontSize0 == 0) previewFontSize0 = float(previewView->font().pointSizeF());
    // Each refresh returns the preview to its base size, so a zoom lasts until the next pick or
    // switch.
    previewFontSize = previewFontSize0;
    const char* letters = StyleLetters(record->textFontBold, record->textFontItalic);
    previewView->setFont(shown >= 0 ? catalogue.CreateFont(shown, previewFontSize0, letters)
                                    : gSystemFonts.CreateDefaultFont(previewFontSize0, letters));
    const bool boldOk = family >= 0 && catalogue.HasBold(family);
    const bool italicOk = family >= 0 && catalogue.HasItalic(family);
    UpdateSwitch(boldSwitch, boldLabel, record->textFontBold, boldOk);
    UpdateSwitch(italicSwitch, italicLabel, record->textFontItalic, italicOk);
    UpdateSearchNavBar();
    updatingControls = false;
}

void PickFontPanel::UpdateSwitch(EditorSwitch* control, QLabel* label, bool on, bool enabled)
{
    control->setEnabled(enabled);
    label->setEnabled(enabled);
    {
        const QSignalBlocker blocker(control);
        // A style the family cannot show appears as off even if the record has it set. The blocker
        // keeps listeners to toggled from taking this for the user's doing.
        control->setChecked(on && enabled);
    }
    for (QWidget* view : {static_cast<QWidget*>(control), static_cast<QWidget*>(label)})
        if (auto* effect = qobject_cast<QGraphicsOpacityEffect*>(view->graphicsEffect()))
            effect->setOpacity(enabled ? 1.0 : 0.3);
}

// Carries a pick made in the list or on a switch into the record. It expects selectedRow0 to be
// the chosen row, and looks for it by selectedFontIndex when it is not set. With no row to be
// found, nothing is written.
void PickFontPanel::InquireControls()
{
    const int previous = selectedFontIndex;
    if (selectedRow0 < 0) {
        HighlightCurrentFont(false);
        if (selectedRow0 < 0) {
            selectedFontIndex = -1;
            return;
        }
    }
    selectedFontIndex = filteredFonts[size_t(selectedRow0)];
    if (selectedFontIndex < 0) return;
    KwApp_PlaySound(KwSoundCode("UIse"), false);
    // Must come before UpdateControls, which sets the switches from the record: in the other order
    // a switch just flipped would jump back before it was written.
    Apply();
    // Does nothing when the family is already the current entry, as after a row's tap or a random
    // pick. The undo stack holds families alone, so changes of bold or italic add no step.
    RememberUndoFont(previous);
    RedrawCanvas();
    UpdateControls();
    Apply();
}

void PickFontPanel::ZoomPreview(float step)
{
    if (previewFontSize <= 0) return;
    // A step of 4 adds 2 points, and the result stays between 10 and 100. The size changes just
    // the preview and is not written to the record.
    previewFontSize = std::clamp(previewFontSize + step * 0.5f, 10.f, 100.f);
    QFont font = previewView->font();
    font.setPointSizeF(previewFontSize);
    previewView->setFont(font);
}

// ---- The family list

void PickFontPanel::FilterFonts()
{
    filteredFonts =
        GetFontCatalogue().FilterFonts(GetSearchText(), showFavorites ? &favorites.names : nullptr);
}

QString PickFontPanel::GetSearchText() const
{
    // Without a search bar the text is empty, which leaves the list unfiltered by name.
    const QLineEdit* bar = GetSearchBar();
    return bar ? bar->text() : QString();
}

bool PickFontPanel::IsSearchBarShown() const
{
    const QLineEdit* bar = GetSearchBar();
    // isHidden tells whether the bar itself was hidden. isVisible would also be false whenever the
    // page around it is off the screen.
    return bar && !bar->isHidden();
}

bool PickFontPanel::IsSearchBarEditing() const
{
    const QLineEdit* bar = GetSearchBar();
    return bar && bar->hasFocus();
}

void PickFontPanel::EndSearchInput()
{
    if (QLineEdit* bar = GetSearchBar(); bar && bar->hasFocus()) {
        // For a moment after a rebuild the bar keeps the keyboard, so that filtering while the
        // user types does not break off the input.
        if (rebuilding > 0) return;
        bar->clearFocus();
        UpdateSearchNavBar();
    }
}

void PickFontPanel::RebuildFontsTable()
{
    // A count and not a flag, because each keystroke starts a rebuild and several of the 350 ms
    // periods can overlap.
    ++rebuilding;
    if (!filtered) FilterFonts();
    filtered = true;
    selectedRow0 = -1;
    if (QLineEdit* bar = GetSearchBar()) {
        // In an unchanged mode the bar's text is remembered for that mode. After a switch the
        // other mode's text is brought back: with "hel" typed in the full list, going to the
        // favourites shows their own last text, and "hel" returns with the full list.
        if (showFavorites == showFavorites0) {
            (showFavorites ? favFontsFilter : allFontsFilter) = bar->text();
        } else {
            const QString text = showFavorites ? favFontsFilter : allFontsFilter;
            if (text != bar->text()) {
                // Without the blocker setText would call OnSearchTextChanged, which starts another
                // rebuild inside this one.
                const QSignalBlocker blocker(bar);
                bar->setText(text);
                // The first filtering used the other mode's text, so the list is made again now
                // that the bar holds the right one.
                FilterFonts();
            }
        }
    }
    showFavorites0 = showFavorites;
    // The model is told before the row is sought, because HighlightCurrentFont scrolls the view
    // and sets its current index by the new rows.
    model->Reset();
    HighlightCurrentFont(false);
    UpdateTableFooter();
    UpdateSearchNavBar();
    // Held at 0 because OnShowPage resets the count while timers of an earlier showing may still
    // be running.
    QTimer::singleShot(350, this, [this] { rebuilding = std::max(rebuilding - 1, 0); });
}

void PickFontPanel::UpdateTableFooter()
{
    // Both totals count the whole set and not the rows found, so they are not shown beside a
    // search result.
    if (!GetSearchText().isEmpty()) {
        footerLabel->hide();
        return;
    }
    const QString text =
        showFavorites
            ? KwLocalizeOr("FONT-PICKER > TOTAL-FAVORITES", "Favorites: %d")
                  .replace(QStringLiteral("%d"), QString::number(favorites.names.size()))
            : KwLocalizeOr("FONT-PICKER > TOTAL-FAMILIES", "Font families: %d")
                  .replace(QStringLiteral("%d"), QString::number(GetFontCatalogue().GetFamilyCount()));
    footerLabel->setText(text);
    footerLabel->show();
}

QString PickFontPanel::GetFooterText() const
{
    return footerLabel && !footerLabel->isHidden() ? footerLabel->text() : QString();
}

void PickFontPanel::ReloadRows()
{
    model->RowsChanged();
    fontTable->viewport()->update();
}

// Finds the row of selectedFontIndex in the list as it is now, marks it and scrolls to it. With
// animated set, a search that hides the font may be cleared to bring it into view, but not while
// the user is typing in the bar. It ends in UpdateControls, whose guard stops the two from calling
// each other without end.
void PickFontPanel::HighlightCurrentFont(bool animated)
{
    selectedRow0 = -1;
    auto scan = [this] {
        const auto found = std::find(filteredFonts.begin(), filteredFonts.end(), selectedFontIndex);
        selectedRow0 =
            found == filteredFonts.end() || selectedFontIndex < 0 ? -1 : int(found - filteredFonts.begin());
    };
    scan();
    if (animated && selectedRow0 < 0 && !GetSearchText().trimmed().isEmpty() && !IsSearchBarEditing()) {
        if (QLineEdit* bar = GetSearchBar()) {
            // Clearing the bar would otherwise run OnSearchTextChanged. The filtering and the
            // model's reset are done by hand below instead.
            const QSignalBlocker blocker(bar);
            bar->clear();
        }
        FilterFonts();
        filtered = true;
        model->Reset();
        UpdateTableFooter();
        scan();
    }
    if (selectedRow0 < 0) fontTable->scrollToTop();
    ReloadRows();
    if (selectedRow0 >= 0) {
        // Done only when a row was found, so a font missing from the list does not overwrite the
        // record's name.
        if (Watermark* record = LiveWatermark())
            record->textFontName = KwStr(GetFontCatalogue().GetFamilyName(selectedFontIndex));
        FlashCellRow(selectedRow0, animated);
    }
    UpdateControls();
    QTimer::singleShot(100, this, [this] { KwApp_FlashScrollBars(fontTable, 0, 0); });
}

void PickFontPanel::FlashCellRow(int row, bool animated)
{
    Q_UNUSED(animated);
    if (row < 0 || row >= int(filteredFonts.size())) return;
    const QModelIndex index = model->index(row);
    const QRect cell = fontTable->visualRect(index);
    const QRect visible = fontTable->viewport()->rect();
    if (!visible.contains(cell)) {
        // A row wholly out of sight is brought to the middle, while one cut off at an edge moves
        // just far enough to be seen in full.
        const QAbstractItemView::ScrollHint hint =
            !cell.intersects(visible)    ? QAbstractItemView::PositionAtCenter
            : cell.top() < visible.top() ? QAbstractItemView::PositionAtTop
                                         : QAbstractItemView::PositionAtBottom;
        fontTable->scrollTo(index, hint);
    }
    // Makes this the row that Return and Delete act on in eventFilter.
    fontTable->setCurrentIndex(index);
    ReloadRows();
}

void PickFontPanel::OnRowPicked(int row)
{
    if (CloseIfRecordGone()) return;
    if (row < 0 || row >= int(filteredFonts.size())) return;
    // Also holds back a random pick, which DoRandomPick refuses within 0.325 s of a tap.
    lastTapTime = Now();
    selectedFontIndex = filteredFonts[size_t(row)];
    // Entered with the new family already selected, so the call in InquireControls finds it on top
    // and adds nothing. The font before it is already in the stack from the showing or the last
    // pick.
    RememberUndoFont(selectedFontIndex);
    selectedRow0 = row;
    FlashCellRow(row, true);
    InquireControls();
    UpdateSearchNavBar();
}

void PickFontPanel::OnBoldSwitch()
{
    if (CloseIfRecordGone()) return;
    KwApp_PlaySound(KwSoundCode("UIto"), false);
    // Reads the switch's new state through Apply. The highlight after it repaints the row and
    // refreshes the controls from the record.
    InquireControls();
    HighlightCurrentFont(false);
}

void PickFontPanel::OnItalicSwitch()
{
    if (CloseIfRecordGone()) return;
    KwApp_PlaySound(KwSoundCode("UIto"), false);
    InquireControls();
    HighlightCurrentFont(false);
}

// ---- Random pick

void PickFontPanel::UpdateRandomPickButtons()
{
    // At least four rows are needed. DoRandomPick reads the same enabled state, so a held dice
    // also stops when the list becomes too short.
    const bool enabled = filteredFonts.size() > 3;
    randomPickButton->setEnabled(enabled);
    diceButton->setEnabled(enabled);
}

void PickFontPanel::OnRandomPickButtonDown()
{
    if (!randomPickButton->isEnabled()) return;
    randomPicking = true;
    // A press shorter than this is a tap and is left to the release. A longer one uncovers the
    // canvas, and the repeated picks begin 200 ms after that, if the dice is still held.
    QTimer::singleShot(200, this, [this] {
        if (!randomPicking) return;
        if (gMainPanel) gMainPanel->RevealCanvas(nullptr);
        QTimer::singleShot(200, this, [this] {
            if (randomPicking) DoRandomPick();
        });
    });
}

void PickFontPanel::DoRandomPick()
{
    if (!randomPickButton->isEnabled() || CloseIfRecordGone()) return;
    // Picks closer than 0.325 s to the last tap or pick are refused. On the release after a hold
    // this avoids one more font right after the last. The return also starts no new timer.
    if (lastTapTime != kNoTapTime && Now() - lastTapTime < 0.325) return;
    const int rows = int(filteredFonts.size());
    if (rows < 1) return;
    const int previousFont = selectedFontIndex;
    const int previousRow = selectedRow0;
    int row = 0;
    do {
        // The remainder is at most 2147483645 and is divided by 2147483648, so r stays below 1.
        // With 10 rows, r = 0.37 gives row 3.
        const double r = double(QRandomGenerator::global()->generate() % 2147483646u) * std::ldexp(1.0, -31);
        row = std::min(int(rows * r), rows - 1);
    } while (row == previousRow && rows > 1);
    selectedRow0 = row;
    selectedFontIndex = filteredFonts[size_t(row)];
    // The font before the pick goes in first, and InquireControls then adds the new one, so one
    // undo returns to where the user was.
    RememberUndoFont(previousFont);
    InquireControls();
    HighlightCurrentFont(false);
    KwApp_PlaySound(KwSoundCode("UIta"), false);
    RedrawCanvas();
    FlashCanvasLater(200);
    lastTapTime = Now();
    // While the dice is held, each pick starts the next 650 ms later, well beyond the 0.325 s
    // limit.
    QTimer::singleShot(650, this, [this] {
        if (randomPicking) DoRandomPick();
    });
}

void PickFontPanel::OnRandomPickButtonUp()
{
    // Lets the release of a hold finish even if the dice was disabled meanwhile, but ignores a
    // release with no pick under way and the dice disabled.
    if (!randomPicking && !randomPickButton->isEnabled()) return;
    randomPicking = true;
    // Makes the single pick of a short tap. It also starts the repeat timer, which finds
    // randomPicking false because the flag is cleared below.
    DoRandomPick();
    // Forgets the time, so that a quick second tap on the dice is not refused.
    lastTapTime = kNoTapTime;
    randomPicking = false;
    const Watermark* record = LiveWatermark();
    if (!record) return;
    const QString note = showFavorites ? KwLocalizeOr("FONT-PICKER > RANDOM-FONT-2", "A random favorite")
                                       : KwLocalizeOr("FONT-PICKER > RANDOM-FONT-1", "A random font");
    const QString spec = QStringLiteral("</TITLE> <<%1>> </NOTE> %2 </ICON> #DICE </TEXT-COLOR> #WHITE "
                                        "</CORNER-RADIUS> 6.0 </OPACITY> 0.88 </SHADOW-COLOR> #WHITE "
                                        "</PATTERN> STRIPES")
                             .arg(record->textFontName.GetQString(), note);
    KwApp_PresentMessageBanner(KwStr(spec));
}

// ---- Undo and redo of picks

void PickFontPanel::InitUndoButton()
{
    undoFontStack.clear();
    undoStackIndex = -1;
    UpdateUndoButton();
}

void PickFontPanel::UpdateUndoButton()
{
    // Entry 0 is the font the page opened with, so there is nothing to undo to from there.
    toolbarUndoButton->setEnabled(undoStackIndex > 0);
    toolbarRedoButton->setEnabled(!undoFontStack.empty() && undoStackIndex < int(undoFontStack.size()) - 1);
}

void PickFontPanel::RememberUndoFont(int index)
{
    // The same family twice in a row makes no second entry, so the callers may report a font
    // without checking.
    if (undoStackIndex >= 0 && undoStackIndex < int(undoFontStack.size()) &&
        undoFontStack[size_t(undoStackIndex)] == index)
        return;
    // Drops the entries that could have been redone. With A, B, C and two undos the index is 0,
    // and picking D leaves A, D with the index at 1. In an empty stack the index is -1 and the new
    // size 0.
    undoFontStack.resize(size_t(undoStackIndex + 1));
    undoFontStack.push_back(index);
    // Beyond the depth the oldest entry goes, so the opening font may no longer be reached by
    // undo. Cancel still restores it from the saved values.
    if (int(undoFontStack.size()) > kUndoDepth) undoFontStack.erase(undoFontStack.begin());
    undoStackIndex = int(undoFontStack.size()) - 1;
    UpdateUndoButton();
}

void PickFontPanel::UndoRedo(bool redo)
{
    if (undoing || CloseIfRecordGone()) return;
    const int to = undoStackIndex + (redo ? 1 : -1);
    if (undoFontStack.empty() || to < 0 || to >= int(undoFontStack.size())) return;
    undoing = true;
    KwApp_PlaySound(KwSoundCode("UIta"), false);
    undoStackIndex = to;
    selectedFontIndex = undoFontStack[size_t(to)];
    // Apply does not touch the stack, so the entries ahead stay there for redo. The styles are
    // written from the switches as they stand and are not undone.
    Apply();
    // Clears a search that hides the font, so that the restored row can be shown.
    HighlightCurrentFont(true);
    if (showFavorites) {
        const Watermark* record = LiveWatermark();
        // The restored font may not be a favourite and then has no row in this list, so the page
        // returns to the full one.
        if (record && !favorites.IsFavorite(record->textFontName.GetQString())) OnFavoritesBarButton();
    }
    RedrawCanvas();
    FlashCanvasLater(310);
    UpdateUndoButton();
    undoing = false;
}

// ---- Navigation bar and search

void PickFontPanel::UpdateSearchNavBar()
{
    SetPageTitle(showFavorites ? KwLocalizeOr("FONT-PICKER > TITLE-3", "Favorite Fonts")
                               : KwLocalizeOr("FONT-PICKER > TITLE-1", "Fonts"));
    const bool wasShown = IsSearchBarShown();
    if (QLineEdit* bar = GetSearchBar()) {
        bar->setPlaceholderText(showFavorites ? KwLocalizeOr("FONT-PICKER > TITLE-2", "Search Favorites")
                                              : KwLocalizeOr("FONT-PICKER > TITLE-1", "Fonts"));
        // An unused bar is put away: one without focus and with blank text, or one whose page is
        // no longer up.
        if (!bar->hasFocus() && (bar->text().trimmed().isEmpty() || !IsPageUp()))
            KwApp_ShowPageSearchBar(this, false, false, QString());
    }
    bool changed = false;
    if (const Watermark* record = LiveWatermark())
        changed = record->textFontName.GetQString() != savedFontName ||
                  record->textFontBold != savedFontBold || record->textFontItalic != savedFontItalic ||
                  record->textOutlined != savedFontOutline;
    QList<QAction*> left;
    // Cancel stands in the bar when there is something to cancel: an open search, or a record that
    // differs from the saved values.
    if (wasShown || changed) left.append(cancelAction);
    QList<QAction*> right{doneAction};
    if (!IsSearchBarEditing()) right.append(searchAction);
    // The buttons are replaced only when they differ, since this method runs after nearly every
    // action.
    if (left != GetLeftBarItems() || right != GetRightBarItems())
        KwApp_SetNavBarButtons(this, left, right, false);
    UpdateRandomPickButtons();
    UpdateUndoButton();
}

void PickFontPanel::OnSearchNavButton()
{
    QLineEdit* bar =
        KwApp_ShowPageSearchBar(this, true, false,
                                showFavorites ? KwLocalizeOr("FONT-PICKER > TITLE-2", "Search Favorites")
                                              : KwLocalizeOr("FONT-PICKER > TITLE-1", "Fonts"));
    if (bar) {
        bar->setObjectName(QStringLiteral("fontSearchBar"));
        // One connection per bar.
        if (!bar->property("kwFontPageWired").toBool()) {
            bar->setProperty("kwFontPageWired", true);
            connect(bar, &QLineEdit::textChanged, this, &PickFontPanel::OnSearchTextChanged);
            connect(bar, &QLineEdit::returnPressed, this, [this] { EndSearchInput(); });
        }
        bar->setFocus(Qt::OtherFocusReason);
    }
    OnUpdatePage();
}

void PickFontPanel::OnSearchTextChanged(const QString& text)
{
    filtered = false;
    // The old row number means nothing in the list about to be made.
    selectedRow0 = -1;
    RebuildFontsTable();
    // The clear button: the bar gives up the keyboard at once.
    if (text.isEmpty()) {
        if (QLineEdit* bar = GetSearchBar(); bar && !bar->hasFocus()) bar->clearFocus();
    }
}

void PickFontPanel::OnCancelNavButton()
{
    // Cancel works in two steps: with the search open it closes just that and shows the unfiltered
    // list, and a second tap leaves the page.
    if (IsSearchBarShown()) {
        KwApp_ShowPageSearchBar(this, false, true, QString());
        filtered = false;
        filteredFonts.clear();
        RebuildFontsTable();
        OnUpdatePage();
        return;
    }
    KwApp_PlaySound(KwSoundCode("UIex"), false);
    randomPicking = false;
    // Must come before the save, which writes whatever the record then holds.
    Revert();
    // Picks reached the store's record along the way: the file must not keep a cancelled font.
    if (wroteRecord && gWatermarkStore && LiveWatermark()) gWatermarkStore->Save();
    wroteRecord = false;
    KwApp_DismissPage(this);
}

void PickFontPanel::OnDoneNavButton()
{
    // No keyboard to put away here: Done ends a search being typed (keeping its text) and closes the page.
    if (IsSearchBarEditing()) EndSearchInput();
    KwApp_PlaySound(KwSoundCode("UIex"), false);
    randomPicking = false;
    if (const Watermark* record = LiveWatermark()) {
        const QString name = record->textFontName.GetQString();
        // Only a family of the catalogue becomes a favourite (another would vanish at the next load).
        if (GetFontCatalogue().GetFamilyIndex(name) >= 0) favorites.AddSelectedFontToFavorites(name);
        // The picks are already in the record, so Done has only to write the store, and only if
        // something was applied.
        if (wroteRecord && gWatermarkStore) gWatermarkStore->Save();
    }
    wroteRecord = false;
    // The editor under the page shows the new font name.
    if (KwPage* nav = KwApp_GetNavParent(this)) {
        const QList<KwPage*> pages = nav->GetChildPages();
        const qsizetype at = pages.indexOf(this);
        // The page before this one in the navigation order is the one beneath it. The cast gives
        // null if that is not the properties editor, and nothing is refreshed.
        if (at >= 1)
            if (QPointer<WatermarkPropsPanel> editor = qobject_cast<WatermarkPropsPanel*>(pages[at - 1]))
                QTimer::singleShot(50, editor, [editor] {
                    if (editor) editor->UpdateControls();
                });
    }
    KwApp_DismissPage(this);
}

void PickFontPanel::OnHelpButton()
{
    KwApp_PlaySound(KwSoundCode("UIen"), false);
    HelpPanel::Open(33); // the help topic of the font picker
}

// ---- Favourites

void PickFontPanel::OnFavoritesBarButton()
{
    showFavorites = !showFavorites;
    {
        // The mode can also change through a heart or an undo, where the button was not clicked,
        // so the check mark is set here without signals.
        const QSignalBlocker blocker(favoritesButton0);
        favoritesButton0->setChecked(showFavorites);
    }
    // Forces a new filtering. showFavorites0 still holds the old mode, and this is how
    // RebuildFontsTable knows to exchange the search texts.
    filtered = false;
    filteredFonts.clear();
    RebuildFontsTable();
    UpdateControls();
}

void PickFontPanel::OnFavoriteFontButton(int row)
{
    if (row < 0 || row >= int(filteredFonts.size()) || showFavorites) return;
    const QString name = GetFontCatalogue().GetFamilyName(filteredFonts[size_t(row)]);
    favorites.ToggleFavorite(name);
    // showFavorites is false at this point, so the call goes over to the favourites list, which is
    // built after the change.
    OnFavoritesBarButton();
}

void PickFontPanel::OnAddFavorite(int row)
{
    if (row < 0 || row >= int(filteredFonts.size())) return;
    favorites.AddSelectedFontToFavorites(GetFontCatalogue().GetFamilyName(filteredFonts[size_t(row)]));
    ReloadRows();
    KwApp_FlashScrollBars(fontTable, 0, 0);
    UpdateTableFooter();
    KwApp_PlaySound(KwSoundCode("UIto"), false);
}

void PickFontPanel::OnRemoveFavorite(int row)
{
    if (row < 0 || row >= int(filteredFonts.size())) return;
    const int family = filteredFonts[size_t(row)];
    favorites.RemoveFavorite(GetFontCatalogue().GetFamilyName(family));
    if (showFavorites) {
        // The row is sought again by family, which stays right if the list changed while the
        // favourite was removed.
        const auto found = std::find(filteredFonts.begin(), filteredFonts.end(), family);
        if (found != filteredFonts.end()) {
            const int at = int(found - filteredFonts.begin());
            model->BeginRemove(at);
            filteredFonts.erase(found);
            model->EndRemove();
            if (selectedRow0 == at)
                selectedRow0 = -1;
            else if (selectedRow0 > at)
                --selectedRow0;
        }
    }
    KwApp_FlashScrollBars(fontTable, 0, 0);
    UpdateTableFooter();
    ReloadRows();
    UpdateSearchNavBar();
    KwApp_PlaySound(KwSoundCode("UIto"), false);
}

// ---- Font information

void PickFontPanel::OnShowFontInfo()
{
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(fontInfoButton->graphicsEffect());
    const double alpha = effect ? effect->opacity() : 1.0;
    // The opacity tells whether the button has been revealed. Only then does a click show the
    // information.
    if (alpha >= 0.1) {
        const Watermark* record = LiveWatermark();
        if (!record) return;
        FontCatalogue& catalogue = GetFontCatalogue();
        const int family = catalogue.GetFamilyIndex(record->textFontName.GetQString());
        if (family < 0) return;
        QString message = catalogue.GetFamilyInfoText(family, record->textFontBold, record->textFontItalic);
        if (message.isEmpty()) message = KwLocalizeOr("COMMON_STR_NA", "n/a");
        // The text is also copied to the clipboard, replacing what was there, before the dialog
        // opens.
        QGuiApplication::clipboard()->setText(message);
        auto* box = new QMessageBox(
            QMessageBox::NoIcon, QStringLiteral("Font \u00AB%1\u00BB").arg(catalogue.GetFamilyName(family)),
            message, QMessageBox::NoButton, window());
        box->setObjectName(QStringLiteral("fontInfoDialog"));
        box->addButton(KwLocalizeOr("COMMON_STR_OK", "OK"), QMessageBox::AcceptRole);
        box->setAttribute(Qt::WA_DeleteOnClose);
        // open returns at once, so the box must be on the heap, and WA_DeleteOnClose frees it when
        // it closes.
        box->open();
        return;
    }
    const double now = Now();
    // secretTapTime lies half a second after the last tap, so a tap counts on if it comes within
    // 0.51 s of the one before. A slower one starts again at 1.
    if (secretTapTime != kNoTapTime && now < secretTapTime + 0.01)
        ++numberOfSecretTapsSoFar;
    else
        numberOfSecretTapsSoFar = 1;
    secretTapTime = now + 0.5;
    if (numberOfSecretTapsSoFar >= 5 && effect) {
        // Raises the button above the 0.1 limit, so the click after the fifth tap shows the font
        // information.
        effect->setOpacity(0.5);
        KwApp_PlaySystemSound(1034);
    }
}
