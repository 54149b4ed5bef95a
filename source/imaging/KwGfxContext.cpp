/*
 * Keeps a per-thread stack of painters, so that drawing code can ask for the current one instead
 * of being passed it. Entries are either borrowed painters or image contexts that the stack owns;
 * both answer as the current painter, but snapshots and the ending of an image context work only
 * while that context is on top.
 */
#include "KwGfxContext.h"

#include <cmath>
#include <memory>
#include <utility>
#include <vector>

KwGfxContext::KwGfxContext(QImage target, float scale) : image_(std::move(target)), scale_(scale)
{
    // An early return leaves the painter inactive, which is what IsValid() reports.
    if (image_.isNull()) return;
    if (!painter_.begin(&image_)) return;
    painter_.scale(scale_, scale_);
}

KwGfxContext::~KwGfxContext()
{
    if (painter_.isActive()) painter_.end();
}

KwImage KwGfxContext::MakeImage() const
{
    if (image_.isNull()) return KwImage();
    return KwImage(image_.copy(), scale_);
}

namespace {

struct ContextEntry
{
    QPainter* painter = nullptr;
    std::unique_ptr<KwGfxContext> imageContext; // owned by the stack when it is an image context
};

std::vector<ContextEntry>& ContextStack()
{
    thread_local std::vector<ContextEntry> stack;
    return stack;
}

} // namespace

QPainter* KwGfx_GetCurrentContext()
{
    auto& stack = ContextStack();
    return stack.empty() ? nullptr : stack.back().painter;
}

void KwGfx_PushContext(QPainter* painter)
{
    ContextStack().push_back(ContextEntry{painter, nullptr});
}

void KwGfx_PopContext()
{
    auto& stack = ContextStack();
    if (!stack.empty()) stack.pop_back();
}

bool KwGfx_BeginImageContext(KwGSize size, bool opaque, float scale)
{
    if (!(scale > 0) || !std::isfinite(scale)) scale = gScreenScale.load();
    if (!(scale > 0) || !std::isfinite(scale)) scale = 1;
    if (!(size.w > 0) || !(size.h > 0) || !std::isfinite(size.w) || !std::isfinite(size.h)) return false;
    // The small allowance keeps float noise from adding a pixel: 33.33334 points at scale 3 make
    // 100.00002, which becomes 100 and not 101.
    const double w = std::ceil(double(size.w) * scale - 1e-4);
    const double h = std::ceil(double(size.h) * scale - 1e-4);
    // The area limit of 2^28 pixels is 1 GiB at four bytes each.
    if (w < 1 || h < 1 || w * h > double(1 << 28) || w > 65535 || h > 65535) return false;
    QImage image(int(w), int(h), opaque ? QImage::Format_RGB32 : QImage::Format_ARGB32_Premultiplied);
    if (image.isNull()) return false;
    image.fill(opaque ? Qt::white : Qt::transparent);
    auto context = std::make_unique<KwGfxContext>(std::move(image), scale);
    if (!context->IsValid()) return false;
    // Taken before the move; the context lives on the heap, so the pointer stays valid when the
    // stack's vector grows.
    QPainter* painter = context->GetPainter();
    ContextStack().push_back(ContextEntry{painter, std::move(context)});
    return true;
}

KwGfxContext* KwGfx_GetImageContext()
{
    auto& stack = ContextStack();
    return stack.empty() ? nullptr : stack.back().imageContext.get();
}

KwImage KwGfx_GetImageFromCurrentImageContext()
{
    KwGfxContext* context = KwGfx_GetImageContext();
    return context ? context->MakeImage() : KwImage();
}

void KwGfx_EndImageContext()
{
    // Popping destroys the context and its image, so take any snapshot first.
    if (KwGfx_GetImageContext()) ContextStack().pop_back();
}
