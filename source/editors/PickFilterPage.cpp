/*
 * Shows the system photo filters by category, narrows them by a search text and gives the chosen
 * one to the filter editor. ReloadList builds the whole tree anew, on presentation and a short
 * delay after typing, and marks the row of the record's present filter. Rows carry the filter's
 * name as data, which ChooseItem looks up in the catalogue before it assigns the filter and
 * dismisses the page. The editor is found through gWatermarkPropsPanel at each use and not kept,
 * so a choice made after it has gone does nothing.
 */
#include "PickFilterPage.h"

#include "FilterWatermarkPage.h"

#include "appkit/KwPagePresentation.h"
#include "appkit/KwViewTree.h"
#include "core/KwLocalize.h"
#include "model/SystemPhotoFilters.h"
#include "shell/WatermarkEditorPage.h"
#include "widgets/KwPageSearchBar.h"

#include <QtCore/QTimer>
#include <QtWidgets/QApplication>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QStyle>
#include <QtWidgets/QTreeWidget>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>

namespace {

// The filter editor being shown with its live filter record; null otherwise.
FilterWatermarkPage* ShownFilterEditor()
{
    auto* editor = qobject_cast<FilterWatermarkPage*>(gWatermarkPropsPanel.data());
    if (!editor) return nullptr;
    Watermark* record = editor->LiveWatermark();
    return record && record->type == Watermark::TYPE_FILTER ? editor : nullptr;
}

} // namespace

PickFilterPage::PickFilterPage(QWidget* parent) : KwPage(parent)
{
    // The editors' sub-pages are known by this name (they are pushed onto the editor).
    setObjectName(QStringLiteral("PickFilterPage"));
    SetPageTitle(KwLocalize(QStringLiteral("EDITOR > FILTER-PICKER > TITLE")));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    searchField = new QLineEdit(this);
    searchField->setObjectName(QStringLiteral("filterSearchField"));
    searchField->setPlaceholderText(KwLocalize(QStringLiteral("EDITOR > FILTER-PICKER > SEARCH")));
    searchField->setClearButtonEnabled(true);
    tree = new QTreeWidget(this);
    tree->setObjectName(QStringLiteral("filterTree"));
    tree->setColumnCount(2);
    tree->setHeaderHidden(true);
    tree->setRootIsDecorated(true);
    tree->setWordWrap(true);
    tree->setTextElideMode(Qt::ElideRight);
    // The names take the room they need, the descriptions the width left (elided, whole in their tool
    // tips): the list never scrolls sideways.
    tree->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The first column is fixed and the second stretches, because FitColumns works out the widths
    // itself; the minimum of 0 below lets it make a column as narrow as it needs in a tight view.
    tree->header()->setSectionResizeMode(0, QHeaderView::Fixed);
    tree->header()->setSectionResizeMode(1, QHeaderView::Stretch);
    tree->header()->setMinimumSectionSize(0);
    KwApp_OnViewResized(tree->viewport(), [this] { FitColumns(); });
    layout->addWidget(searchField);
    layout->addWidget(tree, 1);

    searchTimer_ = new QTimer(this);
    searchTimer_->setSingleShot(true);
    searchTimer_->setInterval(kSearchDelayMs);
    connect(searchTimer_, &QTimer::timeout, this, [this] { ReloadList(); });
    // Typing restarts the single-shot timer, so a run of quick keystrokes leads to one reload
    // after the last of them.
    connect(searchField, &QLineEdit::textChanged, this, [this] { searchTimer_->start(); });
    connect(tree, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item) { ChooseItem(item); });
    // One gesture can send both a click and an activation; the first to succeed sets chosen_, and
    // ChooseItem ignores the second.
    connect(tree, &QTreeWidget::itemActivated, this, [this](QTreeWidgetItem* item) { ChooseItem(item); });
}

void PickFilterPage::OnInitPage()
{
    KwPage::OnInitPage();
    // The catalogue is made on first use and kept for the rest of the process.
    GetSystemPhotoFilters();
}

void PickFilterPage::OnPresentPage()
{
    KwPage::OnPresentPage();
    // Cleared at each presentation, or a page shown again after a choice would accept no other.
    chosen_ = false;
    // Must come before the search for the current row below, since the reload is what sets
    // kCurrentRole.
    ReloadList();
    // The edited record's filter is brought into view and selected (flashed) while the page appears.
    for (QTreeWidgetItemIterator it(tree); *it; ++it)
        if ((*it)->data(0, kCurrentRole).toBool()) {
            tree->scrollToItem(*it);
            tree->setCurrentItem(*it);
            break;
        }
}

bool PickFilterPage::MatchesSearch(const QString& search, const QString& displayName,
                                   const QString& description, const QString& categoryTitle)
{
    // A match on the category's title passes all filters of that category, even those whose own
    // name and description do not match.
    return KwApp_DoesMatchSearchString(search, displayName, false) ||
           KwApp_DoesMatchSearchString(search, description, false) ||
           KwApp_DoesMatchSearchString(search, categoryTitle, true);
}

QString PickFilterPage::CurrentFilterName() const
{
    FilterWatermarkPage* editor = ShownFilterEditor();
    // Empty when no filter editor is shown; ReloadList then marks no row as current.
    return editor ? editor->LiveWatermark()->filter.name.GetQString() : QString();
}

void PickFilterPage::ReloadList()
{
    // This reload uses the text as it stands now, so one still waiting on the timer would only
    // repeat it.
    searchTimer_->stop();
    const QString search = searchField->text();
    // Kept so that IsSearchPending can tell whether the tree matches the field.
    listedSearch_ = search;
    const QString current = CurrentFilterName();
    const SystemPhotoFilters& catalogue = GetSystemPhotoFilters();
    const QIcon check = style()->standardIcon(QStyle::SP_DialogApplyButton);
    // Deletes the old items, so item pointers held from before a reload must not be used after it.
    tree->clear();
    for (const SystemPhotoFilters::Category& category : catalogue.categories) {
        QTreeWidgetItem* section = nullptr;
        const QString title = category.title.GetQString();
        for (const PhotoFilter& filter : category.filters) {
            const QString name = filter.name.GetQString();
            const QString display = filter.displayName.GetQString();
            const QString description = catalogue.GetFilterDescription(filter.name).GetQString();
            if (!MatchesSearch(search, display, description, title)) continue;
            // A category without a passing filter has no node.
            if (!section) {
                section = new QTreeWidgetItem(tree, {title});
                // Enabled but not selectable: a heading is no choice. It also has no
                // kFilterNameRole, which is how ChooseItem passes over it.
                section->setFlags(Qt::ItemIsEnabled);
                QFont font = section->font(0);
                font.setBold(true);
                section->setFont(0, font);
                section->setFirstColumnSpanned(true);
            }
            auto* row = new QTreeWidgetItem(section, {display, description});
            // The lookup needs the filter's own name; the text in the row is the display name and
            // cannot stand in for it.
            row->setData(0, kFilterNameRole, name);
            row->setToolTip(1, description);
            const bool isCurrent = !current.isEmpty() && name == current;
            row->setData(0, kCurrentRole, isCurrent);
            if (isCurrent) row->setIcon(0, check);
        }
    }
    tree->expandAll();
    FitColumns();
}

void PickFilterPage::FitColumns()
{
    const int room = tree->viewport()->width();
    // The descriptions keep a few letters' room beside the longest name.
    const int leastDescription = 8 * tree->fontMetrics().averageCharWidth();
    // (The tree's own measure, with its indentation, reached through the public base.)
    const int needed = static_cast<const QAbstractItemView*>(tree)->sizeHintForColumn(0);
    // With 300 of room and 56 kept for descriptions, names needing 180 get 180 and leave 120;
    // names needing 280 get 244 and leave 56. With 40 of room the difference is negative, so the
    // names get 0 and the descriptions 40.
    const int names = std::max(0, std::min(needed, room - leastDescription));
    tree->header()->resizeSection(0, names);
    tree->header()->resizeSection(1, std::max(0, room - names));
}

bool PickFilterPage::IsSearchPending() const
{
    // A running timer means that typing has not settled; comparing the texts also catches a list
    // built for another text when no timer is running.
    return searchTimer_->isActive() || listedSearch_ != searchField->text();
}

void PickFilterPage::ChooseItem(QTreeWidgetItem* item)
{
    if (!item || chosen_) return;
    const QString name = item->data(0, kFilterNameRole).toString();
    if (name.isEmpty()) return;
    FilterWatermarkPage* editor = ShownFilterEditor();
    if (!editor) return;
    const PhotoFilter* filter = GetSystemPhotoFilters().GetFilter(name.toUtf8().constData());
    if (!filter) return;
    // Set only once the editor and the filter are both found, so a failed attempt can be repeated,
    // and before AssignFilter, so that a further click or activation is ignored from here on.
    chosen_ = true;
    editor->AssignFilter(filter);
    tree->setCurrentItem(item);
    // Comes last, after the editor has the filter and the row is marked, as the page is on its way
    // out from here.
    KwApp_DismissPage(this);
}
