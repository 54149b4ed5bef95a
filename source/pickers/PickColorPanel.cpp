/*
 * Lets the user choose one colour property of the edited watermark and applies every choice to the
 * record at once, so the canvas shows it before the page is left. Showing the page loads the
 * settings, finds the record and copies its fields for Cancel. Swatches, sliders, text fields, the
 * random button, the eyedropper and the optional dialog then all meet in PickColor, which writes
 * the record and redraws; SaveStore writes the store separately. The working colour is one triple
 * of fractions, held as RGB or HSL according to colorModel. A single set of swatches serves the
 * classic, picture and favourites palettes, repainted by InitFavoritesUI.
 */
#include "PickColorPanel.h"

#include "ColorPopupMenuTarget.h"
#include "EyeDropperCursor.h"

#include "appkit/KwAppSound.h"
#include "appkit/KwNavPage.h"
#include "appkit/KwPagePresentation.h"
#include "appkit/KwUIMagnifyingGlass.h"
#include "canvas/CanvasView.h"
#include "core/KwLocalize.h"
#include "editors/ColorPropertyType.h"
#include "editors/EditorControls.h"
#include "editors/FilterWatermarkPage.h"
#include "editors/WatermarkPropsPanel.h"
#include "imaging/KwColorPalette.h"
#include "model/Watermark.h"
#include "model/WatermarkStore.h"
#include "shell/AppSettingsPanel.h"
#include "shell/HelpPanel.h"
#include "shell/MainPanel.h"

#include <QtCore/QEvent>
#include <QtCore/QRandomGenerator>
#include <QtCore/QTimer>
#include <QtGui/QAction>
#include <QtWidgets/QApplication>
#include <QtWidgets/QColorDialog>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QSlider>
#include <QtWidgets/QToolButton>

#include <algorithm>
#include <cmath>

// The page that answers for the eyedropper. It is set on init and again on each show, and a page
// clears it on hide, free or destruction only while it still points to that page, so an older page
// going away can't unhook a newer one.
QPointer<PickColorPanel> gPickColorPanel;

namespace {

namespace T = ColorPropertyType;

// The brightness slider runs 0..200 for 0..2; 1 is neutral.
constexpr int kBrightnessSteps = 100;

} // namespace

PickColorPanel::PickColorPanel(QWidget* parent) : KwPage(parent)
{
    setObjectName(QString::fromLatin1(T::kPageId));
    SetPageTitle(QString());
    favoriteTapClock.start();
    BuildView();
}

// Ends the mode by hand rather than through ExitEyeDropperMode, which would also refresh the
// controls and start a timer. The canvas hook has to be withdrawn here too, or the canvas could go
// on calling a deleted page.
PickColorPanel::~PickColorPanel()
{
    // A page deleted in the middle of an eyedropper drag still gives the pointer back.
    if (eyeDropperModeOn) {
        EyeDropperCursor::Pop();
        eyeDropperModeOn = false;
    }
    if (gPickColorPanel == this) gPickColorPanel = nullptr;
    if (&GetCanvasEyeDropper() == this) CanvasEyeDropper_Install(nullptr);
}

// ---- Life cycle

void PickColorPanel::OnInitPage()
{
    KwPage::OnInitPage();
    gPickColorPanel = this;
    CanvasEyeDropper_Install(this);
}

// The order matters. The favourites file supplies colorModel, which SetCurrentFromRGB needs to
// choose RGB or HSL; propertyType and watermarkId must be known before SaveColor can read the
// record; and the palette reset comes after the current colour, because it fills the sliders from
// it.
void PickColorPanel::OnShowPage()
{
    KwPage::OnShowPage();
    // Shown again after hiding (a page presented over it went away), it answers again.
    gPickColorPanel = this;
    CanvasEyeDropper_Install(this);
    favorites.Load();
    colorModel = favorites.colorModel;
    hexSwitch = favorites.hex;
    propertyType = gMainPanel ? gMainPanel->watermarkPropertyPageType : 0;
    if (const Watermark* record = gMainPanel ? gMainPanel->GetEditedWatermark() : nullptr)
        watermarkId = record->id;
    const QString key = ColorPropertyFields::TitleKey(propertyType);
    SetPageTitle(key.isEmpty() ? QString() : KwLocalize(key));
    // Each show starts a new round of picks, so Cancel goes back to the colour found at the latest
    // show, not at the first one.
    wroteRecord = false;
    unsavedWrite = false;
    SaveColor();
    SetCurrentFromRGB({rSaved, gSaved, bSaved});
    LayoutColorPanel();
    ResetToStandardPaletteMode();
    UpdateNavButtons();
    // Paints the classic swatches once more after the page has had time to settle. The modes are
    // tested when the timer fires, since the user may have switched palettes within those 50 ms
    // and the same buttons would be overwritten.
    QTimer::singleShot(50, this, [this] {
        if (!favoritesModeOn && !picPaletteModeOn) InitPaletteButtons();
    });
    InitPicker14();
}

// Opens the dialog on top of the page when the setting asks for it, at most one at a time. Its
// live changes are written like other picks, accepting it acts as Done and rejecting it acts as
// Cancel, so the page's own save and restore rules hold for it too.
void PickColorPanel::InitPicker14()
{
    if (picker14 || !AppSettingsPanel::IsAppleColorPicker()) return;
    auto* dialog = new QColorDialog(QColor::fromRgbF(rSaved, gSaved, bSaved), window());
    dialog->setObjectName(QStringLiteral("picker14"));
    dialog->setOption(QColorDialog::DontUseNativeDialog);
    dialog->setWindowTitle(GetPageTitle().value_or(QString()));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    picker14 = dialog;
    connect(dialog, &QColorDialog::currentColorChanged, this, &PickColorPanel::ApplyPicker14);
    connect(dialog, &QColorDialog::colorSelected, this, [this](const QColor& color) {
        ApplyPicker14(color);
        OnDoneButton();
    });
    connect(dialog, &QDialog::rejected, this, &PickColorPanel::OnCancelButton);
    dialog->open();
}

// Writes the record without saving the store, because the dialog reports each change while the
// user is still dragging. The unsavedWrite flag that PickColor sets makes OnDoneButton save the
// last one.
void PickColorPanel::ApplyPicker14(const QColor& color)
{
    if (!color.isValid()) return;
    const ColorMath::Rgb rgb{float(color.redF()), float(color.greenF()), float(color.blueF())};
    manualColorBox->SetRGB(rgb[0], rgb[1], rgb[2]);
    SetCurrentFromRGB(rgb);
    PickColor(rgb[0], rgb[1], rgb[2]);
}

void PickColorPanel::OnHidePage()
{
    KwPage::OnHidePage();
    if (picker14) {
        // Disconnect before closing: closing a QDialog rejects it, and the rejected signal would
        // run OnCancelButton and take back the colour just chosen.
        picker14->disconnect(this);
        picker14->close();
    }
    ExitEyeDropperMode(false);
    if (gPickColorPanel == this) gPickColorPanel = nullptr;
    if (&GetCanvasEyeDropper() == this) CanvasEyeDropper_Install(nullptr);
    SaveSettingsFile();
    KwApp_PlaySound(KwSoundCode("UIex"), false);
}

// Repeats the hand-over done in OnHidePage, for a page that is freed without having been hidden.
// Each step tests its own state first, so running both does no harm.
void PickColorPanel::OnFreePage()
{
    if (gPickColorPanel == this) gPickColorPanel = nullptr;
    ExitEyeDropperMode(false);
    if (&GetCanvasEyeDropper() == this) CanvasEyeDropper_Install(nullptr);
    KwPage::OnFreePage();
}

// The colour model and the hex switch are stored together with the favourites, so they are copied
// into that object before it is saved.
void PickColorPanel::SaveSettingsFile()
{
    favorites.colorModel = colorModel;
    favorites.hex = hexSwitch;
    (void)favorites.Save();
}

// ---- The record

Watermark* PickColorPanel::LiveWatermark() const
{
    // The record is looked up by id for each use instead of keeping a pointer, since it may be
    // removed while the page is open. Id 0 means no record, and callers must expect null.
    return gWatermarkStore && watermarkId != 0 ? gWatermarkStore->FindWatermark(watermarkId) : nullptr;
}

// Takes the copy that Cancel restores; nothing is written to a file here. The whole set of colour
// fields is kept besides the one colour, because a pick can change more than the property it is
// aimed at.
void PickColorPanel::SaveColor()
{
    const Watermark* record = LiveWatermark();
    if (!record) return;
    ColorMath::Rgb rgb{};
    if (!ColorPropertyFields::ReadColor(*record, propertyType, &rgb)) return;
    rSaved = rgb[0], gSaved = rgb[1], bSaved = rgb[2];
    savedFields = ColorPropertyFields::Of(*record);
    hasSavedFields = true;
}

// Some colours are also used outside the record's own drawing: the QR picture has to be generated
// again, the canvas image updated, or the filter page told to take the new parameter colour. Both
// PickColor and OnCancelButton call this, so a restored colour reaches the same places as a picked
// one.
void PickColorPanel::ApplyOutsideEffects(double id)
{
    if (propertyType == T::QRCodeFore || propertyType == T::QRCodeBack) {
        if (gWatermarkStore) gWatermarkStore->GenerateQRImage(id);
    } else if (propertyType == T::CropColor) {
        if (gCanvasView) gCanvasView->UpdateImage();
    } else if (propertyType == T::FilterParamColor) {
        KwPage* nav = KwApp_GetNavParent(this);
        const QList<KwPage*> pages = nav ? nav->GetChildPages() : QList<KwPage*>();
        for (KwPage* page : pages)
            if (auto* filter = qobject_cast<FilterWatermarkPage*>(page)) filter->AssignParamColor();
    }
}

// Takes RGB fractions from 0 to 1 whatever colorModel says, so HSL values must go through
// GetCurrentRGB first. It doesn't save, which lets the eyedropper and the dialog call it
// repeatedly; callers save when a choice is complete. The flags differ in life: wroteRecord tells
// Cancel that there is something to undo, while unsavedWrite lasts only until the next SaveStore.
void PickColorPanel::PickColor(float r, float g, float b)
{
    Watermark* record = LiveWatermark();
    if (!record) return;
    if (!ColorPropertyFields::WriteColor(*record, propertyType, {r, g, b})) return;
    const double id = record->id;
    wroteRecord = true;
    unsavedWrite = true;
    ApplyOutsideEffects(id);
    if (gCanvasView) {
        gCanvasView->UpdateSelectedWatermark(true);
        gCanvasView->UpdateSelectedWatermarkImage();
    }
}

void PickColorPanel::SaveStore()
{
    if (!gWatermarkStore) return;
    gWatermarkStore->Save();
    unsavedWrite = false;
}

// With colorModel 1 the fields rManual, gManual and bManual hold hue, saturation and lightness
// despite their names, so code that needs RGB must read them through here.
ColorMath::Rgb PickColorPanel::GetCurrentRGB() const
{
    const ColorMath::Rgb current{rManual, gManual, bManual};
    return colorModel == 1 ? ColorMath::HslToRgb(current) : current;
}

void PickColorPanel::SetCurrentFromRGB(const ColorMath::Rgb& rgb)
{
    const ColorMath::Rgb current = colorModel == 1 ? ColorMath::RgbToHsl(rgb) : rgb;
    rManual = current[0], gManual = current[1], bManual = current[2];
}

// ---- Picks, Cancel and Done

void PickColorPanel::OnColorPicked(PickColorButton* swatch)
{
    if (!swatch) return;
    // While favourites are being edited, a tap changes the slot instead of picking its colour for
    // the watermark.
    if (favoritesModeOn && IsInEditColorMode()) {
        // Taps closer together than 0.09 s count once.
        const qint64 now = favoriteTapClock.elapsed();
        // For example, a tap at 1000 ms sets the next time to 1100, so a tap at 1089 is dropped
        // and one at 1090 counts. Dropped taps don't extend the wait.
        if (nextFavoriteTapMs >= 0 && now < nextFavoriteTapMs - 10) return;
        nextFavoriteTapMs = now + 100;
        OnFavoriteColorPicked(swatch);
        return;
    }
    float r = 0, g = 0, b = 0;
    swatch->GetRGB(&r, &g, &b);
    PickColor(r, g, b);
    SaveStore();
    SetCurrentFromRGB({r, g, b});
    // Outside the manual editor, a tap on a palette swatch is the final choice and closes the
    // page. With the editor open, or for the manual colour box itself, the page stays and the
    // controls take over the colour for fine adjustment.
    if (!IsInEditColorMode() && swatch != manualColorBox) {
        RefreshReturningEditor();
        ClosePage();
        return;
    }
    KwApp_PlaySound(KwSoundCode("UIta"), false);
    InitManualRGBColor(rManual, gManual, bManual);
}

// True only for a line edit inside this page. Cancel and Done use it so that the first press
// merely ends the typing and a second one acts on the page.
bool PickColorPanel::TextInputActive() const
{
    const QWidget* focus = QApplication::focusWidget();
    return focus && qobject_cast<const QLineEdit*>(focus) && isAncestorOf(focus);
}

void PickColorPanel::OnCancelButton()
{
    if (TextInputActive()) {
        QApplication::focusWidget()->clearFocus();
        return;
    }
    // The eyedropper has to stop first, or its next tick could write a colour over the restored
    // one.
    ExitEyeDropperMode(false);
    if (Watermark* record = LiveWatermark(); record && hasSavedFields) {
        // Every field a pick changed goes back, the tint and the shadow a pick switched on included.
        const double id = record->id;
        const bool changed = savedFields.RestoreInto(*record);
        // The redraw also runs when the restore reports no change but picks were made, so that the
        // canvas and the other users of the colour are brought back in step with the record.
        if (changed || wroteRecord) {
            ApplyOutsideEffects(id);
            if (gCanvasView) {
                gCanvasView->UpdateSelectedWatermark(true);
                gCanvasView->UpdateSelectedWatermarkImage();
            }
        }
        // Picks were saved along the way: the file must not keep a colour that was cancelled.
        if (wroteRecord) SaveStore();
    }
    wroteRecord = false;
    ClosePage();
}

// Goes back one level per press: from editing favourites to the plain favourites palette, then out
// of a text field, and only then off the page.
void PickColorPanel::OnDoneButton()
{
    if (favoritesModeOn && IsInEditColorMode()) {
        LeaveEditColorMode();
        return;
    }
    if (TextInputActive()) {
        QApplication::focusWidget()->clearFocus();
        return;
    }
    ExitEyeDropperMode(false);
    // A colour written without a save (an eyedropper left without commit) is kept as shown.
    if (unsavedWrite) SaveStore();
    RefreshReturningEditor();
    ClosePage();
}

// Finds the page directly before this one among the navigation parent's children, so it must run
// before ClosePage, while this page is still listed. An index below 1 means that the page isn't
// listed or has nothing before it. The update is delayed by 50 ms and bound to the editor, so it
// is dropped if the editor is deleted meanwhile.
void PickColorPanel::RefreshReturningEditor()
{
    KwPage* nav = KwApp_GetNavParent(this);
    const QList<KwPage*> pages = nav ? nav->GetChildPages() : QList<KwPage*>();
    const qsizetype at = pages.indexOf(this);
    if (at < 1) return;
    QPointer<WatermarkPropsPanel> editor = qobject_cast<WatermarkPropsPanel*>(pages[at - 1]);
    if (!editor) return;
    QTimer::singleShot(50, editor, [editor] {
        if (editor) editor->UpdateControls();
    });
}

void PickColorPanel::ClosePage()
{
    KwApp_DismissPage(this);
}

void PickColorPanel::OnHelpButton()
{
    KwApp_PlaySound(KwSoundCode("UIen"), false);
    HelpPanel::Open(32); // the help topic of the colour picker
}

// ---- Palettes

PickColorButton* PickColorPanel::GetPaletteButton(int index) const
{
    return index >= 0 && index < kSwatches ? swatches[size_t(index)] : nullptr;
}

void PickColorPanel::ResetToStandardPaletteMode()
{
    favoritesModeOn = false;
    picPaletteModeOn = false;
    paletteModeSwitch->SetSelectedIndex(0);
    {
        // Setting the slider would otherwise signal a change; the swatches are painted below in
        // any case, once the modes and the colour model are settled.
        const QSignalBlocker blocker(brightnessSlider);
        brightnessSlider->setValue(kBrightnessSteps);
    }
    if (IsInEditColorMode()) LeaveEditColorMode();
    SelectColorModel(colorModel);
    InitPaletteButtons();
    InitFavoritesUI();
}

// Segment 0 is the classic palette, 1 the colours of the picture and 2 the favourites.
// InitFavoritesUI maps the two flags back to the same numbers, so both places must change
// together.
void PickColorPanel::OnPaletteModeChanged(int segment)
{
    KwApp_PlaySound(KwSoundCode("UIta"), false);
    favoritesModeOn = segment == 2;
    picPaletteModeOn = segment == 1;
    InitFavoritesUI();
}

void PickColorPanel::OnFavoritesBarButton()
{
    favoritesModeOn = !favoritesModeOn;
    picPaletteModeOn = false;
    InitFavoritesUI();
}

// Brings the hints, the brightness controls and the shared swatches into line with the two mode
// flags and the edit mode. Call it after changing any of these; the flags must not both be set,
// and if they were, the segment would show the picture while the swatches showed favourites.
void PickColorPanel::InitFavoritesUI()
{
    paletteModeSwitch->SetSelectedIndex(picPaletteModeOn ? 1 : favoritesModeOn ? 2 : 0);
    const bool classic = !picPaletteModeOn && !favoritesModeOn;
    topLabel->setVisible(classic);
    brightnessSlider->setVisible(classic);
    brightnessLabel->setVisible(classic);
    favoritesHintLabel->setVisible(!classic);
    for (PickColorButton* swatch : swatches) swatch->SetLightEmptyMark(IsInEditColorMode());
    if (favoritesModeOn) {
        favoritesHintLabel->setText(KwLocalizeOr(IsInEditColorMode()    ? "COLOR-PICKER > HINT1"
                                                 : favorites.AnyInUse() ? "COLOR-PICKER > HINT3"
                                                                        : "COLOR-PICKER > HINT2",
                                                 nullptr));
        InitFavoritesPaletteButtons();
    } else if (picPaletteModeOn) {
        const bool photo = gCanvasView && !gCanvasView->GetImage().isNull();
        favoritesHintLabel->setText(
            KwLocalizeOr(photo ? "COLOR-PICKER > HINT_NATURAL" : "COLOR-PICKER > HINT_NO_PHOTO", nullptr));
        InitPicCommonPaletteButtons();
    } else {
        favoritesHintLabel->clear();
        topLabel->setText(KwLocalizeOr("COLOR-PICKER > HINT5", nullptr));
        InitPaletteButtons();
    }
}

void PickColorPanel::OnBrightnessSlider()
{
    InitPaletteButtons();
}

void PickColorPanel::InitPaletteButtons()
{
    // The slider's 0 to 200 becomes a factor from 0 to 2: position 150 gives 1.5 and the label
    // 150%.
    const float v = float(brightnessSlider->value()) / kBrightnessSteps;
    brightnessLabel->setText(QStringLiteral("%1%").arg(int(v * 100)));
    for (int i = 0; i < kSwatches; ++i) {
        PickColorButton* swatch = swatches[size_t(i)];
        // The other two palettes may have disabled this same button, so it has to be enabled again
        // here.
        swatch->setEnabled(true);
        const ColorMath::Rgb rgb = ColorMath::ClassicSwatch(i, v);
        swatch->SetRGB(rgb[0], rgb[1], rgb[2]);
        swatch->SelectIfEqualTo(manualColorBox);
    }
}

// Fills the swatches from the canvas picture. When there is no picture, or it yields fewer colours
// than there are swatches, the remaining buttons turn light grey and can't be tapped.
void PickColorPanel::InitPicCommonPaletteButtons()
{
    std::array<QColor, kSwatches> colours{};
    int found = 0;
    if (gCanvasView) {
        const QImage image = gCanvasView->GetImage();
        if (!image.isNull())
            found = KwColorPalette::GetImageColorPalette(KwImage(image), kSwatches, colours.data());
    }
    for (int i = 0; i < kSwatches; ++i) {
        PickColorButton* swatch = swatches[size_t(i)];
        const bool inUse = i < found && colours[size_t(i)].isValid();
        swatch->setEnabled(inUse);
        if (inUse) {
            const QColor c = colours[size_t(i)];
            // Rounds each channel to a whole byte step, so that the swatch holds a colour that
            // 8-bit values can express: 0.503 x 255 = 128.3 becomes 128 / 255, about 0.502.
            swatch->SetRGB(std::lround(c.redF() * 255) / 255.f, std::lround(c.greenF() * 255) / 255.f,
                           std::lround(c.blueF() * 255) / 255.f);
        } else {
            swatch->SetRGB(0.9f, 0.9f, 0.9f);
        }
        swatch->SetSelected(false);
    }
}

void PickColorPanel::InitFavoritesPaletteButtons()
{
    const bool editing = IsInEditColorMode();
    for (int i = 0; i < kSwatches; ++i) {
        PickColorButton* swatch = swatches[size_t(i)];
        const ColorFavorites::Slot& slot = favorites.favoriteSlots[size_t(i)];
        // An empty slot can be tapped only during editing, when a tap can fill it; otherwise there
        // would be no colour to pick from it.
        swatch->setEnabled(slot.inUse || editing);
        if (slot.inUse)
            swatch->SetRGB(slot.r / 255.f, slot.g / 255.f, slot.b / 255.f);
        else
            swatch->SetRGB(1, 1, 1);
        swatch->SetSelected(false);
    }
}

// ---- Favourites

void PickColorPanel::OnFavoriteColorPicked(PickColorButton* swatch)
{
    if (!IsInEditColorMode()) return;
    const auto found = std::find(swatches.begin(), swatches.end(), swatch);
    if (found == swatches.end()) return;
    // The position among the swatches is also the number of the favourite slot, as in
    // InitFavoritesPaletteButtons.
    const int index = int(found - swatches.begin());
    const ColorMath::Rgb rgb = GetCurrentRGB();
    const bool emptied = favorites.Tap(index, rgb[0] * 255, rgb[1] * 255, rgb[2] * 255);
    KwApp_PlaySound(emptied ? KwSoundCode("UIcl") : KwSoundCode("UIta"), false);
    InitFavoritesUI();
}

void PickColorPanel::OnAddFavoriteButton()
{
    // Favourites are kept as RGB in the range 0 to 255, so the current colour is converted from
    // HSL if need be and scaled up.
    const ColorMath::Rgb rgb = GetCurrentRGB();
    favorites.Add(rgb[0] * 255, rgb[1] * 255, rgb[2] * 255);
    // Written at once, so that the favourite outlives a process that ends while the page is open.
    SaveSettingsFile();
    KwApp_PlaySound(KwSoundCode("UIta"), false);
    if (favoritesModeOn) InitFavoritesUI();
    if (gMainPanel)
        gMainPanel->PresentInfoBanner(KwLocalizeOr("COLOR-PICKER > FAV_SAVED", nullptr), QString(), 0.1);
}

// ---- The manual editor

bool PickColorPanel::IsInEditColorMode() const
{
    // Edit mode is simply whether the manual view has been hidden explicitly. isVisible would not
    // do, since it is also false while the page around the view is not on screen.
    return manualRGBView && !manualRGBView->isHidden();
}

// The layout is redone after the views are shown, so that it counts them, and scrolling to the
// editor comes last, when its place is known.
void PickColorPanel::EnterEditColorMode()
{
    if (IsInEditColorMode()) return;
    manualRGBView->show();
    colorModelLabel->show();
    colorModelSwitch->show();
    LayoutColorPanel();
    UpdateNavButtons();
    InitManualRGBColor(rManual, gManual, bManual);
    popupMenuTarget->SetColorButton(manualColorBox);
    InitFavoritesUI();
    scrollView->ensureWidgetVisible(manualRGBView);
}

void PickColorPanel::LeaveEditColorMode()
{
    if (!IsInEditColorMode()) return;
    // The eyedropper works only with the manual editor open, as OnEyeDropperButton opens it first,
    // so leaving the editor ends it as well.
    ExitEyeDropperMode(false);
    manualRGBView->hide();
    LayoutColorPanel();
    UpdateNavButtons();
    InitFavoritesUI();
}

void PickColorPanel::OnEditButton()
{
    if (IsInEditColorMode()) {
        KwApp_PlaySound(KwSoundCode("UIex"), false);
        LeaveEditColorMode();
    } else {
        KwApp_PlaySound(KwSoundCode("UIen"), false);
        EnterEditColorMode();
    }
}

void PickColorPanel::SelectColorModel(int model)
{
    // Any value other than 1, such as one from the settings file, counts as RGB.
    model = model == 1 ? 1 : 0;
    // Converts the working colour so that the same colour stays selected: pure red (1, 0, 0)
    // becomes hue 0, saturation 1, lightness 0.5. When the model is unchanged, the values are left
    // alone and only the labels and controls are refreshed.
    if (model != colorModel) {
        const ColorMath::Rgb current{rManual, gManual, bManual};
        const ColorMath::Rgb converted =
            model == 1 ? ColorMath::RgbToHsl(current) : ColorMath::HslToRgb(current);
        colorModel = model;
        rManual = converted[0], gManual = converted[1], bManual = converted[2];
    }
    colorModelSwitch->SetSelectedIndex(colorModel);
    static const char* const rgbKeys[] = {"COLOR-PICKER > RED", "COLOR-PICKER > GREEN",
                                          "COLOR-PICKER > BLUE"};
    static const char* const hslKeys[] = {"COLOR-PICKER > HUE", "COLOR-PICKER > SATURATION",
                                          "COLOR-PICKER > LIGHTNESS"};
    for (int k = 0; k < 3; ++k)
        manualLabels[size_t(k)]->setText(KwLocalizeOr(colorModel == 1 ? hslKeys[k] : rgbKeys[k], nullptr));
    InitManualRGBColor(rManual, gManual, bManual);
}

// The three values are in the current colour model, not necessarily RGB.
void PickColorPanel::InitManualRGBColor(float a, float b, float c)
{
    rManual = a, gManual = b, bManual = c;
    UpdateManualColor();
}

void PickColorPanel::UpdateManualColor()
{
    // Setting the sliders and boxes below can signal changes that lead back here; the flag cuts
    // that loop.
    if (updatingControls) return;
    updatingControls = true;
    const std::array<float, 3> current{rManual, gManual, bManual};
    for (int k = 0; k < 3; ++k) {
        // Fractions are truncated to 0 to 255, for HSL as well: 0.5 gives 127, shown as 7F with
        // the hex switch on.
        const int value = std::clamp(int(current[size_t(k)] * 255), 0, 255);
        // A slider being dragged and a box being typed in are left alone, so the refresh doesn't
        // fight the user's input.
        if (!manualSliders[size_t(k)]->isSliderDown()) manualSliders[size_t(k)]->setValue(value);
        const QString text = hexSwitch ? QString::number(value, 16).toUpper() : QString::number(value);
        QLineEdit* box = manualTextBoxes[size_t(k)];
        if (box->text() != text && !box->hasFocus()) box->setText(text);
    }
    const ColorMath::Rgb rgb = GetCurrentRGB();
    manualColorBox->SetRGB(rgb[0], rgb[1], rgb[2]);
    if (!hexCodeTextField->hasFocus()) hexCodeTextField->setText(ColorMath::HexText(rgb));
    // Only the classic palette marks the swatch equal to the current colour; the other two clear
    // their marks when they are filled.
    if (!favoritesModeOn && !picPaletteModeOn)
        for (PickColorButton* swatch : swatches) swatch->SelectIfEqualTo(manualColorBox);
    updatingControls = false;
}

void PickColorPanel::OnManualRGBTextBox()
{
    // Clearing or refilling a box can bring control back here, and boxes may also report while the
    // page is not up; neither case may write to the record.
    if (applyingBoxes || !IsPageUp()) return;
    applyingBoxes = true;
    rManual = ColorMath::ParseColorBox(manualTextBoxes[0]->text(), hexSwitch);
    gManual = ColorMath::ParseColorBox(manualTextBoxes[1]->text(), hexSwitch);
    bManual = ColorMath::ParseColorBox(manualTextBoxes[2]->text(), hexSwitch);
    const ColorMath::Rgb rgb = GetCurrentRGB();
    PickColor(rgb[0], rgb[1], rgb[2]);
    UpdateManualColor();
    SaveStore();
    applyingBoxes = false;
}

// Text that can't be parsed changes nothing. FF8000 gives the bytes 255, 128, 0 and so the
// fractions 1, 0.502 and 0, which are turned into HSL first when that model is on.
void PickColorPanel::ApplyHexColorString(const QString& text)
{
    const std::optional<std::array<int, 3>> bytes = ColorMath::ParseHexColor(text);
    if (!bytes) return;
    SetCurrentFromRGB({(*bytes)[0] / 255.f, (*bytes)[1] / 255.f, (*bytes)[2] / 255.f});
    UpdateManualColor();
    const ColorMath::Rgb rgb = GetCurrentRGB();
    PickColor(rgb[0], rgb[1], rgb[2]);
    SaveStore();
}

void PickColorPanel::OnHexSwitch(bool on)
{
    KwApp_PlaySound(KwSoundCode("UIto"), false);
    // The switch must change before the boxes are filled again, as UpdateManualColor reads it to
    // choose the base: 200 is then shown as C8.
    hexSwitch = on;
    for (QLineEdit* box : manualTextBoxes) box->clear();
    UpdateManualColor();
}

void PickColorPanel::OnRandomButton()
{
    if (!IsInEditColorMode()) EnterEditColorMode();
    // OnFavoritesBarButton toggles, so it is called only when favourites are on; this returns to
    // the classic palette.
    if (favoritesModeOn) OnFavoritesBarButton();
    QRandomGenerator* random = QRandomGenerator::global();
    const ColorMath::Rgb rgb =
        ColorMath::RandomColor(random->generate(), random->generate(), random->generate());
    SetCurrentFromRGB(rgb);
    UpdateManualColor();
    PickColor(rgb[0], rgb[1], rgb[2]);
    SaveStore();
    KwApp_PlaySound(KwSoundCode("UIta"), false);
}

// ---- Eyedropper

void PickColorPanel::OnEyeDropperButton()
{
    // A second press switches the eyedropper off without reading a final colour. What the ticks
    // have already written stays in the record until Done saves it or Cancel takes it back.
    if (eyeDropperModeOn) {
        ExitEyeDropperMode(false);
        return;
    }
    EnterEditColorMode();
    eyeDropperModeOn = true;
    editEyeDropperButton->setChecked(true);
    if (gMainPanel) gMainPanel->UpdatePinIcon(false);
    // Each Push needs one Pop, made by ExitEyeDropperMode or, failing that, by the destructor.
    EyeDropperCursor::Push();
    if (gMainPanel)
        gMainPanel->PresentInfoBanner(KwLocalizeOr("COLOR-PICKER > EYDROPPER1", nullptr),
                                      KwLocalizeOr("COLOR-PICKER > EYDROPPER2", nullptr), 0.1);
}

bool PickColorPanel::IsInEyeDropperMode()
{
    return gPickColorPanel == this && eyeDropperModeOn;
}

// Previews the colour under the magnifying glass in the record and on the canvas, without saving
// the store on every tick. When the glass has no valid colour, the last one stays.
void PickColorPanel::TickEyeDropperMode()
{
    if (!eyeDropperModeOn) return;
    const KwUIMagnifyingGlass* glass = KwUIMagnifyingGlass::Shared();
    const QColor color = glass ? glass->GetPickedColor() : QColor();
    if (!color.isValid()) return;
    const ColorMath::Rgb rgb{float(color.redF()), float(color.greenF()), float(color.blueF())};
    PickColor(rgb[0], rgb[1], rgb[2]);
    SetCurrentFromRGB(rgb);
    UpdateManualColor();
}

// With commit, the glass's colour is written once more and saved; without it, nothing further is
// picked. Callers may use this at any time, because it returns at once when the mode is off, which
// also keeps the cursor's Pop from running twice.
void PickColorPanel::ExitEyeDropperMode(bool commit)
{
    if (!eyeDropperModeOn) return;
    eyeDropperModeOn = false;
    EyeDropperCursor::Pop();
    if (editEyeDropperButton) editEyeDropperButton->setChecked(false);
    const KwUIMagnifyingGlass* glass = KwUIMagnifyingGlass::Shared();
    const QColor color = commit && glass ? glass->GetPickedColor() : QColor();
    if (color.isValid()) {
        const ColorMath::Rgb rgb{float(color.redF()), float(color.greenF()), float(color.blueF())};
        PickColor(rgb[0], rgb[1], rgb[2]);
        SetCurrentFromRGB(rgb);
        SaveStore();
    }
    UpdateManualColor();
    // The timer captures nothing from the page and isn't bound to it, so the watermarks are shown
    // again even if the page has closed within the 300 ms.
    QTimer::singleShot(300, [] {
        if (gCanvasView) gCanvasView->ShowHideWatermarks(true);
    });
}
