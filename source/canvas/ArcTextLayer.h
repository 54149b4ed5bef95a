#pragma once

#include "core/KwGeometry.h"
#include "core/KwRichStr.h"
#include "core/KwService.h"
#include "platform/KwLayer.h"

#include <QtCore/QHash>
#include <QtGui/QColor>

#include <memory>

class Watermark;

// Whether the canvas is tracking a drag of the watermark with the id (its selected watermark): the arc
// text layer then shows its guide circle. The canvas installs it; the default answers false.
using ArcTextGuideQuery = bool (*)(double watermarkId);
extern KwService<ArcTextGuideQuery> gArcTextGuideQuery;

// The layer of an arc-text watermark: its text drawn character by character along a circle, over an
// optional ring (the record's second colour) and inner disc (third colour). The layer is a square whose
// side Update answers; the circle's outer radius is half of it and the text band lies between the outer
// radius and the outer radius less the text's height. The record is read by id at every update and, on
// the main thread, at every drawing; a drawing on another thread (an export's own tree) uses the record's
// values as the last update found them.
class ArcTextLayer : public KwLayer
{
    Q_OBJECT

public:
    explicit ArcTextLayer(double watermarkId = 0);

    double GetWatermarkId() const { return textWatermarkId_; }
    void Init(double watermarkId) { textWatermarkId_ = watermarkId; }
    // An export's own layer: reads this copy of the record (kept by the layer) instead of the store, and
    // sizes its circle for the reference size (the full photo) instead of the canvas's. Any thread.
    void UseRecordCopy(const Watermark& record, KwGSize referenceSize);

    // Takes the text (its attributes at the first character apply to every character) and answers the
    // side of the square the layer needs; the caller sets the bounds. Without the record, the present
    // frame's size. Keeps the record's arc radius within 0..1 and resets its unit of sizes.
    KwGSize Update(const KwRichStr& text);
    // The automatic side of the circle (as with size-to-fit).
    float GetAutoRadius() const { return autoRadius_; }
    // The text's size on one line (after drawing, its width is the advance laid out along the circle).
    QSizeF GetStringSize() const { return stringSize_; }
    const QString& GetText() const { return text_; }
    // Releases the text, its attributes and the kerning cache.
    void Free();
    // How much closer the character is drawn to the previous one than their own widths: the widths of
    // each alone less the width of the pair. 0 without a previous character. Cached per pair.
    float KerningForCharacter(const QString& character, const QString& previous) const;
    // max(0.5, 0.01 x the shorter side of the bounds).
    float CalcWatermarkShadowSize() const;

    void Draw(QPainter& painter) const override;

private:
    // The record's values that the drawing reads.
    struct Look
    {
        bool valid = false;
        QColor ring, disc; // invalid: none
        float spacing = 1, angle0 = 0;
        bool outward = false;
    };
    static Look LookOf(const Watermark& record);
    // The record the layer reads: its own copy, else the store's record of its id.
    Watermark* Record() const;

    QSizeF Measure(const QString& text) const;
    QFont Font() const;

    double textWatermarkId_ = 0;
    KwTextAttributes richStrAttributes_;
    mutable QHash<QString, float> kerningCache_;
    QString text_;
    mutable QSizeF stringSize_;
    float autoRadius_ = 0;
    Look look_;
    std::shared_ptr<Watermark> ownRecord_; // an export's copy; null: the store's
    KwGSize ownReference_{0, 0};
};
