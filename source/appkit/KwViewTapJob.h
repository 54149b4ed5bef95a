#pragma once

#include <QtCore/QObject>
#include <QtCore/QPointF>
#include <QtCore/QPointer>

#include <atomic>
#include <cstdint>
#include <functional>

class QAbstractScrollArea;
class QWidget;

// A tap job runs a block when a view is pressed, while leaving presses on the view's own buttons and
// controls to them. It is an event filter on the view and a child of it, so it goes with the view; a view
// holds at most one. Its main use is the tap scroller: a press on the middle of the navigation bar
// scrolls the page's table to its top or bottom. Main thread.

using KwTapJobBlock = std::function<void(QWidget* view)>;

class KwViewTapJob : public QObject
{
    Q_OBJECT

public:
    // A new tap job on the view, freeing the one the view held. The block (may be empty) gets the view.
    static KwViewTapJob* New(QWidget* view, KwTapJobBlock job);
    // Detaches the job from its view and deletes it; null is ignored.
    static void Free(KwViewTapJob* job);
    // The tap job the view holds, or null.
    static KwViewTapJob* Find(const QWidget* view);
    // Sets the scroll direction of every tap scroller and attaches one to the view: a press scrolls the
    // scroll view to its top or bottom.
    static KwViewTapJob* NewTapScroller(QWidget* view, QAbstractScrollArea* scrollView, int32_t scrollDir);

    ~KwViewTapJob() override;

    QWidget* GetTapView() const { return tapView_; }

    // A press at the position (in the tap view): the middle 120 points of a navigation bar act, a press
    // on a control that counts as a tapped bar button is left to it, anything else runs the block.
    // Answers whether the block ran.
    bool OnTapGesture(QPointF position);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    KwViewTapJob(QWidget* view, KwTapJobBlock job);

    QPointer<QWidget> tapView_;
    KwTapJobBlock tapJob_;
};

// The direction shared by every tap scroller (the last one set holds): negative prefers the top.
extern std::atomic<int32_t> scrollDir;

// Whether a press on the view counts as a press on a bar button: a tool button showing an action; an
// enabled control with a receiver; a disabled control with a receiver within 64 points of either edge
// of the outermost view; not a control without receivers; any other view asks its superview.
bool IsTappedBarButton(const QWidget* view);

// Whether the view is a navigation bar: a tool bar, or a view marked with the property
// "kwNavigationBar".
bool KwApp_IsNavigationBar(const QWidget* view);

// Attaches a tap scroller. A null view means the navigation bar of the top page (nothing happens without
// one); a null scroll view means the first item view among the top page's subviews, else the first scroll
// area there. Answers the job, or null.
KwViewTapJob* KwApp_AssignViewTapScrollJob(QWidget* view, QAbstractScrollArea* scrollView, int32_t direction);
// Frees the tap job of the view (null: the top page's navigation bar).
void KwApp_ResignViewTapJobs(QWidget* view);
