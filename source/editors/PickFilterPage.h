#pragma once

#include "appkit/KwPage.h"

#include "model/PhotoFilter.h"

#include <QtCore/QString>

#include <vector>

class QLineEdit;
class QTimer;
class QTreeWidget;
class QTreeWidgetItem;

// The filter picker (the page "PhotoFilterPage"): the catalogue's filters as a tree of its categories,
// each filter with its display name and description, narrowed by a search field that ignores letter case
// and accents (a filter passes when its name or description contains the search, or its category's
// title starts with it). Choosing a filter hands it to the filter editor being shown and closes the page;
// with no filter editor shown, rows carry no checkmark and choosing does nothing. Main thread only.
class PickFilterPage : public KwPage
{
    Q_OBJECT

public:
    // The item data roles: the filter name of a filter row, and the mark of the edited record's filter.
    static constexpr int kFilterNameRole = Qt::UserRole + 1;
    static constexpr int kCurrentRole = Qt::UserRole + 2;
    // The seconds between the last change of the search and the list's rebuild.
    static constexpr int kSearchDelayMs = 500;

    explicit PickFilterPage(QWidget* parent = nullptr);

    void OnInitPage() override;
    void OnPresentPage() override;

    // Whether a filter passes the search text (trimmed; empty passes everything).
    static bool MatchesSearch(const QString& search, const QString& displayName, const QString& description,
                              const QString& categoryTitle);
    // Rebuilds the tree for the search text now.
    void ReloadList();
    // The search text the list was last built for; whether a rebuild waits for the search's delay.
    const QString& ListedSearch() const { return listedSearch_; }
    bool IsSearchPending() const;
    // Chooses the filter of the row (a filter row; category rows do nothing).
    void ChooseItem(QTreeWidgetItem* item);

    QLineEdit* searchField = nullptr;
    QTreeWidget* tree = nullptr;

private:
    // The filter name of the edited record when the editor shown is a filter editor with a live filter
    // record; empty otherwise.
    QString CurrentFilterName() const;
    // Gives the names their width (within the list's) and the descriptions the width left.
    void FitColumns();
    QTimer* searchTimer_ = nullptr;
    QString listedSearch_;
    bool chosen_ = false;
};
