/*
 * Gives widgets a tree of layers and keeps named numbers in the same tree. A view's layer is made
 * on first demand and owned through a ViewLayerHolder, a child object of the widget that keeps the
 * size in step. A tag is a hidden sublayer directly under the view's layer, with the tag as its
 * name and the value as its z position, so tags need no table of their own and go with the view.
 * Lookups by name all run through KwApp_WalkCALayers.
 */
#include "KwAppLayers.h"

#include "KwViewDecorationEffect.h"

#include "core/KwDefs.h"

#include <QtCore/QEvent>

namespace {

// Keeps a view's layer, sized with the view; a child object of the view, so it goes with it.
class ViewLayerHolder : public QObject
{
public:
    explicit ViewLayerHolder(QWidget* view) : QObject(view), layer(KwLayer::Create())
    {
        setObjectName(QStringLiteral("KwViewLayer"));
        layer->SetAnchorPoint(QPointF(0, 0));
        Fit(view);
        // Set last, so the anchor point and the first frame do not reach the handler as changes.
        layer->SetChangeHandler(KwViewDecorationEffect::ChangeHandler(view, layer));
        view->installEventFilter(this);
    }
    // Only watches: false lets the view handle the event itself. The widget already has its new
    // size when the resize event arrives.
    bool eventFilter(QObject* object, QEvent* event) override
    {
        if (event->type() == QEvent::Resize && object == parent()) Fit(static_cast<QWidget*>(object));
        return false;
    }
    void Fit(QWidget* view) { layer->SetFrame(QRectF(0, 0, view->width(), view->height())); }

    KwLayerRef layer;
};

// Looks at direct children only, so the holder of a nested widget is not taken for this view's.
// The class has no Q_OBJECT macro, hence dynamic_cast instead of qobject_cast.
ViewLayerHolder* HolderOf(const QWidget* view)
{
    for (QObject* child : view->children())
        if (auto* holder = dynamic_cast<ViewLayerHolder*>(child)) return holder;
    return nullptr;
}

// Makes no layer: a view that has none simply has no tags.
KwLayer* FindViewTag(QWidget* view, const QString& tag)
{
    const ViewLayerHolder* holder = view ? HolderOf(view) : nullptr;
    return holder ? KwApp_GetTaggedCALayer(holder->layer.get(), tag, false) : nullptr;
}

} // namespace

KwLayerRef KwApp_GetViewLayer(QWidget* view)
{
    if (!view) return nullptr;
    ViewLayerHolder* holder = HolderOf(view);
    if (!holder) holder = new ViewLayerHolder(view);
    holder->Fit(view); // a hidden view is resized without events
    return holder->layer;
}

// Tests the direct sublayers before going deeper, and not the layer itself. If A holds a match and
// its sibling B is one, B is returned even when A comes first.
KwLayer* KwApp_WalkCALayers(KwLayer* layer, bool recursive, const std::function<bool(KwLayer*)>& test)
{
    if (!layer || !test) return nullptr;
    // The list is copied with its references, so the sublayers stay alive and the loop stays valid
    // even if the test changes the tree.
    const std::vector<KwLayerRef> sublayers = layer->GetSublayers();
    for (const KwLayerRef& sub : sublayers)
        if (test(sub.get())) return sub.get();
    if (recursive)
        for (const KwLayerRef& sub : sublayers)
            if (KwLayer* found = KwApp_WalkCALayers(sub.get(), true, test)) return found;
    return nullptr;
}

void KwApp_TagCALayer(KwLayer* layer, const QString& tag)
{
    if (layer) layer->SetName(tag);
}

KwLayer* KwApp_GetTaggedCALayer(KwLayer* layer, const QString& tag, bool recursive)
{
    return KwApp_WalkCALayers(layer, recursive, [&tag](KwLayer* sub) { return sub->GetName() == tag; });
}

KwLayer* KwApp_GetTaggedViewCALayer(QWidget* view, const QString& tag, bool recursive)
{
    return view ? KwApp_GetTaggedCALayer(KwApp_GetViewLayer(view).get(), tag, recursive) : nullptr;
}

void KwApp_DeleteCALayer(KwLayerRef& layer)
{
    if (!layer) return;
    // The local reference keeps the layer alive through the steps below, while the caller's own
    // reference is already empty.
    const KwLayerRef keep = std::move(layer);
    layer = nullptr;
    keep->RemoveAllAnimations();
    keep->SetMask(nullptr);
    keep->SetContents(QImage());
    keep->SetShadowPath(QPainterPath());
    keep->SetChangeHandler({});
    KwApp_DeleteSubCALayers(keep.get());
    keep->RemoveFromSuperlayer();
}

bool KwApp_DeleteSubCALayers(KwLayer* layer)
{
    if (!layer || layer->GetSublayers().empty()) return false;
    // Works on a copy because each removal changes the layer's own list. The sublayers are only
    // detached; their own contents and sublayers stay as they are.
    const std::vector<KwLayerRef> sublayers = layer->GetSublayers();
    for (const KwLayerRef& sub : sublayers) sub->RemoveFromSuperlayer();
    return true;
}

bool KwApp_DeleteTaggedCALayer(KwLayer* layer, const QString& tag, bool recursive)
{
    bool deleted = false;
    // Each round searches from the top again because the deletion has changed the tree. The layer
    // found leaves the tree every time, so the loop comes to an end.
    while (KwLayer* found = KwApp_GetTaggedCALayer(layer, tag, recursive)) {
        KwLayerRef doomed = found->shared_from_this();
        KwApp_DeleteCALayer(doomed);
        deleted = true;
    }
    return deleted;
}

// True means something changed: tagging with 2 gives true, again with 2 false, then with 3 true. A
// default value counts as 1.
bool KwApp_TagView(QWidget* view, const QString& tag, double value)
{
    if (!view) return false;
    if (KwIsDefaultArg(value)) value = 1;
    KwLayer* mark = FindViewTag(view, tag);
    if (!mark) {
        KwLayerRef made = KwLayer::Create();
        made->SetName(tag);
        made->SetHidden(true);
        KwApp_GetViewLayer(view)->AddSublayer(made);
        // The plain pointer stays valid after the local reference ends, because the view's layer
        // now holds the mark.
        mark = made.get();
    } else if (mark->GetZPosition() == value) {
        return false;
    }
    mark->SetZPosition(value);
    return true;
}

bool KwApp_DeTagView(QWidget* view, const QString& tag)
{
    KwLayer* mark = FindViewTag(view, tag);
    if (!mark) return false;
    mark->RemoveFromSuperlayer();
    return true;
}

// With a default value only the presence of the tag counts, whatever its value; otherwise the
// value must match exactly.
bool KwApp_IsViewTagged(QWidget* view, const QString& tag, double value)
{
    const KwLayer* mark = FindViewTag(view, tag);
    if (!mark) return false;
    return KwIsDefaultArg(value) || mark->GetZPosition() == value;
}

// A missing tag and a tag of value 0 both give 0; KwApp_IsViewTagged tells them apart.
double KwApp_GetViewTag(QWidget* view, const QString& tag)
{
    const KwLayer* mark = FindViewTag(view, tag);
    return mark ? mark->GetZPosition() : 0;
}
