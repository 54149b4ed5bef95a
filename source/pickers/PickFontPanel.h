#pragma once

#include "FontFavorites.h"

#include "appkit/KwPage.h"

#include <QtCore/QPointer>

#include <limits>
#include <vector>

class EditorSwitch;
class FontListModel;
class QAction;
class QLabel;
class QListView;
class QModelIndex;
class QToolButton;
class Watermark;

// The page on which the user chooses the font family, bold and italic of the edited text or arc-text
// watermark (page id "PickFontPanel", property page type 18 of the main page). From top to bottom: the
// preview of the current font, the bold and italic switches, and the family list of the font catalogue
// (FontCatalogue), filtered by the page's search bar (name or keyword) and, in favourites mode, limited
// to the favourites. Every pick writes textFontName, textFontBold and textFontItalic at once and the
// canvas redraws the watermark; Cancel puts back the name, bold, italic and outline the record held when
// the page was shown; Done keeps the font and puts it at the front of the favourites ("Fonts.ini").
// The tool row under the list holds the dice (random pick while held), undo and redo of picks (24 newest) and
// the favourites mode.
//
// The page holds the edited record's id and finds the record again before each use; when the record is
// gone the page closes. Main thread only.
class PickFontPanel : public KwPage
{
    Q_OBJECT

public:
    static constexpr int kUndoDepth = 24;
    // "No time": the largest 32-bit float.
    static constexpr double kNoTapTime = 3.4028234663852886e38;

    explicit PickFontPanel(QWidget* parent = nullptr);
    ~PickFontPanel() override;

    void OnInitPage() override;
    void OnShowPage() override;
    void OnShowedPage() override;
    void OnUpdatePage() override;
    void OnHidePage() override;
    void OnFreePage() override;

    // ---- Actions
    void OnBoldSwitch();
    void OnItalicSwitch();
    void OnHelpButton();
    void OnUndoButton() { UndoRedo(false); }
    void OnRedoButton() { UndoRedo(true); }
    void OnSearchNavButton();
    void OnCancelNavButton();
    void OnDoneNavButton();
    void OnRandomPickButtonDown();
    void OnRandomPickButtonUp();
    void OnShowFontInfo();
    // A row picked (clicked) in the family list.
    void OnRowPicked(int row);
    void OnSearchTextChanged(const QString& text);

    // ---- Favourites
    void OnFavoritesBarButton();
    // The heart of a row: toggles the row's family and switches the mode.
    void OnFavoriteFontButton(int row);
    void OnAddFavorite(int row);
    void OnRemoveFavorite(int row);

    // ---- The operations of the page
    void UpdateControls();
    void InquireControls();
    void Apply();
    void RebuildFontsTable();
    void HighlightCurrentFont(bool animated);
    void DoRandomPick();
    void UndoRedo(bool redo);
    void RememberUndoFont(int index);
    void UpdateSearchNavBar();
    void ZoomPreview(float step);

    // ---- State, for the page's callers and tests
    double GetWatermarkId() const { return watermarkId; }
    const std::vector<int>& GetFilteredFonts() const { return filteredFonts; }
    int GetSelectedFontIndex() const { return selectedFontIndex; }
    int GetSelectedRow() const { return selectedRow0; }
    const std::vector<int>& GetUndoFontStack() const { return undoFontStack; }
    int GetUndoStackIndex() const { return undoStackIndex; }
    bool IsShowingFavorites() const { return showFavorites; }
    const FontFavorites& GetFavorites() const { return favorites; }
    QString GetFooterText() const;
    // The text of the search bar; empty without one.
    QString GetSearchText() const;

    // Views (made in code).
    QLabel* previewView = nullptr;
    EditorSwitch* boldSwitch = nullptr;
    QLabel* boldLabel = nullptr;
    EditorSwitch* italicSwitch = nullptr;
    QLabel* italicLabel = nullptr;
    QToolButton* fontInfoButton = nullptr;
    QListView* fontTable = nullptr;
    QLabel* footerLabel = nullptr;
    QAction* searchAction = nullptr;
    QAction* cancelAction = nullptr;
    QAction* doneAction = nullptr;
    QAction* previewBarButton = nullptr;
    QAction* randomPickButton = nullptr;
    QAction* toolbarUndoButton = nullptr;
    QAction* toolbarRedoButton = nullptr;
    QAction* favoritesButton0 = nullptr;
    QAction* helpAction = nullptr;
    // The tool row under the list; the dice button picks while it is held.
    QWidget* toolRow = nullptr;
    QToolButton* diceButton = nullptr;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class FontListModel;

    void BuildView();
    void Layout();
    void StyleViews();
    Watermark* LiveWatermark() const;
    // Closes the page when the edited record has gone; true when it has.
    bool CloseIfRecordGone();
    void InitRevert();
    void Revert();
    void InitUndoButton();
    void UpdateUndoButton();
    void UpdateRandomPickButtons();
    void UpdateTableFooter();
    void UpdateSwitch(EditorSwitch* control, QLabel* label, bool on, bool enabled);
    void FlashCellRow(int row, bool animated);
    void ReloadRows();
    void RedrawCanvas();
    void FlashCanvasLater(int ms);
    void FilterFonts();
    bool IsSearchBarShown() const;
    bool IsSearchBarEditing() const;
    void EndSearchInput();
    double Now() const;

    double watermarkId = 0;
    std::vector<int> filteredFonts;
    bool filtered = false;
    int selectedFontIndex = -1;
    int selectedRow0 = -1;
    double lastTapTime = kNoTapTime;
    bool randomPicking = false;
    int rebuilding = 0;
    QString savedFontName;
    bool savedFontBold = false, savedFontItalic = false, savedFontOutline = false;
    bool showFavorites = false;
    bool showFavorites0 = false;
    QString allFontsFilter, favFontsFilter;
    FontFavorites favorites;
    std::vector<int> undoFontStack;
    int undoStackIndex = -1;
    bool updatingControls = false;
    bool undoing = false;
    bool styling = false;
    // A write reached the record since the page was shown.
    bool wroteRecord = false;
    double secretTapTime = kNoTapTime;
    int numberOfSecretTapsSoFar = 0;
    float previewFontSize = 0;
    FontListModel* model = nullptr;
    QToolButton* favoritesButton = nullptr;
};

// The font page, set when one is made and never cleared while it lives.
extern QPointer<PickFontPanel> gFontPage;
