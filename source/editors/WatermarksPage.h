#pragma once

#include "appkit/KwPage.h"
#include "shell/WatermarkEditorPage.h"

#include <QtCore/QList>
#include <QtCore/QPointer>

#include <functional>

class QAbstractButton;
class QLabel;
class QLineEdit;
class QListView;
class QMenu;
class QPushButton;
class WatermarkListDelegate;
class WatermarkListModel;
class WatermarkStore;
class Watermark;

// The watermark list page: every watermark of the store, in the sidebar's List tab. A click on a row
// puts the watermark on the photo or takes it off (a pinned one stays on); the settings button (on an
// active row, and on any row under the pointer), Return, or Edit in the row's menu opens its editor. The
// row's context menu and the Delete key hold the editing commands: edit, duplicate, export, pin or unpin,
// delete (after asking). Above the list the filter field narrows it by name; Deselect All takes every
// watermark off the photo and Reselect puts those back; Next Active walks to the next active watermark;
// Arrange enters arrange mode, where rows are dragged into a new order and deleted, and Done commits or
// Cancel discards the whole arrangement. The footer counts the store's watermarks.
//
// Every activation goes through the main page (MainPanel::OnWatermarkActivated), which keeps a single
// active watermark of the single-active kinds; pinning and duplicating go the same way.
class WatermarksPage : public KwPage, public WatermarkListPage
{
    Q_OBJECT

public:
    explicit WatermarksPage(QWidget* parent = nullptr);
    ~WatermarksPage() override;

    void OnInitPage() override;
    void OnPresentPage() override;
    void OnFreePage() override;
    void ReloadPageTable() override;
    // Saves the store and shows it again.
    void Refresh() override;

    // ---- Activation
    // A click on the watermark's row: activates it, or deactivates it unless it is pinned.
    void ActivateByTap(double id);
    void SelectWatermark(double id);
    void DeselectWatermark(double id);
    // Pins (and activates) or unpins (and deactivates) the watermark.
    void TogglePin(double id);
    // Opens the watermark's editor (activating it first).
    void OpenEditor(double id);
    // Walks to the next active watermark after the last one chosen through the list.
    void OnNextSelectedWatermark();
    double GetLastSelectedWatermarkId() const { return lastSelectedId_; }

    // ---- Editing
    // The clone is listed first, active and edited; the source is taken off the photo.
    void DuplicateWatermark(double id);
    // Asks, then deletes the watermark and its folder. In arrange mode the row only leaves the arrangement.
    void AskToDeleteWatermark(double id);
    // Deselect All, or Reselect when the store remembers a deselect-all.
    void DeReselectWatermarks();
    void DeselectAllWatermarks();
    void ReselectDeselectedWatermarks();
    bool CanReselectDeselectedWatermarks() const;

    // ---- Arrange mode
    void OnArrangeButton();
    // Done commits the arrangement (asking first when it deletes every watermark); Cancel discards it.
    void ExitArrangeMode(bool commit);
    bool IsInArrangeMode() const;

    // The records a package import brought in (their flash mark set) are shown: the list is opened, and a
    // moment later each mark is cleared and the first of them is scrolled to and made the current row.
    static void FlashSpecialWatermarkCells();

    // The row's menu, made when it opens (null for a row without a watermark or in arrange mode).
    QMenu* MakeContextMenu(double id);

    QListView* GetListView() const { return list_; }
    WatermarkListModel* GetModel() const { return model_; }
    QLineEdit* GetSearchField() const { return search_; }
    QLabel* GetFooter() const { return footer_; }
    QPushButton* GetArrangeButton() const { return arrangeButton_; }
    QPushButton* GetDoneButton() const { return doneButton_; }
    QPushButton* GetCancelButton() const { return cancelButton_; }
    QPushButton* GetDeReselectButton() const { return deReselectButton_; }
    QPushButton* GetNextButton() const { return nextButton_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void UpdateBar();
    void OnContextMenuRequested(const QPoint& pos);
    void DeleteWatermarkNow(double id);
    void CommitArrangement();
    void ScrollToId(double id);
    double IdAtViewportPoint(const QPoint& point) const;
    double CurrentRowId() const;
    WatermarkStore* Store() const;

    WatermarkListModel* model_ = nullptr;
    WatermarkListDelegate* delegate_ = nullptr;
    QListView* list_ = nullptr;
    QLineEdit* search_ = nullptr;
    QLabel* title_ = nullptr;
    QLabel* footer_ = nullptr;
    QPushButton* arrangeButton_ = nullptr;
    QPushButton* doneButton_ = nullptr;
    QPushButton* cancelButton_ = nullptr;
    QPushButton* deReselectButton_ = nullptr;
    QPushButton* nextButton_ = nullptr;
    double lastSelectedId_ = 0;
    QList<double> selectionHistory_; // newest last, each id once
    double pressedId_ = 0;
    bool askingToDeleteAll_ = false;
};

// The live list page, null when there is none.
extern QPointer<WatermarksPage> gWatermarksPage;
