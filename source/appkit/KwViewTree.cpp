/*
 * Walks the widget tree downwards for visits and searches and upwards for owners, and can swap one
 * widget for another in place. The downward walks take their children from KwApp_GetSubViews,
 * whose copied list can be walked on while a callback changes the tree, and the upward ones follow
 * parentWidget. Replacement keeps a fixed order: copy the state, call the block, take the place,
 * then retire the old widget.
 */
#include "KwViewTree.h"

#include "KwPage.h"
#include "KwViewProps.h"

#include <QtCore/QEvent>
#include <QtCore/QPointer>
#include <QtCore/QVariant>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QAbstractItemView>
#include <QtWidgets/QLayout>

QList<QWidget*> KwApp_GetSubViews(const QWidget* view)
{
    QList<QWidget*> views;
    if (!view) return views;
    for (QObject* child : view->children())
        if (child->isWidgetType()) views.append(static_cast<QWidget*>(child));
    return views;
}

// A view with two subviews, one of which holds another, gives 4 when the block accepts them, and 3
// when it refuses the holder, which itself still counts. A view the block deletes counts as
// visited; one deleted before its turn is skipped.
int KwApp_EachSubView(QWidget* view, const KwViewTest& block)
{
    if (!view) return 0;
    if (!block) return 1;
    const QPointer<QWidget> guard(view);
    if (!block(view) || !guard) return 1;
    int count = 1;
    for (const QPointer<QWidget> sub : KwApp_GetSubViews(view))
        if (sub) count += KwApp_EachSubView(sub, block);
    return count;
}

QWidget* KwApp_FindSubView(QWidget* view, const KwViewTest& block)
{
    if (!view || !block) return nullptr;
    for (const QPointer<QWidget> sub : KwApp_GetSubViews(view)) {
        if (!sub) continue;
        if (block(sub)) return sub;
        if (QWidget* found = KwApp_FindSubView(sub, block)) return found;
    }
    return nullptr;
}

// With subviews A and B, a match on B wins over one inside A, but one inside A wins over one
// inside B.
QWidget* KwApp_FindSubViewWithTag(QWidget* view, int32_t tag)
{
    const QList<QWidget*> subs = KwApp_GetSubViews(view);
    for (QWidget* sub : subs)
        if (KwViewProps::Tag(sub) == tag) return sub;
    for (QWidget* sub : subs)
        if (QWidget* found = KwApp_FindSubViewWithTag(sub, tag)) return found;
    return nullptr;
}

// A subview is tested here and again when the search enters it, so the block may be asked twice
// about one view and should give the same answer both times.
QWidget* KwApp_FindSubViewOfClass(QWidget* view, const QMetaObject& type, const KwViewTest& block)
{
    if (!view) return nullptr;
    const auto matches = [&](QWidget* candidate) {
        return candidate->metaObject()->inherits(&type) && (!block || block(candidate));
    };
    if (matches(view)) return view;
    const QList<QWidget*> subs = KwApp_GetSubViews(view);
    for (QWidget* sub : subs)
        if (matches(sub)) return sub;
    for (QWidget* sub : subs)
        if (QWidget* found = KwApp_FindSubViewOfClass(sub, type, block)) return found;
    return nullptr;
}

KwPage* KwApp_GetParentPage(const QWidget* view)
{
    for (const QWidget* up = view; up; up = up->parentWidget())
        if (auto* page = qobject_cast<KwPage*>(const_cast<QWidget*>(up))) return page;
    return nullptr;
}

bool KwApp_IsViewParentedByAny(const QWidget* view, const QMetaObject& type)
{
    if (!view) return false;
    for (const QWidget* up = view->parentWidget(); up; up = up->parentWidget())
        if (up->metaObject()->inherits(&type)) return true;
    // The loop has already tested the superviews, pages included, so this can add an answer only
    // when the view is itself a page.
    const KwPage* page = KwApp_GetParentPage(view);
    return page && page->metaObject()->inherits(&type);
}

bool KwApp_DoesViewParent(const QWidget* view, const QWidget* other)
{
    if (!view || !other || view == other) return false;
    for (const QWidget* up = other->parentWidget(); up; up = up->parentWidget())
        if (up == view) return true;
    return false;
}

void KwApp_EmptyUIView(QWidget* view)
{
    if (!view) return;
    // The list is read again after each deletion, as deleting one subview may take others with it.
    for (QList<QWidget*> subs = KwApp_GetSubViews(view); !subs.isEmpty(); subs = KwApp_GetSubViews(view))
        delete subs.last();
}

QWidget* KwApp_UpgradeView(QWidget* old, const std::function<QWidget*()>& factory,
                           const std::function<void(QWidget*)>& block)
{
    if (!old || !factory) return nullptr;
    QWidget* view = factory();
    if (!view) return nullptr;

    view->setObjectName(old->objectName());
    for (const QByteArray& name : old->dynamicPropertyNames()) view->setProperty(name, old->property(name));
    view->setGeometry(old->geometry());
    view->setMinimumSize(old->minimumSize());
    view->setMaximumSize(old->maximumSize());
    view->setSizePolicy(old->sizePolicy());
    view->setFocusPolicy(old->focusPolicy());
    view->setEnabled(old->isEnabled());
    view->setToolTip(old->toolTip());
    // Copies only a font set on the old view itself, and the palette likewise; an inherited one
    // would become fixed on the new view and stop following the parent.
    if (old->testAttribute(Qt::WA_SetFont)) view->setFont(old->font());
    if (old->testAttribute(Qt::WA_SetPalette)) view->setPalette(old->palette());
    view->setAutoFillBackground(old->autoFillBackground());
    view->setStyleSheet(old->styleSheet());
    view->setAttribute(Qt::WA_TransparentForMouseEvents,
                       old->testAttribute(Qt::WA_TransparentForMouseEvents));
    view->addActions(old->actions());
    auto* oldButton = qobject_cast<QAbstractButton*>(old);
    auto* button = qobject_cast<QAbstractButton*>(view);
    if (oldButton && button) {
        button->setText(oldButton->text());
        button->setIcon(oldButton->icon());
        button->setIconSize(oldButton->iconSize());
        // Must come before setChecked, which has no effect on a button that isn't checkable.
        button->setCheckable(oldButton->isCheckable());
        button->setChecked(oldButton->isChecked());
        button->setAutoRepeat(oldButton->autoRepeat());
    }
    if (block) block(view);

    QWidget* parent = old->parentWidget();
    const bool hidden = old->isHidden();
    if (parent) {
        QLayout* layout = parent->layout();
        QLayoutItem* replaced = layout ? layout->replaceWidget(old, view) : nullptr;
        if (replaced) {
            // replaceWidget hands the old layout item to the caller, who has to delete it.
            delete replaced;
        } else {
            view->setParent(parent); // on top of the siblings
            // Set once more because setParent moves the widget to its parent's origin; this also
            // overrides a geometry set by the block.
            view->setGeometry(old->geometry());
            const QList<QWidget*> siblings = KwApp_GetSubViews(parent);
            const qsizetype at = siblings.indexOf(old);
            // With siblings a, old and b, the new view arrives last and goes just below b, giving
            // a, old, new, b.
            if (at >= 0 && at + 1 < siblings.size() && siblings[at + 1] != view)
                view->stackUnder(siblings[at + 1]);
        }
    }
    // Must follow the reparenting, because setParent hides the widget.
    view->setHidden(hidden);
    old->hide();
    old->setParent(nullptr);
    // Deferred so that a signal handler of the old view can make the swap and still finish.
    old->deleteLater();
    return view;
}

namespace {

// The widgets' table and its rows, known here by their class names (the widgets library lies above).
bool IsTableView(const QWidget* view)
{
    return qobject_cast<const QAbstractItemView*>(view) || view->inherits("KwTableView");
}

bool IsTableCell(const QWidget* view)
{
    if (view->inherits("KwTableCell")) return true;
    // A widget an item view shows in a cell sits on the view's viewport.
    const QWidget* parent = view->parentWidget();
    const auto* items = parent ? qobject_cast<const QAbstractItemView*>(parent->parentWidget()) : nullptr;
    return items && parent == items->viewport();
}

} // namespace

QWidget* KwApp_GetParentTableView(const QWidget* view)
{
    for (const QWidget* at = view; at; at = at->parentWidget())
        if (IsTableView(at)) return const_cast<QWidget*>(at);
    return nullptr;
}

QWidget* KwApp_GetParentTableCell(const QWidget* view)
{
    for (const QWidget* at = view; at; at = at->parentWidget())
        if (IsTableCell(at)) return const_cast<QWidget*>(at);
    return nullptr;
}

namespace {

// Calls a block whenever the watched view changes size.
class ViewResizeWatcher : public QObject
{
public:
    ViewResizeWatcher(QWidget* watched, std::function<void()> resized)
        : QObject(watched), resized_(std::move(resized))
    {
        watched->installEventFilter(this);
    }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Runs before the view's own resizeEvent, though the view already has its new size.
        if (event->type() == QEvent::Resize) resized_();
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> resized_;
};

} // namespace

// Each call adds another watcher, so blocks add up; as children of the view, the watchers are
// deleted with it.
void KwApp_OnViewResized(QWidget* view, std::function<void()> block)
{
    if (view && block) new ViewResizeWatcher(view, std::move(block));
}
