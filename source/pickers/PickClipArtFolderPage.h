#pragma once

#include "appkit/KwPage.h"
#include "editors/PickClipArtPanelPage.h"

class ClipArtFolderModel;
class QAction;
class QLabel;
class QListView;

// The list of the clip-art catalogue's folders (page id "PickClipArtFolderPage"), each with its
// thumbnail, its name and its item count; the footer gives the catalogue's totals. Choosing a folder
// opens its grid (PickClipArtPanel) over the list; Cancel closes the list. The folder last chosen is
// remembered for the process and, as the setting "selectedFolderId", across launches; the setting holds
// a 32-bit float, so folder ids are compared as the setting stores them. Main thread only.
class PickClipArtFolderPage : public KwPage, public PickClipArtPanelPage::FolderPage
{
    Q_OBJECT

public:
    explicit PickClipArtFolderPage(QWidget* parent = nullptr);

    // Remembers the folder (-1: none, not saved).
    static void SetSelectedFolder(double folderId);
    // The same, for a caller that knows the page only by its id.
    void SelectFolder(double folderId) override { SetSelectedFolder(folderId); }
    static double GetSelectedFolder();
    // Whether two folder ids name the same folder as the setting stores them.
    static bool IsSameFolder(double a, double b);

    void OnShowPage() override;
    void ScrollToSelectedFolder();
    void OnFolderPicked(int row);
    void OnCancelButton();

    // The row of the folder the list was scrolled to last; -1 when none.
    int GetScrolledRow() const { return scrolledRow; }

    QListView* tableView = nullptr;
    QLabel* footerLabel = nullptr;
    QAction* cancelAction = nullptr;

private:
    ClipArtFolderModel* model = nullptr;
    int scrolledRow = -1;
};
