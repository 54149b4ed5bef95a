#pragma once

#include "appkit/KwAnimationTimer.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QObject>
#include <QtCore/QPointF>
#include <QtCore/QTimer>

#include <deque>

class CanvasView;
class KwUIMagnifyingGlass;
class QEvent;
class QWidget;
class Watermark;

// The gestures of the canvas on a desktop: a press picks the watermark under the pointer, a double-click
// opens its editor, a drag moves it (gliding on after the release), touchpad pinches and rotations scale
// and turn it, with Ctrl + wheel (scale), Alt + wheel (turn) and the arrow keys (nudge) standing in for
// them. Gestures that would fight each other are locked out once one has taken over; position-locked
// watermarks refuse and say so. Every gesture changes the record in place and lays the watermark out
// again; the store is saved one second after the last gesture ends. A press held still brings up the
// magnifying glass, which a drag then moves. While the colour picker's eyedropper is on (CanvasEyeDropper),
// presses and drags drive the glass and pick colours instead, and nothing is hit. Main thread.
class CanvasGestures : public QObject
{
    Q_OBJECT

public:
    enum State
    {
        BEGAN,
        CHANGED,
        ENDED,
        CANCELLED,
    };

    // Follows the view's input events (the view keeps the object as its child).
    explicit CanvasGestures(CanvasView* view);
    ~CanvasGestures() override;

    // Hit-tests the watermarks at a point of the canvas and selects the one hit; false for none.
    bool HitTestWatermarks0(const QPointF& point);
    // The gestures, as the recognisers report them.
    void OnPressGesture(State state, const QPointF& point);
    void OnDoubleTapGesture(const QPointF& point);
    // translation: points moved since the last call; velocity: points per second at the end.
    void OnPanGesture(State state, const QPointF& point, const QPointF& translation, const QPointF& velocity);
    // scale: the pinch's total scale since it began; rotation: its total turn in radians.
    void OnPinchGesture(State state, double scale);
    void OnRotationGesture(State state, double rotation);
    // One glide step after a drag.
    void EndPanning();
    // True (and the gesture stopped, the refusal shown) when the selected watermark is position-locked.
    bool OnProtectLockedWatermark();
    void SetTracking(bool tracking, bool positionOnly = false);

    // The magnifying glass (points are the canvas's). A tap marks the glass as pending and shows it after
    // a delay, at once for the eyedropper or a hard press; a move of a point or more cancels it.
    bool MagnifyingGlass_CanBeShown() const;
    void MagnifyingGlass_OnTap(const QPointF& point);
    // True when the pan moved the glass (which then takes the pan); otherwise hides it.
    bool MagnifyingGlass_OnPan(const QPointF& point);
    void MagnifyingGlass_Show();
    void MagnifyingGlass_Hide();
    // The process's loupe, null before it was first shown.
    static KwUIMagnifyingGlass* GetMagnifyingGlass();
    // The last finger position, in the main page's view.
    static QPointF GetLastFingerPosition();

signals:
    // A double-click hit a watermark: its editor is to be opened.
    void editRequested(double watermarkId);

protected:
    bool eventFilter(QObject* object, QEvent* event) override;

private:
    Watermark* SelectedMovable();
    void ScaleSelected(Watermark& record, double scale);
    void SaveAfterTracking();
    QPointF ReleaseVelocity() const;
    void EndWheelGestures();
    // The main page's view (the canvas's window when the main page has none).
    QWidget* MainView() const;
    void RecordFinger(const QPointF& canvasPoint);
    void ShowPendingGlass();
    bool IsEyeDropping() const;
    // The pointer left the canvas's control while pressed (Escape, the window went inactive).
    void CancelPress();

    CanvasView* view;
    // The drag in progress.
    bool pressed = false, dragging = false;
    // The press picked colours: a double-click that follows it opens nothing.
    bool pressPicked = false;
    QPointF pressPoint, lastPoint;
    std::deque<std::pair<qint64, QPointF>> recentMoves; // (milliseconds, point)
    QElapsedTimer clock;
    // Wheel stand-ins for pinch and rotation: one gesture until the wheel rests.
    QTimer wheelRest;
    bool wheelPinching = false, wheelRotating = false;
    double wheelScale = 1, wheelRotation = 0;
    // Touchpad gestures.
    double nativeScale = 1, nativeRotation = 0;
    bool nativePinching = false, nativeRotating = false;
    QTimer glide;
    KwAnimationTimer glassDelay;
    QPointF glassTapPosition; // where the pending glass was asked for, in the main page's view
    QTimer saveTimer;
};
