#pragma once

#include "ColorFavorites.h"
#include "ColorMath.h"
#include "ColorPropertyFields.h"

#include "appkit/KwDoneButtonPage.h"
#include "appkit/KwPage.h"
#include "canvas/CanvasEyeDropper.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QPointer>

#include <array>

class ColorPopupMenuTarget;
class EditorSegments;
class PickColorButton;
class QAction;
class QColorDialog;
class QLabel;
class QLineEdit;
class QScrollArea;
class QSlider;
class QToolButton;

// The page on which the user chooses one colour of the edited watermark (page id "PickColorPanel"). The
// main page opens it for a colour property type (editors/ColorPropertyType.h), kept in its
// watermarkPropertyPageType. The page holds the edited record's id and finds the record again before each
// use; every choice is written into it at once and the canvas redraws it. Three palettes of 25 swatches
// (classic with a brightness slider, the current photo's colours, the user's favourites), a manual editor
// (RGB or HSL sliders and boxes, a hexadecimal field, eyedropper, random colour, add to favourites), and
// the eyedropper, through which the canvas's presses pick a colour from the photo with the magnifying
// glass. Cancel puts back every field a pick changed and leaves the store file matching memory.
//
// While the page exists it is the canvas's eyedropper (CanvasEyeDropper) and gPickColorPanel points to
// it. Main thread only.
class PickColorPanel : public KwPage, public CanvasEyeDropper, public KwDoneButtonPage
{
    Q_OBJECT

public:
    static constexpr int kSwatches = 25;
    static constexpr int kContentBrowseHeight = 332, kContentEditHeight = 660;

    explicit PickColorPanel(QWidget* parent = nullptr);
    ~PickColorPanel() override;

    void OnInitPage() override;
    void OnShowPage() override;
    void OnHidePage() override;
    void OnFreePage() override;

    // ---- The one write path: the colour the type selects, with the type's further effects, then the
    // canvas redraws the watermark. The store is not saved here.
    void PickColor(float r, float g, float b);
    // A swatch's pick (a palette swatch, or the sample swatch driven by its colour menu).
    void OnColorPicked(PickColorButton* swatch);
    void OnCancelButton();
    void OnDoneButton() override;
    void OnEditButton();
    void OnPaletteModeChanged(int segment);
    void OnBrightnessSlider();
    void OnHelpButton();

    // ---- The manual editor
    bool IsInEditColorMode() const;
    void EnterEditColorMode();
    void LeaveEditColorMode();
    void SelectColorModel(int model);
    // Makes the values (in the current model) the current colour and moves the controls to it.
    void InitManualRGBColor(float a, float b, float c);
    void UpdateManualColor();
    void ApplyHexColorString(const QString& text);
    void OnManualRGBTextBox();
    void OnRandomButton();
    void OnHexSwitch(bool on);

    // ---- Favourites
    void OnFavoritesBarButton();
    void OnAddFavoriteButton();
    void OnFavoriteColorPicked(PickColorButton* swatch);

    // ---- The system colour picker (the setting useAppleColorPicker): shown over the window in place of the
    // palettes; each colour chosen in it is written live, OK keeps it (saved), Cancel puts the record back.
    void InitPicker14();
    void ApplyPicker14(const QColor& color);
    QPointer<QColorDialog> picker14;

    // ---- Eyedropper (CanvasEyeDropper)
    void OnEyeDropperButton();
    bool IsInEyeDropperMode() override;
    void TickEyeDropperMode() override;
    void ExitEyeDropperMode(bool commit) override;

    // ---- State, for the page's callers and tests
    int32_t GetPropertyType() const { return propertyType; }
    double GetWatermarkId() const { return watermarkId; }
    // The current colour as red, green and blue (converted from HSL in model 1).
    ColorMath::Rgb GetCurrentRGB() const;
    PickColorButton* GetPaletteButton(int index) const;
    const ColorFavorites& GetFavorites() const { return favorites; }
    // The swatches stand in their grid (the page has been laid out at its width).
    bool GetSwatchesLaidOut() const;
    // The scrolled content: the palettes and the manual editor.
    QWidget* content() const { return contentView; }

    // Views (made in code).
    QScrollArea* scrollView = nullptr;
    EditorSegments* paletteModeSwitch = nullptr;
    QLabel* topLabel = nullptr;
    QSlider* brightnessSlider = nullptr;
    QLabel* brightnessLabel = nullptr;
    QLabel* favoritesHintLabel = nullptr;
    QWidget* manualRGBView = nullptr;
    PickColorButton* manualColorBox = nullptr;
    QLabel* editColorLabel = nullptr;
    QLineEdit* hexCodeTextField = nullptr;
    std::array<QLabel*, 3> manualLabels{};
    std::array<QSlider*, 3> manualSliders{};
    std::array<QLineEdit*, 3> manualTextBoxes{};
    QLabel* colorModelLabel = nullptr;
    EditorSegments* colorModelSwitch = nullptr;
    QWidget* editToolsBarView = nullptr;
    QToolButton* editEyeDropperButton = nullptr;
    QToolButton* editRandomButton = nullptr;
    QToolButton* editFavoriteButton = nullptr;
    QToolButton* editHelpButton = nullptr;
    QAction* cancelAction = nullptr;
    QAction* rightAction = nullptr;
    ColorPopupMenuTarget* popupMenuTarget = nullptr;

    bool favoritesModeOn = false;
    bool picPaletteModeOn = false;
    bool eyeDropperModeOn = false;
    float rManual = 0, gManual = 0, bManual = 0;
    float rSaved = 0, gSaved = 0, bSaved = 0;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void BuildView();
    void LayoutColorPanel();
    void StyleViews();
    void UpdateNavButtons();
    void ResetToStandardPaletteMode();
    void InitFavoritesUI();
    void InitPaletteButtons();
    void InitPicCommonPaletteButtons();
    void InitFavoritesPaletteButtons();
    void SaveColor();
    void SetCurrentFromRGB(const ColorMath::Rgb& rgb);
    void RefreshReturningEditor();
    void ClosePage();
    // The edited record, found again by id; null when it is gone.
    Watermark* LiveWatermark() const;
    // The further effects of a write that reach beyond the record (QR picture, photo, filter editor).
    void ApplyOutsideEffects(double id);
    // Saves the store and notes that the file now matches memory.
    void SaveStore();
    bool TextInputActive() const;
    void SaveSettingsFile();

    int32_t propertyType = 0;
    double watermarkId = 0;
    int colorModel = 0;
    bool hexSwitch = false;
    ColorPropertyFields savedFields;
    bool hasSavedFields = false;
    // A write reached the record since the page was shown, and one not yet saved.
    bool wroteRecord = false;
    bool unsavedWrite = false;
    bool updatingControls = false;
    bool applyingBoxes = false;
    QElapsedTimer favoriteTapClock;
    qint64 nextFavoriteTapMs = -1;
    std::array<PickColorButton*, kSwatches> swatches{};
    QWidget* contentView = nullptr;
    ColorFavorites favorites;
};

// The colour page while it exists (the one made last), else null.
extern QPointer<PickColorPanel> gPickColorPanel;
