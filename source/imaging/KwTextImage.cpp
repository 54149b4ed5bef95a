/*
 * Draws rich text into a new bitmap image, fitting either the image to the text or the text to the
 * image. Unset arguments are resolved first, then the free sides are measured or the font is
 * replaced on a copy of the text, and last the copy is drawn into a KwBitmap, which hands over the
 * image.
 */
#include "KwTextImage.h"

#include "KwBitmap.h"
#include "core/KwAppFont.h"
#include "core/KwDefs.h"
#include "core/KwScopes.h"

#include <QtGui/QPainter>

#include <algorithm>

namespace {

// Also the mark for a side without limit: it is compared with == below, so a given side of exactly
// 35000 counts as unlimited too.
constexpr float kUnlimited = 35000;

bool IsUnset(float value)
{
    return value == float(KW_UNSET) || value == -1;
}

// The size of the text laid out within size (line-fragment origin, font leading).
KwGSize MeasureWithin(const KwRichStr& text, KwGSize size)
{
    const QSizeF measured = text.GetNSRichString().BoundingSize(size.w);
    return {float(measured.width()), float(measured.height())};
}

} // namespace

KwImage KwTextImage::NewTextImage(const KwRichStr& text, KwGSize size, float scale, KwGSize margin)
{
    __KwMemPool pool;
    if (IsUnset(size.w)) size.w = kUnlimited;
    if (IsUnset(size.h)) size.h = kUnlimited;
    // At least 1, so that the clamp below does not get an upper bound under its lower one.
    const float screenScale = std::max(1.0f, gScreenScale.load());
    if (IsUnset(scale)) scale = screenScale;
    scale = std::clamp(scale, 1.0f, screenScale);
    if (IsUnset(margin.w)) margin.w = 0;
    if (IsUnset(margin.h)) margin.h = 0;
    KwRichStr copy(text);

    if (size.w == kUnlimited || size.h == kUnlimited) {
        const KwGSize measured = MeasureWithin(copy, size);
        if (size.w == kUnlimited) size.w = std::max(1.0f, measured.w);
        if (size.h == kUnlimited) size.h = std::max(1.0f, measured.h);
    } else {
        const QVariant own = text.GetAttribute(KW_FONT_ATTRIBUTE);
        const QFont font = own.canConvert<QFont>() ? own.value<QFont>() : KwApp_GetFont(KW_PRIMARY_FONT);
        const float length = std::min(size.w - margin.w, size.h - margin.h);
        const float pointSize = KwApp_FitFontSize(font, length);
        copy.SetAttributes(
            {{KW_FONT_ATTRIBUTE, QVariant::fromValue(KwApp_MakeFont(font, pointSize, nullptr))}});
    }

    KwBitmap bitmap;
    const QColor background = text.GetAttribute(KW_BACKGROUND_COLOR_ATTRIBUTE).value<QColor>();
    if (background.isValid()) bitmap.backgroundColor = background;
    bitmap.scale = scale;
    if (!bitmap.Init(size, BITMAP_ARGB32 | BITMAP_HIGH_QUALITY)) return KwImage();
    QPainter* painter = bitmap.BecomeRenderTarget(true);
    if (painter && !copy.IsEmpty()) {
        // Measured again, since the size or the font may have changed above. With a side of 100, a
        // margin of 10 and a box of 40, the box starts at (100 - 10 - 40) / 2 = 25.
        const KwGSize box = MeasureWithin(copy, size);
        KwGRect rect{(size.w - margin.w - box.w) / 2, (size.h - margin.h - box.h) / 2, box.w, box.h};
        rect.PixelAlign(0);
        copy.GetNSRichString().Draw(painter, rect);
    }
    KwImage image = bitmap.ResignRenderTarget();
    pool.Keep(image);
    return image;
}
