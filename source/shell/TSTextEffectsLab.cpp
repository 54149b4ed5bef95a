/*
 * Builds the lab's controls, turns their state into a TSReliefRecipe and shows the picture that
 * TSLabRender makes of it. A change goes through onChange, which raises generation_ and restarts
 * renderTimer_; on its timeout renderPreview copies the inputs to the one-thread pool, and the
 * answer comes back to be stored in result_ and shown by onCompare. An answer whose generation is
 * no longer current is dropped, so each change that matters to the picture has to raise the
 * number. applying_ keeps slider signals quiet while code sets several values, and that code ends
 * with a single onChange(nullptr). Nothing is rendered before Start sets started_ or after closed_
 * is set.
 */
#include "TSTextEffectsLab.h"

#include "ShellSettingsTable.h"

#include "appkit/KwPagePresentation.h"
#include "core/KwAsyncQueue.h"
#include "core/KwPoolTask.h"
#include "core/KwPrint.h"
#include "widgets/KwSegmentRowLayout.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QThreadPool>
#include <QtCore/QTimer>
#include <QtGui/QAction>
#include <QtGui/QFontDatabase>
#include <QtGui/QPainter>
#include <QtWidgets/QButtonGroup>
#include <QtWidgets/QColorDialog>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QSlider>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// The range and first value of one slider, in the unit its caption shows; AddSlider turns them
// into the integer hundredths that QSlider works in.
struct SliderSpec
{
    // Read with fromLatin1, so it has to stay within Latin-1.
    const char* caption;
    double minimum, maximum, initial;
};
// The index is the slider's identity: Caption's units, recipe(), setPreset, onReset and the saved
// "values" array all go by it. Moving an entry therefore means changing all of them, and
// experiments already saved would be read into the wrong sliders.
constexpr SliderSpec kSliders[TSTextEffectsLab::kSliderCount] = {
    {"Strength", 0, 1, 0.65},           {"Depth", 0, 16, 3},
    {"Bevel width", 0.5, 12, 2},        {"Softness", 0, 6, 0.5},
    {"Light direction", 0, 360, 135},   {"Light elevation", 10, 80, 45},
    {"Highlight", 0, 1, 0.8},           {"Shadow", 0, 1, 0.8},
    {"Colored face amount", 0, 1, 1},   {"Text size", 4, 35, 18},
    {"Horizontal position", 5, 95, 50}, {"Vertical position", 5, 95, 50},
};
// Sliders move in hundredths of their unit.
constexpr double kLabSliderSteps = 100;

// What one starting preset sets by itself; setPreset gives the light, highlight, shadow and face
// amount the same values for all presets.
struct PresetSpec
{
    // Segment indexes of the Surface and LetterFill choices: surface 1 is engraved and 2 raised,
    // fill 1 is the coloured face.
    int surface, fill;
    // In slider units. Keep them inside the ranges of kSliders: SetValue clamps them on the page,
    // while RunCiTest hands them to the render as they are.
    double strength, depth, bevel, softness;
};
// In the order of the "Starting preset" segments. The count of four is repeated in setPreset's
// range check and in RunCiTest's loop.
constexpr PresetSpec kPresets[4] = {
    {1, 0, 0.65, 3, 2, 0.4},
    {2, 0, 0.85, 3, 2, 1.8},
    {1, 0, 0.85, 10, 4, 0.4},
    {2, 1, 0.85, 6, 2, 0.4},
};

// The longer side in pixels. StatusHeight also measures with it, as the largest size a preview
// status can name.
constexpr int kBackgroundSide = 1200;

// The font Start falls back to when it is given none with a family, and the one RunCiTest draws
// with.
QFont BoldSystemFont()
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setWeight(QFont::Bold);
    font.setPointSizeF(72);
    return font;
}

// The test background: the photo at most 1200 on its longer side, or a plain 1200 x 800 picture.
QImage MakeBackground(const QImage& photo, int choice)
{
    // Also the size when there is no photo. With a photo the plain backgrounds take the photo's
    // fitted size, so the text keeps its place and scale when the background is switched.
    QSize size(kBackgroundSide, 800);
    if (!photo.isNull() && photo.width() > 0 && photo.height() > 0) {
        // Capped at 1, so a small photo is never enlarged: 4000 × 3000 gives 0.3 and 1200 × 900,
        // while 600 × 400 stays as it is. The lower bound of 1 below keeps a very thin photo from
        // rounding to a side of 0.
        const double scale = std::min(double(kBackgroundSide) / std::max(photo.width(), photo.height()), 1.0);
        size = QSize(std::max(1, int(std::lround(photo.width() * scale))),
                     std::max(1, int(std::lround(photo.height() * scale))));
    }
    QImage image(size, QImage::Format_RGB32);
    QPainter painter(&image);
    // Choice 0 without a photo falls through to the light fill.
    if (choice == 0 && !photo.isNull()) {
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QRect(QPoint(0, 0), size), photo);
        return image;
    }
    // Choice 2 is the dark grey, and the other choices start from the light one; for choice 3 the
    // tiles then cover it completely.
    image.fill(QColor::fromRgbF(choice == 2 ? 0.12f : 0.88f, choice == 2 ? 0.12f : 0.88f,
                                choice == 2 ? 0.12f : 0.88f));
    if (choice == 3)
        for (int y = 0; y < size.height(); y += 24)
            for (int x = 0; x < size.width(); x += 24) {
                // Neighbouring tiles differ by one in the sum of their column and row, so its
                // parity alternates the two greys. Tiles crossing the right or bottom edge are
                // clipped by the painter.
                const float white = ((x / 24 + y / 24) % 2) ? 0.35f : 0.65f;
                painter.fillRect(QRect(x, y, 24, 24), QColor::fromRgbF(white, white, white));
            }
    return image;
}

// StatusHeight measures this same text to reserve its room, so a change of wording here changes
// the reserved height with it.
QString PreviewStatus(double ms, QSize size)
{
    return QStringLiteral("Preview: %1 ms • %2 × %3 px\nExperiment only. Nothing is applied or exported.")
        .arg(ms, 0, 'f', 0)
        .arg(size.width())
        .arg(size.height());
}

} // namespace

// Build runs last because it makes every control that onChange, Layout and the choice helpers
// dereference without a check.
TSTextEffectsLab::TSTextEffectsLab(QWidget* parent) : KwPage(parent), queue_(std::make_unique<QThreadPool>())
{
    // One thread makes the renders run in the order they were started, never side by side.
    queue_->setMaxThreadCount(1);
    setObjectName(QString::fromLatin1(kPageName));
    SetPageTitle(QStringLiteral("Experimental Effects Lab"));
    resize(1120, 820);
    renderTimer_ = new QTimer(this);
    // Single shot with a restart on each change: a slider drag keeps pushing the timeout back, and
    // one render starts 80 ms after the last move.
    renderTimer_->setSingleShot(true);
    renderTimer_->setInterval(kRenderDelayMs);
    connect(renderTimer_, &QTimer::timeout, this, [this] { renderPreview(); });
    Build();
}

// Waits for a render still on the pool, which can hold up the main thread for as long as that
// render takes. Its answer may arrive after the page is gone; the QPointer check in renderPreview
// covers that.
TSTextEffectsLab::~TSTextEffectsLab()
{
    closed_ = true;
    ++generation_;
    queue_->waitForDone();
}

// Sliders 0, 6, 7 and 8 hold fractions shown as whole percents, so 0.65 reads "Strength: 65%". The
// others show one decimal: 4 and 5 in degrees, as in "Light direction: 135.0°", 9 to 11 already in
// percent, as in "Text size: 18.0%", and 1 to 3 without a unit.
QString TSTextEffectsLab::Caption(int i, double value)
{
    const QString caption = QString::fromLatin1(kSliders[i].caption);
    if (i == 0 || i == 6 || i == 7 || i == 8)
        return QStringLiteral("%1: %2%").arg(caption).arg(value * 100, 0, 'f', 0);
    const QString unit =
        (i == 4 || i == 5) ? QStringLiteral("°") : (i >= 9 ? QStringLiteral("%") : QString());
    return QStringLiteral("%1: %2%3").arg(caption).arg(value, 0, 'f', 1).arg(unit);
}

// Makes a titled row of exclusive buttons and returns its group, which the page owns. The caller
// stores the group in choices_ and connects it.
QButtonGroup* TSTextEffectsLab::AddChoice(QVBoxLayout* layout, const QString& title, const QStringList& items,
                                          int selected)
{
    auto* label = new QLabel(title);
    QFont semibold = label->font();
    semibold.setPointSizeF(13);
    semibold.setWeight(QFont::DemiBold);
    label->setFont(semibold);
    label->setWordWrap(true);
    layout->addWidget(label);
    // The segments wrap onto more lines where the page is too narrow to hold them side by side.
    auto* row = new KwSegmentRowLayout;
    row->setSpacing(0);
    auto* group = new QButtonGroup(this);
    group->setExclusive(true);
    for (int i = 0; i < items.size(); ++i) {
        auto* button = new QPushButton(items[i]);
        button->setCheckable(true);
        button->setChecked(i == selected);
        button->setAccessibleName(title);
        // The button's id is its position in items, and that number goes straight into the recipe
        // and the saved experiment. Reordering the items changes what saved numbers mean.
        group->addButton(button, i);
        row->addWidget(button);
    }
    layout->addLayout(row);
    return group;
}

void TSTextEffectsLab::AddSlider(QVBoxLayout* layout, int i)
{
    auto* caption = new QLabel;
    QFont semibold = caption->font();
    semibold.setPointSizeF(13);
    semibold.setWeight(QFont::DemiBold);
    caption->setFont(semibold);
    caption->setWordWrap(true);
    auto* slider = new QSlider(Qt::Horizontal);
    // Bevel width, 0.5 to 12, becomes 50 to 1200. lround matters because a product such as 0.65 *
    // 100 may land just under the whole number and would be cut down.
    slider->setRange(int(std::lround(kSliders[i].minimum * kLabSliderSteps)),
                     int(std::lround(kSliders[i].maximum * kLabSliderSteps)));
    slider->setValue(int(std::lround(kSliders[i].initial * kLabSliderSteps)));
    slider->setAccessibleName(QString::fromLatin1(kSliders[i].caption));
    captions_[size_t(i)] = caption;
    sliders_[size_t(i)] = slider;
    caption->setText(Caption(i, kSliders[i].initial));
    layout->addWidget(caption);
    layout->addWidget(slider);
    // Connected after setValue, so building a slider does not reach onChange, which walks all
    // sliders and captions while some are still null. Later, applying_ silences the signal when
    // code moves the slider.
    connect(slider, &QSlider::valueChanged, this, [this, slider] {
        if (!applying_) onChange(slider);
    });
}

// Creates the controls in page order, then connects the choices and lays the page out. All
// choices_ and sliders_ entries have to be filled here, as the other methods use them unchecked.
void TSTextEffectsLab::Build()
{
    auto* close = new QAction(QStringLiteral("Close"), this);
    auto* save = new QAction(QStringLiteral("Save experiment"), this);
    auto* reset = new QAction(QStringLiteral("Reset"), this);
    close->setObjectName(QStringLiteral("labClose"));
    save->setObjectName(QStringLiteral("labSave"));
    reset->setObjectName(QStringLiteral("labReset"));
    connect(close, &QAction::triggered, this, [this] { onClose(); });
    connect(save, &QAction::triggered, this, [this] { onSave(); });
    connect(reset, &QAction::triggered, this, [this] { onReset(); });
    SetBarItems({close}, {save, reset});
    // Close leaves the lab, as an editor's Close leaves it: no back button beside it.
    SetHidesBackButton(true);

    preview_ = new QLabel(this);
    preview_->setObjectName(QStringLiteral("labPreview"));
    preview_->setAlignment(Qt::AlignCenter);
    preview_->setAccessibleName(QStringLiteral("Experimental text effect preview"));
    preview_->setAutoFillBackground(true);
    preview_->setBackgroundRole(QPalette::AlternateBase);
    status_ = new QLabel(QStringLiteral("Preview only. Saved watermarks and exports are unchanged."), this);
    status_->setObjectName(QStringLiteral("labStatus"));
    status_->setWordWrap(true);
    status_->setForegroundRole(QPalette::PlaceholderText);

    scroll_ = new QScrollArea(this);
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    auto* content = new QWidget;
    auto* controls = new QVBoxLayout(content);
    controls->setSpacing(8);
    controls->setContentsMargins(16, 12, 16, 20);
    const auto wrapped = [](const QString& text) {
        auto* label = new QLabel(text);
        label->setWordWrap(true);
        return label;
    };
    controls->addWidget(wrapped(QStringLiteral("PREVIEW ONLY • Nothing is applied to your watermark")));
    choices_[Preset] = AddChoice(controls, QStringLiteral("Starting preset"),
                                 {"Subtle cut", "Soft emboss", "Deep cut", "Color stamp"}, 0);
    choices_[Surface] = AddChoice(controls, QStringLiteral("Surface"), {"None", "Engraved", "Raised"}, 0);
    AddSlider(controls, 0);
    choices_[LetterFill] =
        AddChoice(controls, QStringLiteral("Letter fill"), {"Hollow / photo", "Colored face"}, 0);
    colorButton_ = new QPushButton(QStringLiteral("Choose face color…"));
    colorButton_->setObjectName(QStringLiteral("labColorButton"));
    colorButton_->setFixedHeight(36);
    colorButton_->setAccessibleName(QStringLiteral("Experimental face color"));
    connect(colorButton_, &QPushButton::clicked, this, [this] { PickColor(); });
    controls->addWidget(colorButton_);
    controls->addWidget(wrapped(QStringLiteral("Sample text (a copy, not your saved watermark)")));
    text_ = new QLineEdit;
    text_->setObjectName(QStringLiteral("labText"));
    text_->setAccessibleName(QStringLiteral("Experimental sample text"));
    // textEdited fires only for the user's typing, so the setText calls in Start, restoreRecipe
    // and onReset do not clear the preset or ask for a render.
    connect(text_, &QLineEdit::textEdited, this, [this] { onChange(text_); });
    connect(text_, &QLineEdit::returnPressed, text_, &QWidget::clearFocus);
    controls->addWidget(text_);
    choices_[FontStyle] =
        AddChoice(controls, QStringLiteral("Sample font weight"), {"Current", "Light", "Bold", "Serif"}, 0);
    AddSlider(controls, 9);
    choices_[Background] =
        AddChoice(controls, QStringLiteral("Test background"), {"Photo", "Light", "Dark", "Texture"}, 0);
    choices_[Compare] = AddChoice(controls, QStringLiteral("Compare"), {"Before", "After"}, 1);
    advancedButton_ = new QPushButton(QStringLiteral("Hide advanced controls ▴"));
    advancedButton_->setObjectName(QStringLiteral("labAdvanced"));
    connect(advancedButton_, &QPushButton::clicked, this, [this] { onAdvanced(); });
    controls->addWidget(advancedButton_);
    advanced_ = new QWidget;
    auto* advancedLayout = new QVBoxLayout(advanced_);
    advancedLayout->setContentsMargins(0, 0, 0, 0);
    advancedLayout->setSpacing(8);
    // Together with sliders 0 and 9 above, this makes all twelve. Leaving one out would leave a
    // null pointer for onChange to use.
    for (int i : {1, 2, 3, 4, 5, 6, 7, 8, 10, 11}) AddSlider(advancedLayout, i);
    auto* note = new QLabel(QStringLiteral(
        "Depth, bevel and softness scale with the fitted font size. Direction: 0° right, 90° top, 180° left, "
        "270° bottom. These are new experimental presets, not replacements for the existing four effects."));
    note->setWordWrap(true);
    advancedLayout->addWidget(note);
    controls->addWidget(advanced_);
    controls->addStretch();
    scroll_->setWidget(content);

    // idClicked comes from clicks and not from setChecked, so SetChoiceIndex can be called from
    // code without coming back through these handlers.
    connect(choices_[Preset], &QButtonGroup::idClicked, this, [this](int id) { setPreset(id); });
    for (Choice c : {Surface, LetterFill, FontStyle})
        connect(choices_[c], &QButtonGroup::idClicked, this, [this, c] { onChange(choices_[c]); });
    // Background and Compare leave the preset selected, since neither belongs to a preset. Compare
    // only swaps the picture shown and starts no render.
    connect(choices_[Background], &QButtonGroup::idClicked, this, [this] { onBackground(); });
    connect(choices_[Compare], &QButtonGroup::idClicked, this, [this] { onCompare(); });
    Layout();
}

// Gives -1 when no segment is checked, as Preset is after a manual change; callers that need a
// real index raise it to 0.
int TSTextEffectsLab::ChoiceIndex(Choice c) const
{
    return choices_[c]->checkedId();
}

// A negative index clears the row, and an index without a button leaves the selection as it was.
void TSTextEffectsLab::SetChoiceIndex(Choice c, int index)
{
    QButtonGroup* group = choices_[c];
    if (index < 0) {
        // No segment selected: exclusivity would keep the checked one.
        group->setExclusive(false);
        for (QAbstractButton* button : group->buttons()) button->setChecked(false);
        group->setExclusive(true);
        return;
    }
    if (QAbstractButton* button = group->button(index)) button->setChecked(true);
}

double TSTextEffectsLab::GetValue(int i) const
{
    return sliders_[size_t(i)]->value() / kLabSliderSteps;
}

// Clamps to the slider's range before rounding to hundredths. A caller that does not want an
// onChange for each value sets applying_ around it.
void TSTextEffectsLab::SetValue(int i, double value)
{
    const double clamped = std::clamp(value, kSliders[i].minimum, kSliders[i].maximum);
    sliders_[size_t(i)]->setValue(int(std::lround(clamped * kLabSliderSteps)));
}

// Each step overrides the one before: preset 0 sets the sliders, a valid saved experiment replaces
// them along with text, font and colour, and the background is built last because the saved choice
// decides which one it is.
void TSTextEffectsLab::Start(const QImage& photo, const QString& text, const QFont& font, const QColor& color)
{
    // Set before setPreset so that its onChange may already start the timer. The timer can only
    // fire once control is back in the event loop, and by then onBackground has filled
    // background_.
    started_ = true;
    source_ = photo;
    // The initial copies are what onReset returns to; a restored experiment changes only the
    // working values.
    initialFont_ = font_ = font.family().isEmpty() ? BoldSystemFont() : font;
    initialText_ = text.isEmpty() ? QStringLiteral("Tessaro+") : text;
    initialColor_ = color.isValid() ? color : QColor::fromRgbF(0.55f, 0.55f, 0.55f, 1);
    text_->setText(initialText_);
    faceColor_ = initialColor_;
    setPreset(0);
    if (!QCoreApplication::arguments().contains(QString::fromLatin1(kCiTestOption))) {
        const QJsonDocument saved =
            QJsonDocument::fromJson(ShellSettingsTable::kTextReliefRecipe.Get().toUtf8());
        // An empty or malformed setting does not parse to an object, and preset 0 then stays in
        // place.
        if (saved.isObject()) restoreRecipe(saved.object());
    }
    onBackground();
}

void TSTextEffectsLab::OnPresentPage()
{
    KwPage::OnPresentPage();
    // Presenting the page again, or after Start was called directly, keeps the current experiment.
    if (started_) return;
    Start(property("labPhoto").value<QImage>(), property("labText").toString(),
          property("labFont").value<QFont>(), property("labColor").value<QColor>());
}

TSReliefRecipe TSTextEffectsLab::recipe() const
{
    TSReliefRecipe r;
    // No checked segment counts as 0, which is surface none here and the given font below.
    r.surface = std::max(0, ChoiceIndex(Surface));
    r.fontStyle = std::max(0, ChoiceIndex(FontStyle));
    r.strength = GetValue(0);
    r.depth = GetValue(1);
    r.bevelWidth = GetValue(2);
    r.softness = GetValue(3);
    r.lightDirection = GetValue(4);
    r.lightElevation = GetValue(5);
    r.highlight = GetValue(6);
    r.shadow = GetValue(7);
    // The hollow fill overrides the slider, whose own value is kept for when the coloured face is
    // chosen again.
    r.coloredFace = ChoiceIndex(LetterFill) == 1 ? GetValue(8) : 0;
    r.textSize = GetValue(9);
    r.horizontal = GetValue(10);
    r.vertical = GetValue(11);
    return r;
}

// Written for restoreRecipe, so keys and types have to match on both sides. Slider 8 is stored as
// it stands, apart from "fillMode"; the preset and the Compare choice are not stored.
QJsonObject TSTextEffectsLab::savedRecipe() const
{
    QJsonArray values;
    for (int i = 0; i < kSliderCount; ++i) values.append(GetValue(i));
    const QColor rgb = faceColor_.toRgb();
    return QJsonObject{
        {"version", 1},
        {"values", values},
        {"mode", ChoiceIndex(Surface)},
        {"fontStyle", ChoiceIndex(FontStyle)},
        {"fillMode", ChoiceIndex(LetterFill)},
        {"background", ChoiceIndex(Background)},
        {"text", text_->text()},
        {"color", QJsonArray{rgb.redF(), rgb.greenF(), rgb.blueF()}},
        {"fontName", font_.family()},
    };
}

// A wrong version, or a "values" array of another length than kSliderCount, changes nothing. Past
// the sliders each field stands alone: one that is missing or of the wrong type keeps its current
// value.
void TSTextEffectsLab::restoreRecipe(const QJsonObject& saved)
{
    // A missing or non-numeric version reads as -1 and is refused.
    if (saved.value("version").toDouble(-1) != 1) return;
    const QJsonValue valuesValue = saved.value("values");
    if (!valuesValue.isArray() || valuesValue.toArray().size() != kSliderCount) return;
    const QJsonArray values = valuesValue.toArray();
    applying_ = true;
    for (int i = 0; i < kSliderCount; ++i) {
        if (!values[i].isDouble() || !std::isfinite(values[i].toDouble())) {
            // The values before it stay applied.
            applying_ = false;
            onChange(nullptr);
            return;
        }
        SetValue(i, values[i].toDouble());
    }
    applying_ = false;
    // Gives -1 for a value that is not a number, which the callers skip. A number out of range is
    // clamped: 7 with a top of 2 gives 2, and a stored -1 gives 0.
    const auto index = [&](const char* key, int top) {
        const QJsonValue v = saved.value(QLatin1String(key));
        return v.isDouble() ? std::clamp(int(v.toDouble()), 0, top) : -1;
    };
    if (const int v = index("mode", 2); v >= 0) SetChoiceIndex(Surface, v);
    if (const int v = index("fontStyle", 3); v >= 0) SetChoiceIndex(FontStyle, v);
    if (const int v = index("background", 3); v >= 0) SetChoiceIndex(Background, v);
    if (const QJsonValue v = saved.value("fillMode"); v.isBool() || v.isDouble())
        SetChoiceIndex(LetterFill, v.toVariant().toBool() ? 1 : 0);
    if (const QJsonValue v = saved.value("text"); v.isString()) text_->setText(v.toString());
    // Only the family is stored, so the size is set to 72 points again. A family that is not
    // installed leaves the font Start was given.
    if (const QJsonValue v = saved.value("fontName");
        v.isString() && !v.toString().isEmpty() && QFontDatabase::hasFamily(v.toString())) {
        font_ = QFont(v.toString());
        font_.setPointSizeF(72);
    }
    if (const QJsonValue v = saved.value("color"); v.isArray() && v.toArray().size() == 3) {
        const QJsonArray c = v.toArray();
        if (c[0].isDouble() && c[1].isDouble() && c[2].isDouble()) {
            const auto unit = [](double x) { return std::isfinite(x) ? std::clamp(x, 0.0, 1.0) : 0.0; };
            faceColor_ = QColor::fromRgbF(float(unit(c[0].toDouble())), float(unit(c[1].toDouble())),
                                          float(unit(c[2].toDouble())), 1);
        }
    }
    // The restored values need not match a preset, so none is shown as selected.
    SetChoiceIndex(Preset, -1);
    onChange(nullptr);
}

// Sets sliders 0 to 8, the surface and the fill, and leaves text size, position, font style, text
// and colour as they are. An index outside 0 to 3 is ignored.
void TSTextEffectsLab::setPreset(int index)
{
    if (index < 0 || index > 3) return;
    const PresetSpec& p = kPresets[index];
    // Without this, the first slider that moved would call onChange with itself as the sender and
    // clear the preset just selected.
    applying_ = true;
    SetChoiceIndex(Preset, index);
    SetChoiceIndex(Surface, p.surface);
    SetChoiceIndex(LetterFill, p.fill);
    SetValue(0, p.strength);
    SetValue(1, p.depth);
    SetValue(2, p.bevel);
    SetValue(3, p.softness);
    SetValue(4, 135);
    SetValue(5, 45);
    SetValue(6, 0.8);
    SetValue(7, 0.8);
    SetValue(8, 1);
    applying_ = false;
    onChange(nullptr);
}

// Brings captions, colour button and face slider in line with the state, then asks for a render. A
// sender means the user changed something by hand, so the preset no longer applies; null means
// code made the change and the preset stays.
void TSTextEffectsLab::onChange(QObject* sender)
{
    if (sender) SetChoiceIndex(Preset, -1);
    for (int i = 0; i < kSliderCount; ++i) captions_[size_t(i)]->setText(Caption(i, GetValue(i)));
    const bool colored = ChoiceIndex(LetterFill) == 1;
    colorButton_->setVisible(colored);
    colorButton_->setStyleSheet(
        QStringLiteral("QPushButton { border: 3px solid %1; border-radius: 8px; }").arg(faceColor_.name()));
    sliders_[8]->setEnabled(colored);
    // The controls above are updated even before Start; only the render request waits for it.
    if (!started_ || closed_) return;
    // Raised now and not when the render starts, so an answer arriving within the 80 ms wait is
    // already stale.
    ++generation_;
    renderTimer_->start();
}

// Rebuilds the background and asks for a render. The preview itself changes when that render's
// answer calls onCompare.
void TSTextEffectsLab::onBackground()
{
    background_ = MakeBackground(source_, std::max(0, ChoiceIndex(Background)));
    onChange(nullptr);
}

void TSTextEffectsLab::onCompare()
{
    // "After" falls back to the background until a first render has succeeded.
    ShowImage(ChoiceIndex(Compare) == 1 && !result_.isNull() ? result_ : background_);
}

void TSTextEffectsLab::onAdvanced()
{
    // isHidden reads the panel's own flag; isVisible would also be false whenever the page itself
    // is not on screen.
    const bool show = advanced_->isHidden();
    advanced_->setVisible(show);
    advancedButton_->setText(show ? QStringLiteral("Hide advanced controls ▴")
                                  : QStringLiteral("Show advanced controls ▾"));
}

// Stores the recipe as one compact JSON string in the setting that Start parses on a later visit.
void TSTextEffectsLab::onSave()
{
    (void)ShellSettingsTable::kTextReliefRecipe.Set(
        QString::fromUtf8(QJsonDocument(savedRecipe()).toJson(QJsonDocument::Compact)));
    SetStatus(
        QStringLiteral("Experiment saved for the next visit. Your watermark and exports are unchanged."));
}

// Goes back to what Start was given and preset 0, not to the saved experiment, which stays stored.
// setPreset and onBackground each call onChange, but the restarted timer makes one render of the
// two.
void TSTextEffectsLab::onReset()
{
    applying_ = true;
    SetChoiceIndex(Preset, 0);
    SetChoiceIndex(FontStyle, 0);
    font_ = initialFont_;
    text_->setText(initialText_);
    faceColor_ = initialColor_;
    SetChoiceIndex(Background, 0);
    SetValue(9, 18);
    SetValue(10, 50);
    SetValue(11, 50);
    SetChoiceIndex(Compare, 1);
    applying_ = false;
    setPreset(0);
    onBackground();
}

bool TSTextEffectsLab::IsRenderPending() const
{
    return renderTimer_->isActive() || queue_->activeThreadCount() > 0;
}

void TSTextEffectsLab::onClose()
{
    // Nothing sets this back, so a closed page takes no more answers and starts no more renders.
    closed_ = true;
    ++generation_;
    renderTimer_->stop();
    KwApp_DismissPage(this);
}

void TSTextEffectsLab::PickColor()
{
    text_->clearFocus();
    const QColor chosen = QColorDialog::getColor(faceColor_, this, QStringLiteral("Experimental face color"));
    // A cancelled dialog gives an invalid colour and changes nothing.
    if (!chosen.isValid()) return;
    faceColor_ = chosen;
    faceColor_.setAlphaF(1);
    // Passing the button as the sender marks this as a manual change and clears the preset.
    onChange(colorButton_);
}

// Copies every input on the main thread, so the worker never reads a widget or a member of the
// page. The generation is compared only when the answer arrives: a superseded render still runs to
// its end and is then dropped.
void TSTextEffectsLab::renderPreview()
{
    if (closed_) return;
    const uint64_t generation = generation_;
    const QImage background = background_;
    const QString text = text_->text();
    const QColor color = faceColor_;
    const QFont font = font_;
    const TSReliefRecipe r = recipe();
    SetStatus(QStringLiteral("Rendering preview… Saved watermarks and exports are unchanged."));
    // The page may be destroyed before the answer is delivered. The worker only carries the
    // pointer along; it is dereferenced in the answer alone.
    QPointer<TSTextEffectsLab> page(this);
    KwPoolTask::Start(queue_.get(), [page, generation, background, text, color, font, r] {
        QElapsedTimer timer;
        timer.start();
        QImage image = TSLabRender(background, text, font, color, r);
        const double ms = double(timer.nsecsElapsed()) / 1e6;
        _KwAsyncCreateTask("effects lab preview", __FILE__, __LINE__, "MAIN-QUEUE", 0, false, true,
                           [page, generation, image = std::move(image), ms, size = background.size()] {
                               // Printed before the stale check, so dropped renders show up in the
                               // log too. The time covers TSLabRender alone, not the wait for the
                               // thread.
                               KwPrint("[Ts+ Effects Lab] render %@ %.0f ms (%.0fx%.0f)",
                                       image.isNull() ? QStringLiteral("FAILED") : QStringLiteral("OK"), ms,
                                       double(size.width()), double(size.height()));
                               // A newer request, or a closed page, makes the answer stale.
                               if (!page || page->closed_ || page->generation_ != generation) return;
                               // Counts the answers that were accepted, failed ones included.
                               ++page->renders_;
                               // A failed render leaves result_ alone, so the last good picture
                               // stays in the preview.
                               if (image.isNull()) {
                                   page->SetStatus(QStringLiteral(
                                       "Preview unavailable. Try Reset. No watermarks were changed."));
                                   return;
                               }
                               page->result_ = image;
                               // Goes through onCompare so that a new result does not replace the
                               // background while "Before" is selected.
                               page->onCompare();
                               page->SetStatus(PreviewStatus(ms, size));
                           });
    });
}

void TSTextEffectsLab::ShowImage(const QImage& image)
{
    // Layout can give the preview no width or height on a very small page, and there is then
    // nothing to scale to.
    if (image.isNull() || preview_->width() <= 0 || preview_->height() <= 0) {
        preview_->setPixmap(QPixmap());
        return;
    }
    preview_->setPixmap(QPixmap::fromImage(
        image.scaled(preview_->size() * devicePixelRatioF(), Qt::KeepAspectRatio, Qt::SmoothTransformation)));
}

void TSTextEffectsLab::resizeEvent(QResizeEvent* event)
{
    KwPage::resizeEvent(event);
    // Before onCompare, which scales the picture to the preview's new size.
    Layout();
    onCompare();
}

int TSTextEffectsLab::StatusHeight(int width) const
{
    // Room for the status and for a preview's status, the longest it shows, so that the controls under
    // it stay put as it changes.
    const QMargins margins = status_->contentsMargins();
    // Far taller than the text needs, so only the width decides the wrapping; it is kept at 1 or
    // more when the margins use up the width.
    const QRect room(0, 0, std::max(1, width - margins.left() - margins.right()), 100000);
    int height = 0;
    for (const QString& text : {status_->text(), PreviewStatus(99999, {kBackgroundSide, kBackgroundSide})})
        height = std::max(height, status_->fontMetrics().boundingRect(room, Qt::TextWordWrap, text).height());
    return std::max(42, height + margins.top() + margins.bottom());
}

void TSTextEffectsLab::SetStatus(const QString& text)
{
    status_->setText(text);
    // Lays out again only when the reserved height changes. Layout does not set the status, so the
    // two cannot call each other in a circle.
    if (StatusHeight(status_->width()) != status_->height()) Layout();
}

void TSTextEffectsLab::Layout()
{
    const QRect area = rect();
    const int x = area.x(), y = area.y(), w = area.width(), h = area.height();
    if (w >= 800) {
        // The panel takes 42 % of the width up to 400: 336 at a width of 800, and 400 at 1120,
        // where the preview gets 1120 - 36 - 400 = 684. The 36 is 12 on the left and 24 before the
        // panel.
        const int panel = int(std::min(0.42 * w, 400.0));
        const int previewWidth = std::max(0, w - 36 - panel);
        // The 22 is 12 above the preview, 6 between it and the status, and 4 under the status.
        preview_->setGeometry(x + 12, y + 12, previewWidth, std::max(0, h - 22 - StatusHeight(previewWidth)));
        scroll_->setGeometry(x + w - panel, y, panel, h);
    } else {
        // Narrow, as docked beside the photo: the preview over its status over the controls.
        preview_->setGeometry(x + 12, y + 8, std::max(0, w - 24), int(0.4 * h));
    }
    // Placed from the preview's geometry, so the preview has to be set first. QRect's bottom() is
    // the last row inside, hence the + 1 before the gap of 6.
    status_->setGeometry(preview_->x(), preview_->geometry().bottom() + 1 + 6, preview_->width(),
                         StatusHeight(preview_->width()));
    if (w < 800) {
        const int top = status_->geometry().bottom() + 1 + 6;
        // Takes the height that is left, but at least 80, even if that runs past the page's lower
        // edge. With a height of 600 the preview ends at 248, a status 42 high at 296, and the
        // controls get 302 to 600.
        scroll_->setGeometry(x, top, w, std::max(y + h - top, 80));
    }
}

// Needs no page: it calls the render directly on the calling thread. A failed preset does not stop
// the later ones; one failure is enough for exit status 1.
int TSTextEffectsLab::RunCiTest(const QString& folder)
{
    const QImage background = MakeBackground(QImage(), 1);
    int failures = 0;
    for (int preset = 0; preset < 4; ++preset) {
        const PresetSpec& p = kPresets[preset];
        // Light, highlight, shadow, size and position keep the recipe's defaults, which equal what
        // setPreset and onReset put on the sliders.
        TSReliefRecipe r;
        r.surface = p.surface;
        r.strength = p.strength;
        r.depth = p.depth;
        r.bevelWidth = p.bevel;
        r.softness = p.softness;
        r.coloredFace = p.fill == 1 ? 1 : 0;
        QElapsedTimer timer;
        timer.start();
        const QImage image = TSLabRender(background, QStringLiteral("Tessaro+"), BoldSystemFont(),
                                         QColor::fromRgbF(0.55f, 0.55f, 0.55f, 1), r);
        const QString path =
            QDir(folder).filePath(QStringLiteral("ts-effects-lab-preset-%1.png").arg(preset));
        const bool ok = !image.isNull() && image.save(path, "PNG");
        // The time here includes writing the PNG, unlike the one renderPreview prints.
        KwPrint("[Ts+ Effects Lab] render %@ %.0f ms (%.0fx%.0f)",
                ok ? QStringLiteral("OK") : QStringLiteral("FAILED"), double(timer.elapsed()),
                double(background.width()), double(background.height()));
        if (!ok) ++failures;
    }
    return failures == 0 ? 0 : 1;
}
