/*
 * Keeps a tree of layers with their geometry, look, contents and animations, and answers
 * coordinate and hit questions about it. A layer owns its sublayers and its mask through shared
 * references, while the links back up (superlayer_, maskOwner_) are plain pointers that must be
 * cleared whenever the owning side lets go. Attaching a layer in one role first ends the other, so
 * it has a superlayer or a mask owner, not both. Changes travel up these links through Changed,
 * which runs the change handler of each layer on the way.
 */
#include "KwLayer.h"

#include <QtCore/QAbstractAnimation>

#include <algorithm>

KwLayer::KwLayer() = default;

KwLayer::~KwLayer()
{
    // Others may still hold references to the sublayers and the mask, so their plain pointers back
    // to this layer are cleared before they dangle.
    for (const KwLayerRef& layer : sublayers_) layer->superlayer_ = nullptr;
    if (mask_) mask_->maskOwner_ = nullptr;
    // Animations are children of the layer and go with it; a running one must not report its end to
    // the half-destroyed layer.
    for (const QPointer<QAbstractAnimation>& animation : std::as_const(animations_))
        if (animation) animation->disconnect(this);
}

void KwLayer::Changed()
{
    // A mask has no superlayer, so the walk goes on through the layer it masks; a change in a mask
    // thus reaches the handlers above its owner too.
    for (KwLayer* layer = this; layer;) {
        if (layer->changeHandler_) layer->changeHandler_();
        layer = layer->superlayer_ ? layer->superlayer_ : layer->maskOwner_;
    }
}

void KwLayer::SetNeedsDisplay()
{
    Changed();
}

// Geometry.

void KwLayer::SetBounds(const QRectF& bounds)
{
    Assign(bounds_, bounds);
}

void KwLayer::SetPosition(const QPointF& position)
{
    Assign(position_, position);
}

void KwLayer::SetAnchorPoint(const QPointF& anchor)
{
    Assign(anchorPoint_, anchor);
}

QRectF KwLayer::GetFrame() const
{
    return GetTransformToSuperlayer().mapRect(bounds_);
}

void KwLayer::SetFrame(const QRectF& frame)
{
    // The bounds keep their origin and take only the new size; the position is where the anchor
    // falls in the frame. Frame (10, 20, 100, 50) with anchor (0.5, 0.5) gives position (60, 45).
    // The transform is not considered, so GetFrame returns the same rectangle only while the
    // transform is the identity.
    const QRectF normal = frame.normalized();
    const QRectF bounds(bounds_.topLeft(), normal.size());
    const QPointF position(normal.x() + anchorPoint_.x() * normal.width(),
                           normal.y() + anchorPoint_.y() * normal.height());
    // Both fields are set directly so that a move with a resize reports one change, not two.
    if (bounds == bounds_ && position == position_) return;
    bounds_ = bounds;
    position_ = position;
    Changed();
}

void KwLayer::SetTransform(const QTransform& transform)
{
    Assign(transform_, transform);
}

void KwLayer::SetZPosition(qreal z)
{
    Assign(zPosition_, z);
}

void KwLayer::SetContentsScale(qreal scale)
{
    // Written as a negated comparison so that NaN is refused along with zero and negative scales;
    // GetContentsRect divides by this value.
    if (!(scale > 0) || contentsScale_ == scale) return;
    contentsScale_ = scale;
    Changed();
}

QTransform KwLayer::GetTransformToSuperlayer() const
{
    const QPointF origin(bounds_.x() + anchorPoint_.x() * bounds_.width(),
                         bounds_.y() + anchorPoint_.y() * bounds_.height());
    // Qt applies the left factor first: the anchor moves to the origin, the transform acts around
    // it, then the anchor moves to position_. With bounds (0, 0, 100, 50), anchor (0.5, 0.5),
    // position (60, 45) and no transform, the point (0, 0) goes to (-50, -25) and on to (10, 20).
    return QTransform::fromTranslate(-origin.x(), -origin.y()) * transform_ *
           QTransform::fromTranslate(position_.x(), position_.y());
}

QTransform KwLayer::GetTransformTo(const KwLayer* ancestor) const
{
    // An ancestor that is not above this layer is treated as null, and the walk then includes the
    // root's own transform as well.
    if (ancestor && !ancestor->IsAncestorOf(this)) ancestor = nullptr;
    QTransform result;
    for (const KwLayer* layer = this; layer && layer != ancestor; layer = layer->superlayer_)
        result = result * layer->GetTransformToSuperlayer();
    return result;
}

// Look.

void KwLayer::SetOpacity(qreal opacity)
{
    opacity = std::clamp<qreal>(opacity, 0, 1);
    Assign(opacity_, opacity);
}

void KwLayer::SetHidden(bool hidden)
{
    Assign(hidden_, hidden);
}

void KwLayer::SetBackgroundColor(const QColor& color)
{
    Assign(backgroundColor_, color);
}

void KwLayer::SetBackgroundPattern(const QImage& cell)
{
    backgroundPattern_ = cell;
    Changed();
}

void KwLayer::SetCornerRadius(qreal radius)
{
    // With 0 as the first argument, std::max yields 0 for NaN as well as for negative radii.
    radius = std::max<qreal>(0, radius);
    Assign(cornerRadius_, radius);
}

void KwLayer::SetBorderWidth(qreal width)
{
    width = std::max<qreal>(0, width);
    Assign(borderWidth_, width);
}

void KwLayer::SetBorderColor(const QColor& color)
{
    Assign(borderColor_, color);
}

void KwLayer::SetMasksToBounds(bool masks)
{
    Assign(masksToBounds_, masks);
}

void KwLayer::SetShadowColor(const QColor& color)
{
    Assign(shadowColor_, color);
}

void KwLayer::SetShadowOpacity(qreal opacity)
{
    opacity = std::clamp<qreal>(opacity, 0, 1);
    Assign(shadowOpacity_, opacity);
}

void KwLayer::SetShadowOffset(const QSizeF& offset)
{
    Assign(shadowOffset_, offset);
}

void KwLayer::SetShadowRadius(qreal radius)
{
    radius = std::max<qreal>(0, radius);
    Assign(shadowRadius_, radius);
}

void KwLayer::SetShadowPath(const QPainterPath& path)
{
    shadowPath_ = path; // paths compare only roughly: any new one is taken
    Changed();
}

bool KwLayer::HasShadow() const
{
    // The validity test is needed because a default QColor is invalid yet reports full alpha.
    return shadowOpacity_ > 0 && shadowColor_.isValid() && shadowColor_.alpha() > 0;
}

// Contents.

void KwLayer::SetContents(const QImage& image)
{
    // Pictures are not compared: that would read every pixel.
    contents_ = image;
    Changed();
}

void KwLayer::SetContentsGravity(KwContentsGravity gravity)
{
    Assign(contentsGravity_, gravity);
}

QRectF KwLayer::GetContentsRect() const
{
    if (contents_.isNull() || bounds_.isEmpty()) return QRectF();
    const QRectF& b = bounds_;
    // Pixels become layer units: a 200 x 100 picture at scale 2 measures 100 x 50. In bounds of 50
    // x 50, ResizeAspect makes that 50 x 25, and ResizeAspectFill leaves it at 100 x 50,
    // overhanging by 25 on the left and right.
    const QSizeF own(contents_.width() / contentsScale_, contents_.height() / contentsScale_);
    QSizeF size = own;
    switch (contentsGravity_) {
    case KwContentsGravity::Resize: return b;
    case KwContentsGravity::ResizeAspect: size = own.scaled(b.size(), Qt::KeepAspectRatio); break;
    case KwContentsGravity::ResizeAspectFill:
        size = own.scaled(b.size(), Qt::KeepAspectRatioByExpanding);
        break;
    default: break;
    }
    // Centred on both axes first; the switch below then moves only the axes its gravity pins to an
    // edge. y grows downwards, so Top is the smaller y.
    qreal x = b.x() + (b.width() - size.width()) / 2;
    qreal y = b.y() + (b.height() - size.height()) / 2;
    switch (contentsGravity_) {
    case KwContentsGravity::Top: y = b.y(); break;
    case KwContentsGravity::Bottom: y = b.bottom() - size.height(); break;
    case KwContentsGravity::Left: x = b.x(); break;
    case KwContentsGravity::Right: x = b.right() - size.width(); break;
    case KwContentsGravity::TopLeft: x = b.x(), y = b.y(); break;
    case KwContentsGravity::TopRight: x = b.right() - size.width(), y = b.y(); break;
    case KwContentsGravity::BottomLeft: x = b.x(), y = b.bottom() - size.height(); break;
    case KwContentsGravity::BottomRight: x = b.right() - size.width(), y = b.bottom() - size.height(); break;
    default: break;
    }
    return QRectF(QPointF(x, y), size);
}

void KwLayer::SetMask(KwLayerRef mask)
{
    if (mask_ == mask || mask.get() == this) return;
    if (mask_) mask_->maskOwner_ = nullptr;
    // The new mask is freed from its old place before maskOwner_ is set, because SetMask(nullptr)
    // on the former owner clears that very field. The by-value parameter keeps the mask alive
    // meanwhile.
    if (mask) {
        mask->RemoveFromSuperlayer();
        if (mask->maskOwner_) mask->maskOwner_->SetMask(nullptr);
        mask->maskOwner_ = this;
    }
    mask_ = std::move(mask);
    Changed();
}

// The tree.

KwLayer* KwLayer::GetRoot()
{
    KwLayer* layer = this;
    while (layer->superlayer_) layer = layer->superlayer_;
    return layer;
}

bool KwLayer::IsAncestorOf(const KwLayer* layer) const
{
    // Starts at the superlayer, so a layer is not its own ancestor. Mask links are not followed.
    for (const KwLayer* up = layer ? layer->superlayer_ : nullptr; up; up = up->superlayer_)
        if (up == this) return true;
    return false;
}

// Unlinks without reporting a change; that is left to the callers, which may be halfway through a
// move.
void KwLayer::DetachSublayer(KwLayer* layer)
{
    const auto found = std::find_if(sublayers_.begin(), sublayers_.end(),
                                    [layer](const KwLayerRef& sub) { return sub.get() == layer; });
    if (found == sublayers_.end()) return;
    layer->superlayer_ = nullptr;
    sublayers_.erase(found); // may release the layer: touch it no more
}

void KwLayer::InsertSublayer(const KwLayerRef& layer, int index)
{
    // Putting a layer into itself or into one of its descendants would close a loop in the tree,
    // so such calls do nothing.
    if (!layer || layer.get() == this || layer->IsAncestorOf(this)) return;
    const KwLayerRef keep = layer; // the former superlayer may hold the last reference
    if (keep->maskOwner_) keep->maskOwner_->SetMask(nullptr);
    if (KwLayer* former = keep->superlayer_) {
        former->DetachSublayer(keep.get());
        // When the layer moves within this list, the Changed at the end is report enough.
        if (former != this) former->Changed();
    }
    // Clamped after the detach, so the index counts the list without the layer: moving A to 1 in
    // [A, B, C] gives [B, A, C].
    index = std::clamp(index, 0, int(sublayers_.size()));
    sublayers_.insert(sublayers_.begin() + index, keep);
    keep->superlayer_ = this;
    Changed();
}

void KwLayer::AddSublayer(const KwLayerRef& layer)
{
    if (layer && layer->superlayer_ == this) {
        // Moves an own sublayer to the top.
        const KwLayerRef keep = layer;
        // Works on the copy, since the caller's reference may be the list entry that the detach
        // erases.
        DetachSublayer(keep.get());
        InsertSublayer(keep, int(sublayers_.size()));
        return;
    }
    InsertSublayer(layer, int(sublayers_.size()));
}

void KwLayer::InsertSublayerAbove(const KwLayerRef& layer, const KwLayer* sibling)
{
    if (!layer) return;
    const KwLayerRef keep = layer;
    // Detached before the search so the sibling's index is right for the shortened list. Moving A
    // above B in [A, B, C] finds B at 0 in [B, C] and inserts at 1, giving [B, A, C]. An unknown
    // sibling sends the layer to the top.
    if (keep->superlayer_ == this) DetachSublayer(keep.get());
    const auto found = std::find_if(sublayers_.begin(), sublayers_.end(),
                                    [sibling](const KwLayerRef& sub) { return sub.get() == sibling; });
    InsertSublayer(keep,
                   found == sublayers_.end() ? int(sublayers_.size()) : int(found - sublayers_.begin()) + 1);
}

void KwLayer::InsertSublayerBelow(const KwLayerRef& layer, const KwLayer* sibling)
{
    if (!layer) return;
    const KwLayerRef keep = layer;
    // As above, the search runs on the list without the layer: A below C in [A, B, C] finds C at 1
    // and gives [B, A, C]. Here an unknown sibling means the bottom.
    if (keep->superlayer_ == this) DetachSublayer(keep.get());
    const auto found = std::find_if(sublayers_.begin(), sublayers_.end(),
                                    [sibling](const KwLayerRef& sub) { return sub.get() == sibling; });
    InsertSublayer(keep, found == sublayers_.end() ? 0 : int(found - sublayers_.begin()));
}

bool KwLayer::ReplaceSublayer(const KwLayer* old, const KwLayerRef& layer)
{
    const auto found = std::find_if(sublayers_.begin(), sublayers_.end(),
                                    [old](const KwLayerRef& sub) { return sub.get() == old; });
    if (found == sublayers_.end() || !layer) return false;
    // Replacing a layer with itself counts as success and leaves the tree untouched.
    if (layer.get() == old) return true;
    const KwLayerRef keepOld = *found;
    const int index = int(found - sublayers_.begin());
    DetachSublayer(keepOld.get());
    InsertSublayer(layer, index);
    return true;
}

void KwLayer::RemoveFromSuperlayer()
{
    // Copied because the detach clears superlayer_, and the change must be reported from the
    // former superlayer: this layer no longer has a link to it.
    KwLayer* superlayer = superlayer_;
    if (!superlayer) return;
    const KwLayerRef keep = weak_from_this().lock(); // the superlayer may hold the last reference
    superlayer->DetachSublayer(this);
    superlayer->Changed();
}

KwLayer* KwLayer::HitTest(const QPointF& point)
{
    if (hidden_) return nullptr;
    bool invertible = false;
    // The point comes in superlayer coordinates, and the mapped one is what the sublayers expect
    // in turn. A transform that cannot be inverted, such as a scale to 0, leaves nothing to hit.
    const QPointF local = GetTransformToSuperlayer().inverted(&invertible).map(point);
    if (!invertible) return nullptr;
    const bool inside = bounds_.contains(local);
    // Without masking, sublayers that stick out of the bounds can still be hit, so the search goes
    // on for outside points.
    if (masksToBounds_ && !inside) return nullptr;
    std::vector<KwLayer*> order;
    for (const KwLayerRef& sub : sublayers_) order.push_back(sub.get());
    // Front to back is the reverse of this order. With A and B at z 0 and C at z -1 the sort gives
    // C, A, B, so B is asked first; among equals the later sublayer wins.
    std::stable_sort(order.begin(), order.end(),
                     [](const KwLayer* a, const KwLayer* b) { return a->zPosition_ < b->zPosition_; });
    for (auto sub = order.rbegin(); sub != order.rend(); ++sub)
        if (KwLayer* hit = (*sub)->HitTest(local)) return hit;
    return inside ? this : nullptr;
}

void KwLayer::Draw(QPainter&) const {}

QRectF KwLayer::GetDrawingExtent() const
{
    return bounds_;
}

// Animations.

void KwLayer::AddAnimation(const QString& key, QAbstractAnimation* animation)
{
    if (!animation) return;
    // A key holds one animation: the former one is stopped and dropped before the new one starts.
    RemoveAnimation(key);
    animation->setParent(this);
    animations_.insert(key, animation);
    QPointer<QAbstractAnimation> guard(animation);
    // Connected before the start, since an animation of zero duration can finish inside start().
    // The entry goes only if it still holds this animation, and deleteLater is used because the
    // animation is still emitting its signal.
    connect(animation, &QAbstractAnimation::finished, this, [this, key, guard] {
        if (animations_.value(key) == guard) animations_.remove(key);
        if (guard) guard->deleteLater();
    });
    animation->start();
}

void KwLayer::RemoveAnimation(const QString& key)
{
    const QPointer<QAbstractAnimation> animation = animations_.take(key);
    if (!animation) return;
    // Disconnected before the stop, because stopping an endlessly looping animation emits finished
    // too, and that would run the handler set up in AddAnimation.
    animation->disconnect(this);
    animation->stop();
    animation->deleteLater();
}

void KwLayer::RemoveAllAnimations()
{
    // Works from a copy of the keys, as each removal alters the container.
    const QStringList keys = animations_.keys();
    for (const QString& key : keys) RemoveAnimation(key);
}

QAbstractAnimation* KwLayer::GetAnimation(const QString& key) const
{
    // Null for an unknown key, and also when the animation was deleted elsewhere, since the entry
    // is a QPointer.
    return animations_.value(key);
}

QStringList KwLayer::GetAnimationKeys() const
{
    // Entries whose animation is already gone are left out, so the list agrees with GetAnimation.
    QStringList keys;
    for (auto entry = animations_.cbegin(); entry != animations_.cend(); ++entry)
        if (entry.value()) keys.append(entry.key());
    return keys;
}
