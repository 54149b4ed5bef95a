#pragma once

#include <QtWidgets/QWidget>

#include <cstdint>
#include <functional>

class KwPage;

// Walks and searches of the view tree. Number tags are KwViewProps::Tag. A view's subviews are its child
// widgets in their order; each level is walked over a copy of its list, so a block may add or remove views.
// Main thread.

using KwViewTest = std::function<bool(QWidget* view)>;

// The direct subviews of a view, in order.
QList<QWidget*> KwApp_GetSubViews(const QWidget* view);

// Visits the view and, while the block answers true for a view, its subviews; answers the number of
// views visited (0 for null). Without a block only the view itself is counted.
int KwApp_EachSubView(QWidget* view, const KwViewTest& block);
// The first subview at any depth (depth first, the view itself not tested) the block accepts.
QWidget* KwApp_FindSubView(QWidget* view, const KwViewTest& block);
// The first subview with the tag, level by level within each branch: the direct subviews are compared
// before the search goes into each of them.
QWidget* KwApp_FindSubViewWithTag(QWidget* view, int32_t tag);
// The view itself or a subview of the class T (or a subclass) that the block, when given, accepts:
// the view, then its direct subviews, then the search goes into each of them.
QWidget* KwApp_FindSubViewOfClass(QWidget* view, const QMetaObject& type, const KwViewTest& block = {});
template <class T>
T* KwApp_FindSubViewOfClass(QWidget* view, const KwViewTest& block = {})
{
    return static_cast<T*>(KwApp_FindSubViewOfClass(view, T::staticMetaObject, block));
}
// True when a superview, up to the top, or else the page that owns the view is of the class.
bool KwApp_IsViewParentedByAny(const QWidget* view, const QMetaObject& type);
// True when the other view is a subview of the view at any depth (not the view itself).
bool KwApp_DoesViewParent(const QWidget* view, const QWidget* other);
// Walking from the view itself up its parents: the first table or collection view (an item view, or a
// table view of the widgets, which is a scroll area of rows), or the first table cell (a row of such a
// table view, or a widget an item view shows in a cell). Null when there is none or the view is null.
QWidget* KwApp_GetParentTableView(const QWidget* view);
QWidget* KwApp_GetParentTableCell(const QWidget* view);
// The page that owns the view: the nearest page among the view and its superviews; null when none.
KwPage* KwApp_GetParentPage(const QWidget* view);
// Removes (and deletes) every subview of the view, the last one first.
void KwApp_EmptyUIView(QWidget* view);
// Calls the block each time the view changes size, for as long as the view lives.
void KwApp_OnViewResized(QWidget* view, std::function<void()> block);

// Replaces a view by a new one made by the factory: the new view takes the old one's place (in its
// layout or among its siblings, just above it), name, tag, geometry, visibility, enabled state, size
// limits and policy, focus policy, tool tip, font, palette, style sheet, properties and actions; a
// button also its text, icon, icon size, checkable and checked state, and auto-repeat. The block, when
// given, is called with the new view before it takes the place; signal connections are not carried
// over (the block connects them). The old view is removed and deleted later with its subviews. Answers
// the new view (null when either is null).
QWidget* KwApp_UpgradeView(QWidget* old, const std::function<QWidget*()>& factory,
                           const std::function<void(QWidget*)>& block = {});
template <class T>
T* KwApp_UpgradeView(QWidget* old, const std::function<void(T*)>& block = {})
{
    return static_cast<T*>(KwApp_UpgradeView(
        old, [] { return static_cast<QWidget*>(new T); },
        [&block](QWidget* view) {
            if (block) block(static_cast<T*>(view));
        }));
}
