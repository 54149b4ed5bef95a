#pragma once

#include "core/KwGeometry.h"
#include "platform/KwLayer.h"

#include <QtGui/QColor>

#include <memory>

class Watermark;

// The layer of a lines watermark: straight lines over the whole photo (the two centre lines, the two
// diagonals, or both), each drawn as two segments around its quarter points, optionally with L-shaped
// marks in the four corners; one shape sublayer per segment. It covers the canvas's image view, or the
// photo during an export, and writes that size into its record. The record is read by id at every update.
// Main thread.
class LinesWatermarkLayer : public KwLayer
{
    Q_OBJECT

public:
    explicit LinesWatermarkLayer(double watermarkId = 0);

    double GetWatermarkId() const { return linesWatermarkId_; }
    // Stores the id; the record's picture scale becomes 1.
    void Init(double watermarkId);
    // An export's own layer: reads this copy of the record (kept by the layer) instead of the store and
    // covers the given size (the full photo). Any thread that owns the layer.
    void UseRecordCopy(const Watermark& record, KwGSize coveredSize);
    // Rebuilds the lines from the record; nothing without the record.
    void Update();
    // Removes all sublayers.
    void Free();

    // Adds to the layer a shape layer with the straight line from a to b, stroked with the colour and
    // width with round caps.
    static void AddLineToLayer(KwLayer& layer, QPointF a, QPointF b, qreal width, const QColor& color);

private:
    Watermark* Record() const;

    double linesWatermarkId_ = 0;
    std::shared_ptr<Watermark> ownRecord_; // an export's copy; null: the store's
    KwGSize ownCovered_{0, 0};
};
