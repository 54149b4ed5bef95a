#include "CanvasLayerKinds.h"

#include "core/KwMainThread.h"
#include "model/Watermark.h"
#include "model/WatermarkKind.h"

namespace {

WatermarkKindRegistry<const CanvasLayerKind*>& Registry()
{
    static WatermarkKindRegistry<const CanvasLayerKind*> registry;
    return registry;
}

} // namespace

const CanvasLayerKind* CanvasLayerKinds_Find(int32_t type)
{
    if (!Watermark::IsValidType(type)) type = Watermark::TYPE_TEXT;
    const CanvasLayerKind* const* entry = Registry().Find(type);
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
    static bool done = false;
    if (done) return;
    done = true;
    // The layer kinds of this library register here, one row per kind.
}
