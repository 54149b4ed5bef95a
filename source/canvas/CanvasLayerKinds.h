#pragma once

#include "core/KwGeometry.h"
#include "platform/KwLayer.h"

#include <QtCore/QSizeF>

class KwRichStr;
class Watermark;

// What the canvas asks of the layer of one kind of watermark. The canvas makes one layer per displayed
// watermark through its kind's entry and lays it out itself; the layer kinds that draw on their own
// (FXTextLayer, ArcTextLayer, LinesWatermarkLayer, CensorWatermarkLayer) answer through these calls.
// A kind without an entry, and every picture kind, gets a plain layer that shows a picture.
struct CanvasLayerKind
{
    // Makes the layer of the watermark with the id (the layer keeps the id and reads its record by it).
    KwLayerRef (*create)(double watermarkId) = nullptr;
    // Text kinds: hands the layer the text built from the record (font, colour, spacing; alignment as a
    // KwTextAlignment value) with the record's effects, and answers the size the layer needs: the
    // preferred frame size of a text layer, the side of an arc-text layer's square.
    QSizeF (*setText)(KwLayer& layer, const KwRichStr& text, int alignment,
                      const Watermark& record) = nullptr;
    // Draws the layer anew for its record and its present bounds.
    void (*update)(KwLayer& layer) = nullptr;
    // Arc text: the automatic radius of its circle.
    float (*getAutoRadius)(const KwLayer& layer) = nullptr;
    // An export's layer: made from a copy of the record, which it reads instead of the store, for a photo
    // of the size (pixels).
    KwLayerRef (*createCopy)(const Watermark& record, KwGSize photoSize) = nullptr;
};

// The entry of a kind, or null (kinds 8 to 12, kinds nobody registered). Kinds outside 1 to 14 use the
// entry of text. Main thread.
const CanvasLayerKind* CanvasLayerKinds_Find(int32_t type);
// The entry of the effects text layer (FXTextLayer), the one a text watermark has unless another is
// registered for it.
const CanvasLayerKind* CanvasLayerKinds_EffectsText();
// This library's own entry of a kind for an export, whatever is registered: its layers are made from a
// record copy (createCopy) and never read the store, so an export's layer builder uses them on any
// thread; null for kinds without one.
const CanvasLayerKind* CanvasLayerKinds_Builtin(int32_t type);
// Registers the entry of a kind (null removes it); the entry must outlive its registration. The
// application's start-up registers the layer kinds of this library (KwCanvas_Install); a canvas made
// without it (tests) registers them when it is made; tests register fakes.
void CanvasLayerKinds_Register(int32_t type, const CanvasLayerKind* kind);
// Registers the layer kinds of this library (once; later calls leave them) and installs the services the
// canvas answers (at every call).
void CanvasLayerKinds_RegisterDefaults();
