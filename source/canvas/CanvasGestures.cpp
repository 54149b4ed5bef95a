/*
 * Turns the canvas's mouse, pen, wheel, touchpad and key events into press, pan, pinch and
 * rotation steps that act on the selected watermark. eventFilter issues the steps; the gesture
 * methods find the target, refuse locked records, change the record or the view's pan step and ask
 * the view to update. SetTracking brackets a change, and its end starts the delayed save. The
 * loupe, its flags and the last finger position are shared by the whole process, while lock flags
 * and start values live in the view.
 */
#include "CanvasGestures.h"

#include "CanvasEyeDropper.h"
#include "CanvasGestureMath.h"
#include "CanvasMainPage.h"
#include "CanvasView.h"
#include "CensorWatermarkLayer.h"

#include "appkit/KwAppAnimation.h"
#include "appkit/KwAppSound.h"
#include "appkit/KwMessageBanner.h"
#include "appkit/KwUIMagnifyingGlass.h"
#include "appkit/KwViewProps.h"
#include "core/KwLocalize.h"
#include "model/WatermarkItemServices.h"
#include "model/WatermarkKind.h"
#include "model/WatermarkServices.h"
#include "model/WatermarkStore.h"

#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>
#include <QtGui/QNativeGestureEvent>
#include <QtGui/QTabletEvent>
#include <QtGui/QWheelEvent>

#include <algorithm>
#include <cmath>

namespace M = CanvasGestureMath;

namespace {

// A drag's release velocity is measured over its last moves of this long.
constexpr qint64 kVelocityWindowMs = 100;
// A wheel gesture ends when the wheel has rested this long.
constexpr int kWheelRestMs = 300;
// Wheel stand-ins: one notch scales by 10 % or turns by 5 degrees.
constexpr double kWheelScalePerNotch = 1.1;
constexpr double kWheelDegreesPerNotch = 5;
// Arrow keys move by 1 point, with Shift by 10.
constexpr double kNudge = 1, kNudgeLarge = 10;
constexpr int kSaveDelayMs = 1000;

const char kLockedBanner[] =
    "</TITLE> %1 </ICON> #LOCK </TEXT-COLOR> #WHITE </CORNER-RADIUS> 6.0</OPACITY> 0.78 </PATTERN> STRIPES";

// What the gestures keep for the whole process: the last finger position (in the main page's view), the
// delayed glass's pending mark, a hard press, several fingers on the touchpad, and the loupe itself with
// the number of its latest show or hide (a hide's end only hides when nothing came after it).
QPointF lastFinger;
bool glassPending = false;
bool hardPress = false;
bool severalFingers = false;
QPointer<KwUIMagnifyingGlass> glass;
bool glassLeaving = false;
int glassChanges = 0;

// Shown and not on its way out.
bool GlassUp()
{
    // The glass stays up while it fades out, so IsUp alone would let a drag steer a glass that is
    // already leaving.
    return glass && glass->IsUp() && !glassLeaving;
}

} // namespace

CanvasGestures::CanvasGestures(CanvasView* canvas) : QObject(canvas), view(canvas)
{
    clock.start();
    view->installEventFilter(this);
    // Without touch events of its own the view gets a touch as the mouse events Qt makes from it,
    // so one path in eventFilter serves both.
    view->setAttribute(Qt::WA_AcceptTouchEvents, false);
    // Arrow keys and Escape reach the filter only while the view has the focus.
    if (view->focusPolicy() == Qt::NoFocus) view->setFocusPolicy(Qt::ClickFocus);
    wheelRest.setSingleShot(true);
    wheelRest.setInterval(kWheelRestMs);
    connect(&wheelRest, &QTimer::timeout, this, &CanvasGestures::EndWheelGestures);
    glide.setSingleShot(true);
    glide.setInterval(M::kInertiaIntervalMs);
    connect(&glide, &QTimer::timeout, this, &CanvasGestures::EndPanning);
    saveTimer.setSingleShot(true);
    saveTimer.setInterval(kSaveDelayMs);
    connect(&saveTimer, &QTimer::timeout, this, &CanvasGestures::SaveAfterTracking);
    // The glass's delay runs on the animation clock, as its own animations do.
    glassDelay.SetInterval(M::kGlassDelayMs);
    connect(&glassDelay, &KwAnimationTimer::timeout, this, &CanvasGestures::ShowPendingGlass);
}

CanvasGestures::~CanvasGestures()
{
    // A glass this object was about to show will not come.
    if (glassDelay.IsActive()) glassPending = false;
}

bool CanvasGestures::IsEyeDropping() const
{
    return GetCanvasEyeDropper().IsInEyeDropperMode();
}

QWidget* CanvasGestures::MainView() const
{
    QWidget* main = GetCanvasMainPage().GetView();
    return main ? main : view->window();
}

void CanvasGestures::RecordFinger(const QPointF& canvasPoint)
{
    QWidget* main = MainView();
    // The glass is a child of the main page's view, so finger positions are kept in that view's
    // coordinates and not in the canvas's.
    lastFinger = main && main != view ? view->mapTo(main, canvasPoint) : canvasPoint;
}

KwUIMagnifyingGlass* CanvasGestures::GetMagnifyingGlass()
{
    return glass.data();
}

QPointF CanvasGestures::GetLastFingerPosition()
{
    return lastFinger;
}

bool CanvasGestures::MagnifyingGlass_CanBeShown() const
{
    return M::GlassCanBeShown(view->lockOnScaling, view->lockOnRotating, view->IsTracking(), view->panning,
                              severalFingers);
}

void CanvasGestures::MagnifyingGlass_OnTap(const QPointF& point)
{
    RecordFinger(point);
    if (!MagnifyingGlass_CanBeShown()) return;
    glassPending = true;
    glassTapPosition = lastFinger;
    // The eyedropper and a hard press skip the delay. Otherwise the glass stays pending until the
    // timer fires, or until a drag or a release hides it and clears the mark.
    if (IsEyeDropping() || hardPress) {
        glassDelay.Stop();
        ShowPendingGlass();
    } else {
        glassDelay.Start();
    }
}

void CanvasGestures::ShowPendingGlass()
{
    if (!glassPending) return;
    glassPending = false;
    // Both positions are in the main view's coordinates. A finger that has moved a point or more
    // since the press no longer gets the glass.
    if (M::GlassMoveCancels(glassTapPosition, lastFinger)) return;
    MagnifyingGlass_Show();
    if (IsEyeDropping()) GetCanvasEyeDropper().TickEyeDropperMode();
}

// Answers true when the drag belongs to the glass, which then follows the finger. In the other
// case the glass is put away, and a pending one is dropped, so that the caller may go on to move a
// watermark.
bool CanvasGestures::MagnifyingGlass_OnPan(const QPointF& point)
{
    RecordFinger(point);
    if (MagnifyingGlass_CanBeShown() && !glassPending && GlassUp()) {
        if (IsEyeDropping()) glass->UpdateCanvas();
        glass->SetPosition(lastFinger);
        return true;
    }
    MagnifyingGlass_Hide();
    return false;
}

void CanvasGestures::MagnifyingGlass_Show()
{
    if (!MagnifyingGlass_CanBeShown()) {
        MagnifyingGlass_Hide();
        return;
    }
    QWidget* main = MainView();
    if (!main) return;
    // The main view may have changed since the glass was made. Deleting it empties the QPointer,
    // and the next lines build a new glass on the present view.
    if (glass && glass->parentWidget() != main) delete glass.data();
    if (!glass) {
        glass = new KwUIMagnifyingGlass(main);
        // It shows and picks from the canvas's own picture, drawn only where it looks.
        glass->SetPictureSource(view);
        glass->SetBorderThickness(0.5);
        glass->SetInnerBorderThickness(1);
        glass->ShowGlow();
    }
    glass->ShowColorPreview(IsEyeDropping());
    glass->SetRetinaQualityMode(GetWatermarkItemServices().IsRetinaMode());
    glass->SetMagnificationFactor(GetCanvasMainPage().GetMagnifyingGlassZoomLevel());
    glass->UpdateCanvas();
    glass->SetPosition(lastFinger);
    glass->Show();
    // A show during the fade-out takes the glass back. The new number is given before the old
    // animation is cancelled, so an end callback of that fade no longer matches and can't hide the
    // glass again.
    glassLeaving = false;
    ++glassChanges;
    KwApp_CancelViewAnimation(glass->GetView(), nullptr);
    animStartTiming = 2;
    animFinishTiming = 3;
    animTimingSet = true;
    KwApp_AnimateView(glass->GetView(), M::kGlassInSeconds, 0, 1, float(M::kGlassInScale), 1, -1, -1, -1, -1,
                      nullptr);
}

void CanvasGestures::MagnifyingGlass_Hide()
{
    glassPending = false;
    glassDelay.Stop();
    if (!glass || !glass->IsUp()) return;
    // The fade-out ends at alpha 0 and scale 0.67. Both are put back to 1 so that they don't carry
    // over to the next show.
    const auto putAway = [] {
        glassLeaving = false;
        KwViewProps::ApplyAlpha(glass->GetView(), 1);
        KwViewProps::ApplyScale(glass->GetView(), 1);
        glass->Hide();
    };
    // Once another gesture has taken over, the glass goes at once, without a fade.
    if (!MagnifyingGlass_CanBeShown()) {
        ++glassChanges;
        KwApp_CancelViewAnimation(glass->GetView(), nullptr);
        putAway();
        return;
    }
    // A fade already running is left to finish; drags call this method on every move and would
    // restart it each time.
    if (glassLeaving) return;
    glassLeaving = true;
    const int change = ++glassChanges;
    KwApp_CancelViewAnimation(glass->GetView(), nullptr);
    animStartTiming = 3;
    animFinishTiming = 2;
    animTimingSet = true;
    KwApp_AnimateView(glass->GetView(), M::kGlassOutSeconds, float(M::kGlassOutAlpha), 0, 1,
                      float(M::kGlassOutScale), -1, -1, -1, -1, [change, putAway](QWidget*, bool) {
                          if (change == glassChanges && glass) putAway();
                      });
}

// Selects the watermark under the point and answers whether there was one. A miss leaves the
// selection as it was, so a drag begun beside the watermarks still moves the selected one.
bool CanvasGestures::HitTestWatermarks0(const QPointF& point)
{
    if (IsEyeDropping()) return false;
    view->didFlash = false;
    const KwLayer* root = view->GetRootLayer().get();
    // Candidates bottom to top, arc texts after all others, tried from the top: arc text wins, then the
    // top-most layer.
    std::vector<double> candidates, arcs;
    for (const CanvasWatermark& entry : view->GetCanvasWatermarks()) {
        const Watermark* record = FindStoredWatermark(entry.watermarkId);
        if (!record || record->tile) continue;
        (WatermarkKinds::Draws(record->type, WatermarkDrawing::ArcText) ? arcs : candidates)
            .push_back(entry.watermarkId);
    }
    candidates.insert(candidates.end(), arcs.begin(), arcs.end());
    for (auto it = candidates.rbegin(); it != candidates.rend(); ++it) {
        const double id = *it;
        const Watermark* record = FindStoredWatermark(id);
        const CanvasWatermark* entry = view->GetCanvasWatermark(id);
        if (!record || !entry || !entry->layer) continue;
        if (WatermarkKinds::IsFixedOnPhoto(record->type)) {
            // Borders and lines can't be picked by touch: the search notes that the point passed
            // one and goes on to the layers below.
            view->didFlash = true;
            continue;
        }
        const KwLayer& layer = *entry->layer;
        // A layer outside the layer tree has no place on the canvas to compare the point with.
        if (!layer.GetSuperlayer()) continue;
        bool invertible = false;
        // Mapping the point into the layer's own coordinates lets rotated and scaled layers be
        // tested against their plain bounds. A transform flattened to nothing, such as a scale of
        // 0, has no inverse, and its layer is passed over.
        const QTransform toLayer = layer.GetTransformTo(root).inverted(&invertible);
        if (!invertible) continue;
        const QPointF local = toLayer.map(point);
        const QRectF bounds = layer.GetBounds();
        bool hit = false;
        if (WatermarkKinds::Draws(record->type, WatermarkDrawing::Cover)) {
            // A cover is hit on the cover itself (its faces once known), not anywhere over the photo.
            const auto* cover = dynamic_cast<const CensorWatermarkLayer*>(&layer);
            hit = cover && cover->ContainsCanvasPoint(local);
        } else {
            hit = M::HitsBounds(local, bounds);
            // When the inner disc is nearly or fully transparent, a touch in the middle goes
            // through to what lies below, and just the surroundings of the ring count.
            if (hit && WatermarkKinds::Draws(record->type, WatermarkDrawing::ArcText) &&
                record->opacity3 < 0.2f)
                hit = M::HitsArcRing(local, bounds.center(), bounds.width());
        }
        if (!hit) continue;

        const double old = view->selectedWatermarkId;
        GetWatermarkServices().SetEditedWatermarkId(id);
        // The entry is looked up again by id instead of keeping the pointer from before the
        // service was called.
        if (CanvasWatermark* hitEntry = view->GetCanvasWatermark(id)) view->AddWatermarkLayer(*hitEntry);
        view->selectedWatermarkId = id;
        // Both outlines are refreshed when the selection moves: the old watermark's and the new
        // one's. A second touch on the same watermark needs neither.
        if (old != id) {
            if (CanvasWatermark* oldEntry = view->GetCanvasWatermark(old))
                view->UpdateWatermarkSelectionLayer(*oldEntry);
            if (CanvasWatermark* hitEntry = view->GetCanvasWatermark(id))
                view->UpdateWatermarkSelectionLayer(*hitEntry);
        }
        view->didFlash = true;
        GetCanvasMainPage().UpdatePinIcon(true);
        view->SortCanvasWatermarks();
        return true;
    }
    return false;
}

void CanvasGestures::OnPressGesture(State state, const QPointF& point)
{
    RecordFinger(point);
    if (IsEyeDropping()) {
        if (state == BEGAN) {
            MagnifyingGlass_OnTap(point);
        } else if (state == ENDED || state == CANCELLED) {
            // Only a normal release commits the colour; a cancelled press leaves the mode without
            // it. The mode is left before the glass starts to hide.
            GetCanvasEyeDropper().ExitEyeDropperMode(state == ENDED);
            MagnifyingGlass_Hide();
        }
        return;
    }
    if (state == BEGAN) {
        // The hit test comes first, so the watermark is already selected while the glass waits for
        // its delay, and a plain tap selects too.
        HitTestWatermarks0(point);
        MagnifyingGlass_OnTap(point);
    } else if (state == ENDED || state == CANCELLED) {
        if (!view->lockOnScaling && !view->lockOnRotating) view->didFlash = false;
        MagnifyingGlass_Hide();
    }
}

void CanvasGestures::OnDoubleTapGesture(const QPointF& point)
{
    RecordFinger(point);
    if (IsEyeDropping()) return;
    if (HitTestWatermarks0(point)) emit editRequested(view->selectedWatermarkId);
}

// The watermark that gestures may change now, or null. The stored record has to exist, be marked
// selected, be of a movable kind and have an entry on this canvas; callers rely on that entry when
// they pass it on to UpdateWatermark.
Watermark* CanvasGestures::SelectedMovable()
{
    Watermark* record =
        view->selectedWatermarkId != 0 ? FindStoredWatermark(view->selectedWatermarkId) : nullptr;
    if (!record || !record->selected || !M::IsMovable(*record) || !view->GetCanvasWatermark(record->id))
        return nullptr;
    return record;
}

void CanvasGestures::OnPanGesture(State state, const QPointF& point, const QPointF& translation,
                                  const QPointF& velocity)
{
    RecordFinger(point);
    if (IsEyeDropping()) {
        glassPending = false;
        glassDelay.Stop();
        MagnifyingGlass_OnPan(point);
        GetCanvasEyeDropper().TickEyeDropperMode();
        return;
    }
    // While the glass is up, the drag moves the glass and no tracking starts, so the watermark
    // stays where it is.
    if (MagnifyingGlass_OnPan(point)) return;
    if (state == BEGAN) {
        glide.stop();
        HitTestWatermarks0(point);
        view->panning = false;
        SetTracking(true, true);
        view->FlashSelectedWatermark();
        view->didFlash = true;
    }
    if (!SelectedMovable() || OnProtectLockedWatermark()) {
        // A drag over nothing movable still ends its tracking, or the canvas would stay "dragging".
        if ((state == ENDED || state == CANCELLED) && view->IsTracking()) SetTracking(false);
        return;
    }
    if (state == ENDED) {
        // The release velocity becomes the first step of the glide. EndPanning then runs at once
        // and again on each tick of the timer, and it also ends the tracking, even when there is
        // no speed left to glide with.
        view->panDelta = M::InertiaStart(velocity);
        EndPanning();
        return;
    }
    if (state == CANCELLED) {
        SetTracking(false);
        return;
    }
    // Once a pinch or rotation has passed its threshold, drag steps are dropped and the pending
    // step is cleared, so the watermark doesn't wander while it is scaled or turned.
    if (!view->lockOnRotating && !view->lockOnScaling) {
        if (!translation.isNull()) {
            view->panDelta = translation;
            view->panning = true;
            view->UpdateWatermark(view->GetCanvasWatermark(view->selectedWatermarkId));
        }
    } else {
        view->panning = false;
        view->panDelta = QPointF();
    }
}

void CanvasGestures::EndPanning()
{
    QPointF step = view->panDelta;
    // The glide also stops when the watermark has been deleted, deselected or taken off the canvas
    // between two ticks.
    const bool moving = M::NextInertiaStep(step) && SelectedMovable();
    view->panDelta = step;
    if (moving) {
        view->panning = true;
        view->UpdateWatermark(view->GetCanvasWatermark(view->selectedWatermarkId));
        glide.start();
        return;
    }
    view->panning = false;
    view->panDelta = QPointF();
    SetTracking(false);
}

void CanvasGestures::ScaleSelected(Watermark& record, double scale)
{
    // A start value of 0 means that it has not been read yet; the first step takes it from the
    // record. Scales are totals since the start: a font of 20 with scales 1.1 and then 1.2 becomes
    // 22 and then 24, not 26.4.
    const bool start = view->scale0 == 0;
    switch (WatermarkKinds::Pinch(record.type)) {
    case WatermarkPinch::FontSize:
        if (start) view->scale0 = record.textFontSize;
        record.textFontSize = float(scale * view->scale0);
        view->ConstrainWatermark(&record);
        break;
    case WatermarkPinch::ArcRadius:
        // While size-to-fit is on, ArcTextLayer::Update ignores the arc radius, so a pinch has to
        // switch it off to have an effect.
        record.textArcSizeToFit = false;
        if (view->arcRadius0 == 0) view->arcRadius0 = record.textArcRadius;
        record.textArcRadius = float(M::ScaledArcRadius(view->arcRadius0, scale));
        break;
    case WatermarkPinch::CoverScale:
        // Covers with a scale below 0.05 start from 1 instead, as a pinch could hardly enlarge
        // them.
        if (start || view->scale0 < 0.05f) view->scale0 = float(M::CoverScaleStart(record.imageScale));
        record.imageScale = float(M::ScaledCover(view->scale0, scale));
        break;
    case WatermarkPinch::PictureScale: {
        // The limits depend on how the record measures: as a share, or in pixels of the working
        // image, where they grow with its smaller side.
        if (start) view->scale0 = record.imageScale;
        WatermarkServices& services = GetWatermarkServices();
        const double smaller = std::min(services.GetImageWidth(), services.GetImageHeight());
        record.imageScale = float(M::ScaledPicture(view->scale0, scale, record.sizeInPixels == 1, smaller));
        break;
    }
    case WatermarkPinch::None: break;
    }
}

void CanvasGestures::OnPinchGesture(State state, double scale)
{
    MagnifyingGlass_Hide();
    Watermark* record = SelectedMovable();
    if (!record || !M::AllowsPinchAndRotation(*record)) return;
    if (state == BEGAN) {
        SetTracking(true);
        view->scale0 = 0; // taken from the record by the first step
    }
    if (OnProtectLockedWatermark()) return;
    // Tells whether an earlier step had already passed the threshold. The end uses it to redo the
    // selected watermark's image only after a real pinch.
    const bool hadLock = view->lockOnScaling;
    // Small scales and turns are both applied until one of them passes its threshold; from then on
    // its lock shuts the other out for the rest of the gesture.
    if ((state == BEGAN || state == CHANGED) && !view->lockOnRotating && !view->panning && scale != 0 &&
        std::isfinite(scale)) {
        if (!view->lockOnScaling && M::PinchLocks(scale)) view->lockOnScaling = true;
        ScaleSelected(*record, scale);
        view->UpdateWatermark(view->GetCanvasWatermark(record->id));
    }
    if (state == ENDED || state == CANCELLED) {
        view->UpdateWatermark(view->GetCanvasWatermark(record->id));
        if (hadLock) view->UpdateSelectedWatermarkImage();
        SetTracking(false);
    }
}

void CanvasGestures::OnRotationGesture(State state, double rotation)
{
    MagnifyingGlass_Hide();
    Watermark* record = SelectedMovable();
    if (!record || !M::AllowsPinchAndRotation(*record)) return;
    if (state == BEGAN) SetTracking(true);
    if (OnProtectLockedWatermark()) return;
    if ((state == BEGAN || state == CHANGED) && !view->lockOnScaling && !view->panning && rotation != 0 &&
        std::isfinite(rotation)) {
        if (!view->lockOnRotating && M::RotationLocks(rotation)) view->lockOnRotating = true;
        // An arc text turns by moving its starting point along the circle, not by tilting the
        // whole layer.
        float& angle = WatermarkKinds::Draws(record->type, WatermarkDrawing::ArcText) ? record->textArcAngle0
                                                                                      : record->angle;
        if (state == BEGAN) view->angle0 = angle;
        angle = float(M::RotatedAngle(view->angle0, rotation));
        view->UpdateWatermark(view->GetCanvasWatermark(record->id));
    }
    if (state == ENDED || state == CANCELLED) SetTracking(false);
}

// Answers true when the selected record is locked, after stopping whatever was under way. Callers
// switch tracking on first because the sound and banner come only while tracking; tracking is then
// dropped here, so the later steps of the same gesture are refused silently.
bool CanvasGestures::OnProtectLockedWatermark()
{
    const Watermark* record =
        view->selectedWatermarkId != 0 ? FindStoredWatermark(view->selectedWatermarkId) : nullptr;
    if (!record || !record->isPositionLocked) return false;
    view->panning = false;
    view->panDelta = QPointF();
    view->lockOnScaling = view->lockOnRotating = false;
    glide.stop();
    if (view->IsTracking()) {
        if (enableUISounds) KwApp_PlayUISound(KwSoundCode("UIlo"));
        KwApp_PresentMessageBanner(
            KwStr(QString::fromLatin1(kLockedBanner).arg(KwLocalize(QStringLiteral("WATERMARK > LOCKED")))));
        GetCanvasMainPage().UpdatePinIcon(true);
        // Set directly and not through SetTracking, which would also update every watermark and
        // start the save timer, although nothing was changed.
        view->tracking = 0;
        view->trackingPositionOnly = false;
    }
    return true;
}

void CanvasGestures::SetTracking(bool tracking, bool positionOnly)
{
    const bool was = view->IsTracking();
    const bool positionChanged = tracking && view->trackingPositionOnly != positionOnly;
    view->tracking = tracking ? 1 : 0;
    if (tracking) view->trackingPositionOnly = positionOnly;
    // Locks and the arc's start radius belong to one gesture and are cleared whenever tracking
    // goes on or off. If a drag turns into a pinch while tracking stays on, just the position-only
    // mark changes and the locks are kept.
    if (was != tracking) {
        view->lockOnScaling = view->lockOnRotating = false;
        view->didFlash = false;
        view->arcRadius0 = 0;
    } else if (!positionChanged) {
        return;
    }
    if (!tracking) {
        view->UpdateAllWatermarks();
        // Starting the timer again puts the save off, so a run of arrow key presses is saved once,
        // a second after the last.
        saveTimer.start();
    }
    view->update();
}

void CanvasGestures::SaveAfterTracking()
{
    // If a new gesture is tracking by now, nothing is saved here; the end of that gesture starts
    // the timer again.
    if (!view->IsTracking() && view->selectedWatermarkId != 0 && gWatermarkStore) gWatermarkStore->Save();
}

// Average speed over the recent moves in points per second: 30 points in 60 ms give 500. Fewer
// than two moves, no time between them, or a pointer that rested for more than 100 ms before the
// release give zero, and then no glide follows.
QPointF CanvasGestures::ReleaseVelocity() const
{
    if (recentMoves.size() < 2) return {};
    const auto& [t0, p0] = recentMoves.front();
    const auto& [t1, p1] = recentMoves.back();
    if (t1 - t0 <= 0 || clock.elapsed() - t1 > kVelocityWindowMs) return {};
    return (p1 - p0) * (1000.0 / double(t1 - t0));
}

// Ends a press that will get no usable release. The pan is cancelled before the press, in the same
// order as a normal release, and nothing happens when no press is held.
void CanvasGestures::CancelPress()
{
    if (!pressed) return;
    pressed = false;
    if (dragging) {
        dragging = false;
        OnPanGesture(CANCELLED, lastPoint, {}, {});
    }
    OnPressGesture(CANCELLED, lastPoint);
    hardPress = severalFingers = false;
}

void CanvasGestures::EndWheelGestures()
{
    if (wheelPinching) {
        wheelPinching = false;
        OnPinchGesture(ENDED, wheelScale);
    }
    if (wheelRotating) {
        wheelRotating = false;
        OnRotationGesture(ENDED, wheelRotation);
    }
}

bool CanvasGestures::eventFilter(QObject* object, QEvent* event)
{
    if (object != view) return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton) return false;
        glide.stop();
        pressed = true;
        dragging = false;
        // Remembered at the press, because the release leaves the eyedropper mode and a double
        // click arriving afterwards could no longer ask for it.
        pressPicked = IsEyeDropping();
        pressPoint = lastPoint = mouse->position();
        recentMoves.assign(1, {clock.elapsed(), lastPoint});
        OnPressGesture(BEGAN, pressPoint);
        return true;
    }
    case QEvent::MouseMove: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (!pressed || !(mouse->buttons() & Qt::LeftButton)) return false;
        const QPointF point = mouse->position();
        // A drag begins once the pointer has moved a point on either axis; a tremble is a held press.
        if (!dragging && !M::GlassMoveCancels(pressPoint, point)) return true;
        if (!dragging) {
            dragging = true;
            // The pan begins where the button went down, so the hit test looks there. Trembles
            // return before lastPoint is updated, so the first translation covers the whole way
            // from the press and no distance is lost.
            OnPanGesture(BEGAN, pressPoint, {}, {});
        }
        const QPointF translation = point - lastPoint;
        lastPoint = point;
        const qint64 now = clock.elapsed();
        recentMoves.emplace_back(now, point);
        // At least two moves are kept however old they are, as ReleaseVelocity needs a pair.
        while (recentMoves.size() > 2 && now - recentMoves.front().first > kVelocityWindowMs)
            recentMoves.pop_front();
        OnPanGesture(CHANGED, point, translation, {});
        return true;
    }
    case QEvent::MouseButtonRelease: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton || !pressed) return false;
        pressed = false;
        if (dragging) {
            dragging = false;
            OnPanGesture(ENDED, mouse->position(), {}, ReleaseVelocity());
        }
        OnPressGesture(ENDED, mouse->position());
        hardPress = severalFingers = false;
        return true;
    }
    case QEvent::MouseButtonDblClick: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton) return false;
        // The second click of a colour pick opens nothing.
        if (!pressPicked) OnDoubleTapGesture(mouse->position());
        return true;
    }
    case QEvent::TabletPress: {
        // A pen pressed hard brings the glass up at once; the press itself arrives as a mouse press.
        hardPress = static_cast<QTabletEvent*>(event)->pressure() > M::kHardPressForce;
        return false;
    }
    case QEvent::WindowDeactivate:
    // The release may go elsewhere once the window is inactive or the view hidden, so the press is
    // closed here.
    case QEvent::Hide: CancelPress(); return false;
    case QEvent::Wheel: {
        auto* wheel = static_cast<QWheelEvent*>(event);
        const QPoint delta = wheel->angleDelta();
        // One notch is 120 units, and finer wheels send fractions: 60 is half a notch and scales
        // by about 1.049. The horizontal value is used as well because some platforms report a
        // wheel turned with Alt that way.
        const double notches = (delta.y() != 0 ? delta.y() : delta.x()) / 120.0;
        if (notches == 0) return false;
        const Qt::KeyboardModifiers mods = wheel->modifiers();
        if (mods & Qt::AltModifier || (mods & Qt::ControlModifier && mods & Qt::ShiftModifier)) {
            // The first wheel event begins a gesture and later ones continue it with the running
            // total. A wheel has no end event, so the rest timer, restarted at each step, sends
            // ENDED after 300 ms.
            const State state = wheelRotating ? CHANGED : BEGAN;
            if (!wheelRotating) wheelRotation = 0;
            wheelRotating = true;
            wheelRotation += notches * kWheelDegreesPerNotch * M_PI / 180;
            OnRotationGesture(state, wheelRotation);
        } else if (mods & Qt::ControlModifier) {
            const State state = wheelPinching ? CHANGED : BEGAN;
            if (!wheelPinching) wheelScale = 1;
            wheelPinching = true;
            wheelScale *= std::pow(kWheelScalePerNotch, notches);
            OnPinchGesture(state, wheelScale);
        } else {
            return false;
        }
        wheelRest.start();
        return true;
    }
    case QEvent::NativeGesture: {
        auto* gesture = static_cast<QNativeGestureEvent*>(event);
        switch (gesture->gestureType()) {
        case Qt::BeginNativeGesture:
            severalFingers = true;
            MagnifyingGlass_Hide();
            return true;
        case Qt::ZoomNativeGesture: {
            const State state = nativePinching ? CHANGED : BEGAN;
            if (!nativePinching) nativeScale = 1;
            nativePinching = severalFingers = true;
            // Zoom values are increments, multiplied into a total because the pinch code expects
            // the scale since the start: 0.02 and then 0.03 give 1.0506.
            nativeScale *= 1 + gesture->value();
            OnPinchGesture(state, nativeScale);
            return true;
        }
        case Qt::RotateNativeGesture: {
            const State state = nativeRotating ? CHANGED : BEGAN;
            if (!nativeRotating) nativeRotation = 0;
            nativeRotating = severalFingers = true;
            // Increments in degrees, summed up as radians for the rotation code.
            nativeRotation += gesture->value() * M_PI / 180;
            OnRotationGesture(state, nativeRotation);
            return true;
        }
        case Qt::EndNativeGesture:
            // Both may have run within one touchpad gesture, so each one that began gets its end
            // before the flags are cleared.
            if (nativePinching) OnPinchGesture(ENDED, nativeScale);
            if (nativeRotating) OnRotationGesture(ENDED, nativeRotation);
            nativePinching = nativeRotating = false;
            severalFingers = false;
            return true;
        default: return false;
        }
    }
    case QEvent::KeyPress: {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Escape && pressed) {
            CancelPress();
            return true;
        }
        const double step = key->modifiers() & Qt::ShiftModifier ? kNudgeLarge : kNudge;
        QPointF nudge;
        switch (key->key()) {
        case Qt::Key_Left: nudge = {-step, 0}; break;
        case Qt::Key_Right: nudge = {step, 0}; break;
        case Qt::Key_Up: nudge = {0, -step}; break;
        case Qt::Key_Down: nudge = {0, step}; break;
        default: return false;
        }
        if (!SelectedMovable()) return false;
        // Tracking goes on before the lock check, as the banner for a locked watermark appears
        // only while tracking. The key counts as handled even when the move is refused.
        SetTracking(true, true);
        if (OnProtectLockedWatermark()) return true;
        view->panDelta = nudge;
        view->panning = true;
        view->UpdateWatermark(view->GetCanvasWatermark(view->selectedWatermarkId));
        // A key press is one complete move without a glide: the step is cleared at once, and
        // ending the tracking updates the canvas and schedules the save.
        view->panning = false;
        view->panDelta = QPointF();
        SetTracking(false);
        return true;
    }
    default: return false;
    }
}
