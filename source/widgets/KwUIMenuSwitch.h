#pragma once
#include <QtCore/QPointF>
#include <QtCore/QStringList>
#include <QtWidgets/QWidget>
#include <cstdint>

// A compact chooser: a capsule of three segments, a left arrow, the chosen item's title and a right arrow.
// The arrows step backwards and forwards through the item titles at the press, a tap on the middle steps
// forwards at the release, and the list wraps round at both ends. Every step emits valueChanged(); a press
// held until it fires (see KwUILiveControls) chooses the same item again and emits it too. A press whose
// touch moves mostly up or down is given up (left to an enclosing scroll area). Main thread only.
class KwUIMenuSwitch : public QWidget
{
    Q_OBJECT
public:
    explicit KwUIMenuSwitch(QWidget* parent = nullptr);
    static KwUIMenuSwitch* NewWithItems(const QStringList& titles, QWidget* parent = nullptr);

    // Takes the titles; false when they equal the current ones. The choice is clamped into the new list.
    bool InitMenuItems(const QStringList& titles);
    int GetNumberOfMenuItems() const { return titles_.size(); }
    int32_t GetSelectedMenuItemIndex() const { return selected_; }
    QString GetSelectedMenuItemTitle() const { return middleTitle_; }
    // The title at the index (null outside the list); without a list, the middle title for the chosen index.
    QString GetMenuItemTitle(int32_t index) const;
    bool SelectMenuItem(int32_t index) { return SelectMenuItem(index, QString()); }
    // Chooses the item (with a title and a list, an index of -1 finds the title); false when nothing changed
    // or when called from inside another call.
    bool SelectMenuItem(int32_t index, const QString& title);
    // The two-way link with a page's value: outside a press, shows the page's index; during one, writes the
    // chosen index into it. True when something changed.
    bool Update(int32_t* index);
    bool IsTracking() const;
    // The segment pressed (0 left, 1 middle, 2 right) or -1.
    int GetSelectedSegment() const { return selectedSegment_; }
    int32_t GetTrackedMenuItemIndex() const { return tracked_; }
    // A quick pop from 1.12 times its size.
    void Wink();
    // Shows the middle pressed for 0.16 s.
    void Flash();
    // The segment under an x position.
    int SegmentAt(double x) const;
    QRectF SegmentRect(int segment) const;

    QSize sizeHint() const override;

signals:
    void valueChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void BeginTracking(QPointF point);
    void ApplyTracking(bool fired);
    bool EndTracking();
    int32_t Wrap(int32_t index) const;

    QStringList titles_;
    int32_t selected_ = -1;
    int32_t tracked_ = -1;
    QString middleTitle_;
    int selectedSegment_ = -1;
    bool pressed_ = false;
    bool pressCancelled_ = false;
    bool moved_ = false;
    QPointF trackPt0_;
    int selecting_ = 0;
};
