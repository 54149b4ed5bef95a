// The colour page's views: made in code once, laid out by the page's width, dressed for the light or
// dark skin from the application's palette.
#include "PickColorPanel.h"

#include "ColorPopupMenuTarget.h"

#include "appkit/KwAppSound.h"
#include "appkit/KwViewTree.h"
#include "core/KwLocalize.h"
#include "editors/EditorControls.h"

#include <QtCore/QEvent>
#include <QtCore/QTimer>
#include <QtGui/QAction>
#include <QtGui/QFontDatabase>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QSlider>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// Below this the scroll view has not been given its width yet (a view not yet shown); the content is
// then laid out at kUnshownWidth until the real width arrives.
constexpr int kNarrowestView = 160, kUnshownWidth = 320;
// The swatches' size at their widest and the least gap around them: on a narrower page they shrink to
// keep five columns within its width.
constexpr int kSwatchWidth = 50, kSwatchHeight = 34, kLeastSwatchGap = 4;

} // namespace

// Runs once, before anything else touches the views. The three calls at its end come last because
// UpdateNavButtons reads rightAction and cancelAction, while StyleViews and LayoutColorPanel go
// through nearly every view made here without testing for null.
void PickColorPanel::BuildView()
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    scrollView = new QScrollArea(this);
    scrollView->setObjectName(QStringLiteral("scrollView"));
    scrollView->setFrameShape(QFrame::NoFrame);
    scrollView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The content keeps the size LayoutColorPanel gives it instead of being stretched to the
    // viewport, so the taller edit height can be scrolled to on a short window.
    scrollView->setWidgetResizable(false);
    layout->addWidget(scrollView);
    contentView = new QWidget;
    contentView->setObjectName(QStringLiteral("contentView"));
    // The scroll area takes ownership of contentView here, which is why it was made without a
    // parent.
    scrollView->setWidget(contentView);
    // The content follows the width the scroll view leaves it, also when only that width changes (a
    // scroll bar comes or goes, the first showing settles).
    KwApp_OnViewResized(scrollView->viewport(), [this] { LayoutColorPanel(); });

    paletteModeSwitch =
        new EditorSegments({KwLocalizeOr("COLOR-PICKER > MODE_CLASSIC", "Classic"),
                            KwLocalizeOr("COLOR-PICKER > MODE_NATURAL", "Natural Intelligence"),
                            KwLocalizeOr("COLOR-PICKER > MODE_FAVORITES", "Favorites")},
                           contentView);
    paletteModeSwitch->setObjectName(QStringLiteral("paletteModeSwitch"));
    connect(paletteModeSwitch, &EditorSegments::SegmentTapped, this, &PickColorPanel::OnPaletteModeChanged);
    topLabel = new QLabel(contentView);
    topLabel->setObjectName(QStringLiteral("topLabel"));
    brightnessSlider = new QSlider(Qt::Horizontal, contentView);
    brightnessSlider->setObjectName(QStringLiteral("brightnessSlider"));
    brightnessSlider->setRange(0, 200);
    // Set before the signal is connected: the change to 100 would otherwise run OnBrightnessSlider
    // while brightnessLabel and the swatches are still null.
    brightnessSlider->setValue(100);
    connect(brightnessSlider, &QSlider::valueChanged, this, &PickColorPanel::OnBrightnessSlider);
    brightnessLabel = new QLabel(contentView);
    brightnessLabel->setObjectName(QStringLiteral("brightnessLabel"));
    brightnessLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    favoritesHintLabel = new QLabel(contentView);
    favoritesHintLabel->setObjectName(QStringLiteral("favoritesHintLabel"));
    favoritesHintLabel->setWordWrap(true);
    // Starts hidden because it is laid over the same strip as topLabel and the brightness slider.
    favoritesHintLabel->hide();
    for (int i = 0; i < kSwatches; ++i) {
        auto* swatch = new PickColorButton(contentView);
        swatch->setObjectName(QStringLiteral("swatch%1").arg(i));
        // The tags run from 6001 for the first swatch to 6025 for the last, in the same order as
        // the swatches array.
        swatch->setProperty("kwTag", 6001 + i);
        swatch->setFixedSize(kSwatchWidth, kSwatchHeight);
        connect(swatch, &PickColorButton::clicked, this, [this, swatch] { OnColorPicked(swatch); });
        swatches[size_t(i)] = swatch;
    }

    manualRGBView = new QWidget(contentView);
    manualRGBView->setObjectName(QStringLiteral("manualRGBView"));
    // Hidden until the manual editor is wanted. It is placed at y 338, below the browse height of
    // 332, so the content's height has to grow as well before it can be reached.
    manualRGBView->hide();
    manualColorBox = new PickColorButton(manualRGBView);
    manualColorBox->setObjectName(QStringLiteral("manualColorBox"));
    manualColorBox->setFixedSize(44, 32);
    popupMenuTarget = new ColorPopupMenuTarget(this);
    editColorLabel = new QLabel(KwLocalizeOr("COLOR-PICKER > EDIT-COLOR", "Colour"), manualRGBView);
    editColorLabel->setObjectName(QStringLiteral("editColorLabel"));
    hexCodeTextField = new QLineEdit(manualRGBView);
    hexCodeTextField->setObjectName(QStringLiteral("hexCodeTextField"));
    hexCodeTextField->setPlaceholderText(QStringLiteral("#RRGGBB"));
    // textEdited comes from the user's typing and not from setText, so a code written into the
    // field by the page does not return here as a pick. The text is applied as soon as six
    // characters stand after an optional '#': "#3366CC" is taken at its last digit, while "#336"
    // waits for Return or for the field to lose focus.
    connect(hexCodeTextField, &QLineEdit::textEdited, this, [this](const QString& text) {
        QString rest = text.trimmed();
        if (rest.startsWith(QLatin1Char('#'))) rest.remove(0, 1);
        if (rest.size() == 6) ApplyHexColorString(text);
    });
    connect(hexCodeTextField, &QLineEdit::returnPressed, this, [this] {
        ApplyHexColorString(hexCodeTextField->text());
        hexCodeTextField->clearFocus();
    });
    // Emitted on Return and on loss of focus, so after Return the same text is applied again here.
    // Unlike the typing handler it passes on text of any length, so ApplyHexColorString has to
    // cope with an empty or half-typed code.
    connect(hexCodeTextField, &QLineEdit::editingFinished, this, [this] {
        ApplyHexColorString(hexCodeTextField->text());
        UpdateManualColor();
    });
    // The index k ties a label, a slider and a box to one channel: 0 is rManual, 1 is gManual and
    // 2 is bManual. In the HSL model the same three fields hold the HSL values, so their names fit
    // only the RGB model.
    for (int k = 0; k < 3; ++k) {
        auto* label = new QLabel(manualRGBView);
        label->setObjectName(QStringLiteral("manualLabel%1").arg(k));
        auto* slider = new QSlider(Qt::Horizontal, manualRGBView);
        slider->setObjectName(QStringLiteral("manualSlider%1").arg(k));
        // The slider's whole steps stand for a channel from 0 to 1: the handler divides by 255, so
        // position 51 gives 0.2 and 255 gives exactly 1.
        slider->setRange(0, 255);
        auto* box = new QLineEdit(manualRGBView);
        box->setObjectName(QStringLiteral("manualTextBox%1").arg(k));
        box->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        manualLabels[size_t(k)] = label;
        manualSliders[size_t(k)] = slider;
        manualTextBoxes[size_t(k)] = box;
        connect(slider, &QSlider::valueChanged, this, [this, slider, k](int value) {
            // While the flag is set, a slider's move counts as the page's own update: without this
            // test it would be written into the record as a pick.
            if (updatingControls) return;
            (k == 0 ? rManual : k == 1 ? gManual : bManual) = float(value) / 255;
            UpdateManualColor();
            // Read after the channel field has been set, and converted from HSL in model 1,
            // because PickColor takes red, green and blue whatever the sliders show.
            const ColorMath::Rgb rgb = GetCurrentRGB();
            PickColor(rgb[0], rgb[1], rgb[2]);
            // A step by the keyboard or the wheel has no release: it is saved at once.
            if (!slider->isSliderDown()) SaveStore();
        });
        // During a drag each step changes the record in memory, and the file is written once, when
        // the slider is let go.
        connect(slider, &QSlider::sliderReleased, this, [this] { SaveStore(); });
        // Each edit starts its own timer and none is restarted, so typing "128" runs
        // OnManualRGBTextBox three times, each 600 ms after its key. With the page as the timer's
        // context, a call still waiting is dropped when the page is destroyed.
        connect(box, &QLineEdit::textEdited, this,
                [this] { QTimer::singleShot(600, this, [this] { OnManualRGBTextBox(); }); });
        connect(box, &QLineEdit::returnPressed, this, [this, box] {
            box->clearFocus();
            OnManualRGBTextBox();
        });
    }
    colorModelLabel = new QLabel(KwLocalizeOr("COLOR-PICKER > MODEL", "Model"), manualRGBView);
    colorModelLabel->setObjectName(QStringLiteral("colorModelLabel"));
    colorModelSwitch = new EditorSegments({QStringLiteral("RGB"), QStringLiteral("HSL")}, manualRGBView);
    colorModelSwitch->setObjectName(QStringLiteral("colorModelSwitch"));
    connect(colorModelSwitch, &EditorSegments::SegmentTapped, this, [this](int model) {
        KwApp_PlaySound(KwSoundCode("UIta"), false);
        SelectColorModel(model);
    });

    editToolsBarView = new QWidget(manualRGBView);
    editToolsBarView->setObjectName(QStringLiteral("editToolsBarView"));
    // Makes one button of the tool bar. The action is a pointer to a member without arguments, so
    // the checked flag that clicked carries is dropped.
    const auto tool = [this](const char* key, const char* fallback, const char* name,
                             void (PickColorPanel::*action)()) {
        auto* button = new QToolButton(editToolsBarView);
        button->setObjectName(QString::fromLatin1(name));
        button->setText(KwLocalizeOr(key, fallback));
        button->setToolButtonStyle(Qt::ToolButtonTextOnly);
        connect(button, &QToolButton::clicked, this, action);
        return button;
    };
    editEyeDropperButton =
        tool("COLOR-PICKER > SAMPLE", "Sample", "editEyeDropperButton", &PickColorPanel::OnEyeDropperButton);
    // A checkable button flips its own state before clicked is emitted, so OnEyeDropperButton runs
    // with the check mark already changed. The checked state also selects the highlighted colours
    // in the style sheet.
    editEyeDropperButton->setCheckable(true);
    editRandomButton =
        tool("COLOR-PICKER > RANDOM", "Random", "editRandomButton", &PickColorPanel::OnRandomButton);
    editFavoriteButton =
        tool("COLOR-PICKER > FAV", "Favorite", "editFavoriteButton", &PickColorPanel::OnAddFavoriteButton);
    editHelpButton = tool("COLOR-PICKER > HELP", "Help", "editHelpButton", &PickColorPanel::OnHelpButton);

    cancelAction = new QAction(KwLocalizeOr("COMMON > CANCEL", "Cancel"), this);
    cancelAction->setObjectName(QStringLiteral("cancelAction"));
    connect(cancelAction, &QAction::triggered, this, &PickColorPanel::OnCancelButton);
    rightAction = new QAction(this);
    rightAction->setObjectName(QStringLiteral("rightAction"));
    // One action serves as both Edit and Done. The mode is asked at the moment of the tap, so the
    // label, which UpdateNavButtons sets, is right only if that method runs after each change of
    // mode.
    connect(rightAction, &QAction::triggered, this, [this] {
        if (IsInEditColorMode())
            OnDoneButton();
        else
            OnEditButton();
    });
    UpdateNavButtons();
    StyleViews();
    LayoutColorPanel();
}

// Call it whenever the edit mode changes: the right action's text is set here and does not follow
// the mode by itself.
void PickColorPanel::UpdateNavButtons()
{
    rightAction->setText(IsInEditColorMode() ? KwLocalizeOr("COMMON_STR_DONE", "Done")
                                             : KwLocalizeOr("COMMON_STR_EDIT", "Edit"));
    // With the back button hidden, the bar leaves Cancel and the right action as its buttons.
    SetHidesBackButton(true);
    SetBarItems({cancelAction}, {rightAction});
}

// Places everything by fixed numbers and the width W. It only sets geometry, so it can be run
// again at any time, and it has to be when the edit mode changes, since the content's height
// depends on it.
void PickColorPanel::LayoutColorPanel()
{
    // A resize can arrive before BuildView has made the content.
    if (!contentView) return;
    const int viewWidth = scrollView->viewport()->width();
    const double W = viewWidth < kNarrowestView ? kUnshownWidth : viewWidth;
    paletteModeSwitch->setGeometry(14, 10, int(W - 28), 32);
    topLabel->setGeometry(16, 56, int(W * 0.45), 34);
    // The slider takes what the label and the number leave. At W = 320 topLabel ends at 160, the
    // slider runs from 164 to 250 and brightnessLabel from 254 to 304.
    brightnessSlider->setGeometry(int(W * 0.45) + 20, 56, int(W * 0.55) - 90, 34);
    brightnessLabel->setGeometry(int(W) - 66, 56, 50, 34);
    favoritesHintLabel->setGeometry(16, 50, int(W - 32), 50);
    // Five columns share the width evenly: six equal gaps around swatches as wide as they may be.
    const int swatchWidth = std::min(kSwatchWidth, int((W - 6 * kLeastSwatchGap) / 5));
    // At W = 320 five swatches could be 59 wide and are held to 50, leaving gaps of 70 / 6 =
    // 11.67. At W = 200 they shrink to 35 and the gaps become 25 / 6 = 4.17.
    const double m = (W - 5 * swatchWidth) / 6;
    for (int i = 0; i < kSwatches; ++i) {
        const int row = i / 5, column = i % 5;
        swatches[size_t(i)]->setFixedSize(swatchWidth, kSwatchHeight);
        // Each x is rounded from the exact position, so rounding errors do not add up across the
        // row: at W = 320 the columns stand at 12, 73, 135, 197 and 258. The last row begins at
        // 282 and ends at 316, inside the browse height.
        swatches[size_t(i)]->move(int(std::lround(column * (swatchWidth + m) + m)), 106 + row * 44);
    }
    manualRGBView->setGeometry(0, 338, int(W), 304);
    manualColorBox->move(16, 8);
    editColorLabel->setGeometry(68, 8, 76, 32);
    hexCodeTextField->setGeometry(150, 8, int(W - 166), 32);
    for (int k = 0; k < 3; ++k) {
        // The three rows start at 58, 100 and 142, and the last ends at 173, clear of the model
        // switch at 192. The slider stops 8 before its box at whatever width.
        const int y = 58 + 42 * k;
        manualLabels[size_t(k)]->setGeometry(8, y + 1, 56, 30);
        manualSliders[size_t(k)]->setGeometry(72, y + 1, int(W - 156), 30);
        manualTextBoxes[size_t(k)]->setGeometry(int(W - 76), y + 1, 58, 30);
    }
    colorModelLabel->setGeometry(16, 192, 54, 32);
    colorModelSwitch->setGeometry(76, 192, int(W - 92), 32);
    editToolsBarView->setGeometry(14, 242, int(W - 28), 38);
    // Four buttons and three gaps of 6 must fit the bar, so each gives up 18 / 4 = 4.5. At W = 320
    // that is 292 / 4 - 4.5 = 68.5, cut to 68, and the four take 290 of the 292.
    const int buttonWidth = int((W - 28) / 4 - 4.5);
    const std::array<QToolButton*, 4> tools{editEyeDropperButton, editRandomButton, editFavoriteButton,
                                            editHelpButton};
    for (size_t i = 0; i < tools.size(); ++i)
        tools[i]->setGeometry(int(i) * (buttonWidth + 6), 0, buttonWidth, 38);
    contentView->resize(int(W), IsInEditColorMode() ? kContentEditHeight : kContentBrowseHeight);
}

bool PickColorPanel::GetSwatchesLaidOut() const
{
    return contentView && swatches[24] && swatches[24]->y() > 106 &&
           scrollView->viewport()->width() >= kNarrowestView &&
           contentView->width() == scrollView->viewport()->width();
}

// Can be run again for each change of skin, since setStyleSheet and setPalette replace what was
// set before.
void PickColorPanel::StyleViews()
{
    // The skin's colours of the moment: the application's palette follows the light or dark skin.
    const QPalette pal = QApplication::palette();
    const QColor fill = pal.color(QPalette::Button);
    const QColor border = pal.color(QPalette::Mid);
    // QColor::name gives #RRGGBB without alpha, so a translucent palette colour becomes opaque in
    // these sheets.
    const QString boxStyle = QStringLiteral("QLineEdit { background: %1; color: %2; border: 1px solid %3; "
                                            "border-radius: 6px; padding: 0 6px; }")
                                 .arg(fill.name(), pal.color(QPalette::Text).name(), border.name());
    hexCodeTextField->setStyleSheet(boxStyle);
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPointSizeF(11);
    hexCodeTextField->setFont(mono);
    for (QLineEdit* box : manualTextBoxes) {
        box->setStyleSheet(boxStyle);
        box->setFont(mono);
    }
    const QString toolStyle =
        QStringLiteral("QToolButton { background: %1; color: %2; border: 0.5px solid %3; "
                       "border-radius: 7px; font-size: 12px; font-weight: 500; }"
                       "QToolButton:checked { background: %4; color: %5; }")
            .arg(fill.name(), pal.color(QPalette::ButtonText).name(), border.name(),
                 pal.color(QPalette::Highlight).name(), pal.color(QPalette::HighlightedText).name());
    for (QToolButton* button : {editEyeDropperButton, editRandomButton, editFavoriteButton, editHelpButton})
        button->setStyleSheet(toolStyle);
    // The content takes the page's dress (the skin sets the page's palette).
    contentView->setAutoFillBackground(true);
    QPalette contentPalette = contentView->palette();
    for (const QPalette::ColorRole role :
         {QPalette::Window, QPalette::WindowText, QPalette::Text, QPalette::Button, QPalette::ButtonText,
          QPalette::Mid, QPalette::Highlight})
        contentPalette.setColor(role, pal.color(role));
    // The palette goes to contentView and not to the page, so the page's changeEvent is not called
    // by it and StyleViews does not start itself again.
    contentView->setPalette(contentPalette);
    const QString labelStyle =
        QStringLiteral("QLabel { color: %1; font-weight: 500; }").arg(pal.color(QPalette::WindowText).name());
    for (QLabel* label : {topLabel, brightnessLabel, favoritesHintLabel, editColorLabel, colorModelLabel})
        label->setStyleSheet(labelStyle);
    for (QLabel* label : manualLabels) label->setStyleSheet(labelStyle);
}

void PickColorPanel::resizeEvent(QResizeEvent* event)
{
    KwPage::resizeEvent(event);
    LayoutColorPanel();
}

void PickColorPanel::changeEvent(QEvent* event)
{
    KwPage::changeEvent(event);
    // contentView is null until BuildView has made it, and StyleViews would then work on null
    // views.
    if ((event->type() == QEvent::PaletteChange || event->type() == QEvent::ApplicationPaletteChange) &&
        contentView)
        StyleViews();
}
