/*
 * Answers the table view's questions about sections, rows, cells, heights and titles, passing them
 * through overridable hooks whose defaults read the declared static content. In static mode an
 * OriginalTable capture sits in between: it records which declared rows are hidden and maps
 * between declared places and the places now shown. In dynamic mode, and while isAboutToReload is
 * set, that mapping is bypassed. Presenting the page loads the table, and dismissing or freeing it
 * drops the captures. Hooks can run several times for one row, so they have to give the same
 * result when repeated.
 */
#include "KwUITablePage.h"

#include "KwPageSearchBar.h"
#include "KwTableCell.h"

#include "appkit/KwNavPage.h"
#include "appkit/KwSkin.h"
#include "appkit/KwSkinFonts.h"
#include "appkit/KwViewProps.h"
#include "appkit/KwViewTapJob.h"
#include "appkit/KwViewTree.h"
#include "core/KwAppColor.h"

#include <QtGui/QFontMetricsF>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// The class-wide highlight.
QColor gCellHighlightColor0;
// Raised by the first use of the default and by SetClassCellHighlightColor, so the default cannot
// replace a colour that was set earlier, even an invalid one.
bool gCellHighlightColorMade = false;
float gCellHighlightOpacity0 = 0.12f;
bool gCellHighlightBlur0 = false;
// One measurement at a time, process-wide.
bool gMeasuringCell = false;

const QColor& ClassHighlightColor()
{
    if (!gCellHighlightColorMade) {
        gCellHighlightColor0 = KwApp_MakeGrayColor(0, 0.9f);
        gCellHighlightColorMade = true;
    }
    return gCellHighlightColor0;
}

float LineHeight(const QFont& font)
{
    // Line spacing includes the font's leading, so it is the distance between the baselines of two
    // lines, not just the height of the glyphs.
    return float(QFontMetricsF(font).lineSpacing());
}

// An empty section shows no header or footer unless the page keeps empty sections.
bool HidesEmptySection(KwUITablePage& page, int section)
{
    // The count comes from the page's hook, so in static mode a section whose declared rows are
    // all hidden is empty too.
    return page.ShallHideEmptySections() && page.GetNumberOfCells(section) == 0;
}

// The table's height for section headers or footers; 0 (none set) asks for the automatic one.
float SectionHeightOf(KwTableView* table, float KwTableView::*height)
{
    // The pointer to member lets one function serve the header and the footer field. A null table
    // reads as 0 and so also ends in the automatic height.
    const float set = table ? table->*height : 0;
    return set == 0 ? kKwTableAutomaticDimension : set;
}

} // namespace

KwUITablePage::KwUITablePage(QWidget* parent) : KwPage(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    tableView_ = new KwTableView(this);
    tableView_->SetSource(this);
    layout->addWidget(tableView_);
    SetPageTitle(QString());
}

KwUITablePage::~KwUITablePage()
{
    // The table is a child widget, and QWidget's destructor deletes children only after this
    // class's part of the page is gone. Detaching the source first keeps the table from calling
    // into a half-destroyed page.
    if (tableView_) tableView_->SetSource(nullptr);
}

// Returns the new section's index, 0 for the first. AddStaticCell appends to the last section
// only, so one section has to be filled before the next is added.
int KwUITablePage::AddStaticSection(const QString& headerTitle, const QString& footerTitle)
{
    staticSections_.push_back(StaticSection{headerTitle, footerTitle, {}});
    // Captures made earlier (a row hidden while the content was still being declared) take the section
    // too, or it would never reach the table.
    for (const std::shared_ptr<OriginalTable>& capture : std::as_const(targetTable0s))
        while (capture->SectionCount() < BaseNumberOfSections()) capture->AddSection();
    return int(staticSections_.size()) - 1;
}

KwTableCell* KwUITablePage::AddStaticCell(KwTableCell* cell, float height)
{
    if (!cell) return nullptr;
    // A page that declares cells without a section gets one without titles.
    if (staticSections_.empty()) AddStaticSection();
    cell->SetStatic(true);
    // As a child of the content view the cell is deleted along with it. StaticRow holds the cell
    // in a QPointer, which then reads as null instead of dangling.
    cell->setParent(tableView_->GetContentView());
    // Qt shows the children of a widget together with it unless they were hidden explicitly.
    // Without this call the cell could appear before the table has given it a place.
    cell->hide();
    staticSections_.back().rows.push_back(StaticRow{cell, height});
    // Likewise for the row: it is not on the table yet, and a reload shortly inserts it.
    for (const std::shared_ptr<OriginalTable>& capture : std::as_const(targetTable0s)) {
        while (capture->SectionCount() < BaseNumberOfSections()) capture->AddSection();
        OriginalRow& row = capture->AddRow(cell);
        // The two settings differ on purpose: the row is wanted, but the table does not have it
        // yet. Until the reload, CurrentPathForOriginalPath finds hiddenReal set and answers no
        // path.
        row.hiddenReal = true;
        row.SetHidden(false);
    }
    if (!targetTable0s.isEmpty()) ReloadTableSoon();
    return cell;
}

int KwUITablePage::BaseNumberOfRows(int section) const
{
    // Answering 0 for an unknown section lets BaseRowHeight and BaseCellAt check the row alone
    // before they index both vectors.
    return section >= 0 && section < BaseNumberOfSections()
               ? int(staticSections_[size_t(section)].rows.size())
               : 0;
}

QString KwUITablePage::BaseHeaderTitle(int section) const
{
    return section >= 0 && section < BaseNumberOfSections() ? staticSections_[size_t(section)].header
                                                            : QString();
}

QString KwUITablePage::BaseFooterTitle(int section) const
{
    return section >= 0 && section < BaseNumberOfSections() ? staticSections_[size_t(section)].footer
                                                            : QString();
}

float KwUITablePage::BaseRowHeight(KwCellPath path0) const
{
    const float fallback = tableView_ ? tableView_->rowHeight : 44;
    if (!path0 || path0.row >= BaseNumberOfRows(path0.section)) return fallback;
    const float height = staticSections_[size_t(path0.section)].rows[size_t(path0.row)].height;
    // Only a negative height means unset. With a table row height of 44, a declared -1 gives 44,
    // 60 gives 60, and 0 stays 0.
    return height >= 0 ? height : fallback;
}

KwTableCell* KwUITablePage::BaseCellAt(KwCellPath path0) const
{
    if (!path0 || path0.row >= BaseNumberOfRows(path0.section)) return nullptr;
    // Can be null for a valid path as well, once the cell has been deleted.
    return staticSections_[size_t(path0.section)].rows[size_t(path0.row)].cell;
}

// Modes and options.

void KwUITablePage::SetTableSelectionMode(int32_t mode)
{
    selectionMode = mode;
    if (KwTableView* table = GetTargetTable()) {
        // The mode is compared as a number, not as bits: 0 forbids selection, any other value
        // allows it, and exactly 2 allows several rows at once.
        table->allowsSelection = mode != 0;
        table->allowsMultipleSelection = mode == 2;
    }
}

void KwUITablePage::SetTableSearchBarMode(int32_t mode)
{
    searchBarMode = mode;
    if (mode & kKeepSearchBar)
        ShowSearchBar();
    else
        KwApp_ShowPageSearchBar(this, false, false, QString());
}

void KwUITablePage::SetAutoMeasureTableCells(bool on)
{
    if (autoMeasureCells == on) return;
    autoMeasureCells = on;
    // Heights change only when the table asks for them again, hence the reload.
    ReloadTableSoonAnimated(false);
}

// Reaches a row the next time InitNewCell runs for it, as WillDisplayCell does; nothing is
// reloaded here, so rows already on display keep their background for now.
void KwUITablePage::SetClassCellHighlightColor(const QColor& color)
{
    gCellHighlightColor0 = color;
    gCellHighlightColorMade = true;
}

void KwUITablePage::SetClassCellHighlightOpacity(float opacity)
{
    gCellHighlightOpacity0 = opacity;
}

void KwUITablePage::SetClassCellHighlightBlur(bool on)
{
    gCellHighlightBlur0 = on;
}

QColor KwUITablePage::GetClassCellHighlightColor()
{
    return ClassHighlightColor();
}

float KwUITablePage::GetClassCellHighlightOpacity()
{
    return gCellHighlightOpacity0;
}

// Counts through the hooks, so a static page with all its rows hidden is empty, and so is one with
// sections but no rows.
bool KwUITablePage::IsEmpty()
{
    const int sections = GetNumberOfSections();
    for (int s = 0; s < sections; ++s)
        if (GetNumberOfCells(s) > 0) return false;
    return true;
}

// Null does not mean the table chosen last: the choice starts afresh from the page's own table,
// and its result replaces targetTable.
KwTableView* KwUITablePage::SelectTargetTable(KwTableView* table)
{
    if (!table) table = tableView_;
    if (!table) table = KwApp_FindSubViewOfClass<KwTableView>(this);
    targetTable = table;
    return table;
}

// Cells and paths.

KwTableCell* KwUITablePage::GetCellAt(KwCellPath path)
{
    KwTableView* table = GetTargetTable();
    if (!path || !table) return nullptr;
    // The row the table shows, in either mode: a dynamic page would otherwise make a new cell that is
    // not on the table.
    if (!isAboutToReload)
        if (KwTableCell* cell = table->CellForRow(path)) return cell;
    // CellForRow does not return null, so a path the page cannot serve yields a fallback cell
    // here. It also runs OnUpdateCell on a cell of the page's, so a lookup can refresh its
    // content.
    KwTableCell* cell = CellForRow(table, path);
    table->AdoptCell(cell);
    return cell;
}

KwCellPath KwUITablePage::GetCellPath(const KwTableCell* cell)
{
    KwTableView* table = GetTargetTable();
    if (!table) return {};
    if (const KwCellPath path = table->IndexPathForCell(cell)) return path;
    // With no cell given, the answer is the row at the table's origin.
    if (!cell) return table->IndexPathForRowAtPoint(QPointF(0, 0));
    // A cell off the table, or one it has let go, has no row.
    if (cell->isHidden() || !table->GetContentView()->isAncestorOf(cell)) return {};
    // For a cell the table does not list, the row is found by position. With rows of 44 and
    // nothing above them, a cell at y 88 has its centre at 109, which falls in row 2. mapTo needs
    // the content view to be an ancestor, which the line above ensures.
    return table->IndexPathForRowAtPoint(cell->mapTo(table->GetContentView(), cell->rect().center()));
}

bool KwUITablePage::IsCellOfPath(const KwTableCell* cell, KwCellPath path)
{
    return GetCellPath(cell) == path;
}

KwTableCell* KwUITablePage::GetStaticCellForOriginalPath(KwCellPath path0)
{
    if (!path0 || AreCellsDynamic()) return nullptr;
    OriginalTable* capture = GetTargetTable0();
    if (!capture) return nullptr;
    // Finds hidden rows as well, since the original path counts all declared rows.
    const OriginalRow* row = capture->OriginalRowWithIndexPath(path0);
    return row ? row->cell : nullptr;
}

bool KwUITablePage::IsStaticCell(const KwTableCell* cell, KwCellPath path0)
{
    // The path is the original one: with the first row hidden, the second declared cell still
    // matches row 1, although the table shows it as row 0.
    return cell && path0 && GetStaticCellForOriginalPath(path0) == cell;
}

bool KwUITablePage::IsValidCellPath(int row, int section)
{
    return section >= 0 && section < GetNumberOfSections() && row >= 0 && row < GetNumberOfCells(section);
}

KwCellPath KwUITablePage::CellPath(int row, int section)
{
    return IsValidCellPath(row, section) ? KwCellPath(row, section) : KwCellPath();
}

KwCellPath KwUITablePage::CurrentPathForOriginalPath(KwCellPath path0)
{
    // In these cases the table's paths are not shifted by hidden rows, so the path is already the
    // current one.
    if (!path0 || AreCellsDynamic() || isAboutToReload) return path0;
    OriginalTable* capture = GetTargetTable0();
    const OriginalRow* row = capture ? capture->OriginalRowWithIndexPath(path0) : nullptr;
    if (!row || row->hiddenReal) return {};
    // Counts the rows the table has at this moment: of four declared rows with row 1 hidden,
    // original row 3 is current row 2.
    return capture->IndexPathForDeletingOriginalRow(*row);
}

// Hooks.

int KwUITablePage::GetNumberOfSections()
{
    // GetNumberOfCells and CellForRow make the same turn to the declared content during a reload.
    // They have to stay in step, or the table would be told of rows whose cells come from a
    // different numbering. A dynamic page that declares nothing has to override both counts to
    // have rows.
    if (AreCellsDynamic() || isAboutToReload) return BaseNumberOfSections();
    OriginalTable* capture = GetTargetTable0();
    return capture ? capture->SectionCount() : 0;
}

float KwUITablePage::GetSectionHeaderHeight(int section)
{
    if (GetSectionHeaderTitle(section).isEmpty()) return 0;
    // The default title hook already answers an empty title for such a section, but an override
    // may not.
    if (HidesEmptySection(*this, section)) return 0;
    return SectionHeightOf(GetTargetTable(), &KwTableView::sectionHeaderHeight);
}

QString KwUITablePage::GetSectionFooterTitle(int section)
{
    if (section < 0 || section >= GetNumberOfSections()) return QString();
    if (HidesEmptySection(*this, section)) return QString();
    return BaseFooterTitle(section);
}

float KwUITablePage::GetSectionFooterHeight(int section)
{
    if (HidesEmptySection(*this, section)) return 0;
    return SectionHeightOf(GetTargetTable(), &KwTableView::sectionFooterHeight);
}

QString KwUITablePage::GetSectionHeaderTitle(int section)
{
    if (section < 0 || section >= GetNumberOfSections()) return QString();
    if (HidesEmptySection(*this, section)) return QString();
    return BaseHeaderTitle(section);
}

int KwUITablePage::GetNumberOfCells(int section)
{
    if (section < 0 || section >= GetNumberOfSections()) return 0;
    if (AreCellsDynamic() || isAboutToReload) return BaseNumberOfRows(section);
    OriginalTable* capture = GetTargetTable0();
    // The section is checked against the capture once more because GetNumberOfSections can be
    // overridden to answer more sections than the capture holds.
    return capture && section < capture->SectionCount()
               ? capture->sections0[size_t(section)].NumberOfVisibleRows()
               : 0;
}

float KwUITablePage::GetCellHeight(KwCellPath path)
{
    const float height = BaseRowHeight(path);
    if (autoMeasureCells) {
        const float measured = AutoMeasureCell(path);
        // A negative result means the cell could not be measured, and the declared height or the
        // table's row height is used.
        if (measured > 0) return measured;
    }
    return height;
}

float KwUITablePage::AutoMeasureCell(KwCellPath path)
{
    // Fetching the cell below can run page code and make the table ask for heights again. The
    // nested call ends here with -1, so it gets the plain height instead of recursing.
    if (gMeasuringCell) return -1;
    // Static rows are measured by their own original path, whatever rows above them are hidden.
    gMeasuringCell = true;
    KwTableCell* cell = AreCellsStatic() && !isAboutToReload ? GetStaticCellForOriginalPath(path) : nullptr;
    if (!cell) cell = GetCellAt(path);
    // Lowered before the early returns below; left up, it would stop measuring for every page in
    // the process.
    gMeasuringCell = false;
    if (!cell) return -1;
    const QList<QWidget*> views = KwApp_GetSubViews(cell->GetContentView());
    // Only a content view with exactly two subviews, both labels, is measured. Adding an icon or a
    // third label to a cell therefore returns it to its plain height.
    if (views.size() != 2) return -1;
    auto* first = qobject_cast<QLabel*>(views[0]);
    auto* second = qobject_cast<QLabel*>(views[1]);
    if (!first || !second) return -1;
    const bool firstCentred = (first->alignment() & Qt::AlignHCenter) != 0;
    const bool secondCentred = (second->alignment() & Qt::AlignHCenter) != 0;
    // One label centred horizontally and the other not counts as two columns; equal answers count
    // as one label above the other.
    const bool sideBySide = firstCentred != secondCentred;
    const float line = std::max(LineHeight(first->font()), LineHeight(second->font()));
    KwTableView* table = GetTargetTable();
    float width = (table ? float(table->width()) : 0) - 32;
    // Each column gets half the width: a table 320 wide leaves 288 after the margin, so 144 for
    // each label.
    if (sideBySide) width /= 2;
    const auto measure = [width, line](QLabel* label) {
        // A multi-line label wraps within the width; a one-line label stays one line.
        const int fitting = std::max(label->minimumHeight(), label->minimumSizeHint().height());
        int needed = label->sizeHint().height();
        if (label->wordWrap() && width > 0) needed = label->heightForWidth(int(width));
        // The taller of the two fonts' lines is a lower bound for both labels, so an empty label
        // still takes a full line.
        return std::max({float(fitting), line, float(needed)});
    };
    const float h1 = measure(first), h2 = measure(second);
    // Columns need only the taller label, stacked labels need both. Heights of 16 and 32 give 42.6
    // side by side and 63.9 stacked.
    return sideBySide ? std::max(h1, h2) + 10.6f : h1 + 15.9f + h2;
}

KwTableCell* KwUITablePage::GetNewCellAtPath(KwCellPath)
{
    // A dynamic page that does not override this gets fallback cells from CellForRow.
    return nullptr;
}

KwTableCell* KwUITablePage::NewDynamicCell(const QString& reuseIdentifier, KwCellPath path)
{
    KwTableView* table = GetTargetTable();
    KwTableCell* cell = table ? table->DequeueReusableCell(reuseIdentifier) : nullptr;
    if (!cell) cell = new KwTableCell(KwTableCell::Style::Value1, reuseIdentifier);
    InitNewCell(cell);
    // A dequeued cell may still carry another row's content, so OnUpdateCell has to set everything
    // it shows. When GetNewCellAtPath uses this method, CellForRow runs OnUpdateCell again, and
    // WillDisplayCell once more.
    OnUpdateCell(cell, path);
    return cell;
}

void KwUITablePage::InitNewCell(KwTableCell* cell)
{
    if (!cell) return;
    const QColor classColor = ClassHighlightColor();
    if (!cellHighlightColor.isValid() && !classColor.isValid() && !gCellHighlightBlur0) return;
    QWidget* background = cell->GetSelectedBackgroundView();
    // The existing background is reused, so repeated calls for a cell only recolour it rather than
    // stack up widgets.
    if (!background) {
        background = new QWidget;
        background->setObjectName(QStringLiteral("selectedBackgroundView"));
        cell->SetSelectedBackgroundView(background);
    }
    KwViewProps::SetBackgroundColor(background,
                                    cellHighlightColor.isValid() ? cellHighlightColor : classColor);
    // A page opacity of 0 means unset and takes the class-wide value, 0.12 by default; a page's
    // own opacity has to be above 0 to count.
    KwViewProps::SetAlpha(background,
                          cellHighlightOpacity > 0 ? cellHighlightOpacity : gCellHighlightOpacity0);
}

void KwUITablePage::OnUpdateCell(KwTableCell*, KwCellPath) {}

bool KwUITablePage::OnWantReloadTable()
{
    return true;
}

void KwUITablePage::OnWillLoadTable()
{
    // While a reload is being prepared, another one must not start from inside it.
    if (!isAboutToReload) ReloadTable();
}

void KwUITablePage::OnDidLoadTable() {}

// Life cycle.

void KwUITablePage::OnInitPage()
{
    // The captures stay: they hold the rows hidden before the page was first shown.
    targetTable = nullptr;
    cellHighlightColor = QColor();
    preservationId.clear();
    scrollToCellPath = {};
    postScrollJob = nullptr;
    navBarTapScrollDir = -1;
    // IsReloadTableScheduled compares with exactly this value, so 0 would count as a scheduled
    // reload.
    scheduledReloadTime = kNoReloadTime;
    isAboutToReload = isReloadingNow = isEndingReload = false;
    initScrollY = kUnsetScrollY;
    scrollFromY = kUnsetScrollY;
    KwPage::OnInitPage();
}

void KwUITablePage::OnPresentPage()
{
    KwPage::OnPresentPage();
    ReloadTable();
}

void KwUITablePage::OnShowPage()
{
    KwPage::OnShowPage();
    // Counterpart of OnHidePage, which keeps the position while preservationId is set; without a
    // name neither does anything.
    if (!preservationId.isEmpty()) RestoreScrollPosition();
}

void KwUITablePage::OnUpdatePage()
{
    UpdateSearchBar();
    KwPage::OnUpdatePage();
    // Comes last so that views made by the two calls above are skinned as well.
    KwApp_Skin(this);
}

void KwUITablePage::OnShowedPage()
{
    KwPage::OnShowedPage();
    KwApp_AssignViewTapScrollJob(nullptr, nullptr, navBarTapScrollDir);
}

void KwUITablePage::OnHidePage()
{
    if (!preservationId.isEmpty()) KeepScrollPosition();
    KwApp_CancelPageSearchBarInput(this, false);
    KwApp_ResignViewTapJobs(nullptr);
    KwPage::OnHidePage();
}

void KwUITablePage::OnDismissPage()
{
    if (KwNavPage* nav = qobject_cast<KwNavPage*>(KwApp_GetNavParent(this)))
        if (nav->GetBar()) KwApp_ResignViewTapJobs(nav->GetBar());
    KwApp_CancelPageSearchBarInput(this, false);
    // Forgets which rows were hidden: staticSections_ records cells and heights but not
    // visibility.
    DropCaptures();
    KwPage::OnDismissPage();
}

void KwUITablePage::OnFreePage()
{
    DropCaptures();
    preservationId.clear();
    KwPage::OnFreePage();
}

void KwUITablePage::DropCaptures()
{
    // A plain pointer that owns nothing, cleared together with the hash whose shared pointers own
    // the captures, so that it cannot outlive what it points to.
    targetTable0 = nullptr;
    targetTable = nullptr;
    targetTable0s.clear();
}

// The table's questions.

int KwUITablePage::NumberOfSections(KwTableView* table)
{
    SelectTargetTable(table);
    return GetNumberOfSections();
}

int KwUITablePage::NumberOfRows(KwTableView* table, int section)
{
    SelectTargetTable(table);
    return GetNumberOfCells(section);
}

KwTableCell* KwUITablePage::CellForRow(KwTableView* table, KwCellPath path)
{
    SelectTargetTable(table);
    KwTableCell* cell = nullptr;
    if (AreCellsDynamic()) {
        cell = GetNewCellAtPath(path);
    } else {
        // Outside a reload the path counts shown rows, and the capture translates it: with row 1
        // of four hidden, current row 2 is the cell declared as row 3. During a reload the counts
        // are the declared ones, so BaseCellAt can take the path as it is.
        if (!isAboutToReload) {
            OriginalTable* capture = GetTargetTable0();
            const OriginalRow* row = capture ? capture->VisibleOriginalRowWithIndexPath(path) : nullptr;
            if (row) cell = row->cell;
        }
        if (!cell) cell = BaseCellAt(path);
        if (!cell && table) cell = table->CellForRow(path);
    }
    if (!cell) {
        // Every row gets a cell.
        KwTableView* target = GetTargetTable();
        // The identifier also marks the cell as a placeholder. WillDisplayCell compares with the
        // same text to leave it out of OnUpdateCell, so the two have to change together.
        cell = target ? target->DequeueReusableCell(QStringLiteral("FallbackCell")) : nullptr;
        if (!cell) cell = new KwTableCell(KwTableCell::Style::Value1, QStringLiteral("FallbackCell"));
        return cell;
    }
    OnUpdateCell(cell, path);
    return cell;
}

float KwUITablePage::HeightForRow(KwTableView* table, KwCellPath path)
{
    SelectTargetTable(table);
    if (AreCellsStatic() && !isAboutToReload) {
        OriginalTable* capture = GetTargetTable0();
        const OriginalRow* row = capture ? capture->VisibleOriginalRowWithIndexPath(path) : nullptr;
        // GetCellHeight expects the original path in static mode. Passing the current one would
        // give a row the height declared for another as soon as a row above it is hidden.
        if (row && row->cell) return GetCellHeight(row->cellPath0);
    }
    return GetCellHeight(path);
}

QWidget* KwUITablePage::ViewForHeader(KwTableView* table, int section)
{
    SelectTargetTable(table);
    QString title = GetSectionHeaderTitle(section);
    if (title.isEmpty()) return nullptr;
    // The title "Network" becomes "• NETWORK". One that already starts with the bullet is left
    // alone, letter case included, which lets a page opt out of the capitals.
    if (!title.startsWith(QChar(0x2022))) title = QStringLiteral("\u2022 %1").arg(title.toUpper());
    const QFont font = KwSkinFonts::GetFont("#UI-TABLE-HEADER-FONT");
    auto* header = new QWidget;
    header->setObjectName(QStringLiteral("sectionHeader"));
    header->setGeometry(tableView_ ? QRect(QPoint(), tableView_->size()) : QRect());
    header->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The factor 0.7 puts the label below the middle: a header height of 40 and a line of 20 give
    // a top of 14, where centring would give 10. With no height set the label starts at 3.
    const float top = table && table->sectionHeaderHeight > 0
                          ? float((table->sectionHeaderHeight - LineHeight(font)) * 0.7f)
                          : 3.0f;
    auto* label = new QLabel(title, header);
    label->setObjectName(QStringLiteral("sectionHeaderLabel"));
    // Keeps QLabel from reading a title that looks like markup as rich text.
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    KwViewProps::SetTextColor(label, KwApp_GetColor("#UI-HINT-TEXT-COLOR", QColor(Qt::gray)));
    label->move(9, int(std::lround(top)));
    // Has to follow the text and font, which determine the size.
    label->adjustSize();
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return header;
}

float KwUITablePage::HeightForHeader(KwTableView* table, int section)
{
    SelectTargetTable(table);
    const float height = GetSectionHeaderHeight(section);
    // Heights of 1 or less, such as the 0 of an untitled section, become a tiny nonzero value. The
    // automatic marker has its own test, so it passes through whatever its value.
    return height > 1 || height == kKwTableAutomaticDimension ? height : 0.001f;
}

QString KwUITablePage::TitleForFooter(KwTableView* table, int section)
{
    SelectTargetTable(table);
    return GetSectionFooterTitle(section);
}

float KwUITablePage::HeightForFooter(KwTableView* table, int section)
{
    SelectTargetTable(table);
    const float height = GetSectionFooterHeight(section);
    return height > 1 ? height : 0.001f;
}

void KwUITablePage::WillDisplayCell(KwTableView* table, KwTableCell* cell, KwCellPath path)
{
    SelectTargetTable(table);
    // CellForRow does not call InitNewCell, so this is where a static cell gets its highlight; for
    // other cells it brings later colour changes in.
    InitNewCell(cell);
    // A fallback row has nothing of the page's to show.
    if (cell && cell->GetReuseIdentifier() != QLatin1String("FallbackCell")) OnUpdateCell(cell, path);
}
