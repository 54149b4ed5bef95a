/*
 * Maps a watermark's type number to a table of calls that create, lay out and redraw its canvas
 * layer, so callers need no switch over layer classes. Two sets of tables exist: the registry
 * filled on the main thread by the Register calls, and a fixed set whose layers are made from a
 * record copy. The second set starts from the first one's constants but never reads the registry,
 * so a replaced registration leaves it unchanged. Both lookups draw an unknown number as text.
 * Registering the defaults also connects face detection and the arc text guide to the current
 * canvas view.
 */
#include "CanvasLayerKinds.h"

#include "ArcTextLayer.h"
#include "CanvasView.h"
#include "CensorWatermarkLayer.h"
#include "FXTextLayer.h"
#include "LinesWatermarkLayer.h"

#include "core/KwMainThread.h"
#include "model/Watermark.h"
#include "model/WatermarkKind.h"

#include <algorithm>

namespace {

WatermarkKindRegistry<const CanvasLayerKind*>& Registry()
{
    // Built on first use, so a registration made during static initialisation still finds a
    // constructed registry.
    static WatermarkKindRegistry<const CanvasLayerKind*> registry;
    return registry;
}

// The casts in these tables are unchecked: a layer may only be passed to the table whose create
// call made it.
const CanvasLayerKind kTextKind{
    [](double) -> KwLayerRef { return KwLayer::Make<FXTextLayer>(); },
    [](KwLayer& layer, const KwRichStr& text, int alignment, const Watermark& record) {
        auto& fx = static_cast<FXTextLayer&>(layer);
        fx.SetText(&text);
        fx.SetAlignment(alignment);
        fx.SetFXType(record.fx3d);
        fx.SetFXHollow(record.fxTransparent);
        // Each channel is clamped because the record's floats may lie outside 0 to 1; a red of 1.2
        // becomes 1.0, an opacity of -0.1 becomes 0.
        fx.SetBacklightColor(QColor::fromRgbF(
            std::clamp(record.colorR3, 0.0f, 1.0f), std::clamp(record.colorG3, 0.0f, 1.0f),
            std::clamp(record.colorB3, 0.0f, 1.0f), std::clamp(record.opacity3, 0.0f, 1.0f)));
        // Measured last, once text, alignment and effects have been set on the layer.
        return QSizeF(fx.GetPreferredFrameSize());
    },
    [](KwLayer& layer) { static_cast<FXTextLayer&>(layer).Update(); },
    nullptr,
};

// Update takes the text and returns the size in one step, so the separate redraw call stays null.
// Alignment and record are ignored here.
const CanvasLayerKind kArcTextKind{
    [](double id) -> KwLayerRef { return KwLayer::Make<ArcTextLayer>(id); },
    [](KwLayer& layer, const KwRichStr& text, int, const Watermark&) {
        return QSizeF(static_cast<ArcTextLayer&>(layer).Update(text));
    },
    nullptr,
    [](const KwLayer& layer) { return static_cast<const ArcTextLayer&>(layer).GetAutoRadius(); },
};

// There is no text to lay out, so that call is null and a caller must test it before use.
const CanvasLayerKind kLinesKind{
    [](double id) -> KwLayerRef {
        auto layer = KwLayer::Make<LinesWatermarkLayer>();
        layer->Init(id);
        return layer;
    },
    nullptr,
    [](KwLayer& layer) { static_cast<LinesWatermarkLayer&>(layer).Update(); },
    nullptr,
};

const CanvasLayerKind kCoverKind{
    [](double id) -> KwLayerRef { return KwLayer::Make<CensorWatermarkLayer>(id); },
    nullptr,
    [](KwLayer& layer) { static_cast<CensorWatermarkLayer&>(layer).Update(); },
    nullptr,
};

// A number that is no kind is drawn as a text.
int32_t TextKind()
{
    return WatermarkKinds::KindDrawing(WatermarkDrawing::Text);
}

// The arc text shows its guide circle while the canvas drags it.
bool IsDraggingWatermark(double id)
{
    // The view is tested first because it can be null. Tracking alone is not enough: the id must
    // also be the selected one, so other arc texts get false.
    return gCanvasView && gCanvasView->IsTracking() && gCanvasView->selectedWatermarkId == id;
}

} // namespace

// Type 99, if it is no kind, is looked up as text. A valid kind that was not registered gives null
// instead of falling back, so callers must handle null.
const CanvasLayerKind* CanvasLayerKinds_Find(int32_t type)
{
    if (!WatermarkKinds::IsKind(type)) type = TextKind();
    const CanvasLayerKind* const* entry = Registry().Find(type);
    return entry ? *entry : nullptr;
}

// Bypasses the registry, so it returns the built-in text table even after another one was
// registered for text.
const CanvasLayerKind* CanvasLayerKinds_EffectsText()
{
    return &kTextKind;
}

const CanvasLayerKind* CanvasLayerKinds_Builtin(int32_t type)
{
    // The same calls as the screen's entries, with layers that keep the record copy they are made with;
    // a cover is drawn by the renderer over the pixels beneath it, from the snapshot's record.
    static const CanvasLayerKind kTextCopy = [] {
        CanvasLayerKind kind = kTextKind;
        // Only the id is handed on, and the text create call ignores it; the record's effects
        // reach the layer later, through the layout call.
        kind.createCopy = [](const Watermark& record, KwGSize) { return kTextKind.create(record.id); };
        return kind;
    }();
    static const CanvasLayerKind kArcTextCopy = [] {
        CanvasLayerKind kind = kArcTextKind;
        kind.createCopy = [](const Watermark& record, KwGSize photo) -> KwLayerRef {
            auto arc = KwLayer::Make<ArcTextLayer>();
            arc->UseRecordCopy(record, photo);
            return arc;
        };
        return kind;
    }();
    static const CanvasLayerKind kLinesCopy = [] {
        CanvasLayerKind kind = kLinesKind;
        kind.createCopy = [](const Watermark& record, KwGSize photo) -> KwLayerRef {
            auto lines = KwLayer::Make<LinesWatermarkLayer>();
            lines->UseRecordCopy(record, photo);
            return lines;
        };
        return kind;
    }();
    static const CanvasLayerKind kCoverCopy = [] {
        // Starts from an empty table instead of kCoverKind, so the screen's redraw call is not
        // carried over.
        CanvasLayerKind kind;
        kind.createCopy = [](const Watermark&, KwGSize) -> KwLayerRef {
            return KwLayer::Make<CensorWatermarkLayer>();
        };
        return kind;
    }();
    // Each layer kind's copy entry, registered against its kind as the screen's entries are.
    static const WatermarkKindRegistry<const CanvasLayerKind*> copies = [] {
        // The registry stores plain pointers, which stay valid because the tables they point to
        // are static too.
        WatermarkKindRegistry<const CanvasLayerKind*> registry;
        registry.Register(Watermark::TYPE_TEXT, &kTextCopy);
        registry.Register(Watermark::TYPE_ARC_TEXT, &kArcTextCopy);
        registry.Register(Watermark::TYPE_LINES, &kLinesCopy);
        registry.Register(Watermark::TYPE_COVER, &kCoverCopy);
        return registry;
    }();
    const CanvasLayerKind* const* entry = copies.Find(WatermarkKinds::IsKind(type) ? type : TextKind());
    return entry ? *entry : nullptr;
}

void CanvasLayerKinds_Register(int32_t type, const CanvasLayerKind* kind)
{
    KW_ASSERT_MAIN_THREAD();
    Registry().Register(type, kind);
}

void CanvasLayerKinds_RegisterDefaults()
{
    KW_ASSERT_MAIN_THREAD();
    // The kinds once (a test's fake stays); the services at every call (a test puts back what it installs).
    static bool done = false;
    // Later calls skip this block, so they cannot overwrite a table registered after the first
    // one.
    if (!done) {
        done = true;
        CanvasLayerKinds_Register(Watermark::TYPE_TEXT, &kTextKind);
        CanvasLayerKinds_Register(Watermark::TYPE_ARC_TEXT, &kArcTextKind);
        CanvasLayerKinds_Register(Watermark::TYPE_LINES, &kLinesKind);
        CanvasLayerKinds_Register(Watermark::TYPE_COVER, &kCoverKind);
    }
    // Faces found for the shown photo redraw the selected cover.
    gFacesDetectedHandler = [] {
        // The view is looked up when faces arrive, not captured now, so the handler may be
        // installed before a view exists.
        if (gCanvasView) gCanvasView->UpdateSelectedWatermark();
    };
    gArcTextGuideQuery.Install(&IsDraggingWatermark);
}
