/*
 * Builds the settings panel for a cover over a photo and keeps its values in step with the
 * widgets. A user's action runs a setter, which updates the values and calls SendChange; that
 * refreshes every widget and then reports the full set of values to the callback. Refresh itself
 * moves sliders, so a flag makes the setters ignore the signals this causes. Face-scan notices
 * take a shorter path: they change only the status line and are not reported.
 */
#include "RedactionControls.h"

#include "FaceScanNotifier.h"

#include "core/KwLocalize.h"

#include <QtCore/QLocale>
#include <QtGui/QFontDatabase>
#include <QtWidgets/QColorDialog>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSlider>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

using V = RedactionControlsValues;

// Sliders over fractions move in thousandths.
constexpr int kSliderSteps = 1000;
// Serves both as the failure message and as the hidden text that reserves the status line's
// height, so it has to stay the longest of the status texts.
const char kLongestStatus[] = "Couldn’t scan this photo for faces. Choose Manual to place a cover.";

QString Text(const char* key)
{
    return KwLocalize(QString::fromUtf8(key));
}

// The placeholder is replaced as plain text, not by a printf call, so a translation must keep it
// letter for letter. A count of 3 turns the plural key into "3 faces found" in English.
QString WithCount(const char* key, int64_t count)
{
    return Text(key).replace(QStringLiteral("%lld"), QLocale().toString(qlonglong(count)));
}

QFont SubheadlineFont(const QWidget* widget)
{
    QFont font = widget->font();
    font.setPointSizeF(font.pointSizeF() * 0.92);
    return font;
}

QFont FootnoteFont(const QWidget* widget)
{
    QFont font = widget->font();
    font.setPointSizeF(font.pointSizeF() * 0.85);
    return font;
}

// Secondary texts are drawn in the palette's placeholder colour.
void MakeSecondary(QLabel* label)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, palette.color(QPalette::PlaceholderText));
    label->setPalette(palette);
}

// Digits of equal width keep a value from shifting sideways while its slider is dragged. The
// label's own point size is kept.
QLabel* MonospacedDigits(QLabel* label)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPointSizeF(label->font().pointSizeF());
    label->setFont(font);
    return label;
}

QComboBox* MakeMenu(const std::initializer_list<std::pair<const char*, int64_t>>& items, QWidget* parent)
{
    auto* menu = new QComboBox(parent);
    for (const auto& [key, value] : items) menu->addItem(Text(key), QVariant::fromValue<qlonglong>(value));
    return menu;
}

// A title, a flexible space and a menu.
QWidget* MenuRow(const char* title, QComboBox* menu, QWidget* parent)
{
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new QLabel(Text(title), row));
    layout->addStretch(1);
    layout->addWidget(menu);
    return row;
}

// A value the menu does not hold leaves its selection as it was. Setting the index in code does
// not emit activated, so no setter runs from here.
void SelectData(QComboBox* menu, int64_t value)
{
    const int index = menu->findData(QVariant::fromValue<qlonglong>(value));
    if (index >= 0) menu->setCurrentIndex(index);
}

// Rounds to whole percents before formatting: 0.256 becomes 26 with the locale's percent sign.
QString Percent(double value)
{
    return QLocale().toString(std::round(value * 100), 'f', 0) + QLocale().percent();
}

// Only red, green and blue reach the swatch, so a translucent colour is shown opaque; an invalid
// colour is shown as black.
void SetColorButton(QPushButton* button, const QColor& color)
{
    QPixmap swatch(28, 16);
    swatch.fill(color.isValid() ? QColor(color.red(), color.green(), color.blue()) : QColor(Qt::black));
    button->setIcon(QIcon(swatch));
    button->setIconSize(swatch.size());
}

} // namespace

RedactionControls::RedactionControls(const RedactionControlsValues& initial, RedactionControlsChange change,
                                     QWidget* parent)
    : QWidget(parent), values(initial), onChange(std::move(change))
{
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(16, 16, 16, 16);
    stack->setSpacing(12);
    stack->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    placementMenu = MakeMenu(
        {{"Manual", V::PLACEMENT_MANUAL}, {"Eyes", V::PLACEMENT_EYES}, {"Full Face", V::PLACEMENT_FACE}},
        this);
    stack->addWidget(MenuRow("Placement", placementMenu, this));
    // activated comes only from the user's choice, and the item's data, not its index, carries the
    // value; items can be reordered without touching the setter.
    connect(placementMenu, &QComboBox::activated, this,
            [this](int index) { SetPlacement(placementMenu->itemData(index).toLongLong()); });

    // Left empty here, because its items depend on the placement; Refresh fills it.
    effectMenu = new QComboBox(this);
    stack->addWidget(MenuRow("Effect", effectMenu, this));
    connect(effectMenu, &QComboBox::activated, this,
            [this](int index) { SetMode(effectMenu->itemData(index).toLongLong()); });

    // The effect's setting: the colour over a hidden slider row for the colour effects, so that the row
    // is as high for every effect.
    auto* setting = new QWidget(this);
    auto* settingGrid = new QGridLayout(setting);
    settingGrid->setContentsMargins(0, 0, 0, 0);
    colorRow = new QWidget(setting);
    auto* colorLayout = new QHBoxLayout(colorRow);
    colorLayout->setContentsMargins(0, 0, 0, 0);
    colorLayout->addWidget(new QLabel(Text("Fill color"), colorRow));
    colorLayout->addStretch(1);
    colorButton = new QPushButton(colorRow);
    colorButton->setAccessibleName(Text("Fill color"));
    colorLayout->addWidget(colorButton);
    connect(colorButton, &QPushButton::clicked, this, [this] {
        const QColor picked = QColorDialog::getColor(values.color, this, Text("Fill color"));
        // A cancelled dialog returns an invalid colour, which must not replace the current one.
        if (picked.isValid()) SetColor(picked);
    });
    strengthRow = MakeSliderRow(Text("Pixel size"), 0, 1);
    connect(strengthRow.slider, &QSlider::valueChanged, this,
            [this](int step) { SetStrength(double(step) / kSliderSteps); });
    // Both rows share one grid cell; Refresh shows one of them at a time.
    settingGrid->addWidget(strengthRow.row, 0, 0, Qt::AlignTop);
    settingGrid->addWidget(colorRow, 0, 0, Qt::AlignTop);
    stack->addWidget(setting);

    // The hand-placed cover's outline, rotation, size and position.
    manualBox = new QWidget(this);
    auto* manual = new QVBoxLayout(manualBox);
    manual->setContentsMargins(0, 0, 0, 0);
    manual->setSpacing(12);
    shapeMenu =
        MakeMenu({{"Rounded", V::SHAPE_ROUNDED}, {"Rectangle", V::SHAPE_RECTANGLE}, {"Oval", V::SHAPE_OVAL}},
                 manualBox);
    manual->addWidget(MenuRow("Shape", shapeMenu, manualBox));
    connect(shapeMenu, &QComboBox::activated, this,
            [this](int index) { SetShape(shapeMenu->itemData(index).toLongLong()); });

    auto* rotationBox = new QWidget(manualBox);
    auto* rotationLayout = new QVBoxLayout(rotationBox);
    rotationLayout->setContentsMargins(0, 0, 0, 0);
    rotationLayout->setSpacing(2);
    auto* rotationHeader = new QHBoxLayout;
    auto* rotationTitle = new QLabel(Text("Rotation"), rotationBox);
    rotationTitle->setFont(SubheadlineFont(this));
    rotationValue = MonospacedDigits(new QLabel(rotationBox));
    MakeSecondary(rotationValue);
    rotationHeader->addWidget(rotationTitle);
    rotationHeader->addStretch(1);
    rotationHeader->addWidget(rotationValue);
    rotationLayout->addLayout(rotationHeader);
    rotationSlider = new QSlider(Qt::Horizontal, rotationBox);
    // Whole degrees, half a turn either way.
    rotationSlider->setRange(-180, 180);
    rotationSlider->setSingleStep(1);
    rotationSlider->setAccessibleName(Text("Rotation"));
    rotationLayout->addWidget(rotationSlider);
    manual->addWidget(rotationBox);
    connect(rotationSlider, &QSlider::valueChanged, this, [this](int degrees) { SetRotation(degrees); });

    widthRow = MakeSliderRow(Text("Width"), 0.01, 1);
    heightRow = MakeSliderRow(Text("Height"), 0.01, 1);
    horizontalRow = MakeSliderRow(Text("Horizontal position"), 0, 1);
    verticalRow = MakeSliderRow(Text("Vertical position"), 0, 1);
    for (SliderRow* row : {&widthRow, &heightRow, &horizontalRow, &verticalRow}) manual->addWidget(row->row);
    // Turns a slider step into a value of the range: step 500 between 0.01 and 1 gives 0.01 + 0.99
    // * 0.5 = 0.505. The bounds must match those Refresh passes to SetSliderValue, or the slider
    // would jump after each move.
    const auto fraction = [](int step, double from, double to) {
        return from + (to - from) * step / kSliderSteps;
    };
    connect(widthRow.slider, &QSlider::valueChanged, this,
            [this, fraction](int step) { SetWidth(fraction(step, 0.01, 1)); });
    connect(heightRow.slider, &QSlider::valueChanged, this,
            [this, fraction](int step) { SetHeight(fraction(step, 0.01, 1)); });
    connect(horizontalRow.slider, &QSlider::valueChanged, this,
            [this](int step) { SetHorizontalPosition(double(step) / kSliderSteps); });
    connect(verticalRow.slider, &QSlider::valueChanged, this,
            [this](int step) { SetVerticalPosition(double(step) / kSliderSteps); });
    stack->addWidget(manualBox);

    // The face-scan line, as high as its longest text.
    statusBox = new QWidget(this);
    auto* statusGrid = new QGridLayout(statusBox);
    statusGrid->setContentsMargins(0, 0, 0, 0);
    // Never seen: it lies in the same cell as the real status label and only holds the height.
    auto* longest = new QLabel(Text(kLongestStatus), statusBox);
    statusLabel = new QLabel(statusBox);
    statusLabel->setObjectName(QStringLiteral("faceScanStatus"));
    for (QLabel* label : {longest, statusLabel}) {
        label->setWordWrap(true);
        label->setFont(FootnoteFont(this));
        MakeSecondary(label);
        // Across the whole line (a label aligned left would take only its own width and wrap more
        // lines than the row was measured for).
        statusGrid->addWidget(label, 0, 0, Qt::AlignTop);
    }
    QSizePolicy keep = longest->sizePolicy();
    // A hidden widget normally gives up its space in the layout; retaining it is what keeps the
    // row's height the same when a shorter status is shown.
    keep.setRetainSizeWhenHidden(true);
    longest->setSizePolicy(keep);
    longest->hide();
    stack->addWidget(statusBox);

    auto* note = new QLabel(Text("For sensitive details, use Solid and inspect the exported copy."), this);
    note->setWordWrap(true);
    note->setFont(FootnoteFont(this));
    MakeSecondary(note);
    stack->addWidget(note);

    // Runs after all the menus have been created, since findChildren sees only those that exist by
    // now.
    for (QComboBox* menu : findChildren<QComboBox*>()) menu->setAttribute(Qt::WA_MacSmallSize);
    // With this object as the receiver, Qt drops the connection when the panel is destroyed,
    // although the notifier lives on.
    connect(&FaceScanNotifier::Instance(), &FaceScanNotifier::didFinish, this,
            &RedactionControls::OnFaceScanDidFinish);
    // Shows the initial values without reporting them, as only SendChange calls the callback.
    Refresh();
}

// Builds a header with title and value above a slider of 0 to 1000 steps. The caller places the
// row in a layout and connects the slider, as the setter differs for each row.
RedactionControls::SliderRow RedactionControls::MakeSliderRow(const QString& title, double from, double to)
{
    SliderRow row;
    row.row = new QWidget(this);
    auto* layout = new QVBoxLayout(row.row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    auto* header = new QHBoxLayout;
    row.title = new QLabel(title, row.row);
    row.title->setFont(SubheadlineFont(this));
    row.value = MonospacedDigits(new QLabel(row.row));
    MakeSecondary(row.value);
    header->addWidget(row.title);
    header->addStretch(1);
    header->addWidget(row.value);
    layout->addLayout(header);
    row.slider = new QSlider(Qt::Horizontal, row.row);
    row.slider->setRange(0, kSliderSteps);
    row.slider->setAccessibleName(title);
    row.slider->setProperty("from", from);
    row.slider->setProperty("to", to);
    layout->addWidget(row.slider);
    return row;
}

void RedactionControls::SetSliderValue(SliderRow& row, double value, double from, double to)
{
    row.value->setText(Percent(value));
    row.slider->setValue(int(std::lround((value - from) / (to - from) * kSliderSteps)));
}

// No count means that no result has arrived yet, a negative one that the scan failed. One face has
// its own text because the counted form is a plural.
QString RedactionControls::FaceScanStatusText(std::optional<int64_t> count)
{
    if (!count) return Text("Looking for faces…");
    if (*count < 0) return Text(kLongestStatus);
    if (*count == 0) return Text("No faces found. Choose Manual to place a cover.");
    if (*count == 1) return Text("1 face found");
    return WithCount("%lld faces found", *count);
}

// Writes the values into every widget, the hidden ones included, so that a row is already right
// when it appears. It leaves the values themselves unchanged and can be called at any time after
// the constructor has built the widgets.
void RedactionControls::Refresh()
{
    // Moving a slider in code emits valueChanged. Without this flag the setters would store values
    // rounded to slider steps and call SendChange again from within the refresh.
    refreshing = true;
    SelectData(placementMenu, values.placement);

    // Clearing also loses the selection, so the mode is selected again once the items are back.
    effectMenu->clear();
    for (const auto& [key, value] :
         {std::pair{"Solid", V::MODE_SOLID}, std::pair{"Pixelate", V::MODE_PIXELATE},
          std::pair{"Blur", V::MODE_BLUR}})
        effectMenu->addItem(Text(key), QVariant::fromValue<qlonglong>(value));
    // Glasses are offered for the eyes placement only; SetPlacement keeps the mode in line with
    // this.
    if (values.placement == V::PLACEMENT_EYES)
        effectMenu->addItem(Text("Glasses"), QVariant::fromValue<qlonglong>(V::MODE_GLASSES));
    SelectData(effectMenu, values.mode);

    const bool colorEffect = values.mode == V::MODE_SOLID || values.mode == V::MODE_GLASSES;
    colorRow->setVisible(colorEffect);
    QSizePolicy keep = strengthRow.row->sizePolicy();
    // The slider row keeps its space while the colour row is shown in its place, so the controls
    // below do not move when the effect changes.
    keep.setRetainSizeWhenHidden(true);
    strengthRow.row->setSizePolicy(keep);
    strengthRow.row->setVisible(!colorEffect);
    const QString strengthTitle = Text(values.mode == V::MODE_BLUR ? "Blur strength" : "Pixel size");
    strengthRow.title->setText(strengthTitle);
    strengthRow.slider->setAccessibleName(strengthTitle);
    SetSliderValue(strengthRow, values.strength, 0, 1);
    SetColorButton(colorButton, values.color);

    const bool manual = values.placement == V::PLACEMENT_MANUAL;
    manualBox->setVisible(manual);
    statusBox->setVisible(!manual);
    SelectData(shapeMenu, values.shape);
    // The slider and its label show whole degrees while the stored rotation keeps its fraction:
    // 12.6 shows as 13.
    rotationSlider->setValue(int(std::lround(values.rotation)));
    rotationValue->setText(WithCount("%lld°", std::lround(values.rotation)));
    SetSliderValue(widthRow, values.region.width(), 0.01, 1);
    SetSliderValue(heightRow, values.region.height(), 0.01, 1);
    SetSliderValue(horizontalRow, GetHorizontalPosition(), 0, 1);
    SetSliderValue(verticalRow, GetVerticalPosition(), 0, 1);
    // A cover of full width has no room to move sideways, so every position would give the same
    // place; the same holds below for full height.
    horizontalRow.slider->setEnabled(values.region.width() != 1);
    verticalRow.slider->setEnabled(values.region.height() != 1);
    statusLabel->setText(FaceScanStatusText(faceScanCount));
    refreshing = false;
}

// Refreshes first, so the widgets already agree with the values when the callback runs. The
// callback gets the complete set each time, not just what changed, and may be empty.
void RedactionControls::SendChange()
{
    Refresh();
    if (onChange)
        onChange(values.region, values.mode, values.placement, values.strength, values.color, values.shape,
                 values.rotation);
}

template <typename T>
void RedactionControls::Change(T& field, const T& value)
{
    // Besides blocking signals during a refresh, this drops a value that equals the current one,
    // so the callback hears of real changes only.
    if (refreshing || field == value) return;
    field = value;
    SendChange();
}

void RedactionControls::SetPlacement(int64_t placement)
{
    if (refreshing || placement == values.placement) return;
    values.placement = placement;
    // A count belongs to the placement it arrived under; without one the status goes back to
    // looking for faces until the next notice.
    faceScanCount.reset();
    // Glasses sit on the eyes only: the switch to solid is the one change reported.
    if (placement != V::PLACEMENT_EYES && values.mode == V::MODE_GLASSES) {
        // The placement is stored already, so the report that SetMode sends carries both changes.
        // Returning here prevents a second report.
        SetMode(V::MODE_SOLID);
        return;
    }
    SendChange();
}

void RedactionControls::SetMode(int64_t mode)
{
    Change(values.mode, mode);
}

void RedactionControls::SetStrength(double strength)
{
    Change(values.strength, strength);
}

void RedactionControls::SetColor(const QColor& color)
{
    Change(values.color, color);
}

void RedactionControls::SetShape(int64_t shape)
{
    Change(values.shape, shape);
}

void RedactionControls::SetRotation(double rotation)
{
    Change(values.rotation, rotation);
}

void RedactionControls::SetWidth(double width)
{
    if (refreshing || width == values.region.width()) return;
    const QRectF& r = values.region;
    // The new rectangle is complete before it is assigned, so reading the old one through the
    // reference is sound.
    values.region = QRectF(std::min(r.x(), 1 - width), r.y(), width, r.height());
    SendChange();
}

void RedactionControls::SetHeight(double height)
{
    if (refreshing || height == values.region.height()) return;
    const QRectF& r = values.region;
    values.region = QRectF(r.x(), std::min(r.y(), 1 - height), r.width(), height);
    SendChange();
}

namespace {

// Where a cover of the size stands in the room beside it, 0 to 1.
double PositionInRoom(double origin, double size)
{
    // Without room there is nothing to divide by, so a full-size cover counts as standing at 0.
    if (size >= 1) return 0;
    const double position = origin / (1 - size);
    // A region reaching outside the photo could give a share below 0 or above 1, which the clamp
    // brings back into the slider's range.
    return std::isfinite(position) ? std::clamp(position, 0.0, 1.0) : 0;
}

} // namespace

double RedactionControls::GetHorizontalPosition() const
{
    return PositionInRoom(values.region.x(), values.region.width());
}

double RedactionControls::GetVerticalPosition() const
{
    return PositionInRoom(values.region.y(), values.region.height());
}

// Reverses GetHorizontalPosition: with a width of 0.4, position 0.5 gives x = 0.5 * 0.6 = 0.3, and
// reading it back gives 0.3 / 0.6 = 0.5. The cover's size stays as it is.
void RedactionControls::SetHorizontalPosition(double position)
{
    if (refreshing) return;
    const double x = position * (1 - values.region.width());
    if (x == values.region.x()) return;
    values.region.moveLeft(x);
    SendChange();
}

void RedactionControls::SetVerticalPosition(double position)
{
    if (refreshing) return;
    const double y = position * (1 - values.region.height());
    // Compares the resulting edge, not the position, so a cover of full height at the top reports
    // nothing whichever position is asked for.
    if (y == values.region.y()) return;
    values.region.moveTop(y);
    SendChange();
}

void RedactionControls::OnFaceScanDidFinish(const QVariant& object)
{
    // The status line is hidden under manual placement, so the notice is dropped there and the
    // count is left alone.
    if (values.placement == V::PLACEMENT_MANUAL) return;
    bool isNumber = false;
    // Strings are excluded because QVariant would convert one such as "3" to a number. They and an
    // invalid object leave isNumber false, which clears the count and brings back the looking
    // text.
    const qlonglong count =
        object.isValid() && object.metaType().id() != QMetaType::QString ? object.toLongLong(&isNumber) : 0;
    faceScanCount = isNumber ? std::optional<int64_t>(count) : std::nullopt;
    // Refresh and not SendChange: the count is no part of the reported values, so a finished scan
    // does not call the callback.
    Refresh();
}
