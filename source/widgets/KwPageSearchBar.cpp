/*
 * Finds a page's search bar, clears or unfocuses it and matches texts against it; it also ends
 * text input in general and draws table cell separators. The search functions get their bar from
 * KwApp_GetPageSearchBar, so while hidingSearchBar is set they act as if there were none, and
 * every text matches. The separator code keeps a tagged line view in each cell and reuses it on
 * later calls.
 */
#include "KwPageSearchBar.h"

#include "KwTableCell.h"
#include "KwTableView.h"
#include "KwUITablePage.h"

#include "appkit/KwAppAnimation.h"
#include "appkit/KwPresentedPages.h"
#include "appkit/KwViewProps.h"
#include "appkit/KwViewTree.h"
#include "core/KwAppColor.h"
#include "core/KwStrFormat.h"

#include <QtWidgets/QApplication>
#include <QtWidgets/QLineEdit>

#include <algorithm>

bool hidingSearchBar = false;

namespace {

bool IsSearchBar(const QWidget* view)
{
    // A bar on its way out is hidden first.
    return qobject_cast<const QLineEdit*>(view) && view->objectName() == QLatin1String("pageSearchBar") &&
           !view->isHidden();
}

KwPage* PageOrTop(KwPage* page)
{
    return page ? page : KwApp_GetTopPage();
}

} // namespace

KwTableView* KwApp_GetParentUITable(QWidget* view)
{
    for (QWidget* v = view; v; v = v->parentWidget())
        if (auto* table = qobject_cast<KwTableView*>(v)) return table;
    return nullptr;
}

KwTableView* KwApp_GetPageUITable(KwPage* page)
{
    if (!page) return nullptr;
    return KwApp_FindSubViewOfClass<KwTableView>(page);
}

QLineEdit* KwApp_GetPageSearchBar(KwPage* page)
{
    if (hidingSearchBar) return nullptr;
    page = PageOrTop(page);
    if (!page) return nullptr;
    if (QLineEdit* bar = page->GetSearchBar()) return bar;
    // The cast holds because IsSearchBar accepts nothing but a QLineEdit; a null result stays
    // null.
    return static_cast<QLineEdit*>(KwApp_FindSubView(page, [](QWidget* view) { return IsSearchBar(view); }));
}

bool KwApp_ClearPageSearchBar(KwPage* page)
{
    page = PageOrTop(page);
    QLineEdit* bar = KwApp_GetPageSearchBar(page);
    if (!bar || bar->text().trimmed().isEmpty()) return false;
    {
        // Keeps listeners of the text change from running; a table page is reloaded once below
        // instead.
        const QSignalBlocker quiet(bar);
        bar->setText(QString());
    }
    if (auto* table = qobject_cast<KwUITablePage*>(page)) table->ReloadTable();
    return true;
}

bool KwApp_CancelPageSearchBarInput(KwPage* page, bool clear)
{
    page = PageOrTop(page);
    const bool cleared = clear && KwApp_ClearPageSearchBar(page);
    QLineEdit* bar = KwApp_GetPageSearchBar(page);
    if (!bar) return cleared;
    // Read before the focus is cleared, as it would be false afterwards.
    const bool resigned = bar->hasFocus();
    if (resigned) bar->clearFocus();
    // Takes the focus from whichever widget has it now, which need not be the bar; that doesn't
    // count in the result.
    KwApp_EndActiveTextInput();
    return resigned || cleared;
}

bool KwApp_IsPageSearchBarEmpty(KwPage* page)
{
    const QLineEdit* bar = KwApp_GetPageSearchBar(page);
    return !bar || bar->text().trimmed().isEmpty();
}

bool KwApp_DoesMatchSearchString(const QString& search, const QString& text, bool anchored)
{
    // A search for " ab " becomes "ab", which is found in "cab" but doesn't match it when
    // anchored.
    const QString wanted = KwStrFoldForSearch(search.trimmed());
    if (wanted.isEmpty()) return true;
    const QString folded = KwStrFoldForSearch(text);
    return anchored ? folded.startsWith(wanted) : folded.contains(wanted);
}

bool KwApp_DoesMatchPageSearchBarString(KwPage* page, const QString& text, bool anchored)
{
    const QLineEdit* bar = KwApp_GetPageSearchBar(page);
    return KwApp_DoesMatchSearchString(bar ? bar->text() : QString(), text, anchored);
}

QWidget* KwApp_GetActiveTextEntry()
{
    // Gives whatever widget has the focus, without checking that it takes text.
    return QApplication::focusWidget();
}

void KwApp_EndActiveTextInput()
{
    if (QWidget* focus = QApplication::focusWidget()) focus->clearFocus();
}

void KwApp_SetupTableCellSeparator(KwTableCell* cell, int inset, bool top, bool animated)
{
    KwCellInsets insets = cell ? cell->separatorInset : KwCellInsets();
    insets.top = cell && top ? float(cell->height() - 1) : 0;
    float left = 0;
    if (inset == -1) {
        left = cell ? cell->separatorInset.left : 0;
    } else {
        float width = 1;
        if (cell) {
            width = std::clamp(cell->indentationWidth, 1.0f, 16.0f);
            cell->indentationWidth = width;
        }
        // With an indentation width of 10, inset 2 gives 20 and inset -15 gives 15. Zero gives
        // 9999, past the limit of 999 below which the line shows.
        left = inset == 0 ? 9999 : inset > 0 ? float(inset) * width : float(-inset);
    }
    if (!cell) return;

    // A strip one unit high at the cell's bottom, starting 16 units in per indentation level:
    // level 2 starts at 32.
    const QRect frame(std::min(cell->indentationLevel * 16, 4096), cell->height() - 1, cell->width(), 1);
    QWidget* line = nullptr;
    for (QWidget* child : KwApp_GetSubViews(cell))
        if (KwViewProps::Tag(child) == kKwSeparatorTag) line = child;
    if (line) {
        line->setGeometry(frame);
    } else {
        line = new QWidget(cell);
        line->setObjectName(QStringLiteral("separatorLine"));
        KwViewProps::SetTag(line, kKwSeparatorTag);
        line->setGeometry(frame);
        // Lets clicks on the line reach the cell beneath it.
        line->setAttribute(Qt::WA_TransparentForMouseEvents);
        KwViewProps::SetAlpha(line, left < 999 ? 0.4f : 0.0f);
        line->show();
    }
    // The table draws no separator of its own past this inset.
    cell->separatorInset = KwCellInsets{insets.top, 4096, insets.bottom, insets.right};
    cell->layoutMargins = cell->separatorInset;
    cell->preservesSuperviewLayoutMargins = false;
    KwViewProps::SetBackgroundColor(line, KwApp_MakeGrayColor(0.6f, 1));

    const bool wanted = left < 999;
    // The opacity changes only when visibility flips, so a repeated call starts no new fade. A
    // line made just above already has its final opacity and appears without one.
    if ((KwViewProps::Alpha(line) > 0) != wanted) {
        if (animated)
            KwApp_AnimateViewFadeTo(line, 0.6, wanted ? 0.4f : 0.0f, {});
        else
            KwViewProps::SetAlpha(line, wanted ? 0.4f : 0.0f);
    }
}
