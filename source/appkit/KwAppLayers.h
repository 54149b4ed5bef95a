#pragma once

#include "platform/KwLayer.h"

#include <QtWidgets/QWidget>

#include <functional>

// Finding, naming and removing layers, the layer of a view, and named number tags on views.
// Main thread.

// The layer of a view: a layer tree that follows the view's size (made on first use, gone with the
// view). Decorations and view tags live in it.
KwLayerRef KwApp_GetViewLayer(QWidget* view);

// The first sublayer the test accepts: the direct sublayers in order (over a copy of the list), then,
// when recursive, the walk goes into each of them, depth first. Null when none.
KwLayer* KwApp_WalkCALayers(KwLayer* layer, bool recursive, const std::function<bool(KwLayer*)>& test);
// A layer's tag is its name.
void KwApp_TagCALayer(KwLayer* layer, const QString& tag);
KwLayer* KwApp_GetTaggedCALayer(KwLayer* layer, const QString& tag, bool recursive);
KwLayer* KwApp_GetTaggedViewCALayer(QWidget* view, const QString& tag, bool recursive);
// The tagged sublayer (at any depth) when it is a T; one of another kind is deleted and a new T, named
// by the tag, framed to the layer's bounds and added on top, is answered.
template <class T = KwLayer>
std::shared_ptr<T> KwApp_NewTaggedCALayer(KwLayer* layer, const QString& tag);
// Empties a layer (animations, mask, contents, shadow path, sublayers), takes it from its superlayer and
// clears the reference.
void KwApp_DeleteCALayer(KwLayerRef& layer);
// Takes every sublayer away; true when there was one.
bool KwApp_DeleteSubCALayers(KwLayer* layer);
// Deletes every layer with the tag (at any depth when recursive); true when there was one.
bool KwApp_DeleteTaggedCALayer(KwLayer* layer, const QString& tag, bool recursive);

// View tags: a named number on a view, kept as a hidden direct sublayer of its layer named by the tag.
// Sets the value (-1 or the unset value: 1); true when the stored value changed.
bool KwApp_TagView(QWidget* view, const QString& tag, double value);
// Removes the tag; true when the view had it.
bool KwApp_DeTagView(QWidget* view, const QString& tag);
// True when the view has the tag with the value (with any value for -1 or the unset value).
bool KwApp_IsViewTagged(QWidget* view, const QString& tag, double value);
// The tag's value, 0 without the tag.
double KwApp_GetViewTag(QWidget* view, const QString& tag);

template <class T>
std::shared_ptr<T> KwApp_NewTaggedCALayer(KwLayer* layer, const QString& tag)
{
    if (!layer) return nullptr;
    if (KwLayer* found = KwApp_GetTaggedCALayer(layer, tag, true)) {
        if (auto kind = std::dynamic_pointer_cast<T>(found->shared_from_this())) return kind;
        KwLayerRef other = found->shared_from_this();
        KwApp_DeleteCALayer(other);
    }
    std::shared_ptr<T> made = KwLayer::Make<T>();
    made->SetName(tag);
    made->SetFrame(layer->GetBounds());
    layer->AddSublayer(made);
    return made;
}
