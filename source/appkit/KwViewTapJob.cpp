/*
 * Runs a block when a view is pressed, unless the press belongs to a button or control inside that
 * view. The job sits on its view as event filter and child; eventFilter passes the press position
 * to OnTapGesture, which tests the place, searches the subviews and only then calls the block. A
 * tap scroller is a job whose block sends a scroll area to one of its ends. The scrollers read one
 * shared direction at the time of the press, so attaching a new one also changes those already
 * attached.
 */
#include "KwViewTapJob.h"

#include "KwAppAnimation.h"
#include "KwAppPageFacts.h"
#include "KwAppScroll.h"
#include "KwBarHelpers.h"
#include "KwPage.h"
#include "KwViewState.h"
#include "KwViewTree.h"

#include <QtCore/QMetaMethod>
#include <QtGui/QMouseEvent>
#include <QtGui/QTouchEvent>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QAbstractItemView>
#include <QtWidgets/QAbstractScrollArea>
#include <QtWidgets/QAbstractSlider>
#include <QtWidgets/QAbstractSpinBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QToolBar>
#include <QtWidgets/QToolButton>

#include <cmath>

std::atomic<int32_t> scrollDir{0};

namespace {

constexpr double kBarActiveHalfWidth = 60; // points either side of the bar's centre that act
constexpr double kBarEdge = 64;            // disabled controls this near an edge still take the press
constexpr int kScrollSlack = 8;            // points from an end that count as being there

bool IsControl(const QWidget* view)
{
    return qobject_cast<const QAbstractButton*>(view) || qobject_cast<const QAbstractSlider*>(view) ||
           qobject_cast<const QComboBox*>(view) || qobject_cast<const QAbstractSpinBox*>(view) ||
           qobject_cast<const QLineEdit*>(view);
}

// Reaches QObject's protected signal test in the legal way: through a member pointer named in a subclass.
struct SignalProbe : QObject
{
    static bool IsConnected(const QObject* object, const QMetaMethod& method)
    {
        bool (QObject::*test)(const QMetaMethod&) const = &SignalProbe::isSignalConnected;
        return (object->*test)(method);
    }
};

// A control's "target": a receiver of one of the signals its class adds to a widget's.
bool HasReceiver(const QWidget* view)
{
    const QMetaObject* meta = view->metaObject();
    // Starting past QWidget's own methods leaves out signals such as destroyed, so a connection
    // that only watches the widget's life doesn't make it a target.
    for (int i = QWidget::staticMetaObject.methodCount(); i < meta->methodCount(); ++i) {
        const QMetaMethod method = meta->method(i);
        if (method.methodType() == QMetaMethod::Signal && SignalProbe::IsConnected(view, method)) return true;
    }
    return false;
}

// Such a button acts through its action, so IsTappedBarButton accepts it before it looks for
// receivers.
bool IsBarButtonItem(const QWidget* view)
{
    const auto* button = qobject_cast<const QToolButton*>(view);
    return button && button->defaultAction();
}

// Searches depth first and also enters subviews that failed the test, so a button inside a plain
// container is found. The position stays in the tap view's coordinates and is mapped afresh for
// each subview, which works because the tap view is an ancestor of them.
QWidget* FindPressedControl(QWidget* view, const QPoint& position, QWidget* tapView)
{
    for (QWidget* sub : KwApp_GetSubViews(view)) {
        const QPoint local = sub->mapFrom(tapView, position);
        if (KwApp_IsViewVisible(sub) && !sub->testAttribute(Qt::WA_TransparentForMouseEvents) &&
            sub->rect().contains(local) && IsControl(sub) && IsTappedBarButton(sub))
            return sub;
        if (QWidget* found = FindPressedControl(sub, position, tapView)) return found;
    }
    return nullptr;
}

QWidget* TopPage()
{
    return KwAppPageFacts::Get().topPage();
}

// The bar of the top page's navigation stack, which lies outside the page; else a bar of the page's own.
QWidget* TopNavigationBar()
{
    QWidget* page = TopPage();
    if (!page) return nullptr;
    if (auto* known = qobject_cast<KwPage*>(page))
        if (QWidget* bar = KwApp_GetNavBar(known)) return bar;
    if (KwApp_IsNavigationBar(page)) return page;
    return KwApp_FindSubView(page, [](QWidget* v) { return KwApp_IsNavigationBar(v); });
}

// Animates the pressed view, then picks an end. With a bottom of 1000 and a negative direction,
// 500 goes to 0, while 5, within the slack, goes to 1000. With another direction 500 goes to 1000,
// while 995, past 992, goes to 0.
void ScrollToTopOrBottom(QWidget* tapped, QAbstractScrollArea* scrollView)
{
    if (tapped) {
        animStartTiming = 5;
        animFinishTiming = 2;
        animTimingSet = true;
        KwApp_AnimateView(tapped, 0.2, 0.9f, 1, 1.014f, 1, tapped->x(), tapped->y(), tapped->x(), tapped->y(),
                          {});
    }
    // A desktop's scroll bars stay on screen, so there are no indicators to flash.
    if (!scrollView) return;
    const float y = KwApp_GetScrollY(scrollView);
    const float bottom = KwApp_GetScrollableArea(scrollView).h;
    bool toTop;
    if (scrollDir.load() < 0)
        toTop = y > kScrollSlack;
    else
        toTop = y >= bottom - kScrollSlack;
    // The list scrolls there, with the scroll's own easing, rather than jumping.
    KwApp_ScrollToY(scrollView, toTop ? 0 : bottom, -1, {});
}

} // namespace

bool KwApp_IsNavigationBar(const QWidget* view)
{
    return view && (qobject_cast<const QToolBar*>(view) || view->property("kwNavigationBar").toBool());
}

// Climbs until a view settles the question. A disabled control is judged by its left side within
// the outermost view: at a width of 400, x 30 and x 340 count, being under 64 and over 336, and x
// 200 doesn't.
bool IsTappedBarButton(const QWidget* view)
{
    for (const QWidget* v = view; v; v = v->parentWidget()) {
        if (IsBarButtonItem(v)) return true;
        if (!IsControl(v)) continue;
        if (!HasReceiver(v)) return false;
        if (v->isEnabled()) return true;
        const QWidget* outer = v;
        while (outer->parentWidget()) outer = outer->parentWidget();
        const double left = outer->rect().left(), width = outer->rect().width();
        const double x = v->mapTo(outer, QPoint(0, 0)).x();
        return x < left + kBarEdge || x > left + width - kBarEdge;
    }
    return false;
}

KwViewTapJob::KwViewTapJob(QWidget* view, KwTapJobBlock job)
    : QObject(view), tapView_(view), tapJob_(std::move(job))
{
    setObjectName(QStringLiteral("ViewTapJob"));
    view->installEventFilter(this);
    // Qt delivers touch events only to widgets with this attribute, and eventFilter waits for
    // TouchBegin.
    view->setAttribute(Qt::WA_AcceptTouchEvents);
}

KwViewTapJob::~KwViewTapJob()
{
    if (tapView_) tapView_->removeEventFilter(this);
}

KwViewTapJob* KwViewTapJob::Find(const QWidget* view)
{
    return view ? view->findChild<KwViewTapJob*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

KwViewTapJob* KwViewTapJob::New(QWidget* view, KwTapJobBlock job)
{
    if (!view) return nullptr;
    while (KwViewTapJob* old = Find(view)) Free(old);
    return new KwViewTapJob(view, std::move(job));
}

void KwViewTapJob::Free(KwViewTapJob* job)
{
    if (!job) return;
    if (job->tapView_) job->tapView_->removeEventFilter(job);
    // Taken off the view's children first, so that Find no longer reports the job while it is
    // being destroyed.
    job->setParent(nullptr);
    delete job;
}

KwViewTapJob* KwViewTapJob::NewTapScroller(QWidget* view, QAbstractScrollArea* scrollView, int32_t direction)
{
    scrollDir = direction;
    // The job may outlive the scroll area, so the block holds a guarded pointer and passes null
    // once the area is gone.
    QPointer<QAbstractScrollArea> scroll(scrollView);
    return New(view, [scroll](QWidget* tapped) { ScrollToTopOrBottom(tapped, scroll.data()); });
}

bool KwViewTapJob::OnTapGesture(QPointF position)
{
    QWidget* view = tapView_.data();
    if (!view) return false;
    // In a bar 400 wide, x from 140 to 260 acts; a press further out returns before the search for
    // controls.
    if (KwApp_IsNavigationBar(view) && std::abs(position.x() - view->width() / 2.0) > kBarActiveHalfWidth)
        return false;
    if (FindPressedControl(view, position.toPoint(), view)) return false;
    if (tapJob_) tapJob_(view);
    return true;
}

bool KwViewTapJob::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == tapView_) {
        if (event->type() == QEvent::MouseButtonPress) {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() == Qt::LeftButton) OnTapGesture(mouse->position());
        } else if (event->type() == QEvent::TouchBegin) {
            const auto* touch = static_cast<QTouchEvent*>(event);
            if (!touch->points().isEmpty()) OnTapGesture(touch->points().first().position());
        }
    }
    return false; // the view gets its events as before
}

KwViewTapJob* KwApp_AssignViewTapScrollJob(QWidget* view, QAbstractScrollArea* scrollView, int32_t direction)
{
    if (!view) view = TopNavigationBar();
    if (!view) return nullptr;
    if (!scrollView) {
        if (QWidget* page = TopPage()) {
            // An item view is itself a scroll area, so a single search could stop at an outer
            // scroll area around the table. When neither search finds one, the job is still
            // attached and a press only animates the view.
            scrollView = KwApp_FindSubViewOfClass<QAbstractItemView>(page);
            if (!scrollView) scrollView = KwApp_FindSubViewOfClass<QAbstractScrollArea>(page);
        }
    }
    return KwViewTapJob::NewTapScroller(view, scrollView, direction);
}

void KwApp_ResignViewTapJobs(QWidget* view)
{
    // Without a bar the view stays null, Find answers null and the loop ends at once.
    if (!view) view = TopNavigationBar();
    while (KwViewTapJob* job = KwViewTapJob::Find(view)) KwViewTapJob::Free(job);
}
