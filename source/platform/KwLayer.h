#pragma once

#include <QtCore/QMap>
#include <QtCore/QObject>
#include <QtCore/QPointF>
#include <QtCore/QPointer>
#include <QtCore/QRectF>
#include <QtCore/QSizeF>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtGui/QColor>
#include <QtGui/QImage>
#include <QtGui/QPainterPath>
#include <QtGui/QTransform>

#include <functional>
#include <memory>
#include <vector>

class QAbstractAnimation;
class QPainter;
class KwLayer;

// Layers are shared: a superlayer holds its sublayers, and other owners (a canvas entry, a page) may
// hold a layer while it is detached.
using KwLayerRef = std::shared_ptr<KwLayer>;

// How a contents picture is placed in the bounds. The fitting ones scale the picture; the others place
// it at its own size (its pixel size divided by the contents scale) at the named side or corner.
enum class KwContentsGravity
{
    Resize,           // stretched over the bounds
    ResizeAspect,     // as large as fits, aspect kept, centred
    ResizeAspectFill, // fills the bounds, aspect kept, centred (cut at the sides)
    Center,
    Top,
    Bottom,
    Left,
    Right,
    TopLeft,
    TopRight,
    BottomLeft,
    BottomRight
};

// One node of a retained layer tree: a rectangle of the superlayer's space with its own coordinates
// (the bounds), placed by its position, anchor point and affine transform, with a background, border,
// drop shadow, contents picture, optional mask and sublayers. A tree is drawn into any painter by
// KwLayerRenderer (the widget on screen, a QImage for a still export, a video frame).
//
// Geometry: a point p of the layer's own space lies at position + transform(p - (bounds.topLeft +
// anchorPoint * bounds.size)) in the superlayer's space, so the anchor point (in unit coordinates of the
// bounds; the centre by default) is the point the layer turns and scales about and sits at the position.
//
// Sublayers are drawn in z order (the z position, ties in list order), after the layer's own background,
// contents picture and drawing and before its border. Layer coordinates run like Qt's: y downwards.
//
// A tree belongs to one thread at a time. Changing any property asks the tree to be drawn again: every
// layer from the changed one up to the root calls its change handler (the host widget repaints).
// Nothing animates by itself; animations are Qt animations the caller adds under a key.
class KwLayer : public QObject, public std::enable_shared_from_this<KwLayer>
{
    Q_OBJECT
    Q_PROPERTY(QRectF bounds READ GetBounds WRITE SetBounds)
    Q_PROPERTY(QPointF position READ GetPosition WRITE SetPosition)
    Q_PROPERTY(QPointF anchorPoint READ GetAnchorPoint WRITE SetAnchorPoint)
    Q_PROPERTY(QRectF frame READ GetFrame WRITE SetFrame)
    Q_PROPERTY(QTransform transform READ GetTransform WRITE SetTransform)
    Q_PROPERTY(qreal zPosition READ GetZPosition WRITE SetZPosition)
    Q_PROPERTY(qreal opacity READ GetOpacity WRITE SetOpacity)
    Q_PROPERTY(bool hidden READ IsHidden WRITE SetHidden)
    Q_PROPERTY(QColor backgroundColor READ GetBackgroundColor WRITE SetBackgroundColor)
    Q_PROPERTY(qreal cornerRadius READ GetCornerRadius WRITE SetCornerRadius)
    Q_PROPERTY(qreal borderWidth READ GetBorderWidth WRITE SetBorderWidth)
    Q_PROPERTY(QColor borderColor READ GetBorderColor WRITE SetBorderColor)
    Q_PROPERTY(QColor shadowColor READ GetShadowColor WRITE SetShadowColor)
    Q_PROPERTY(qreal shadowOpacity READ GetShadowOpacity WRITE SetShadowOpacity)
    Q_PROPERTY(QSizeF shadowOffset READ GetShadowOffset WRITE SetShadowOffset)
    Q_PROPERTY(qreal shadowRadius READ GetShadowRadius WRITE SetShadowRadius)

public:
    // A new plain layer; use KwLayer::Make<T>() for the layer kinds.
    static KwLayerRef Create() { return Make<KwLayer>(); }
    template <class T, class... Args>
    static std::shared_ptr<T> Make(Args&&... args)
    {
        return std::make_shared<T>(std::forward<Args>(args)...);
    }

    KwLayer();
    ~KwLayer() override;
    KwLayer(const KwLayer&) = delete;
    KwLayer& operator=(const KwLayer&) = delete;

    // Name (the decoration helpers find their layers by it).
    const QString& GetName() const { return name_; }
    void SetName(const QString& name) { name_ = name; }

    // Geometry.
    QRectF GetBounds() const { return bounds_; }
    void SetBounds(const QRectF& bounds);
    QPointF GetPosition() const { return position_; }
    void SetPosition(const QPointF& position);
    QPointF GetAnchorPoint() const { return anchorPoint_; }
    void SetAnchorPoint(const QPointF& anchor);
    // The bounds as they appear in the superlayer: the bounding box of the transformed bounds. Setting
    // the frame sets the bounds' size and the position so that the untransformed layer fills it.
    QRectF GetFrame() const;
    void SetFrame(const QRectF& frame);
    QTransform GetTransform() const { return transform_; }
    void SetTransform(const QTransform& transform);
    qreal GetZPosition() const { return zPosition_; }
    void SetZPosition(qreal z);
    // Pixels per point of the contents picture (and of drawing cached by layer kinds); 1 by default.
    qreal GetContentsScale() const { return contentsScale_; }
    void SetContentsScale(qreal scale);

    // Maps the layer's own coordinates to the superlayer's.
    QTransform GetTransformToSuperlayer() const;
    // Maps the layer's own coordinates to those of an ancestor (null: the space the root is placed in).
    // A layer that is not an ancestor counts as null.
    QTransform GetTransformTo(const KwLayer* ancestor) const;

    // Look.
    qreal GetOpacity() const { return opacity_; }
    void SetOpacity(qreal opacity); // clamped to 0..1
    bool IsHidden() const { return hidden_; }
    void SetHidden(bool hidden);
    QColor GetBackgroundColor() const { return backgroundColor_; }
    void SetBackgroundColor(const QColor& color); // invalid: none
    // A picture repeated over the background from the bounds' origin, drawn over the background colour;
    // its size in points is its pixel size divided by its device pixel ratio. Null: none.
    const QImage& GetBackgroundPattern() const { return backgroundPattern_; }
    void SetBackgroundPattern(const QImage& cell);
    qreal GetCornerRadius() const { return cornerRadius_; }
    void SetCornerRadius(qreal radius);
    qreal GetBorderWidth() const { return borderWidth_; }
    void SetBorderWidth(qreal width);
    QColor GetBorderColor() const { return borderColor_; }
    void SetBorderColor(const QColor& color);
    // Clips the contents picture, the drawing and the sublayers to the bounds (rounded by the corner
    // radius).
    bool GetMasksToBounds() const { return masksToBounds_; }
    void SetMasksToBounds(bool masks);

    // Drop shadow of the layer's drawn result (its alpha, sublayers and mask included), or of the shadow
    // path when one is set. The offset and radius are points of the superlayer's space; the radius is
    // the length over which the shadow's edge fades out. No shadow while the opacity is 0 (the default).
    QColor GetShadowColor() const { return shadowColor_; }
    void SetShadowColor(const QColor& color);
    qreal GetShadowOpacity() const { return shadowOpacity_; }
    void SetShadowOpacity(qreal opacity);
    QSizeF GetShadowOffset() const { return shadowOffset_; }
    void SetShadowOffset(const QSizeF& offset);
    qreal GetShadowRadius() const { return shadowRadius_; }
    void SetShadowRadius(qreal radius);
    const QPainterPath& GetShadowPath() const { return shadowPath_; } // empty: none
    void SetShadowPath(const QPainterPath& path);
    bool HasShadow() const;

    // Contents picture.
    const QImage& GetContents() const { return contents_; }
    void SetContents(const QImage& image); // null: none
    KwContentsGravity GetContentsGravity() const { return contentsGravity_; }
    void SetContentsGravity(KwContentsGravity gravity);
    // Where the contents picture lands in the bounds, in the layer's coordinates (empty without one).
    QRectF GetContentsRect() const;

    // Mask: only where the mask layer (placed in this layer's coordinates) draws does this layer show,
    // by the mask's alpha. The mask is not a sublayer.
    const KwLayerRef& GetMask() const { return mask_; }
    void SetMask(KwLayerRef mask);

    // The tree.
    KwLayer* GetSuperlayer() const { return superlayer_; }
    const std::vector<KwLayerRef>& GetSublayers() const { return sublayers_; }
    KwLayer* GetRoot();
    // Adds the layer on top of the sublayers (taking it from its former superlayer first). Adding a
    // layer to itself or to one of its own sublayers does nothing.
    void AddSublayer(const KwLayerRef& layer);
    // Inserts at the index (clamped to the list), above or below a sibling (on top / at the bottom when
    // the sibling is not a sublayer).
    void InsertSublayer(const KwLayerRef& layer, int index);
    void InsertSublayerAbove(const KwLayerRef& layer, const KwLayer* sibling);
    void InsertSublayerBelow(const KwLayerRef& layer, const KwLayer* sibling);
    // Puts the new layer in the old one's place; false when the old one is not a sublayer.
    bool ReplaceSublayer(const KwLayer* old, const KwLayerRef& layer);
    void RemoveFromSuperlayer();
    // True when the layer is this one's sublayer at any depth (not this layer itself).
    bool IsAncestorOf(const KwLayer* layer) const;
    // The deepest visible layer under the point (in the superlayer's coordinates): sublayers are tried
    // from the top; hidden layers and everything outside a clipping layer's bounds are skipped.
    KwLayer* HitTest(const QPointF& point);

    // Drawing of layer kinds that paint themselves, in the layer's coordinates, after the background
    // and the contents picture and before the sublayers. The base draws nothing.
    virtual void Draw(QPainter& painter) const;
    // The part of the layer's coordinates that Draw may touch beyond the bounds (strokes, text); the
    // renderer sizes its offscreen pictures by it. The base answers the bounds.
    virtual QRectF GetDrawingExtent() const;
    // Asks for the layer to be drawn again (for kinds whose drawing depends on state of their own).
    void SetNeedsDisplay();

    // Called (on the tree's thread) whenever this layer or a layer below it changes.
    void SetChangeHandler(std::function<void()> handler) { changeHandler_ = std::move(handler); }

    // Animations under a key: adding starts the animation and takes ownership of it, replacing (and
    // stopping) one of the same key; a finished animation removes itself.
    void AddAnimation(const QString& key, QAbstractAnimation* animation);
    void RemoveAnimation(const QString& key);
    void RemoveAllAnimations();
    QAbstractAnimation* GetAnimation(const QString& key) const;
    QStringList GetAnimationKeys() const;

protected:
    // Kinds call this from their setters.
    void Changed();
    // Sets a field and, when its value changed, calls Changed.
    template <class T>
    void Assign(T& field, const T& value)
    {
        if (field == value) return;
        field = value;
        Changed();
    }

private:
    void DetachSublayer(KwLayer* layer);

    QString name_;
    QRectF bounds_;
    QPointF position_;
    QPointF anchorPoint_{0.5, 0.5};
    QTransform transform_;
    qreal zPosition_ = 0;
    qreal contentsScale_ = 1;
    qreal opacity_ = 1;
    bool hidden_ = false;
    bool masksToBounds_ = false;
    QColor backgroundColor_;
    QImage backgroundPattern_;
    qreal cornerRadius_ = 0;
    qreal borderWidth_ = 0;
    QColor borderColor_{0, 0, 0};
    QColor shadowColor_{0, 0, 0};
    qreal shadowOpacity_ = 0;
    QSizeF shadowOffset_{0, -3};
    qreal shadowRadius_ = 3;
    QPainterPath shadowPath_;
    QImage contents_;
    KwContentsGravity contentsGravity_ = KwContentsGravity::Resize;
    KwLayerRef mask_;
    KwLayer* superlayer_ = nullptr;
    KwLayer* maskOwner_ = nullptr; // the layer this one masks
    std::vector<KwLayerRef> sublayers_;
    std::function<void()> changeHandler_;
    QMap<QString, QPointer<QAbstractAnimation>> animations_;
};
