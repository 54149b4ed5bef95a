#pragma once

#include "WatermarkPropsPanel.h"

#include <QtCore/QPointer>
#include <QtCore/QRectF>
#include <QtGui/QColor>

// The editor of cover watermarks (kind 14). It hosts the cover controls panel of the canvas library in one
// row and writes every change the panel reports into the record; the canvas draws the cover as a layer
// or burns it into the photo, and the page keeps it in step when a change moves the cover from one to the
// other. A panel reports only into the record it was made for. Main thread.
class CensorWatermarkPage : public WatermarkPropsPanel
{
    Q_OBJECT

public:
    explicit CensorWatermarkPage(QWidget* parent = nullptr);

    // Whether the canvas draws the cover as a layer (on a video always; on a photo a cover placed by
    // hand that is not an unturned, unscaled rectangle); otherwise it is burned into the photo.
    static bool IsDrawnAsLayer(const Watermark& record, bool video);

    void OnInitPage() override;
    void OnPresentPage() override;
    void OnDismissPage() override;
    void OnCancelButton() override;

    void SetRegion(const QRectF& region, int64_t mode, int64_t placement, double strength,
                   const QColor& color, int64_t shape, double rotation);
    void RemoveRedactionControls();
    // The panel's row is as high as the panel needs at the table's width.
    float GetCellHeight(KwCellPath path) override;

    KwTableCell* redactionControlsCell = nullptr;
    QPointer<QWidget> redactionController;
    double redactionWatermarkId = 0;

protected:
    void AddKindRows() override;
    bool HasDrawingRows() const override { return false; }
    void resizeEvent(QResizeEvent* event) override;

private:
    int PanelHeight() const;
    int shownPanelHeight_ = 0;
};
