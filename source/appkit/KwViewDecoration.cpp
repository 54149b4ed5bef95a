/*
 * Decorates views through their layers: borders, corners, shadows, edge lines and the fade mask
 * are layer properties, named sublayers or a mask, while blur and rounded shadows bring helper
 * widgets of their own. Rounding switches clipping to the bounds on, a shadow or an outside edge
 * line switches it off, so on one layer the later call decides. A view that needs both is
 * therefore wrapped, with the shadow on the wrapper and the rounding on the content. Unset border
 * widths and radii fall back on what the layer already has, then on a default drawn from the
 * view's height and opacity.
 */
#include "KwViewDecoration.h"

#include "KwAppAnimation.h"
#include "KwAppLayers.h"
#include "KwSkin.h"
#include "KwViewProps.h"
#include "KwViewTree.h"

#include "core/KwAppColor.h"
#include "core/KwDefs.h"
#include "platform/KwGradientLayer.h"
#include "platform/KwShapeLayer.h"

#include <QtCore/QEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPathStroker>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLayout>

#include <algorithm>
#include <cmath>
#include <deque>

namespace {

QColor BorderColorOr(const QColor& color)
{
    return color.isValid() ? color : KwApp_GetColor("#UI-BORDER-COLOR", QColor());
}

QRectF BoundsOf(const QWidget* view)
{
    return view ? KwViewProps::Bounds(view) : QRectF();
}

// The rounded-rectangle paths drawn lately: a rectangle and radius give their path back without
// building it again. Bounded: the oldest record makes room.
struct RoundedPath
{
    QRectF rect;
    float radius;
    QPainterPath path;
};
constexpr size_t kRoundedPathCacheLimit = 64;
std::deque<RoundedPath>& RoundedPathCache()
{
    static std::deque<RoundedPath> cache;
    return cache;
}

// The result refers to a record inside the cache and lasts only until that record makes room, so
// use it before asking for further paths. Records leave in the order they were added, however
// often they were used: with 64 kept, a new rectangle drops the first one.
const QPainterPath& CachedRoundedPath(const QRectF& rect, float radius)
{
    std::deque<RoundedPath>& cache = RoundedPathCache();
    for (const RoundedPath& record : cache)
        if (record.rect == rect && record.radius == radius) return record.path;
    if (cache.size() >= kRoundedPathCacheLimit) cache.pop_front();
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    cache.push_back({rect, radius, path});
    return cache.back().path;
}

// A view that keeps the size of its parent (the autoresizing of the blur views).
class ParentFollower : public QObject
{
public:
    explicit ParentFollower(QWidget* child) : QObject(child), child(child)
    {
        if (QWidget* parent = child->parentWidget()) parent->installEventFilter(this);
    }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The child is compared with its parent of now, so resizes of a parent it has since left
        // do nothing. Just the size follows; the child is put back to the top left corner.
        if (event->type() == QEvent::Resize && watched == child->parentWidget())
            child->setGeometry(QRect(QPoint(), child->parentWidget()->size()));
        // The event is only observed; the parent still has to handle its own resize.
        return false;
    }

private:
    QWidget* child;
};

QRect AlignedBounds(QWidget* view)
{
    // Rounds outwards to whole pixels, so that a part with an integer geometry still covers a view
    // with fractional bounds.
    KwGRect frame = KwGRect::FromQt(KwViewProps::Bounds(view));
    frame.PixelAlign();
    return QRectF(frame).toAlignedRect();
}

// The blur view: a blurred picture of what lies behind its host (the host's parent and the views stacked
// below the host), over the part the host covers.
class BlurView : public QWidget
{
public:
    explicit BlurView(QWidget* host) : QWidget(host), host(host) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        QWidget* parent = host->parentWidget();
        // A host without a parent has nothing behind it, and a view without area has nothing to
        // paint.
        if (!parent || width() <= 0 || height() <= 0) return;
        const QRect area = host->geometry();
        QImage behind(area.size(), QImage::Format_ARGB32_Premultiplied);
        behind.fill(Qt::transparent);
        // Only the parent's own background is drawn here. Drawing its children as well would
        // include the host, and with it this view, which is being painted right now.
        parent->render(&behind, QPoint(), QRegion(area), QWidget::DrawWindowBackground);
        for (QWidget* sibling : KwApp_GetSubViews(parent)) {
            if (sibling == host) break; // the views above the host are in front of it
            if (!sibling->isVisible() || !sibling->geometry().intersects(area)) continue;
            // The offset moves a sibling from the parent's coordinates into the picture: one at
            // (30, 10) behind a host at (50, 40) is drawn at (-20, -30), and what falls outside
            // the picture is cut off.
            sibling->render(&behind, sibling->geometry().topLeft() - area.topLeft(), QRegion(),
                            QWidget::DrawWindowBackground | QWidget::DrawChildren);
        }
        // A box blur of about 8 points: shrunk smoothly and drawn back enlarged.
        const QSize small((area.width() + 7) / 8, (area.height() + 7) / 8);
        const QImage blurred = behind.scaled(small, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        QPainter painter(this);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QRectF(rect()), blurred);
    }

private:
    QWidget* host;
};

QWidget* MakeBlurPart(QWidget* view, QWidget* parent, int32_t tag, bool blur)
{
    QWidget* part = blur ? new BlurView(view) : new QWidget(parent);
    // A BlurView starts out as a child of its host, so it is moved only when another parent is
    // asked for.
    if (parent != part->parentWidget()) part->setParent(parent);
    KwViewProps::SetTag(part, tag);
    part->setGeometry(AlignedBounds(view));
    // Created after the part has its final parent, since that is the one it starts to watch.
    new ParentFollower(part);
    KwViewProps::ApplyBackgroundColor(part, QColor());
    KwApp_SetViewOpaque(part, false);
    part->show();
    return part;
}

bool IsEffectView(const QWidget* view)
{
    // The backdrop is not counted among these, so KwApp_SetViewBlur, which skips effect views when
    // it moves subviews, does not skip an earlier backdrop by this test.
    const int tag = KwViewProps::Tag(view);
    return tag == KW_BLUR_VIEW_TAG || tag == KW_VIBRANCY_VIEW_TAG;
}

// One edge line just outside the bounds, or none for a width not above 0.
void SetBorderLayer(QWidget* view, uint32_t edge, const QColor& color, float width)
{
    const char* side = edge == KW_EDGE_TOP      ? "TOP"
                       : edge == KW_EDGE_LEFT   ? "LEFT"
                       : edge == KW_EDGE_BOTTOM ? "BOTTOM"
                                                : "RIGHT";
    const QString name = QStringLiteral("%1-BORDER").arg(QLatin1String(side));
    const KwLayerRef layer = KwApp_GetViewLayer(view);
    // Written as a negation so that a width that is not a number also removes the line instead of
    // reaching the geometry.
    if (!(width > 0)) {
        KwApp_DeleteTaggedCALayer(layer.get(), name, false);
        return;
    }
    const QRectF bounds = BoundsOf(view);
    const double x = bounds.x(), y = bounds.y(), w = width;
    QRectF line;
    // With bounds of 100x40 and width 2 the top line is (0, -2, 100, 2), the bottom one (0, 40,
    // 100, 2), the left one (-2, 0, 2, 40) and the right one (100, 0, 2, 40). The small squares at
    // the corners stay empty.
    switch (edge) {
    case KW_EDGE_TOP: line = QRectF(x, y - w, bounds.width(), w); break;
    case KW_EDGE_BOTTOM: line = QRectF(x, bounds.height(), bounds.width(), w); break;
    case KW_EDGE_LEFT: line = QRectF(x - w, y, w, bounds.height()); break;
    default: line = QRectF(bounds.width(), y, w, bounds.height()); break;
    }
    const KwLayerRef edgeLayer = KwApp_NewTaggedCALayer<KwLayer>(layer.get(), name);
    edgeLayer->SetFrame(line.normalized());
    edgeLayer->SetBackgroundColor(color);
    // The lines lie outside the bounds and would be cut away if the view's layer clipped.
    layer->SetMasksToBounds(false);
}

float DefaultRadiusFor(const QWidget* view, double height)
{
    // Opaque views get square corners, since rounding would leave corners they do not paint.
    return KwApp_IsViewOpaque(view) ? 0 : KwApp_GetDefaultCornerRadius(height);
}

} // namespace

bool KwApp_IsViewOpaque(const QWidget* view)
{
    if (!view) return false;
    // An answer stored by KwApp_SetViewOpaque goes before Qt's attribute, so a view can be
    // declared opaque or not for this code without changing how Qt paints it.
    const QVariant opaque = view->property("kwOpaque");
    return opaque.isValid() ? opaque.toBool() : view->testAttribute(Qt::WA_OpaquePaintEvent);
}

void KwApp_SetViewOpaque(QWidget* view, bool opaque)
{
    if (view) view->setProperty("kwOpaque", opaque);
}

float KwApp_GetDefaultCornerRadius(double height)
{
    // A height of 44 gives 4.4; a height of 300 would give 30 and is held at 18. The sign of the
    // height does not matter.
    return float(std::min(0.1 * std::fabs(height), 18.0));
}

void KwApp_DrawRoundedRect(QPainter* painter, const QRectF& rect, float radius, float lineWidth)
{
    if (!painter) return;
    if (KwIsDefaultArg(radius)) radius = KwApp_GetDefaultCornerRadius(rect.height());
    const QPainterPath& path = CachedRoundedPath(rect, radius);
    float width = std::fabs(lineWidth);
    // Unset or 0 means one device pixel, 0.5 points at scale 2. Other widths count by their size
    // alone, so -2 draws like 2.
    if (KwIsDefaultArg(lineWidth) || lineWidth == 0) width = 1.0f / gScreenScale;
    painter->save();
    QPen pen = painter->pen();
    pen.setWidthF(width);
    painter->setPen(pen);
    // Only the pen was changed, so the path is also filled with whatever brush the caller has set
    // on the painter.
    painter->drawPath(path);
    painter->restore();
}

int KwApp_GetRoundedPathCacheCount()
{
    return int(RoundedPathCache().size());
}

QPainterPath KwApp_CreateRectShadowPath(const KwGRect& rect, float radius, float width)
{
    const QRectF box = rect; // standardised
    // The defaults follow the shorter side: a box of 100x50 gets a radius of 5 and a width of 1.
    const double side = std::min(box.width(), box.height());
    if (KwIsDefaultArg(radius)) radius = float(0.1 * side);
    if (radius < 0) radius = 0;
    QPainterPath outline;
    if (radius > 0)
        outline.addRoundedRect(box, radius, radius);
    else
        outline.addRect(box);
    if (KwIsDefaultArg(width)) width = float(0.02 * side);
    QPainterPathStroker stroker;
    // Thin or negative widths are raised to 0.3: a box with a shorter side of 10 would get 0.2.
    // The result is a narrow ring centred on the outline, half inside and half outside, not the
    // filled box.
    stroker.setWidth(std::max(width, 0.3f));
    stroker.setCapStyle(Qt::FlatCap);
    stroker.setJoinStyle(Qt::MiterJoin);
    stroker.setMiterLimit(0);
    return stroker.createStroke(outline);
}

void KwApp_SetViewBorder(QWidget* view, const QColor& color, float width, float radius)
{
    if (!view) return;
    const KwLayerRef layer = KwApp_GetViewLayer(view);
    // A width of exactly 0 takes both kinds of border away. Corner radius and clipping stay as
    // they were.
    if (width == 0) {
        KwApp_DeleteTaggedCALayer(layer.get(), QStringLiteral("DASHED-BORDER"), false);
        layer->SetBorderColor(KwApp_GetClearColor());
        layer->SetBorderWidth(0);
        return;
    }
    const QRectF bounds = BoundsOf(view);
    const QColor colour = BorderColorOr(color);
    // An unset width is settled before its sign is looked at below, so it leads to a solid border.
    // A present width of 3 is kept, one of 1 or less becomes 1.
    if (KwIsDefaultArg(width)) width = layer->GetBorderWidth() > 1 ? float(layer->GetBorderWidth()) : 1.0f;
    if (KwIsDefaultArg(radius))
        radius = layer->GetCornerRadius() > 1 ? float(layer->GetCornerRadius())
                                              : DefaultRadiusFor(view, bounds.height());
    // The sign chooses the kind: from 0 up a solid line on the layer itself, which also clips the
    // content to the rounded corners, below 0 a dashed one.
    if (width >= 0) {
        layer->SetBorderColor(colour);
        layer->SetBorderWidth(width);
        layer->SetCornerRadius(radius);
        layer->SetMasksToBounds(true);
        return;
    }
    // The dashes are a named sublayer, so that a later call with width 0 can find and remove them.
    // How far the width lies below 0 makes no difference.
    const auto dashed = KwApp_NewTaggedCALayer<KwShapeLayer>(layer.get(), QStringLiteral("DASHED-BORDER"));
    QPainterPath outline;
    outline.addRoundedRect(bounds.normalized(), radius, radius);
    dashed->SetPath(outline);
    dashed->SetLineDashPattern({2, 4});
    dashed->SetStrokeColor(colour);
    dashed->SetFillColor(QColor());
}

void KwApp_SetViewSameBorder(QWidget* view, const QWidget* templateView)
{
    if (!view || !templateView) return;
    const KwLayerRef from = KwApp_GetViewLayer(const_cast<QWidget*>(templateView));
    const KwLayerRef to = KwApp_GetViewLayer(view);
    // Only properties of the layer itself are copied; a dashed border or single edge lines are
    // sublayers and do not come along.
    to->SetBorderColor(from->GetBorderColor());
    to->SetBorderWidth(from->GetBorderWidth());
    to->SetCornerRadius(from->GetCornerRadius());
    to->SetMasksToBounds(from->GetMasksToBounds());
}

namespace {

void RemoveShadow(KwLayer* layer)
{
    layer->SetShadowRadius(0);
    layer->SetShadowOpacity(0);
    layer->SetShadowPath(QPainterPath());
    // Clipping, which CastShadow switched off, is switched on again.
    layer->SetMasksToBounds(true);
}

// Fills in the shadow defaults; false when the arguments ask for no shadow.
bool ShadowWanted(float* radius, QColor* color, float* opacity)
{
    if (KwIsDefaultArg(*radius)) *radius = 6;
    if (*radius != 0) {
        if (!color->isValid()) *color = KwApp_GetBlackColor();
        // An opaque colour is softened to 0.7, while a translucent one is already weakened by its
        // own alpha and gets 1.
        if (KwIsDefaultArg(*opacity)) *opacity = color->alphaF() == 1 ? 0.7f : 1.0f;
    }
    // A radius of 0 or an opacity of 0 asks for no shadow, whatever the colour.
    return color->isValid() && *radius != 0 && *opacity > 0;
}

void CastShadow(KwLayer* layer, float radius, const QColor& color, float opacity, KwGPoint offset)
{
    layer->SetShadowRadius(radius);
    layer->SetShadowColor(color);
    layer->SetShadowOpacity(opacity);
    layer->SetShadowOffset(QSizeF(offset.x, offset.y));
    // The shadow falls outside the bounds, so a layer that clipped would cut it off.
    layer->SetMasksToBounds(false);
}

} // namespace

void KwApp_SetViewShadow(QWidget* view, float radius, const QColor& color, float opacity, KwGPoint offset)
{
    if (!view) return;
    // A copy, because ShadowWanted may write the default colour into it.
    QColor colour = color;
    const KwLayerRef layer = KwApp_GetViewLayer(view);
    if (ShadowWanted(&radius, &colour, &opacity))
        CastShadow(layer.get(), radius, colour, opacity, offset);
    else
        RemoveShadow(layer.get());
}

void KwApp_SetViewRounded(QWidget* view, float radius)
{
    if (!view) return;
    if (KwIsDefaultArg(radius)) radius = DefaultRadiusFor(view, BoundsOf(view).height());
    const KwLayerRef layer = KwApp_GetViewLayer(view);
    layer->SetCornerRadius(radius);
    layer->SetMasksToBounds(true);
}

// Accepts a plain view, a wrapper or the content of one, so repeated calls restyle the same pair
// instead of nesting wrappers. It returns the outermost widget, the wrapper with a shadow and the
// content without, and callers should place that one. A plain view for which no shadow is wanted
// is wrapped and then unwrapped again in the same call.
QWidget* KwApp_SetViewRoundedShadow(QWidget* view, float cornerRadius, float shadowRadius,
                                    const QColor& color, float opacity, KwGPoint offset)
{
    if (!view) return nullptr;
    QWidget* wrapper = nullptr;
    QWidget* content = nullptr;
    QWidget* parent = view->parentWidget();
    if (KwViewProps::Tag(view) == KW_SHADOW_WRAPPER_TAG) {
        wrapper = view;
        const QList<QWidget*> subviews = KwApp_GetSubViews(view);
        content = subviews.isEmpty() ? nullptr : subviews.first();
    } else if (parent && KwViewProps::Tag(parent) == KW_SHADOW_WRAPPER_TAG) {
        wrapper = parent;
        content = KwApp_GetSubViews(parent).first();
    } else {
        content = view;
        wrapper = new QWidget(parent);
        wrapper->setObjectName(QStringLiteral("KwShadowWrapper"));
        KwViewProps::SetTag(wrapper, KW_SHADOW_WRAPPER_TAG);
        KwApp_SetViewOpaque(wrapper, false);
        // Since DefaultRadiusFor gives 0 for an opaque view, content wrapped here with an unset
        // cornerRadius gets square corners; rounding needs an explicit radius.
        KwApp_SetViewOpaque(content, true);
        const QRectF frame = KwViewProps::Frame(content);
        KwViewProps::ApplyFrame(wrapper, frame);
        if (parent) {
            // The wrapper takes the content's place in the stacking order and the layout while
            // both still have the same parent. replaceWidget hands the old layout item to the
            // caller, who has to delete it; null, when the content was not in the layout, is
            // harmless to delete.
            wrapper->stackUnder(content);
            if (QLayout* layout = parent->layout()) delete layout->replaceWidget(content, wrapper);
        }
        wrapper->setSizePolicy(content->sizePolicy());
        content->setParent(wrapper);
        KwViewProps::ApplyFrame(content, QRectF(QPointF(), frame.size()));
        // From here on it is the wrapper that gets moved and resized, and the content follows its
        // size.
        new ParentFollower(content);
        // The wrapper now carries the shown or hidden state. The content is shown explicitly
        // because a widget does not stay visible through setParent.
        wrapper->setVisible(!content->isHidden());
        content->show();
    }
    // Reached with a wrapper that has no content: there is nothing to style, so the view goes back
    // untouched.
    if (!wrapper || !content) return view;
    QColor colour = color;
    if (ShadowWanted(&shadowRadius, &colour, &opacity)) {
        CastShadow(KwApp_GetViewLayer(wrapper).get(), shadowRadius, colour, opacity, offset);
        if (KwIsDefaultArg(cornerRadius))
            cornerRadius = DefaultRadiusFor(content, BoundsOf(content).height());
        const KwLayerRef inner = KwApp_GetViewLayer(content);
        inner->SetCornerRadius(cornerRadius);
        inner->SetMasksToBounds(true);
        wrapper->update();
        content->update();
        return wrapper;
    }
    // No shadow: the content takes the wrapper's place and frame again.
    RemoveShadow(KwApp_GetViewLayer(wrapper).get());
    QWidget* outer = wrapper->parentWidget();
    const QRectF frame = KwViewProps::Frame(wrapper);
    for (QObject* child : content->children())
        if (dynamic_cast<ParentFollower*>(child)) delete child;
    content->setParent(outer);
    KwViewProps::ApplyFrame(content, frame);
    if (outer) {
        if (QLayout* layout = outer->layout()) delete layout->replaceWidget(wrapper, content);
        // Both have to be children of the outer view at this point, so this comes before the
        // wrapper is detached.
        content->stackUnder(wrapper);
    }
    // Read before the wrapper is hidden on the next line; otherwise the content would come out
    // hidden too.
    content->setVisible(!wrapper->isHidden());
    wrapper->hide();
    wrapper->deleteLater();
    // deleteLater acts only when the event loop runs again, so detaching takes the wrapper out of
    // the outer view's children at once.
    wrapper->setParent(nullptr);
    content->update();
    return content;
}

void KwApp_SetViewBorderLayers(QWidget* view, uint32_t edges, const QColor& color, float width, float radius)
{
    Q_UNUSED(radius);
    if (!view) return;
    const QColor colour = BorderColorOr(color);
    if (KwIsDefaultArg(width)) {
        // A present border of more than 1 on the layer gives the lines their width; otherwise they
        // are 1 wide.
        const double present = KwApp_GetViewLayer(view)->GetBorderWidth();
        width = present > 1 ? float(present) : 1.0f;
    }
    if (!(width > 0)) width = 0;
    // All four edges are visited and those not asked for get width 0, which removes their lines.
    // The mask is thus the complete set of lines wanted, not an addition to earlier ones.
    for (const uint32_t edge : {KW_EDGE_LEFT, KW_EDGE_RIGHT, KW_EDGE_TOP, KW_EDGE_BOTTOM})
        SetBorderLayer(view, edge, colour, (edges & edge) ? width : 0);
}

void KwApp_SetViewBlur(QWidget* view, int32_t style, const QColor& tint)
{
    Q_UNUSED(style);
    if (!view) return;
    // The view's own background serves as tint when none is given, so it has to be read before it
    // is cleared at the end.
    QColor backdrop = tint.isValid() ? tint : KwViewProps::BackgroundColor(view);
    if (backdrop.isValid())
        backdrop = KwApp_MakeTransparenterColor(backdrop, 0.8f);
    else
        backdrop = QColor(48, 100, 255, 128);

    if (QWidget* old = KwApp_FindSubViewWithTag(view, KW_BLUR_VIEW_TAG)) {
        if (QWidget* vibrancy = KwApp_FindSubViewWithTag(old, KW_VIBRANCY_VIEW_TAG))
            KwApp_EmptyUIView(vibrancy);
        KwApp_EmptyUIView(old);
        old->hide();
        old->setParent(nullptr);
        old->deleteLater();
    }

    QWidget* blur = MakeBlurPart(view, view, KW_BLUR_VIEW_TAG, true);
    QWidget* vibrancy = MakeBlurPart(view, blur, KW_VIBRANCY_VIEW_TAG, false);
    // The list is taken before the subviews start to move to new parents, so the loop does not run
    // over a changing set.
    const QList<QWidget*> subviews = KwApp_GetSubViews(view);
    QWidget* back = MakeBlurPart(view, view, KW_BACKDROP_VIEW_TAG, false);
    KwViewProps::ApplyBackgroundColor(back, backdrop);
    for (QWidget* sub : subviews) {
        if (sub == back || IsEffectView(sub)) continue;
        const QRect frame = sub->geometry();
        const bool shown = !sub->isHidden();
        // Labels go into the vibrancy part, other views into the backdrop.
        sub->setParent(qobject_cast<QLabel*>(sub) ? vibrancy : back);
        // setParent puts a widget at (0, 0) and hides it, so geometry and visibility are restored
        // from the values read before. The old coordinates still hold because the parts start at
        // the view's top left corner.
        sub->setGeometry(frame);
        sub->setVisible(shown);
    }
    // The view's own colour would otherwise fill the area behind the blur parts; its tint now
    // lives in the backdrop.
    KwViewProps::ApplyBackgroundColor(view, KwApp_GetClearColor());
    view->update();
}

void KwApp_SetUIViewFadeMask(QWidget* view, char edge)
{
    if (!view) return;
    const KwLayerRef layer = KwApp_GetViewLayer(view);
    std::shared_ptr<KwGradientLayer> mask = std::dynamic_pointer_cast<KwGradientLayer>(layer->GetMask());
    // A mask put there by an earlier call is adjusted; a mask of another kind or name is replaced.
    if (!mask || mask->GetName() != QLatin1String("FADE-MASK")) {
        mask = KwLayer::Make<KwGradientLayer>();
        mask->SetName(QStringLiteral("FADE-MASK"));
    }
    mask->SetAnchorPoint(QPointF(0, 0));
    // The mask gets the bounds the view has at this moment, so call again after a change of size.
    mask->SetFrame(BoundsOf(view));
    mask->SetColors({KwApp_GetClearColor(), Qt::black, Qt::black, KwApp_GetClearColor()});
    // Black keeps the view and clear hides it. Along a length of 200, 'B' leaves the first 120
    // solid and fades out up to 200; other values fade in over the first 20 and out over the last
    // 20.
    if (edge == 'B')
        mask->SetLocations({0, 0, 0.6, 1});
    else
        mask->SetLocations({0, 0.1, 0.9, 1});
    layer->SetMask(mask);
}

bool KwApp_SetViewBlurBackground(QWidget* view, float value, double duration, const QColor& color)
{
    Q_UNUSED(view);
    Q_UNUSED(value);
    Q_UNUSED(duration);
    Q_UNUSED(color);
    return false;
}
