#pragma once

#include "platform/KwLayer.h"

#include <QtCore/QSizeF>
#include <QtGui/QColor>
#include <QtGui/QImage>

#include <functional>
#include <optional>

class QPainter;

// The settings of a shadow layer: an outer shadow around what the layer shows and an inner shadow inside
// it, both computed from the alpha of the layer's content. Offsets are points, a positive width to the
// right and a positive height downwards; radii are points of blur. Unset values take the defaults.
struct ORUShadowSettings
{
    bool drawOriginalImage = false; // draw the content itself as well as its shadows
    bool clipForAnyAlpha = false;   // the inner shadow's shape is every pixel with any coverage
    bool applyFx = false;           // false: the layer draws as its base kind would
    QColor insideShadowColor;       // invalid: black at alpha 0.75
    QColor outsideShadowColor;      // invalid: white at alpha 0.4
    std::optional<QSizeF> outsideShadowSize;
    std::optional<qreal> outsideShadowRadius;
    std::optional<QSizeF> insideShadowSize;
    std::optional<qreal> insideShadowRadius;

    QColor GetInsideColor() const;
    QColor GetOutsideColor() const;
    QSizeF GetOutsideSize() const { return outsideShadowSize.value_or(QSizeF(0.2, 1)); }
    qreal GetOutsideRadius() const { return outsideShadowRadius.value_or(2); }
    QSizeF GetInsideSize() const { return insideShadowSize.value_or(QSizeF(0.2, 2)); }
    qreal GetInsideRadius() const { return insideShadowRadius.value_or(2); }

    bool operator==(const ORUShadowSettings&) const = default;
};

// The mask of a content picture: black with alpha 255 - a for content alpha a; with any-alpha clipping,
// opaque black where a is 0 or 1 and transparent where a is 2 or more. Premultiplied ARGB.
QImage ORUShadow_MakeMask(const QImage& content, bool clipForAnyAlpha);

// The effect picture of a layer of the size (points, rounded up) at the scale (pixels per point): the
// content drawn by drawContent (the painter in points), its outer shadow outside the content and its inner
// shadow inside it. drawShadowedRegion, when given, draws into the inside region before the inner shadow.
// Null when a side is 0 or the pictures cannot be allocated.
QImage ORUShadow_Render(const ORUShadowSettings& settings, const QSizeF& size, qreal scale,
                        const std::function<void(QPainter&)>& drawContent,
                        const std::function<void(QPainter&)>& drawShadowedRegion);

// The pixels per point a shadow layer draws at: its contents scale, or the painter's own scale when
// finer, lowered so that the picture stays within a fixed number of pixels.
qreal ORUShadow_DrawingScale(const QPainter& painter, const QSizeF& size, qreal contentsScale);

// Draws the effect picture of the layer over its bounds (rounded up), at the drawing scale; drawContent
// draws the content in the layer's coordinates.
void ORUShadow_DrawLayer(QPainter& painter, const KwLayer& layer, const ORUShadowSettings& settings,
                         const std::function<void(QPainter&)>& drawContent,
                         const std::function<void(QPainter&)>& drawShadowedRegion);

// A layer kind with the shadow effect. Base is the kind whose own drawing gives the content: with the
// effect off, the layer draws exactly as Base does. A content drawer (the layer's delegate), when set,
// draws the content instead of the layer's own drawing.
template <class Base>
class ORUShadowLayer : public Base
{
public:
    const ORUShadowSettings& GetShadowSettings() const { return settings_; }

    bool GetDrawOriginalImage() const { return settings_.drawOriginalImage; }
    void SetDrawOriginalImage(bool draw) { Set(settings_.drawOriginalImage, draw); }
    bool GetClipForAnyAlpha() const { return settings_.clipForAnyAlpha; }
    void SetClipForAnyAlpha(bool clip) { Set(settings_.clipForAnyAlpha, clip); }
    bool GetApplyFx() const { return settings_.applyFx; }
    void SetApplyFx(bool apply) { Set(settings_.applyFx, apply); }
    QColor GetInsideShadowColor() const { return settings_.insideShadowColor; }
    void SetInsideShadowColor(const QColor& color) { Set(settings_.insideShadowColor, color); }
    QColor GetOutsideShadowColor() const { return settings_.outsideShadowColor; }
    void SetOutsideShadowColor(const QColor& color) { Set(settings_.outsideShadowColor, color); }
    std::optional<QSizeF> GetInsideShadowSize() const { return settings_.insideShadowSize; }
    std::optional<qreal> GetInsideShadowRadius() const { return settings_.insideShadowRadius; }
    std::optional<QSizeF> GetOutsideShadowSize() const { return settings_.outsideShadowSize; }
    std::optional<qreal> GetOutsideShadowRadius() const { return settings_.outsideShadowRadius; }
    void SetInsideShadowSize(const QSizeF& size, qreal radius)
    {
        Set(settings_.insideShadowSize, std::optional<QSizeF>(size));
        Set(settings_.insideShadowRadius, std::optional<qreal>(radius));
    }
    void SetOutsideShadowSize(const QSizeF& size, qreal radius)
    {
        Set(settings_.outsideShadowSize, std::optional<QSizeF>(size));
        Set(settings_.outsideShadowRadius, std::optional<qreal>(radius));
    }

    // The delegate's drawing: the content in the layer's coordinates, and what is drawn into the inside
    // region before the inner shadow. Empty: none.
    void SetContentDrawer(std::function<void(QPainter&)> drawer)
    {
        contentDrawer_ = std::move(drawer);
        this->SetNeedsDisplay();
    }
    void SetShadowedRegionDrawer(std::function<void(QPainter&)> drawer)
    {
        shadowedRegionDrawer_ = std::move(drawer);
        this->SetNeedsDisplay();
    }

    void Draw(QPainter& painter) const override
    {
        if (!settings_.applyFx) {
            DrawContent(painter);
            return;
        }
        ORUShadow_DrawLayer(
            painter, *this, settings_, [this](QPainter& content) { DrawContent(content); },
            shadowedRegionDrawer_);
    }

protected:
    // The layer's own drawing without the effect; Base's drawing unless a kind draws otherwise.
    virtual void DrawPlain(QPainter& painter) const { Base::Draw(painter); }

private:
    void DrawContent(QPainter& painter) const
    {
        if (contentDrawer_)
            contentDrawer_(painter);
        else
            DrawPlain(painter);
    }

    template <class T>
    void Set(T& field, const T& value)
    {
        if (field == value) return;
        field = value;
        this->SetNeedsDisplay();
    }

    ORUShadowSettings settings_;
    std::function<void(QPainter&)> contentDrawer_;
    std::function<void(QPainter&)> shadowedRegionDrawer_;
};
