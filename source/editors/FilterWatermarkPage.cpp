/*
 * Edits a filter record: which filter it uses, how strongly it is blended, and one row for each
 * parameter the page can hold. A fixed set of empty rows is made once; RebuildParamRows fills them
 * with the controls CellKindOf chooses whenever the filter changes. UpdateControls then passes the
 * values through SyncParamNumber, which writes to the record only what the user worked, and
 * reloads the canvas after a change. Colours take a detour: OnPickColor copies one into the
 * record's own colour fields and AssignParamColor brings it back.
 */
#include "FilterWatermarkPage.h"

#include "EditorSync.h"

#include "appkit/KwAppSound.h"
#include "appkit/KwKeyboard.h"
#include "appkit/KwPagePresentation.h"
#include "appkit/KwSkin.h"
#include "canvas/CanvasView.h"
#include "core/KwLocalize.h"
#include "model/SystemPhotoFilters.h"
#include "model/WatermarkStore.h"
#include "shell/AppSettingsPanel.h"
#include "shell/MainPanel.h"
#include "widgets/KwTableCell.h"

#include <QtCore/QEvent>
#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>

#include <cmath>

namespace {

// The ends of an angle slider, in radians. EditorSync::DisplayFactor knows a slider of -pi..pi by
// its range and shows degrees for it, so a quarter turn of about 1.571 reads 90.
constexpr float kPi = 3.14159265358979f;

// Taking the array by reference fixes its size: a code must be a literal of exactly four
// characters plus the terminator, and any other length does not compile.
void PlayUISound(const char (&code)[5])
{
    if (AppSettingsPanel::IsUISoundOn()) KwApp_PlaySound(KwSoundCode(code), false);
}

// The slider has no parent yet; the caller must place it in a row or layout that takes it over.
EditorSlider* NewSlider(const QString& name, float minimum, float maximum)
{
    auto* slider = new EditorSlider;
    slider->setObjectName(name);
    slider->SetRange(minimum, maximum);
    slider->setMinimumWidth(80);
    return slider;
}

QLineEdit* NewBox(const QString& name)
{
    QLineEdit* box = WatermarkPropsPanel::NumberBox(qPrintable(name), 'f');
    box->setFixedWidth(64);
    return box;
}

} // namespace

// ---- Row kinds

bool FilterWatermarkPage::IsKnownFilter(const PhotoFilter& filter)
{
    // The empty name is ruled out first, so that the list is not searched for it. A filter the
    // list does not find is kept in the record but gets no parameter rows.
    return !filter.name.IsEmpty() &&
           GetSystemPhotoFilters().GetFilter(static_cast<const char*>(filter.name)) != nullptr;
}

// Chooses the control for a parameter and gives the range in the slider's own units, not in stored
// units. Fallback, which gets only a title, is the answer for an index out of range, a number
// whose range is empty or reversed, and a type not handled here. Either output pointer may be
// null.
FilterWatermarkPage::ParamCell FilterWatermarkPage::CellKindOf(const PhotoFilter& filter, int index,
                                                               float* minimum, float* maximum)
{
    float lo = 0, hi = 0;
    ParamCell kind = ParamCell::Fallback;
    if (index >= 0 && index < filter.params.numberOfItems) {
        const PhotoFilter::Param& param = filter.params.items[index];
        if (param.type == PhotoFilter::PARAM_NUMBER) {
            filter.GetParamRange(index, &lo, &hi);
            if (filter.IsParamAngle(index)) {
                // The angle test wins over the size test; the slider holds radians.
                kind = ParamCell::Angle;
                lo = -kPi;
                hi = kPi;
            } else if (lo >= 0 && hi >= 110 && hi <= 1100) {
                // A size is stored as a fraction of a quarter of the photo's longer side, within the
                // declared range in hundredths; the slider shows it in percent of that side, over the
                // whole stored range (a 0..1 slider would clamp every larger stored size away).
                kind = ParamCell::Size;
                // A declared range of 0..400 becomes a stored range of 0..4, and the Size scale
                // turns that into slider units. SyncParamNumber is given the same scale, so the
                // two must stay in step. A range of 0..100 ends below 110 and is therefore a plain
                // Float.
                lo = lo * 0.01f * SliderScaleOf(ParamCell::Size);
                hi = hi * 0.01f * SliderScaleOf(ParamCell::Size);
            } else if (hi > lo) {
                kind = ParamCell::Float;
            }
        } else if (param.type == PhotoFilter::PARAM_VECTOR) {
            // Both coordinates share a range of 0..1, whatever range the parameter declares.
            kind = ParamCell::Point;
            lo = 0;
            hi = 1;
        } else if (param.type == PhotoFilter::PARAM_COLOR) {
            kind = ParamCell::Color;
        }
    }
    if (minimum) *minimum = lo;
    if (maximum) *maximum = hi;
    return kind;
}

// ---- Page

FilterWatermarkPage::FilterWatermarkPage(QWidget* parent) : WatermarkPropsPanel(parent)
{
    watermarkType = Watermark::TYPE_FILTER;
}

void FilterWatermarkPage::AddKindRows()
{
    filterButton = new QPushButton;
    filterButton->setObjectName(QStringLiteral("filterButton"));
    filterButton->setFlat(true);
    filterButton->setStyleSheet(QStringLiteral("text-align: left;"));
    filterButton->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(filterButton, &QPushButton::clicked, this, [this] { OnPickFilter(); });
    filterStateLabel = new QLabel;
    filterStateLabel->setObjectName(QStringLiteral("filterStateLabel"));
    filterStateLabel->setStyleSheet(
        QStringLiteral("color: %1;").arg(KwApp_GetColor("#UI-WARNING-COLOR", QColor(224, 138, 0)).name()));
    filterStateLabel->hide();
    AddRow(QStringLiteral("EDITOR > FILTER"), {filterButton, filterStateLabel});

    combineSlider = NewSlider(QStringLiteral("combineSlider"), 0, 1);
    combineTextBox = NewBox(QStringLiteral("combineTextBox"));
    SetInputType(combineTextBox, 'F');
    AddRow(QStringLiteral("EDITOR > FILTER > BLEND"), {combineSlider, combineTextBox});

    // GetCellHeight looks for the parameter rows in section 1, in the order of rows_, so a section
    // or row added before them would shift that lookup.
    AddStaticSection(Text("WATERMARK > FILTER > PARAMETERS"));
    for (int i = 0; i < kMaxRows; ++i) {
        // The rows start without title or controls, because the filter is not known yet;
        // RebuildParamRows fills them and ApplyRowVisibility hides the spare ones.
        rows_[size_t(i)].cell = AddRow(QString(), {});
        rows_[size_t(i)].cell->setObjectName(QStringLiteral("paramRow%1").arg(i));
    }
}

void FilterWatermarkPage::OnInitPage()
{
    WatermarkPropsPanel::OnInitPage();
    watermarkType = Watermark::TYPE_FILTER;
    // No colour parameter is being edited: AssignParamColor changes no parameter while the index
    // is negative.
    colorParamIndex = -1;
    ApplyRowVisibility();
}

void FilterWatermarkPage::OnShowPage()
{
    if (gMainPanel) gMainPanel->HideFilterXYPosMark();
    // The rows are fitted to the filter before the base shows the page. Without force this costs
    // little when the filter is the same as before.
    RebuildParamRows(false);
    WatermarkPropsPanel::OnShowPage();
}

void FilterWatermarkPage::OnDismissPage()
{
    if (gMainPanel) gMainPanel->HideFilterXYPosMark();
    WatermarkPropsPanel::OnDismissPage();
}

float FilterWatermarkPage::GetCellHeight(KwCellPath path)
{
    // A point row holds two lines, x above y, and needs the extra height. The row number can index
    // rows_ directly because the rows in use come first and the hidden ones last.
    if (path.section == 1 && path.row >= 0 && path.row < kMaxRows &&
        rows_[size_t(path.row)].kind == ParamCell::Point)
        return 85;
    return WatermarkPropsPanel::GetCellHeight(path);
}

bool FilterWatermarkPage::eventFilter(QObject* watched, QEvent* event)
{
    const bool handled = WatermarkPropsPanel::eventFilter(watched, event);
    // A box gaining or losing focus calls for a refresh, since the position mark depends on which
    // control is focused. The name box is left out, and the base's answer is returned unchanged.
    if ((event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) &&
        qobject_cast<QLineEdit*>(watched) && watched != nameTextBox) {
        // The refresh waits for the event loop, so that the focus change is complete before
        // UpdateControls looks at it. The page may be destroyed or lose its record in the
        // meantime, hence both tests in the timer.
        const QPointer<FilterWatermarkPage> self(this);
        QTimer::singleShot(0, this, [self] {
            if (self && self->LiveWatermark()) self->UpdateControls();
        });
    }
    return handled;
}

// ---- Rows

void FilterWatermarkPage::UpdateFilterRow()
{
    Watermark* record = LiveWatermark();
    if (!record || !filterButton) return;
    const bool known = IsKnownFilter(record->filter);
    if (record->filter.IsEmpty()) {
        filterButton->setText(Text("WATERMARK > FILTER > PICK") + QStringLiteral("  \u203A"));
    } else {
        // The display name is preferred; a filter stored without one is shown by its internal
        // name.
        QString name = record->filter.displayName.GetQString();
        if (name.isEmpty()) name = record->filter.name.GetQString();
        filterButton->setText(name + QStringLiteral("  \u203A"));
    }
    filterStateLabel->setText(Text("WATERMARK > FILTER > UNSUPPORTED"));
    // The warning is for a filter that is set but not found. An empty choice is no error and shows
    // only the prompt to pick one.
    filterStateLabel->setVisible(!record->filter.IsEmpty() && !known);
}

// Replaces the controls of all rows with ones that fit the record's filter. It is called on every
// refresh, so it returns early while name and parameter count are unchanged. With force it
// rebuilds regardless, because a newly assigned filter may share both and still differ in its
// ranges or titles.
void FilterWatermarkPage::RebuildParamRows(bool force)
{
    Watermark* record = LiveWatermark();
    const PhotoFilter empty;
    const PhotoFilter& filter = record ? record->filter : empty;
    // An unsupported filter offers no parameters: nothing of it can be shown or changed.
    const int count = IsKnownFilter(filter) ? std::min(filter.params.numberOfItems, int(kMaxRows)) : 0;
    if (!force && rowsParamCount_ == count && rowsFilterName_.IsEqual(filter.name)) return;
    rowsFilterName_ = filter.name;
    rowsParamCount_ = count;
    if (focusedView && IsPointControl(focusedView)) focusedView = nullptr;

    for (int i = 0; i < kMaxRows; ++i) {
        ParamRow& row = rows_[size_t(i)];
        if (!row.cell) continue;
        QWidget* content = row.cell->GetContentView();
        auto* layout = qobject_cast<QHBoxLayout*>(content->layout());
        // The previous filter's controls go.
        for (QWidget* child : content->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
            if (layout) layout->removeWidget(child);
            child->hide();
            // Deletion is put off because a rebuild may be running inside a signal or event of one
            // of these very controls; hiding and removing them from the layout makes them vanish
            // at once.
            child->deleteLater();
        }
        // Only the cell survives. All other fields return to their defaults, so later passes find
        // no pointer to a control that is about to be deleted.
        const ParamRow fresh{row.cell};
        row = fresh;
        if (i >= count || !layout) continue;
        const PhotoFilter::Param& param = filter.params.items[i];
        float lo = 0, hi = 0;
        row.kind = CellKindOf(filter, i, &lo, &hi);
        QString title = param.displayName.GetQString();
        // A parameter without a display name gets a label made from its internal name.
        if (title.isEmpty())
            title = SystemPhotoFilters::MakeParamLabel(static_cast<const char*>(param.name)).GetQString();
        row.label = new QLabel(title, content);
        row.label->setObjectName(QStringLiteral("paramLabel%1").arg(i));
        row.label->setMinimumWidth(72);
        layout->addWidget(row.label);
        switch (row.kind) {
        case ParamCell::Angle:
        case ParamCell::Size:
        case ParamCell::Float:
            // The limits from CellKindOf are already in slider units, so they are used without
            // further scaling.
            row.slider = NewSlider(QStringLiteral("paramSlider%1").arg(i), lo, hi);
            row.box = NewBox(QStringLiteral("paramBox%1").arg(i));
            layout->addWidget(row.slider);
            layout->addWidget(row.box);
            break;
        case ParamCell::Point: {
            // The grid is one direct child of the row's content, so the next rebuild removes it
            // and the labels, sliders and boxes inside it go with it.
            auto* grid = new QWidget(content);
            auto* gridLayout = new QGridLayout(grid);
            gridLayout->setContentsMargins(0, 0, 0, 0);
            row.slider = NewSlider(QStringLiteral("paramSlider%1").arg(i), lo, hi);
            row.box = NewBox(QStringLiteral("paramBox%1").arg(i));
            row.ySlider = NewSlider(QStringLiteral("paramYSlider%1").arg(i), lo, hi);
            row.yBox = NewBox(QStringLiteral("paramYBox%1").arg(i));
            SetInputType(row.box, 'F');
            SetInputType(row.yBox, 'F');
            gridLayout->addWidget(new QLabel(QStringLiteral("x"), grid), 0, 0);
            gridLayout->addWidget(row.slider, 0, 1);
            gridLayout->addWidget(row.box, 0, 2);
            gridLayout->addWidget(new QLabel(QStringLiteral("y"), grid), 1, 0);
            gridLayout->addWidget(row.ySlider, 1, 1);
            gridLayout->addWidget(row.yBox, 1, 2);
            layout->addWidget(grid, 1);
            break;
        }
        case ParamCell::Color:
            row.colorButton = new PickColorButton(content);
            row.colorButton->setObjectName(QStringLiteral("paramColorButton%1").arg(i));
            row.colorButton->SetRGB(param.values[0], param.values[1], param.values[2]);
            // The handler keeps the index, not a reference to the parameter, because the record's
            // filter may have been replaced by the time of the click. OnPickColor checks the index
            // again.
            connect(row.colorButton, &PickColorButton::clicked, this, [this, i] { OnPickColor(i); });
            layout->addStretch(1);
            layout->addWidget(row.colorButton);
            break;
        case ParamCell::Fallback: layout->addStretch(1); break;
        }
        InitControls(content);
    }
    // Set before ApplyRowVisibility, which compares each row with this count. The table is
    // reloaded last, as a row that became a point or ceased to be one has a new height.
    shownRows_ = count;
    ApplyRowVisibility();
    ReloadTable();
}

void FilterWatermarkPage::ApplyRowVisibility()
{
    // The table takes a change of rows once it has its rows captured: asked again on every refresh
    // until it shows exactly the filter's rows.
    OriginalTable* capture = GetTargetTable0();
    for (int i = 0; i < kMaxRows; ++i) {
        KwTableCell* cell = rows_[size_t(i)].cell;
        const int8_t want = i < shownRows_ ? 1 : 0;
        // A row the table has not captured is passed over without noting a state, so the next
        // refresh tries it again. Once noted, a state is not asked for twice.
        if (!cell || !capture || !capture->OriginalRowWithTableViewCell(cell) || rowShown_[size_t(i)] == want)
            continue;
        ShowCell(cell, want != 0, false);
        rowShown_[size_t(i)] = want;
    }
}

bool FilterWatermarkPage::IsPointControl(const QWidget* view) const
{
    // Rows without controls hold null pointers, so a null view must be turned away here or it
    // would match them.
    if (!view) return false;
    for (int i = 0; i < shownRows_; ++i) {
        const ParamRow& row = rows_[size_t(i)];
        if (row.kind == ParamCell::Point &&
            (view == row.slider || view == row.box || view == row.ySlider || view == row.yBox))
            return true;
    }
    return false;
}

// ---- Value sync

bool FilterWatermarkPage::SyncParamNumber(float* stored, float scale, EditorSlider* slider, QLineEdit* box,
                                          const float* snaps)
{
    // Works in slider units: the stored value times scale goes to the controls, and a value the
    // user changed is divided by scale again. The result tells whether the record was written.
    // With a blend of 0.5 the box shows 50; if 75 is typed and the sync yields 0.75, that is
    // stored and true returned.
    if (!slider || !stored) return false;
    const float shown = *stored * scale;
    float value = shown;
    // The user works the control: the slider is held, or the box holds a number other than the one it
    // showed for the stored value. Merely showing a value never writes it back (a stored value outside
    // the slider's range stays as it is).
    const float factor = EditorSync::DisplayFactor(slider->Minimum(), slider->Maximum(), slider->Tag());
    const bool sliderWorked = slider->IsTracked() || focusedView == slider;
    // Texts are compared instead of numbers, because the shown text is rounded. A stored 0.3333
    // reads 33.3 in percent; comparing 33.3 with 33.33 would take mere focus for an edit and
    // overwrite the value. From 99999 up there is no shown text, so a number in the focused box
    // counts as typed.
    const auto shownText = EditorSync::FormatNumber(factor * shown);
    const bool boxWorked = box && (focusedView == box || box->hasFocus()) &&
                           EditorSync::ParseNumber(box->text()).has_value() &&
                           (!shownText || box->text().trimmed() != *shownText);
    // An empty box or a lone minus sign also ends up here, as neither is a number. Returning
    // before the general sync leaves such half-typed text alone, while the slider is still moved
    // to the stored value, held within its range.
    if (!sliderWorked && !boxWorked && box && (focusedView == box || box->hasFocus())) {
        // The box is focused but unchanged: it keeps its text and the record its value.
        if (!slider->IsTracked() &&
            slider->Value() != std::clamp(shown, slider->Minimum(), slider->Maximum()))
            slider->SetValue(std::clamp(shown, slider->Minimum(), slider->Maximum()));
        return false;
    }
    SyncNumericControlValue(&value, slider, box, snaps);
    // The sync may alter the local value merely by fitting it to the slider, so a difference
    // counts only when the user worked a control. Values that are not finite are dropped, and
    // scale must not be zero.
    if ((sliderWorked || boxWorked) && value != shown && std::isfinite(value)) {
        *stored = value / scale;
        return true;
    }
    return false;
}

// The order matters: the rows must fit the filter before values are synced, and the record is
// fetched again after the base's refresh instead of trusting the earlier pointer.
void FilterWatermarkPage::UpdateControls()
{
    Watermark* record = LiveWatermark();
    if (!record) return;
    RebuildParamRows(false);
    ApplyRowVisibility();
    UpdateFilterRow();
    WatermarkPropsPanel::UpdateControls();
    record = LiveWatermark();
    if (!record) return;

    bool changed = false;
    // A stored level of -1 is shown as 1, which is 100 percent. The sync works on a copy, so the
    // -1 stays in the record until the user changes the blend.
    float blend = record->filterBlendLevel == -1.0f ? 1.0f : record->filterBlendLevel;
    if (SyncParamNumber(&blend, 1, combineSlider, combineTextBox, nullptr)) {
        record->filterBlendLevel = blend;
        changed = true;
    }

    // Noted before the syncs, because the focus may end during them; the mark must then still be
    // taken away in this pass.
    const bool focusedBefore = IsPointControl(focusedView);
    int markedRow = -1;
    // Bounded by both the rows built and the parameters present, since both arrays are indexed
    // below.
    const int count = std::min(shownRows_, record->filter.params.numberOfItems);
    for (int i = 0; i < count; ++i) {
        ParamRow& row = rows_[size_t(i)];
        PhotoFilter::Param& param = record->filter.params.items[i];
        switch (row.kind) {
        case ParamCell::Angle:
        case ParamCell::Size:
        case ParamCell::Float: {
            const float lo = row.slider->Minimum(), hi = row.slider->Maximum();
            const float r = std::fabs(hi - lo);
            // For a range of 0..1 the entries are -0.25, 0, 1 and 1.25, then the end marker. The
            // inner two make the slider's ends easy to hit: at a width of 120 SnapThreshold gives
            // 0.05, so 0.97 is near enough to become 1.
            const float snaps[] = {lo - r / 4, lo, hi, hi + r / 4, EditorSync::kSnapEnd};
            changed |= SyncParamNumber(&param.values[0], SliderScaleOf(row.kind), row.slider, row.box, snaps);
            break;
        }
        case ParamCell::Point: {
            const bool before = focusedView && (focusedView == row.slider || focusedView == row.box ||
                                                focusedView == row.ySlider || focusedView == row.yBox);
            changed |= SyncParamNumber(&param.values[0], 1, row.slider, row.box, nullptr);
            changed |= SyncParamNumber(&param.values[1], 1, row.ySlider, row.yBox, nullptr);
            const bool after = focusedView && (focusedView == row.slider || focusedView == row.box ||
                                               focusedView == row.ySlider || focusedView == row.yBox);
            // Focus may begin or end while the values are synced, so a row counts if it was
            // focused on either side of the sync.
            if (before || after) markedRow = i;
            break;
        }
        case ParamCell::Color:
            // This goes one way, from record to button; a new colour enters through
            // AssignParamColor.
            if (row.colorButton) row.colorButton->SetRGB(param.values[0], param.values[1], param.values[2]);
            break;
        case ParamCell::Fallback: break;
        }
    }
    // One reload serves all rows, after the last value is written.
    if (changed)
        if (CanvasView* canvas = Canvas()) canvas->ReloadWatermarks();
    // If nothing is focused and no point control was before, the mark is left as it is. Focus on a
    // control outside the point rows hides it.
    if (gMainPanel && (focusedView || focusedBefore)) {
        if (markedRow >= 0) {
            const PhotoFilter::Param& param = record->filter.params.items[markedRow];
            // Only the mark's position is held to 0..1; a parameter stored outside that range
            // keeps its value.
            gMainPanel->ShowFilterXYPosMark(std::clamp(param.values[0], 0.0f, 1.0f),
                                            std::clamp(param.values[1], 0.0f, 1.0f));
        } else {
            gMainPanel->HideFilterXYPosMark();
        }
    }
}

// ---- Dirty test

bool FilterWatermarkPage::IsWatermarkDirty()
{
    // Both records are only read: the export and the canvas may read the live one at the same time.
    const Watermark* record = LiveWatermark();
    if (!record) return false;
    // Without a saved copy there is nothing to compare with, so the record counts as changed.
    if (!savedWatermark) return true;
    if (!record->filter.IsEqual(savedWatermark->filter)) return true;
    // The rest of the record (the filter compares equal, display names aside, in the same way).
    return WatermarkPropsPanel::IsWatermarkDirty();
}

// ---- Filter and colours

void FilterWatermarkPage::OnPickFilter()
{
    // The press is ignored while a text box is active. Otherwise this only opens the page of
    // filters; a picked one enters the record through AssignFilter.
    if (KwApp_GetActiveTexter()) return;
    HighlightRowByTouch(filterButton);
    PlayUISound("UIen");
    if (gMainPanel) gMainPanel->OpenNamedPage(QStringLiteral("PhotoFilterPage"));
}

// Replaces the record's filter and refreshes everything that depends on it. A missing record, one
// of another kind, and a null or nameless filter are turned away before anything changes.
void FilterWatermarkPage::AssignFilter(const PhotoFilter* filter)
{
    Watermark* record = LiveWatermark();
    if (!record || record->type != Watermark::TYPE_FILTER || !filter || filter->name.IsEmpty()) return;
    PlayUISound("UIaz");
    // The record gets its own copy, so editing its parameters does not alter the filter that was
    // passed in.
    record->filter = filter->Clone();
    const double id = record->id;
    // The record pointer is not used after this call; the steps that follow fetch the live record
    // themselves.
    if (WatermarkStore* store = gWatermarkStore) store->GotModified(id);
    RebuildParamRows(true);
    UpdateControls();
    // Reloaded here in any case, because UpdateControls does so only when a control changed a
    // value, and assigning a filter is not such a change.
    if (CanvasView* canvas = Canvas()) canvas->ReloadWatermarks();
}

void FilterWatermarkPage::OnPickColor(int index)
{
    Watermark* record = LiveWatermark();
    if (!record || index < 0 || index >= record->filter.params.numberOfItems) return;
    HighlightRowByTouch(rows_[size_t(index)].colorButton);
    PlayUISound("UIen");
    // Remembered so that AssignParamColor knows which parameter receives the chosen colour.
    colorParamIndex = index;
    const PhotoFilter::Param& param = record->filter.params.items[index];
    // The record's own colour fields carry the colour to the property panel, so the parameter's
    // present colour is copied there before the panel opens.
    record->colorR = param.values[0];
    record->colorG = param.values[1];
    record->colorB = param.values[2];
    if (gMainPanel) gMainPanel->OpenWatermarkPropertyPanel(15);
}

void FilterWatermarkPage::AssignParamColor()
{
    Watermark* record = LiveWatermark();
    if (!record) return;
    PlayUISound("UIaz");
    // The index and type are tested again, because the filter may have changed since the colour
    // was picked. If they no longer fit, no parameter is touched, but the refresh below still
    // runs.
    if (colorParamIndex >= 0 && colorParamIndex < record->filter.params.numberOfItems &&
        record->filter.params.items[colorParamIndex].type == PhotoFilter::PARAM_COLOR) {
        PhotoFilter::Param& param = record->filter.params.items[colorParamIndex];
        param.values[0] = record->colorR;
        param.values[1] = record->colorG;
        param.values[2] = record->colorB;
        // The record's fields supply three components; the fourth is set to 1 whatever it was
        // before.
        param.values[3] = 1.0f;
        if (colorParamIndex < shownRows_)
            if (PickColorButton* button = rows_[size_t(colorParamIndex)].colorButton)
                button->SetRGB(param.values[0], param.values[1], param.values[2]);
    }
    UpdateControls();
    if (CanvasView* canvas = Canvas()) canvas->ReloadWatermarks();
}
