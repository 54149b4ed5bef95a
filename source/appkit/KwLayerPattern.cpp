/*
 * Draws one cell of a repeating fill into a tile, then uses the tile as a widget brush or as the
 * background of a named sublayer. KwApp_SetCAPatternLayer finds the sublayer by that name, so
 * repeated calls reuse it and fit it to the host's current bounds. Colours may be invalid
 * throughout, which means that part is not painted.
 */
#include "KwLayerPattern.h"

#include "KwAppAnimation.h"
#include "KwAppLayers.h"

#include "core/KwAppColor.h"
#include "core/KwGeometry.h"

#include <QtGui/QPainter>

#include <algorithm>
#include <cmath>

namespace {

const QString& PatternLayerName()
{
    static const QString name = QStringLiteral("PATTERN-LAYER");
    return name;
}

constexpr int kMaxTilePixels = 2048;

} // namespace

float KwApp_GetPatternCellSize(float size)
{
    // Tested before the clamp, which would turn both values into 0 and so give no tile. Other
    // negative sizes and non-finite ones do end as 0.
    if (size == -1 || size == 0) return 32;
    if (!std::isfinite(size)) return 0;
    return std::clamp(size, 0.0f, 4000.0f);
}

void KwApp_DrawPatternCell(QPainter& painter, const PatternInfo& info)
{
    const qreal s = info.size;
    const QRectF cell(0, 0, s, s);
    const auto fill = [&painter](const QRectF& rect, const QColor& color) {
        if (color.isValid()) painter.fillRect(rect, color);
    };
    switch (info.type) {
    case KW_PATTERN_STRIPES:
        fill(cell, info.backColor);
        fill(QRectF(0, s / 2, s, s / 2), info.firstColor);
        break;
    case KW_PATTERN_DOTS: {
        fill(cell, info.backColor);
        // A side of 32 gives a radius of 7.36 and centres at 7.36 and 24.64, so each dot touches
        // two edges of the cell.
        const qreal r = float(0.23 * s);
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        for (const QPointF centre : {QPointF(r, r), QPointF(s - r, s - r)}) {
            // Both colours fill the same circle, so the second shows only through a translucent
            // first colour.
            for (const QColor& color : {info.secondColor, info.firstColor}) {
                if (!color.isValid()) continue;
                painter.setBrush(color);
                painter.drawEllipse(centre, r, r);
            }
        }
        painter.restore();
        break;
    }
    case KW_PATTERN_CHECKERS:
        fill(cell, info.backColor);
        fill(QRectF(0, 0, s / 2, s / 2), info.firstColor);
        fill(QRectF(s / 2, s / 2, s / 2, s / 2), info.firstColor);
        break;
    case KW_PATTERN_IMAGE:
        if (!info.image.isNull()) painter.drawImage(cell, info.image);
        break;
    default: break;
    }
}

QImage KwApp_MakePatternTile(const PatternInfo& info, qreal scale)
{
    // Written as a negated comparison so that NaN is caught too.
    if (!(info.size > 0) || !(scale > 0)) return {};
    // A whole number of pixels per cell keeps the repeat at exactly the cell's side in points.
    const int pixels = std::clamp(int(std::ceil(info.size * scale)), 1, kMaxTilePixels);
    QImage tile(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    if (tile.isNull()) return {};
    tile.fill(Qt::transparent);
    // The ratio comes from the rounded pixel count and not from the scale: 10.5 points at scale
    // 1.5 make 16 pixels, and 16 / 10.5 still spans 10.5 points.
    tile.setDevicePixelRatio(pixels / qreal(info.size));
    QPainter painter(&tile);
    KwApp_DrawPatternCell(painter, info);
    painter.end();
    return tile;
}

QBrush KwApp_MakePatternBrush(const PatternInfo& info, qreal scale)
{
    const QImage tile = KwApp_MakePatternTile(info, scale);
    return tile.isNull() ? QBrush() : QBrush(tile);
}

KwLayerRef KwApp_SetCAPatternLayer(KwLayer* host, KwAppGraphicPatternType type, float size,
                                   const QColor& first, const QColor& second, const QColor& back)
{
    KwLayer* found = host ? KwApp_GetTaggedCALayer(host, PatternLayerName(), false) : nullptr;
    // Holds a reference of its own, so the layer outlives its removal from the host below.
    KwLayerRef pattern = found ? found->shared_from_this() : nullptr;
    if (type == KW_PATTERN_REMOVE) {
        if (pattern) {
            pattern->SetMask(nullptr);
            pattern->RemoveFromSuperlayer();
        }
        return nullptr;
    }
    KwApp_SuspendUIAnimations(true);
    if (pattern) {
        pattern->SetMask(nullptr);
        // Taken out and added again further down, which brings it above sublayers added since.
        pattern->RemoveFromSuperlayer();
    } else {
        pattern = KwLayer::Create();
        pattern->SetName(PatternLayerName());
    }
    pattern->SetAnchorPoint(QPointF(0, 0));
    pattern->SetFrame(host ? host->GetBounds() : QRectF());
    if (host) host->AddSublayer(pattern);

    if (type == KW_PATTERN_PLAIN) {
        // A reused layer may still carry the other kind of fill, so each branch clears what the
        // other one sets.
        pattern->SetBackgroundPattern(QImage());
        pattern->SetBackgroundColor(first.isValid() ? first : QColor());
    } else {
        PatternInfo info;
        info.type = type;
        info.size = KwApp_GetPatternCellSize(size);
        info.firstColor = first;
        info.secondColor = second;
        info.backColor = back.isValid() ? back : KwApp_GetClearColor();
        pattern->SetBackgroundColor(QColor());
        pattern->SetBackgroundPattern(KwApp_MakePatternTile(info, std::max(1.0f, gScreenScale.load())));
    }
    // Pairs with the suspend above; a return added between the two would leave animations
    // suspended.
    KwApp_ResumeUIAnimations(false);
    return pattern;
}
