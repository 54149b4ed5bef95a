#pragma once

#include "KwImage.h"
#include "core/KwGeometry.h"

#include <QtGui/QImage>
#include <QtGui/QPainter>

// Drawing contexts. A context is a QPainter over an image that draws in points: the painter is scaled
// by the image's scale, origin at the top-left, y growing downward.
//
// Each thread has a stack of current contexts. A pushed context stays owned by its maker; an image
// context (begun with KwGfx_BeginImageContext) is owned by the stack and ends with
// KwGfx_EndImageContext. Only the thread that pushed a context uses it.

// A painter over an image of its own, or over pixel memory of its maker, drawing in points.
class KwGfxContext
{
public:
    // A context over the image (which may wrap memory of the caller) at the scale; the painter is begun
    // at once. IsValid() tells whether it could be. Pass the only reference to the image (a temporary or
    // a moved value): a shared image would be copied when the painter begins, and the painter would not
    // draw into the caller's memory.
    KwGfxContext(QImage target, float scale);
    ~KwGfxContext();
    KwGfxContext(const KwGfxContext&) = delete;
    KwGfxContext& operator=(const KwGfxContext&) = delete;

    bool IsValid() const { return painter_.isActive(); }
    QPainter* GetPainter() { return &painter_; }
    // The image drawn into. Snapshots must be deep copies (QImage::copy): the painter writes into the
    // image's memory as it stands.
    const QImage& GetImage() const { return image_; }
    float GetScale() const { return scale_; }
    // A copy of the pixels drawn so far, as an upright image at the context's scale.
    KwImage MakeImage() const;

private:
    QImage image_;
    float scale_;
    QPainter painter_;
};

// The current context of the calling thread (the top of its stack), or null.
QPainter* KwGfx_GetCurrentContext();
// Makes the painter the current context of the calling thread; a null painter is pushed too (nothing
// is current until it is popped).
void KwGfx_PushContext(QPainter* painter);
// Removes the top context of the calling thread; when it is an image context, it is ended.
void KwGfx_PopContext();

// Begins an image context of size points at scale (0 or less: the screen scale gScreenScale): a new
// transparent image, opaque white when opaque is set, pushed as the current context. False (nothing
// pushed) for an empty size or one that cannot be allocated.
[[nodiscard]] bool KwGfx_BeginImageContext(KwGSize size, bool opaque, float scale);
// The current context when it is an image context, else null.
KwGfxContext* KwGfx_GetImageContext();
// A copy of the current image context's pixels at its scale; null when the current context is not an
// image context.
KwImage KwGfx_GetImageFromCurrentImageContext();
// Ends the current image context (pops it); does nothing when the current context is not one.
void KwGfx_EndImageContext();
