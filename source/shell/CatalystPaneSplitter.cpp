/*
 * Builds a horizontal splitter whose handles paint themselves and report the end of a drag.
 * QSplitter asks createHandle for each divider, and the DividerHandle made there keeps a pointer
 * to its splitter, through which it emits dragFinished with its own index.
 */
#include "CatalystPaneSplitter.h"

#include "CatalystPaneMetrics.h"

#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>

namespace {

class DividerHandle : public QSplitterHandle
{
public:
    DividerHandle(Qt::Orientation orientation, CatalystPaneSplitter* parent)
        : QSplitterHandle(orientation, parent), owner_(parent)
    {
        setCursor(Qt::SplitHCursor);
        setAttribute(Qt::WA_Hover);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        // A 2-point line in the middle of the strip, in the separator colour.
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor line = palette().color(QPalette::Mid);
        // The dragging flag keeps the highlight while the pointer runs ahead of the strip during a
        // drag.
        if (underMouse() || dragging_) line = palette().color(QPalette::Highlight);
        painter.setPen(Qt::NoPen);
        painter.setBrush(line);
        painter.drawRoundedRect(QRectF(width() / 2.0 - 1, 0, 2, height()), 1, 1);
    }
    void mousePressEvent(QMouseEvent* event) override
    {
        dragging_ = true;
        QSplitterHandle::mousePressEvent(event);
    }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        // The base class ends its drag first, so that whoever hears dragFinished finds the divider
        // where it was left.
        QSplitterHandle::mouseReleaseEvent(event);
        if (!dragging_) return;
        dragging_ = false;
        update();
        emit owner_->dragFinished(owner_->indexOf(this));
    }

private:
    CatalystPaneSplitter* owner_;
    bool dragging_ = false;
};

} // namespace

CatalystPaneSplitter::CatalystPaneSplitter(QWidget* parent) : QSplitter(Qt::Horizontal, parent)
{
    setObjectName(QStringLiteral("catalystPaneSplitter"));
    setHandleWidth(int(CatalystPaneMetrics::kDividerWidth));
    setChildrenCollapsible(false);
    setOpaqueResize(true);
}

QSplitterHandle* CatalystPaneSplitter::createHandle()
{
    return new DividerHandle(orientation(), this);
}
