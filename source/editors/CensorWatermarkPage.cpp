/*
 * Binds a redaction controls panel to one cover record and turns its reports into record changes
 * and redraws. OnPresentPage builds the panel from the record and notes the record's id; each
 * report passes through a callback that compares ids and then reaches SetRegion.
 * RemoveRedactionControls clears the id, which cuts off a panel that is on its way out. The row's
 * height is taken from the panel and checked again when the page is resized.
 */
#include "CensorWatermarkPage.h"

#include "canvas/CanvasView.h"
#include "canvas/RedactionControlsFactory.h"
#include "shell/MainPanel.h"
#include "widgets/KwTableCell.h"

#include <QtWidgets/QVBoxLayout>

#include <algorithm>
#include <cmath>

CensorWatermarkPage::CensorWatermarkPage(QWidget* parent) : WatermarkPropsPanel(parent)
{
    watermarkType = Watermark::TYPE_COVER;
}

bool CensorWatermarkPage::IsDrawnAsLayer(const Watermark& record, bool video)
{
    if (video) return true;
    if (record.coverPlacement != 0) return false;
    // The small tolerances absorb float rounding: an angle of 0.0005 still counts as unturned,
    // while an angle of 5 makes the cover a layer.
    const bool plainRectangle = record.coverShape == 1 && std::fabs(record.angle) <= 0.001f &&
                                std::fabs(record.imageScale - 1) <= 0.001f;
    return !plainRectangle;
}

void CensorWatermarkPage::AddKindRows()
{
    AddStaticSection();
    // This is only the empty container. The panel goes into its layout in OnPresentPage, when
    // there is a record to build it from.
    redactionControlsCell = new KwTableCell();
    redactionControlsCell->setObjectName(QStringLiteral("redactionControlsCell"));
    auto* layout = new QVBoxLayout(redactionControlsCell->GetContentView());
    layout->setContentsMargins(0, 0, 0, 0);
    AddStaticCell(redactionControlsCell, 44);
}

void CensorWatermarkPage::OnInitPage()
{
    WatermarkPropsPanel::OnInitPage();
    // Set again after the base call, so the cover kind holds whatever that call leaves in the
    // field.
    watermarkType = Watermark::TYPE_COVER;
}

void CensorWatermarkPage::OnPresentPage()
{
    WatermarkPropsPanel::OnPresentPage();
    const Watermark* record = LiveWatermark();
    if (!record) return;
    // Presenting the page again for the same record keeps the panel and its state; another record
    // gets a new panel.
    if (redactionController && redactionWatermarkId == record->id) return;
    RemoveRedactionControls();
    // The callback holds the id by value and a guarded pointer to the page, not the record
    // pointer, so it can outlive both the page and this record.
    const double id = record->id;
    const QPointer<CensorWatermarkPage> self(this);
    QWidget* panel = RedactionControlsFactory::makeController(
        QRectF(record->x, record->y, record->coverWidth, record->coverHeight), record->coverFillMode,
        record->coverPlacement, record->coverStrength,
        QColor::fromRgbF(std::clamp(record->colorR, 0.0f, 1.0f), std::clamp(record->colorG, 0.0f, 1.0f),
                         std::clamp(record->colorB, 0.0f, 1.0f), 1),
        record->coverShape, record->angle,
        [self, id](const QRectF& region, int64_t mode, int64_t placement, double strength,
                   const QColor& color, int64_t shape, double rotation) {
            // Only into the record the panel was made for.
            if (self && self->redactionWatermarkId == id)
                self->SetRegion(region, mode, placement, strength, color, shape, rotation);
        });
    // Set only after the panel is made. Until then it is 0, so a report sent during construction
    // does not match the record's id and is dropped.
    redactionWatermarkId = id;
    redactionController = panel;
    panel->setParent(redactionControlsCell->GetContentView());
    redactionControlsCell->GetContentView()->layout()->addWidget(panel);
    panel->show();
    // Remembered so that resizeEvent can tell whether the row really needs another height.
    shownPanelHeight_ = PanelHeight();
    ReloadTable();
    if (record->coverPlacement != 0)
        if (CanvasView* canvas = Canvas()) canvas->UpdateImage();
}

// Gives 0 when there is no panel, which GetCellHeight and resizeEvent take as no answer. The width
// is held to at least 120, so a table that has not been laid out yet does not ask for the height
// at almost no width.
int CensorWatermarkPage::PanelHeight() const
{
    if (!redactionController) return 0;
    const int tableWidth = GetTableView() ? GetTableView()->width() : this->width();
    return RedactionControlsFactory::heightForController(redactionController, std::max(tableWidth, 120));
}

float CensorWatermarkPage::GetCellHeight(KwCellPath path)
{
    if (redactionController && redactionControlsCell &&
        GetStaticCellForOriginalPath(path) == redactionControlsCell) {
        const int height = PanelHeight();
        if (height > 0) return float(height);
    }
    return WatermarkPropsPanel::GetCellHeight(path);
}

void CensorWatermarkPage::resizeEvent(QResizeEvent* event)
{
    WatermarkPropsPanel::resizeEvent(event);
    // Another width may need another height.
    const int height = PanelHeight();
    // Only a changed height reloads the table; without the comparison each step of a resize would
    // do so.
    if (height > 0 && height != shownPanelHeight_) {
        shownPanelHeight_ = height;
        ReloadTableSoon();
    }
}

void CensorWatermarkPage::OnDismissPage()
{
    // The panel goes before the base class closes the page, so its later reports find no matching
    // id.
    RemoveRedactionControls();
    WatermarkPropsPanel::OnDismissPage();
}

void CensorWatermarkPage::OnCancelButton()
{
    WatermarkPropsPanel::OnCancelButton();
    // The restored cover may be burned into the photo.
    if (CanvasView* canvas = Canvas()) canvas->UpdateImage();
}

void CensorWatermarkPage::RemoveRedactionControls()
{
    // Cleared first, so that anything the panel reports while it is being hidden is ignored.
    redactionWatermarkId = 0;
    if (QWidget* panel = redactionController) {
        // Taking the parent away removes the panel from the row at once. The deletion waits for
        // the event loop, since the panel may still be running the handler that led here.
        panel->hide();
        panel->setParent(nullptr);
        panel->deleteLater();
    }
    redactionController = nullptr;
}

void CensorWatermarkPage::SetRegion(const QRectF& region, int64_t mode, int64_t placement, double strength,
                                    const QColor& color, int64_t shape, double rotation)
{
    Watermark* record = LiveWatermark();
    if (!record || record->type != Watermark::TYPE_COVER) return;
    const bool video = gMainPanel && gMainPanel->DidPickVideo();
    // The dirty state, the placement and the way of drawing must be read before the fields are
    // overwritten; the decisions below compare them with the new state.
    const bool wasDirty = IsWatermarkDirty();
    const int32_t placement0 = record->coverPlacement;
    const bool wasLayer = IsDrawnAsLayer(*record, video);

    record->coverShape = int32_t(shape);
    record->angle = float(rotation);
    record->x = float(region.x());
    record->y = float(region.y());
    record->coverWidth = float(region.width());
    record->coverHeight = float(region.height());
    record->coverFillMode = int32_t(mode);
    record->coverPlacement = int32_t(placement);
    record->coverStrength = float(strength);
    // An invalid colour means no change of colour, and the record keeps the one it has.
    if (color.isValid()) {
        const QColor rgb = color.toRgb();
        record->colorR = float(rgb.redF());
        record->colorG = float(rgb.greenF());
        record->colorB = float(rgb.blueF());
    }

    if (IsWatermarkDirty() != wasDirty) UpdateNavBar();
    if (record->coverPlacement != placement0) ReloadTableSoon();
    CanvasView* canvas = Canvas();
    if (!canvas) return;
    const bool isLayer = IsDrawnAsLayer(*record, video);
    // Turning an upright rectangle from 0 to 10 on a photo moves it from the photo to a layer, so
    // the canvas has to sync its set of watermarks. With no such move, a layer is updated in place
    // and the photo is drawn again in both cases.
    if (isLayer != wasLayer) {
        canvas->SyncWatermarks(true);
    } else {
        if (isLayer) canvas->UpdateWatermark(canvas->GetCanvasWatermark(record->id));
        canvas->UpdateImage();
    }
}
