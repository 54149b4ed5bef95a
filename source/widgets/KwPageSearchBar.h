#pragma once

#include <QtCore/QString>

class KwPage;
class KwTableCell;
class KwTableView;
class QLineEdit;
class QWidget;

// The page search bar and its companions, for any page (a null page means the top page). The bar itself
// is shown and removed by KwApp_ShowPageSearchBar (appkit). Main thread.

// True while a page search bar is being removed: then no page has one.
extern bool hidingSearchBar;

// The view itself or its nearest superview that is a table; null when none.
KwTableView* KwApp_GetParentUITable(QWidget* view);
// The page when it is a table, else the first table among its views.
KwTableView* KwApp_GetPageUITable(KwPage* page);
// The page's search bar: the one it shows, else the first search bar among its views; null when none.
QLineEdit* KwApp_GetPageSearchBar(KwPage* page);
// With clear, empties the bar first (KwApp_ClearPageSearchBar); then the bar gives up the focus. True
// when it had the focus or the clearing emptied it.
bool KwApp_CancelPageSearchBarInput(KwPage* page, bool clear);
// Empties a bar whose text is not blank, and reloads a table page; true when it did.
bool KwApp_ClearPageSearchBar(KwPage* page);
// True when the page has no bar or its text is blank.
bool KwApp_IsPageSearchBarEmpty(KwPage* page);
// Whether the text matches the page's search text (trimmed): an empty search matches everything;
// otherwise the text must contain it (only at its start when anchored), ignoring letter case and accents.
bool KwApp_DoesMatchPageSearchBarString(KwPage* page, const QString& text, bool anchored);
// The same with a given search text.
bool KwApp_DoesMatchSearchString(const QString& search, const QString& text, bool anchored);

// The focused text entry, and ending text input (nothing keeps the focus).
QWidget* KwApp_GetActiveTextEntry();
void KwApp_EndActiveTextInput();

// Draws the cell's separator as a line view of its own (tagged 'SEPA') along its bottom. Inset -1 keeps
// the cell's left separator inset; 0 hides the line; a positive inset is in indentation widths (the
// cell's indentation width is kept within 1..16); a negative one in points.
void KwApp_SetupTableCellSeparator(KwTableCell* cell, int inset, bool top, bool animated);
