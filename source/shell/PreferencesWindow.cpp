/*
 * Shows the preferences dialog and keeps its controls and the application's settings record in
 * step. A control's signal changes the record through Change, and OnSettingsUpdated then reads the
 * record back into the controls, so the window shows what was stored and not what was typed. While
 * that refresh runs, updating_ is raised, and signals that the controls send in answer are
 * dropped. The window is built once per opening, header first, then pages and cards, and deletes
 * itself on closing, so callbacks that may come late hold a QPointer to it. The main page is
 * reached through gMainPanel, which is tested before use because it may be null.
 */
#include "PreferencesWindow.h"

#include "AppSettingsPanel.h"
#include "HelpPanel.h"
#include "MacDesktopSettings.h"
#include "MainPanel.h"
#include "ShellSettingsTable.h"

#include "appkit/KwAppUtils.h"
#include "appkit/KwSkin.h"
#include "canvas/CanvasView.h"
#include "core/KwAppColor.h"
#include "core/KwFilePath.h"
#include "core/KwLocalize.h"
#include "core/KwMainThread.h"
#include "model/WatermarkSettingsTable.h"

#include <QtCore/QEvent>
#include <QtCore/QRegularExpression>
#include <QtCore/QUrl>
#include <QtCore/QVariantAnimation>
#include <QtGui/QFontMetrics>
#include <QtGui/QHideEvent>
#include <QtGui/QPainter>
#include <QtGui/QRegularExpressionValidator>
#include <QtWidgets/QButtonGroup>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QFrame>
#include <QtWidgets/QGraphicsEffect>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QSlider>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QStyleOption>
#include <QtWidgets/QTabBar>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// Draws the album box faded and grown about its centre: at progress 0 transparent and
// kAlbumBoxGrowth times its size, at 1 as it is.
class AlbumBoxEffect : public QGraphicsEffect
{
public:
    using QGraphicsEffect::QGraphicsEffect;
    // The animation drives this once per frame. The clamp keeps opacity and scale within their end
    // values, and update() asks for the repaint, without which the new progress would not be seen.
    void SetProgress(double progress)
    {
        progress_ = std::clamp(progress, 0.0, 1.0);
        update();
    }
    double Scale() const
    {
        // Falls in a straight line from the growth to 1. With a growth of 3, for example, progress
        // 0.5 gives 3 - 2 x 0.5 = 2, and progress 1 gives exactly 1.
        return PreferencesWindow::kAlbumBoxGrowth - (PreferencesWindow::kAlbumBoxGrowth - 1) * progress_;
    }
    double Opacity() const { return progress_; }

protected:
    // Reports the area of the largest size whatever the progress is. The bounds therefore stay the
    // same during the animation, and a frame drawn at any scale is not cut off at the box's own
    // edge.
    QRectF boundingRectFor(const QRectF& rect) const override
    {
        const double g = PreferencesWindow::kAlbumBoxGrowth;
        const QSizeF size(rect.width() * g, rect.height() * g);
        return QRectF(rect.center() - QPointF(size.width() / 2, size.height() / 2), size);
    }
    void draw(QPainter* painter) override
    {
        QPoint offset;
        const QPixmap picture = sourcePixmap(Qt::LogicalCoordinates, &offset);
        // The pixmap's size is in device pixels while the painter works in logical ones. A picture
        // 320 pixels wide at a ratio of 2 covers 160 units, and without the division the centre
        // used below would be wrong on high-DPI screens.
        const QRectF area(offset, QSizeF(picture.size()) / picture.devicePixelRatio());
        painter->save();
        painter->setOpacity(Opacity());
        // Moves the centre to the origin, scales, and moves back, so the box grows evenly to both
        // sides. Scaling alone would push it away from the painter's origin.
        painter->translate(area.center());
        painter->scale(Scale(), Scale());
        painter->translate(-area.center());
        painter->drawPixmap(offset, picture);
        painter->restore();
    }

private:
    double progress_ = 0;
};

// The window deletes itself when closed. The QPointer then reads null, which lets Open build a new
// window and keeps the other static functions off a dead one.
QPointer<PreferencesWindow> gPreferencesWindow;

// Slider positions over a number's range.
constexpr int kSliderSteps = 1000;

// Mode 1 is dark and -1 follows the desktop; any other mode counts as light. Callers use this
// where they need the skin on show, not the stored mode.
bool EffectiveDark()
{
    const int mode = AppSettingsPanel::GetDarkSkinMode();
    return mode == 1 || (mode == -1 && KwApp_IsDesktopDark());
}

// The one place that ties a Number to its member of the record, used both to read (the refresh)
// and to write (slider and text box). The pointer leads into the record passed in, so it must not
// outlive that record.
float* Field(AppSettings& s, PreferencesWindow::Number number)
{
    switch (number) {
    case PreferencesWindow::Number::JpegQuality: return &s.finalJpegQuality;
    case PreferencesWindow::Number::ScanContrast: return &s.signatureScanContrast;
    case PreferencesWindow::Number::LoupeZoom: return &s.magnifyingGlassZoomLevel;
    case PreferencesWindow::Number::CheckersBrightness: return &s.checkersBrightness2;
    }
    return &s.finalJpegQuality;
}

const char* BoxName(PreferencesWindow::Number number)
{
    switch (number) {
    case PreferencesWindow::Number::JpegQuality: return "finalJpegQualityTextBox";
    case PreferencesWindow::Number::ScanContrast: return "scanContrastTextBox";
    case PreferencesWindow::Number::LoupeZoom: return "magnifyingGlassZoomLevelTextBox";
    case PreferencesWindow::Number::CheckersBrightness: return "checkersBrightnessTextBox";
    }
    return "";
}

const char* SliderName(PreferencesWindow::Number number)
{
    switch (number) {
    case PreferencesWindow::Number::JpegQuality: return "finalJpegQualitySlider";
    case PreferencesWindow::Number::ScanContrast: return "scanContrastSlider";
    case PreferencesWindow::Number::LoupeZoom: return "magnifyingGlassZoomLevelSlider";
    case PreferencesWindow::Number::CheckersBrightness: return "checkersBrightnessSlider";
    }
    return "";
}

// The refresh walks this list and uses the slider and text box of each entry without a null test.
// A number listed here therefore needs a NewSliderBox call in BuildTabs, and one left out would
// never show its stored value.
constexpr PreferencesWindow::Number kNumbers[] = {
    PreferencesWindow::Number::JpegQuality, PreferencesWindow::Number::ScanContrast,
    PreferencesWindow::Number::LoupeZoom, PreferencesWindow::Number::CheckersBrightness};

} // namespace

// ---- Conversions

float PreferencesWindow::Minimum(Number number)
{
    switch (number) {
    case Number::JpegQuality: return ShellSettingsTable::kFinalJpegQuality.minimum;
    case Number::ScanContrast: return WatermarkSettingsTable::kSignatureScanContrast.minimum;
    case Number::LoupeZoom: return ShellSettingsTable::kMagnifyingGlassZoomLevel.minimum;
    case Number::CheckersBrightness: return ShellSettingsTable::kCheckersBrightness.minimum;
    }
    return 0;
}

// The limits come from the settings tables, and the slider mapping and the clamp of typed text
// both use them. A changed limit therefore reaches both controls without an edit here.
float PreferencesWindow::Maximum(Number number)
{
    switch (number) {
    case Number::JpegQuality: return ShellSettingsTable::kFinalJpegQuality.maximum;
    case Number::ScanContrast: return WatermarkSettingsTable::kSignatureScanContrast.maximum;
    case Number::LoupeZoom: return ShellSettingsTable::kMagnifyingGlassZoomLevel.maximum;
    case Number::CheckersBrightness: return ShellSettingsTable::kCheckersBrightness.maximum;
    }
    return 1;
}

// Turns a stored value into the text of its box. A quality of 0.954 becomes 95.4; a checkers
// brightness runs from -1 to 1 and is shown as 0 to 100, so 0 reads as 50. The loupe's zoom is
// shown unscaled. ValueForText is the way back, and the two formulas must change together.
QString PreferencesWindow::TextForValue(Number number, float value)
{
    double shown = value;
    if (number == Number::JpegQuality || number == Number::ScanContrast) shown = double(value) * 100;
    if (number == Number::CheckersBrightness) shown = (double(value) * 0.5 + 0.5) * 100;
    if (!std::isfinite(shown)) shown = 0;
    // Rounding comes before the test for zero, because a tiny negative such as -0.001 only turns
    // into a negative zero here.
    shown = std::round(shown * 100) / 100;
    if (shown == 0) shown = 0; // no "-0"
    // Two fixed decimals guarantee a decimal point, so removing trailing zeros stops there at the
    // latest: "100.00" becomes "100." and then "100". Without the point the loop would cut 100
    // down to 1.
    QString text = QString::number(shown, 'f', 2);
    while (text.endsWith(QLatin1Char('0'))) text.chop(1);
    if (text.endsWith(QLatin1Char('.'))) text.chop(1);
    return text;
}

// Reads the number at the start of the text and ignores what follows, then undoes the scaling of
// TextForValue: "95,4" gives 95.4 and is stored as 0.954, and 50 for the checkers gives 2 x 50 /
// 100 - 1 = 0. The result is held within the setting's limits, so any text yields a value that can
// be stored.
float PreferencesWindow::ValueForText(Number number, const QString& text)
{
    // The leading decimal number of the text (a comma counts as the decimal point); none gives 0.
    static const QRegularExpression leading(QStringLiteral("^\\s*([-+]?(\\d+([.,]\\d*)?|[.,]\\d+))"));
    const QRegularExpressionMatch match = leading.match(text);
    double typed = 0;
    if (match.hasMatch()) {
        QString digits = match.captured(1);
        digits.replace(QLatin1Char(','), QLatin1Char('.'));
        typed = digits.toDouble();
        // A run of digits too long for a double converts to infinity. It counts as a typed 0 and
        // is then brought into range like any other number.
        if (!std::isfinite(typed)) typed = 0;
    }
    double value = typed;
    if (number == Number::JpegQuality || number == Number::ScanContrast) value = typed / 100;
    if (number == Number::CheckersBrightness) value = 2 * typed / 100 - 1;
    return float(std::clamp(value, double(Minimum(number)), double(Maximum(number))));
}

// Works out the header without touching a widget. From a width of 800 the tabs share one row with
// the buttons; below that they move to a second row and the header grows from 52 to 96. At width
// 860 with short titles the tabs get 540, starting at x = 160; at 540 they are cut to 516,
// starting at 12.
PreferencesWindow::HeaderGeometry PreferencesWindow::LayoutHeader(int width, int tabsWidth)
{
    HeaderGeometry geometry;
    const bool wide = width >= 800;
    geometry.height = wide ? 52 : 96;
    // The 264 leaves at least 132 on each side of the centred tabs. That clears the Defaults
    // button, which ends at 88, and the Done button, which begins 116 from the right edge. In the
    // narrow form the tabs have their own row and need only a margin of 12.
    const int most = std::max(0, width - (wide ? 264 : 24));
    const int tabs = std::max(0, std::min(std::max(tabsWidth, 540), most));
    geometry.tabs = QRect((width - tabs) / 2, wide ? 10 : 54, tabs, 32);
    return geometry;
}

// ---- The window

PreferencesWindow::PreferencesWindow(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("AppSettingsPanel"));
    setWindowTitle(tr("Preferences"));
    setAttribute(Qt::WA_DeleteOnClose);
    setSizeGripEnabled(true);
    setMinimumSize(540, 420);
    setMaximumSize(2400, 2400);
    resize(860, 640);
    // Taken once per window and kept, since the reset handler passes this record on when the user
    // confirms.
    defaultSettings_ = AppSettingsPanel::TakeDefaultSettings();
    Build();
    // Build leaves the controls without values, and this first refresh fills them. The refresh
    // also sets settingsGotChanged_, so the flag is cleared afterwards and from then on stands for
    // refreshes after the opening.
    OnSettingsUpdated();
    settingsGotChanged_ = false;
}

PreferencesWindow::~PreferencesWindow()
{
    // The checkers belong to the main page: they never go down with this window.
    RevealCheckers(false);
}

void PreferencesWindow::RevealCheckers(bool on)
{
    // The flag makes the calls to the main page strictly alternate: a second reveal, or a hide
    // with nothing revealed, does nothing. The slider's release, the hide event and the destructor
    // can therefore all ask for the hiding. Without a main page the flag stays as it was.
    if (on == checkersRevealed_ || !gMainPanel) return;
    checkersRevealed_ = on;
    if (on)
        gMainPanel->RevealCheckersView(this);
    else
        gMainPanel->UnRevealCheckersView();
}

void PreferencesWindow::hideEvent(QHideEvent* event)
{
    // The window can be hidden while the slider is still held, and then the release may not arrive
    // to cover the checkers again.
    RevealCheckers(false);
    QDialog::hideEvent(event);
}

// Keeps at most one window: a second call brings the open one to the front with its current tab
// and contents. The parent only matters for the call that creates it.
PreferencesWindow* PreferencesWindow::Open(QWidget* parent)
{
    KW_ASSERT_MAIN_THREAD();
    if (!gPreferencesWindow) gPreferencesWindow = new PreferencesWindow(parent);
    gPreferencesWindow->show();
    gPreferencesWindow->raise();
    gPreferencesWindow->activateWindow();
    return gPreferencesWindow;
}

PreferencesWindow* PreferencesWindow::Current()
{
    return gPreferencesWindow;
}

void PreferencesWindow::CloseCurrent()
{
    if (gPreferencesWindow) gPreferencesWindow->close();
}

// The order matters. The tab pages are put into pages_, so it must exist before BuildTabs, and
// SwitchTab needs both the tab bar from the header and the finished pages. LayoutTabs comes last
// because it places the help button too.
void PreferencesWindow::Build()
{
    BuildHeader();
    pages_ = new QStackedWidget(this);
    pages_->setObjectName(QStringLiteral("scrollView"));
    BuildTabs();

    helpButton_ = new QToolButton(this);
    helpButton_->setObjectName(QStringLiteral("prefsHelpButton"));
    helpButton_->setText(QStringLiteral("?"));
    helpButton_->setToolTip(tr("Tessaro+ Manual"));
    helpButton_->setAccessibleName(tr("Tessaro+ Manual"));
    helpButton_->setFixedSize(36, 36);
    connect(helpButton_, &QToolButton::clicked, this, [] {
        if (gMainPanel) HelpPanel::OpenManual(gMainPanel);
    });
    SwitchTab(0);
    LayoutTabs();
}

void PreferencesWindow::BuildHeader()
{
    header_ = new QFrame(this);
    header_->setObjectName(QStringLiteral("preferencesHeader"));
    header_->setAutoFillBackground(true);
    defaultsButton_ = new QPushButton(tr("Defaults"), header_);
    defaultsButton_->setObjectName(QStringLiteral("defaultsButton"));
    defaultsButton_->setFixedSize(72, 32);
    connect(defaultsButton_, &QPushButton::clicked, this, &PreferencesWindow::OnResetToDefaultsButton);
    tabs_ = new QTabBar(header_);
    tabs_->setObjectName(QStringLiteral("preferencesTabs"));
    tabs_->setExpanding(true);
    tabs_->setDrawBase(false);
    // The titles must stand in the order in which BuildTabs calls NewTab, as one index selects
    // both the tab and its page. The doubled ampersand shows as a single one; alone it would mark
    // a shortcut key.
    for (const QString& title : {tr("General"), tr("Export"), tr("Canvas && UI"), tr("Advanced")})
        tabs_->addTab(title);
    // Connected after the titles are added, because the bar makes its first tab current by itself
    // while pages_ does not exist yet.
    connect(tabs_, &QTabBar::currentChanged, this, &PreferencesWindow::SwitchTab);
    sunMoonButton_ = new QToolButton(header_);
    sunMoonButton_->setObjectName(QStringLiteral("sunMoonButton"));
    sunMoonButton_->setFixedSize(32, 32);
    connect(sunMoonButton_, &QToolButton::clicked, this, &PreferencesWindow::OnSunMoonToggle);
    doneButton_ = new QPushButton(tr("Done"), header_);
    doneButton_->setObjectName(QStringLiteral("doneButton"));
    doneButton_->setFixedSize(60, 32);
    // Push buttons in a dialog are auto-default unless told otherwise, and Enter in a text box
    // could then press one. Here Enter should only commit the text, so the header buttons and the
    // card buttons all switch this off.
    doneButton_->setAutoDefault(false);
    defaultsButton_->setAutoDefault(false);
    // A click on Done must find the text box still being edited (Done then only commits it).
    doneButton_->setFocusPolicy(Qt::NoFocus);
    QFont doneFont = doneButton_->font();
    doneFont.setBold(true);
    doneButton_->setFont(doneFont);
    connect(doneButton_, &QPushButton::clicked, this, &PreferencesWindow::OnDoneButton);
    auto* separator = new QFrame(header_);
    separator->setObjectName(QStringLiteral("headerSeparator"));
    separator->setFrameShape(QFrame::HLine);
    separator->setFrameShadow(QFrame::Plain);
}

// Makes a scrollable page and returns the layout that sections and cards are added to. The page
// joins pages_ and tabPages_ in the same call, which keeps their indices equal; SwitchTab relies
// on that. Callers finish with a stretch so that the cards stay at the top.
QVBoxLayout* PreferencesWindow::NewTab(const QString& name)
{
    auto* scroll = new QScrollArea(pages_);
    scroll->setObjectName(name);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget(scroll);
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(24, 16, 24, 16);
    layout->setSpacing(8);
    scroll->setWidget(content);
    pages_->addWidget(scroll);
    tabPages_.append(scroll);
    return layout;
}

void PreferencesWindow::AddSection(QVBoxLayout* tab, const QString& title)
{
    // The first heading of a tab has nothing above it to be set apart from, so only later ones get
    // the extra gap.
    if (tab->count() > 0) tab->addSpacing(14);
    auto* label = new QLabel(title.toUpper(), tab->parentWidget());
    label->setObjectName(QStringLiteral("sectionHeader"));
    QFont font = label->font();
    font.setPointSizeF(font.pointSizeF() * 0.85);
    font.setBold(true);
    label->setFont(font);
    label->setContentsMargins(4, 0, 0, 0);
    label->setForegroundRole(QPalette::PlaceholderText);
    tab->addWidget(label);
}

// Builds one row with title and description on the left and the control on the right. The texts
// take the spare width and the description wraps, so a narrow window makes the card taller instead
// of pushing the control out. A null control gives a card of text alone.
QFrame* PreferencesWindow::AddCard(QVBoxLayout* tab, const QString& title, const QString& description,
                                   QWidget* control)
{
    auto* card = new QFrame(tab->parentWidget());
    card->setObjectName(QStringLiteral("preferenceCard"));
    card->setFrameShape(QFrame::StyledPanel);
    card->setMinimumHeight(54);
    card->setProperty("cardTitle", title);
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(16, 10, 16, 10);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* titleLabel = new QLabel(title, card);
    titleLabel->setObjectName(QStringLiteral("cardTitle"));
    QFont titleFont = titleLabel->font();
    titleFont.setWeight(QFont::DemiBold);
    titleLabel->setFont(titleFont);
    texts->addWidget(titleLabel);
    auto* descriptionLabel = new QLabel(description, card);
    descriptionLabel->setObjectName(QStringLiteral("cardDescription"));
    descriptionLabel->setWordWrap(true);
    descriptionLabel->setForegroundRole(QPalette::PlaceholderText);
    texts->addWidget(descriptionLabel);
    row->addLayout(texts, 1);
    if (control) {
        // The control was made as a child of the window and now belongs to the card, so it scrolls
        // with its page and is deleted with it.
        control->setParent(card);
        row->addSpacing(16);
        row->addWidget(control, 0, Qt::AlignVCenter | Qt::AlignRight);
    }
    tab->addWidget(card);
    return card;
}

// The member pointer names the record's flag that the switch writes. A null field is for switches
// whose state lies elsewhere, and the caller then connects its own handler. The name is also the
// key under which OnSettingsUpdated finds the switch, so one made with a field must be listed
// there as well, or it would not show the stored value.
QCheckBox* PreferencesWindow::NewSwitch(const QString& name, bool AppSettings::*field)
{
    auto* box = new QCheckBox(this);
    box->setObjectName(name);
    switches_.insert(name, box);
    if (field) {
        connect(box, &QCheckBox::toggled, this,
                [this, field](bool on) { Change([field, on](AppSettings& s) { s.*field = on; }); });
    }
    return box;
}

// Makes the slider and text box that edit one number. Neither updates the other directly: each
// writes the record, and the refresh that follows moves both. They are stored under the number,
// where the refresh and ActiveTextBox look them up.
QWidget* PreferencesWindow::NewSliderBox(Number number)
{
    auto* box = new QWidget(this);
    box->setFixedSize(236, 32);
    auto* slider = new QSlider(Qt::Horizontal, box);
    slider->setObjectName(QString::fromLatin1(SliderName(number)));
    slider->setRange(0, kSliderSteps);
    slider->setGeometry(0, 2, 168, 28);
    auto* text = new QLineEdit(box);
    text->setObjectName(QString::fromLatin1(BoxName(number)));
    text->setGeometry(178, 2, 58, 28);
    text->setAlignment(Qt::AlignCenter);
    // Digits, one sign and one decimal point (or comma) only.
    text->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[-+]?\\d*[.,]?\\d*")), text));
    sliders_.insert(int(number), slider);
    boxes_.insert(int(number), text);
    connect(slider, &QSlider::valueChanged, this,
            [this, number](int position) { OnNumberSlider(number, position); });
    if (number == Number::CheckersBrightness) {
        // While the slider is held the checkers and their veil cover this window, so the brightness is
        // seen as it changes.
        connect(slider, &QSlider::sliderPressed, this, [this] { RevealCheckers(true); });
        connect(slider, &QSlider::sliderReleased, this, [this] { RevealCheckers(false); });
    }
    // Emitted on Enter and when the focus leaves. The validator's pattern also accepts an empty
    // text, so an emptied box reaches the handler too and gets its stored value back.
    connect(text, &QLineEdit::editingFinished, this, [this, number] { OnNumberTyped(number); });
    // Enter gives up the focus as well. The refresh skips a box that has it, and Done would
    // otherwise take the box for one still being edited.
    connect(text, &QLineEdit::returnPressed, text, &QLineEdit::clearFocus);
    return box;
}

// The button is stored under its translated title, the key GetCardButton expects. Titles must
// therefore differ, since a second button of the same title would replace the first in the table.
QPushButton* PreferencesWindow::NewCardButton(const QString& title, int width)
{
    auto* button = new QPushButton(title, this);
    button->setFixedSize(width, 32);
    button->setAutoDefault(false);
    cardButtons_.insert(title, button);
    return button;
}

void PreferencesWindow::BuildTabs()
{
    // ---- General
    QVBoxLayout* general = NewTab(QStringLiteral("tabGeneral"));
    AddSection(general, tr("Startup & Updates"));
    // No field is given because this state is kept by the desktop and not in the settings record.
    // The handler listens to clicked, which setChecked does not emit, so a refresh of the switch
    // never asks for a change of the login item.
    launchAtLogin_ = NewSwitch(QStringLiteral("launchAtLoginSwitch"), nullptr);
    connect(launchAtLogin_, &QCheckBox::clicked, this, &PreferencesWindow::OnLaunchAtLogin);
    QFrame* loginCard =
        AddCard(general, tr("Launch at Login"), MacDesktopSettings::loginItemDescription(), launchAtLogin_);
    // The description shows the login item's current status, so its label is kept for
    // RefreshLaunchAtLogin to rewrite.
    launchAtLoginDescription_ = loginCard->findChild<QLabel*>(QStringLiteral("cardDescription"));
    QPushButton* updates = NewCardButton(tr("Check for Updates…"), 170);
    connect(updates, &QPushButton::clicked, this, [] { MacDesktopSettings::checkForUpdates(); });
    AddCard(general, tr("Software Updates"),
            tr("Open the official Linux release page for the latest download and release notes."), updates);

    AddSection(general, tr("Appearance & Sizing"));
    // Makes a row of joined buttons of which one is checked. Titles and ids run in parallel, and
    // the id is what the handlers receive and what the refresh uses to find the button to check.
    // The group belongs to the row and goes with it.
    auto segments = [this](QButtonGroup*& group, const QStringList& titles, const QList<int>& ids,
                           int width) {
        auto* row = new QWidget(this);
        row->setFixedSize(width, 30);
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        group = new QButtonGroup(row);
        group->setExclusive(true);
        for (int i = 0; i < titles.size(); ++i) {
            auto* button = new QToolButton(row);
            button->setText(titles[i]);
            button->setCheckable(true);
            button->setToolButtonStyle(Qt::ToolButtonTextOnly);
            button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
            group->addButton(button, ids[i]);
            layout->addWidget(button);
        }
        return row;
    };
    QWidget* appearance = segments(appearance_, {tr("System"), tr("Light"), tr("Dark")}, {0, 1, 2}, 220);
    // A button group keeps -1 for itself: the buttons' ids are the modes plus 1.
    connect(appearance_, &QButtonGroup::idClicked, this, [this](int id) {
        if (updating_) return;
        // Ids 0, 1 and 2 become the modes -1 (system), 0 (light) and 1 (dark). The refresh and
        // GetAppearanceButton add the 1 back.
        AppSettingsPanel::SetDarkSkinMode(id - 1);
        SyncAllSunMoonControls();
        OnSettingsUpdated();
    });
    AddCard(general, tr("Appearance"),
            tr("Choose whether Tessaro+ uses the desktop's appearance, light mode, or dark mode."),
            appearance);
    QWidget* barSize =
        segments(navBarSize_, {tr("Small (13\")"), tr("Medium"), tr("Large (TV)")}, {0, 1, 2}, 260);
    connect(navBarSize_, &QButtonGroup::idClicked, this, [this](int size) {
        if (updating_) return;
        AppSettingsPanel::SetNavBarIconSize(size);
        OnSettingsUpdated();
    });
    AddCard(general, tr("Bottom Nav Bar Size"),
            tr("Adjust toolbar height and icon sizes for your display (laptops to large external monitors)."),
            barSize);

    AddSection(general, tr("Feedback & Notifications"));
    QCheckBox* sounds = NewSwitch(QStringLiteral("enableSoundsSwitch"), &AppSettings::enableFeedbackSounds4);
    // Qt emits toggled before clicked, so the record already holds the new choice when the sound
    // is asked for. Listening to clicked also keeps a refresh of the switch silent.
    connect(sounds, &QCheckBox::clicked, this, [](bool on) {
        if (on && gMainPanel) gMainPanel->PlayFeedbackSound(3);
    });
    AddCard(general, tr("Sound Effects"), tr("Play audio feedback for user actions and button clicks."),
            sounds);
    // Haptic feedback: no desktop here gives any, so its switch is not offered (the record keeps it).
    AddCard(general, tr("Warn About Generic Names"),
            tr("Show a warning before saving watermarks named 'My Text' or other defaults."),
            NewSwitch(QStringLiteral("warnAboutGenericNamesSwitch"), &AppSettings::warnAboutGenericNames));

    AddSection(general, tr("Application Data"));
    QPushButton* dataFolder = NewCardButton(tr("Open Folder…"), 130);
    connect(dataFolder, &QPushButton::clicked, this,
            [] { KwApp_OpenURL(QUrl::fromLocalFile(KwFilePath::GetAppGroupPath().GetQString())); });
    AddCard(general, tr("Data Folder"),
            tr("Open the folder that holds your watermarks, settings and custom fonts."), dataFolder);
    general->addStretch(1);

    // ---- Export
    QVBoxLayout* exporting = NewTab(QStringLiteral("tabExport"));
    AddSection(exporting, tr("Compression & Quality"));
    // The export options watermark names and shows its own quality the same way.
    AddCard(exporting, tr("JPEG Quality"),
            tr("Balance between exported image clarity and file size (default: 95%)."),
            NewSliderBox(Number::JpegQuality));
    AddCard(exporting, tr("Pressito® Compression"),
            tr("Smaller JPEG files with the same picture: optimised coding and a progressive scan "
               "(slower export speed)."),
            NewSwitch(QStringLiteral("betterJpegCompressionSwitch"), &AppSettings::betterJpegCompression));
    AddSection(exporting, tr("Metadata & Privacy"));
    AddCard(exporting, tr("Remove GPS Location Metadata"),
            tr("Strip latitude and longitude coordinates from exported photos for privacy."),
            NewSwitch(QStringLiteral("removeGPSLocationSwitch"), &AppSettings::removeGPSLocationMetadata));
    AddCard(
        exporting, tr("Preserve Creation Date"),
        tr("Keep original photo date and time in exported file creation attributes."),
        NewSwitch(QStringLiteral("keepOriginalCreatedDateSwitch"), &AppSettings::keepOriginalCreatedDate));
    AddCard(
        exporting, tr("Preserve Modification Date"),
        tr("Keep original photo timestamp in exported file modification attributes."),
        NewSwitch(QStringLiteral("keepOriginalModifiedDateSwitch"), &AppSettings::keepOriginalModifiedDate));
    AddSection(exporting, tr("Export Destination"));
    exportFolderTextBox_ = new QLineEdit(this);
    exportFolderTextBox_->setObjectName(QStringLiteral("exportFolderTextBox"));
    exportFolderTextBox_->setFixedSize(160, 28);
    exportFolderTextBox_->setAlignment(Qt::AlignCenter);
    connect(exportFolderTextBox_, &QLineEdit::editingFinished, this, &PreferencesWindow::OnExportFolderTyped);
    connect(exportFolderTextBox_, &QLineEdit::returnPressed, exportFolderTextBox_, &QLineEdit::clearFocus);
    AddCard(exporting, tr("Default Subfolder Name"),
            tr("Subfolder name where exported photos are saved (default: Tessaro+)."), exportFolderTextBox_);
    QPushButton* reveal = NewCardButton(tr("Reveal in File Manager"), 170);
    connect(reveal, &QPushButton::clicked, this, [] {
        if (gMainPanel) gMainPanel->OnCatalystRevealOutputFolder();
    });
    AddCard(exporting, tr("Export Folder in File Manager"),
            tr("Open the folder containing your most recently exported photos in the file manager."), reveal);
    exporting->addStretch(1);

    // ---- Canvas & UI
    QVBoxLayout* canvas = NewTab(QStringLiteral("tabCanvas"));
    AddSection(canvas, tr("Canvas Display"));
    QCheckBox* retina = NewSwitch(QStringLiteral("retinaPreviewSwitch"), &AppSettings::retinaPreview);
    connect(retina, &QCheckBox::clicked, this, [] {
        // The photo and the watermarks are drawn again at the new scale.
        if (!gMainPanel) return;
        // The photo is loaded again only when there is one; the watermarks are redrawn in either
        // case. As with the sounds, clicked follows toggled, so the new setting is already in the
        // record.
        if (gMainPanel->HasMediaToWatermark()) gMainPanel->LoadCurrentPhoto();
        gMainPanel->GetCanvasView()->ReloadWatermarks();
    });
    AddCard(canvas, tr("Retina Preview Quality"),
            tr("Render ultra-sharp full resolution previews on Retina and high-DPI monitors."), retina);
    AddCard(canvas, tr("Transparency Checkers Brightness"),
            tr("Adjust the contrast and brightness of the canvas background."),
            NewSliderBox(Number::CheckersBrightness));
    AddCard(canvas, tr("Loupe Magnification Level"),
            tr("Magnification power (1× to 10×) when inspecting watermark placement and details."),
            NewSliderBox(Number::LoupeZoom));
    AddSection(canvas, tr("Guidance & Tips"));
    photoTips_ = NewSwitch(QStringLiteral("showPhotoTipsSwitch"), nullptr);
    // This flag has its own entry in the settings table and does not pass through Change. It
    // therefore needs its own test of updating_, as the refresh also sets the switch and toggled
    // would write the value back.
    connect(photoTips_, &QCheckBox::toggled, this, [this](bool on) {
        if (updating_) return;
        (void)ShellSettingsTable::kShowPhotoTips.Set(on);
        OnSettingsUpdated();
    });
    AddCard(canvas, tr("Show Photo Tips on Import"),
            tr("Display helpful guidance, dimensions, and metadata advice when opening images."), photoTips_);
    canvas->addStretch(1);

    // ---- Advanced
    QVBoxLayout* advanced = NewTab(QStringLiteral("tabAdvanced"));
    AddSection(advanced, tr("Color & Scanning"));
    AddCard(advanced, tr("Use the System Color Dialog"),
            tr("Open the standard color dialog instead of the built-in color swatch palette."),
            NewSwitch(QStringLiteral("useAppleColorPickerSwitch"), &AppSettings::useAppleColorPicker));
    AddCard(advanced, tr("Signature Scan Contrast"),
            tr("Contrast threshold for isolating signatures and handwritten ink from paper."),
            NewSliderBox(Number::ScanContrast));
    AddSection(advanced, tr("Diagnostics & Support"));
    AddCard(advanced, tr("Diagnostic Feedback"),
            tr("Include diagnostic metadata when reporting issues or sending support emails."),
            NewSwitch(QStringLiteral("extraTesterSwitch"), &AppSettings::extraTesterFeedback));
    AddSection(advanced, tr("Reset Preferences"));
    QPushButton* reset = NewCardButton(tr("Reset Defaults…"), 140);
    reset->setObjectName(QStringLiteral("resetDefaultsButton"));
    // Called only once the object name is set, because the function finds the button by that name.
    // The button already has its fixed size, which the sampling of its face depends on.
    DressResetButton();
    connect(reset, &QPushButton::clicked, this, &PreferencesWindow::OnResetToDefaultsButton);
    AddCard(advanced, tr("Reset All Preferences to Defaults"),
            tr("Restores all settings, sliders, and suppressed alerts to their factory defaults."), reset);
    advanced->addStretch(1);
}

QWidget* PreferencesWindow::GetTabPage(int index) const
{
    return tabPages_.value(index);
}

// Takes a mode from -1 to 1, not a button id. Another mode, or a call before the tabs are built,
// gives null.
QAbstractButton* PreferencesWindow::GetAppearanceButton(int mode) const
{
    return appearance_ ? appearance_->button(mode + 1) : nullptr;
}

QAbstractButton* PreferencesWindow::GetNavBarSizeButton(int size) const
{
    return navBarSize_ ? navBarSize_->button(size) : nullptr;
}

QAbstractButton* PreferencesWindow::GetCardButton(const QString& title) const
{
    return cardButtons_.value(title);
}

// Serves both callers in the code and the tab bar's own signal. Setting the bar's index makes it
// emit currentChanged, which enters here a second time; the indices are equal by then, so it goes
// no deeper. Indices without a page, such as the -1 of an empty bar, are ignored.
void PreferencesWindow::SwitchTab(int index)
{
    if (index < 0 || index >= tabPages_.size()) return;
    if (tabs_->currentIndex() != index) tabs_->setCurrentIndex(index);
    pages_->setCurrentIndex(index);
}

int PreferencesWindow::GetTab() const
{
    return pages_->currentIndex();
}

void PreferencesWindow::LayoutTabs()
{
    const int w = width();
    if (w < 100 || height() < 100) return;
    // The tabs' natural width: each title at its bold width plus 24.
    QFont bold = tabs_->font();
    bold.setBold(true);
    const QFontMetrics metrics(bold);
    int natural = 0;
    for (int i = 0; i < tabs_->count(); ++i) natural += metrics.horizontalAdvance(tabs_->tabText(i)) + 24;
    const HeaderGeometry geometry = LayoutHeader(w, natural);
    header_->setGeometry(0, 0, w, geometry.height);
    defaultsButton_->move(16, 10);
    sunMoonButton_->move(w - 46, 10);
    // Done is 60 wide and so ends 56 from the right edge, 10 before the sun and moon button, which
    // takes the 32 from there to a margin of 14. A changed button size needs new offsets here and
    // a look at the reserve in LayoutHeader.
    doneButton_->move(w - 116, 10);
    tabs_->setGeometry(geometry.tabs);
    if (auto* separator = header_->findChild<QFrame*>(QStringLiteral("headerSeparator")))
        separator->setGeometry(0, geometry.height - 1, w, 1);
    pages_->setGeometry(0, geometry.height, w, std::max(100, height() - geometry.height));
    helpButton_->move(w - 52, height() - 52);
    // The pages fill the whole area under the header, so the help button lies over them and must
    // stay on top to be seen and clicked.
    helpButton_->raise();
}

void PreferencesWindow::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    LayoutTabs();
}

// Finds a red that can be read on the reset button. It paints the button's face into an image,
// then adjusts the error colour against the palette's button colour and against the painted rows
// behind the text. BuildTabs calls it once, and changeEvent again at each change of palette or
// style.
void PreferencesWindow::DressResetButton()
{
    auto* reset = findChild<QPushButton*>(QStringLiteral("resetDefaultsButton"));
    // Change events can arrive while the window is still being built, before there is a button to
    // dress.
    if (!reset) return;
    // The face as the style paints it: a style shades the palette's button colour (lighter in the dark
    // skin), and the text must read on every line of it it crosses.
    // The window's palette: at a change of skin the window has its new colours before the button has.
    QStyleOptionButton option;
    option.initFrom(reset);
    option.palette = palette();
    option.state |= QStyle::State_Raised;
    option.rect = QRect(QPoint(), reset->size());
    QImage face(option.rect.size(), QImage::Format_RGB32);
    // A style may leave corners or edges of the face unpainted. Filling first with the window's
    // colour gives those pixels the background they have on screen, where a new QImage would hold
    // undefined data.
    face.fill(palette().color(QPalette::Window));
    {
        QPainter painter(&face);
        reset->style()->drawControl(QStyle::CE_PushButtonBevel, &option, &painter, reset);
    }
    QColor red = KwApp_GetColor("#UI-ERROR-COLOR", QColor(0xd9, 0x3a, 0x30));
    red = KwApp_MakeReadableColor(red, palette().color(QPalette::Button));
    // Samples the middle column over the middle half of the height, where the text lies: rows 8 to
    // 24 of the 32. Each row starts from the colour the previous one left, so the red moves on
    // step by step along a shaded face.
    for (int y = face.height() / 4; y <= face.height() * 3 / 4; ++y)
        red = KwApp_MakeReadableColor(red, face.pixelColor(face.width() / 2, y));
    if (reset->palette().color(QPalette::ButtonText) == red) return;
    // The text's colour alone: the face and the rest follow the skin.
    QPalette palette;
    palette.setColor(QPalette::ButtonText, red);
    reset->setPalette(palette);
}

void PreferencesWindow::changeEvent(QEvent* event)
{
    QDialog::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange) DressResetButton();
    // The login state may have changed while the window was in the background.
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) RefreshLaunchAtLogin();
}

// ---- The record and the controls

void PreferencesWindow::Change(const std::function<void(AppSettings&)>& change)
{
    // A control set by the refresh reports its new value: that is the record's already.
    if (updating_) return;
    // Record first, then the refresh. Whatever the record ends up holding is what the controls
    // show, even where it differs from the user's input.
    AppSettingsPanel::ChangeAppSettings(change);
    OnSettingsUpdated();
}

// Copies the stored settings into the controls. It is the one way values reach them, so code that
// changes a setting calls this afterwards instead of setting a widget. Boxes with the focus keep
// their text, so that a refresh does not overwrite what is being typed.
void PreferencesWindow::OnSettingsUpdated()
{
    KW_ASSERT_MAIN_THREAD();
    if (updating_) return;
    // The setters below make sliders and switches emit their signals, and the handlers must ignore
    // them. Otherwise a slider would write back its rounded position: in a range of 0 to 1, a
    // stored 0.9546 sits at 955 and would return as 0.955. The count has to come down again at the
    // end, so no return may be added in between.
    ++updating_;
    ++refreshCount_;
    const AppSettings s = AppSettingsPanel::GetAppSettings();
    for (const Number number : kNumbers) {
        AppSettings copy = s;
        const float value = *Field(copy, number);
        const float low = Minimum(number), high = Maximum(number);
        // The place within the limits, from 0 to 1. Equal limits would divide by zero and put the
        // slider at its start instead. With limits of 0 and 1, a value of 0.954 lands on position
        // 954 of 1000.
        const double fraction = high > low ? (double(value) - low) / (double(high) - low) : 0;
        sliders_[int(number)]->setValue(int(std::lround(std::clamp(fraction, 0.0, 1.0) * kSliderSteps)));
        QLineEdit* box = boxes_[int(number)];
        if (!box->hasFocus()) box->setText(TextForValue(number, value));
    }
    const struct
    {
        const char* name;
        bool value;
    } switches[] = {{"retinaPreviewSwitch", s.retinaPreview},
                    {"removeGPSLocationSwitch", s.removeGPSLocationMetadata},
                    {"betterJpegCompressionSwitch", s.betterJpegCompression},
                    {"keepOriginalCreatedDateSwitch", s.keepOriginalCreatedDate},
                    {"keepOriginalModifiedDateSwitch", s.keepOriginalModifiedDate},
                    {"enableSoundsSwitch", s.enableFeedbackSounds4},
                    {"warnAboutGenericNamesSwitch", s.warnAboutGenericNames},
                    {"useAppleColorPickerSwitch", s.useAppleColorPicker},
                    {"extraTesterSwitch", s.extraTesterFeedback}};
    // The lookup result is used without a test, so each name in the table must match one given to
    // NewSwitch in BuildTabs, letter for letter.
    for (const auto& entry : switches) switches_[QString::fromLatin1(entry.name)]->setChecked(entry.value);
    photoTips_->setChecked(ShellSettingsTable::kShowPhotoTips.Get());
    // A stored mode other than 0 or 1 is shown as System, and a bar size out of range as the
    // nearest button, so each group has a checked button whatever the record holds.
    const int mode = s.darkSkinMode == 0 || s.darkSkinMode == 1 ? s.darkSkinMode : -1;
    if (QAbstractButton* button = appearance_->button(mode + 1)) button->setChecked(true);
    if (QAbstractButton* button = navBarSize_->button(std::clamp(s.navBarIconSize, 0, 2)))
        button->setChecked(true);
    // An empty album name becomes the default; an invalid one is kept and shown.
    (void)AppSettingsPanel::ValidateExportFolderName();
    // The name is read from the record again, not from the copy s, because the validation just
    // above may have replaced it after s was taken.
    if (!exportFolderTextBox_->hasFocus())
        exportFolderTextBox_->setText(
            QString::fromStdString(AppSettingsPanel::GetAppSettings().exportFolderName));
    RefreshLaunchAtLogin();
    RefreshSunMoon();
    settingsGotChanged_ = true;
    defaultsButton_->setEnabled(true);
    if (gMainPanel) gMainPanel->UpdateCheckersView();
    --updating_;
}

void PreferencesWindow::OnNumberSlider(Number number, int position)
{
    const float low = Minimum(number), high = Maximum(number);
    const float value = float(low + (double(high) - low) * position / kSliderSteps);
    Change([number, value](AppSettings& s) { *Field(s, number) = value; });
}

void PreferencesWindow::OnNumberTyped(Number number)
{
    QLineEdit* box = boxes_[int(number)];
    const QString text = box->text();
    if (!text.isEmpty()) {
        // Read before the focus is given up, since losing it can run this handler again and the
        // refresh then rewrites the box.
        const float value = ValueForText(number, text);
        // The box shows the stored value even when the value did not change (typed 120 over 100).
        box->clearFocus();
        Change([number, value](AppSettings& s) { *Field(s, number) = value; });
    }
    // Needed for an emptied box, where nothing was changed and no refresh has run: it puts the
    // stored value back.
    OnSettingsUpdated();
}

// Stores the typed folder name, then compares what the box shows after the refresh with what was
// typed. Only a name that was refused or replaced leads on to the animation.
void PreferencesWindow::OnExportFolderTyped()
{
    const QString typed = exportFolderTextBox_->text();
    const std::string name = typed.toStdString();
    // The refresh leaves a focused box alone. Without this the box would keep the typed text, and
    // the comparison below would miss a replaced name.
    exportFolderTextBox_->clearFocus();
    Change([&name](AppSettings& s) { s.exportFolderName = name; });
    const bool valid = AppSettingsPanel::ValidateExportFolderName();
    OnSettingsUpdated();
    // Both tests are needed. An emptied box has the default name by now, which is valid but not
    // what was typed; an invalid name is kept as typed, and only the validation tells.
    if (valid && exportFolderTextBox_->text() == typed) return;
    // Not kept as typed: the box shows what the record holds, and says so by fading in as it shrinks.
    if (albumBoxAnimation_) albumBoxAnimation_->stop();
    QLineEdit* box = exportFolderTextBox_;
    auto* effect = new AlbumBoxEffect(box);
    // The box takes ownership of the effect and deletes the one it had. An earlier animation may
    // have lost its effect this way, which is why the frame handler holds a QPointer.
    box->setGraphicsEffect(effect);
    auto* animation = new QVariantAnimation(box);
    animation->setStartValue(0.0);
    animation->setEndValue(1.0);
    animation->setDuration(int(kAlbumBoxAnimation * 1000));
    const QPointer<AlbumBoxEffect> watched(effect);
    connect(animation, &QVariantAnimation::valueChanged, box, [watched](const QVariant& value) {
        if (watched) watched->SetProgress(value.toDouble());
    });
    // Removing the effect at the end deletes it and lets the box draw itself directly again.
    // Stopping an animation early does not emit finished, so a restart does not strip the new
    // effect.
    connect(animation, &QAbstractAnimation::finished, box, [box] { box->setGraphicsEffect(nullptr); });
    albumBoxAnimation_ = animation;
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

// Reads the effect that is on the box now. With none, before the first animation or after one has
// ended, the box is at its normal size and the answer is 1; AlbumBoxOpacity works the same way.
double PreferencesWindow::AlbumBoxScale() const
{
    const auto* effect = exportFolderTextBox_
                             ? dynamic_cast<const AlbumBoxEffect*>(exportFolderTextBox_->graphicsEffect())
                             : nullptr;
    return effect ? effect->Scale() : 1.0;
}

double PreferencesWindow::AlbumBoxOpacity() const
{
    const auto* effect = exportFolderTextBox_
                             ? dynamic_cast<const AlbumBoxEffect*>(exportFolderTextBox_->graphicsEffect())
                             : nullptr;
    return effect ? effect->Opacity() : 1.0;
}

void PreferencesWindow::OnLaunchAtLogin(bool on)
{
    QPointer<PreferencesWindow> self(this);
    // The answer may come after the window has closed and deleted itself, hence the guarded
    // pointer. The callback reads the state back from the desktop instead of trusting the click,
    // so a change that did not take effect turns the switch back.
    MacDesktopSettings::setLaunchAtLogin(on, this, [self] {
        if (self) self->RefreshLaunchAtLogin();
    });
}

// Shows the login item as the desktop reports it. It runs at each refresh, after a change, and
// when the window becomes active, since the item can also be changed outside the program. The
// switch is disabled where login items are not supported, with the status text still shown.
void PreferencesWindow::RefreshLaunchAtLogin()
{
    if (!launchAtLogin_) return;
    const QSignalBlocker blocker(launchAtLogin_);
    launchAtLogin_->setChecked(MacDesktopSettings::launchAtLoginEnabled());
    launchAtLogin_->setEnabled(MacDesktopSettings::supportsLoginItems());
    const QString status = MacDesktopSettings::loginItemDescription();
    launchAtLogin_->setAccessibleDescription(status);
    if (launchAtLoginDescription_) launchAtLoginDescription_->setText(status);
}

void PreferencesWindow::RefreshSunMoon()
{
    const bool dark = EffectiveDark();
    // The button shows where a click leads, not the present state: a sun while the skin is dark, a
    // moon while it is light. The label says the same in words.
    sunMoonButton_->setText(dark ? QStringLiteral("\u2600") : QStringLiteral("\u263E"));
    const QString label = dark ? tr("Switch to Light Mode") : tr("Switch to Dark Mode");
    sunMoonButton_->setToolTip(label);
    sunMoonButton_->setAccessibleName(label);
}

// Brings this window's button and the main page's control to the skin now in effect, 1 for dark
// and 0 for light. It is static because either side may be missing. Code that changes the mode
// calls it in addition to OnSettingsUpdated, which reaches only this window's button.
void PreferencesWindow::SyncAllSunMoonControls()
{
    if (gPreferencesWindow) gPreferencesWindow->RefreshSunMoon();
    if (gMainPanel) gMainPanel->UpdateCatalystSunMoonIndex(EffectiveDark() ? 1 : 0);
}

void PreferencesWindow::OnSunMoonToggle()
{
    const int mode = AppSettingsPanel::GetDarkSkinMode();
    // Light and dark swap. In the mode that follows the desktop, the click picks the opposite of
    // what is on show: a dark desktop gives 0. The result is a fixed mode, so only the System
    // button leads back to following the desktop.
    const int next = mode == 0 ? 1 : mode == 1 ? 0 : (EffectiveDark() ? 0 : 1);
    AppSettingsPanel::SetDarkSkinMode(next);
    SyncAllSunMoonControls();
    OnSettingsUpdated();
}

// Returns the box being edited, or null. Done uses it to choose between committing and closing,
// and the reset to commit first.
QLineEdit* PreferencesWindow::ActiveTextBox() const
{
    for (QLineEdit* box : boxes_)
        if (box->hasFocus()) return box;
    return exportFolderTextBox_->hasFocus() ? exportFolderTextBox_ : nullptr;
}

void PreferencesWindow::OnDoneButton()
{
    if (gMainPanel) gMainPanel->PlayFeedbackSound(1);
    // A click while a box is being edited commits the box and leaves the window open.
    if (QLineEdit* box = ActiveTextBox()) {
        // Losing the focus makes the box emit editingFinished, and its handler stores the text.
        // The next click on Done finds no active box and closes the window.
        box->clearFocus();
        return;
    }
    close();
}

void PreferencesWindow::OnResetToDefaultsButton()
{
    if (gMainPanel) gMainPanel->PlayFeedbackSound(1);
    // Commits the open edit before the question appears. A box that kept the focus would also be
    // skipped by the refresh after the reset and go on showing its old text.
    if (QLineEdit* box = ActiveTextBox()) box->clearFocus();
    // The question shows over this window (an alert of the main window could sit behind it).
    auto* question =
        new QMessageBox(QMessageBox::Warning, KwLocalize(QStringLiteral("HELP > SETTINGS > RESET-1")),
                        KwLocalize(QStringLiteral("HELP > SETTINGS > RESET-2")), QMessageBox::NoButton, this);
    question->setObjectName(QStringLiteral("resetQuestion"));
    question->setAttribute(Qt::WA_DeleteOnClose);
    question->addButton(KwLocalize(QStringLiteral("COMMON_STR_CANCEL")), QMessageBox::RejectRole);
    QPushButton* reset = question->addButton(KwLocalize(QStringLiteral("HELP > SETTINGS > RESET-3")),
                                             QMessageBox::DestructiveRole);
    QPointer<PreferencesWindow> self(this);
    connect(question, &QMessageBox::buttonClicked, this, [self, reset](QAbstractButton* button) {
        // The reset button's pointer is only compared, so any other way of answering leaves the
        // settings alone.
        if (button != reset || !self) return;
        AppSettingsPanel::ResetAppSettingsToDefaults(self->defaultSettings_);
        // The refresh shows the defaults in the controls. The skin may have changed with them, so
        // the sun and moon controls are brought into line too.
        self->OnSettingsUpdated();
        SyncAllSunMoonControls();
        if (gMainPanel) gMainPanel->PlayFeedbackSound(4);
    });
    // Opens the question as a modal sheet of this window and returns at once. The answer arrives
    // later through the connection above, so code placed after this line would run before the user
    // has chosen.
    question->open();
}
