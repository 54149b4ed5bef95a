#pragma once

#include <QtCore/QPointF>
#include <QtCore/QPointer>
#include <QtGui/QColor>
#include <QtGui/QImage>
#include <QtWidgets/QWidget>

#include "KwLayerView.h"

// A loupe: a round, magnified view of a snapshot of the view it hovers over, centred a little above a
// point of that view (where a finger or the pointer rests) so that the finger does not hide it, with a
// thin outer border, an inner border, an optional soft glow and an optional colour preview (a ring in the
// colour of the snapshot's pixel under the loupe's centre, with a reticle round that pixel). The loupe
// shows and picks what lies under its own centre. The loupe is a child of the view it hovers over and is
// left out of its snapshots; it ignores input. It is drawn at any scale its frame is shown at, so view
// animations may fade and scale it (GetView). Main thread only.
class KwUIMagnifyingGlass : public QWidget
{
    Q_OBJECT

public:
    // The loupe's round window in points, how far above the point its centre sits, and the width of its
    // glow round the window.
    static constexpr double kDiameter = 80;
    static constexpr double kRiseAbovePoint = 48;
    static constexpr double kGlowWidth = 8;

    // Over the view (which becomes its parent); hidden until shown.
    explicit KwUIMagnifyingGlass(QWidget* over);
    ~KwUIMagnifyingGlass() override;

    void SetBorderThickness(double thickness);
    void SetInnerBorderThickness(double thickness);
    void ShowGlow();
    void ShowColorPreview(bool show);
    // On: snapshots keep the screen's pixel density; off: one pixel per point.
    void SetRetinaQualityMode(bool on);
    // How many times larger the loupe shows the snapshot (default 3; at least 1).
    void SetMagnificationFactor(float factor);
    float GetMagnificationFactor() const { return magnification; }

    // The view whose own composed picture the loupe shows (the canvas): only the area under the loupe is
    // drawn from its layer tree, at each move, rather than a grab of the whole hovered view. The view is
    // the hovered view or lies inside it; null goes back to grabbing the hovered view.
    void SetPictureSource(KwLayerView* view);
    // Takes a fresh snapshot of the view it hovers over (without the loupe), or of the picture source's
    // area under the loupe.
    void UpdateCanvas();
    void Show();
    void Hide();
    // The view to animate (the loupe itself).
    QWidget* GetView() { return this; }
    // Centres the loupe kRiseAbovePoint above the point (in the hovered view's coordinates), shows it
    // there and picks the colour under its centre.
    void SetPosition(const QPointF& point);
    QPointF GetPosition() const { return position; }
    // The loupe's centre in the hovered view: what it magnifies and picks.
    QPointF GetCentre() const { return CentreForPoint(position); }
    // Whether this loupe is shown.
    bool IsUp() const { return up; }
    // Whether the process's loupe (the one made last that still exists) is shown; false without one.
    static bool IsAnyUp();
    // The process's loupe, null when none exists.
    static KwUIMagnifyingGlass* Shared();

    // The snapshot's pixel under the loupe's centre, its components not premultiplied (invalid when the
    // centre lies outside the snapshot or the picture source, where nothing is drawn, or no snapshot was
    // taken).
    QColor GetPickedColor() const { return picked; }
    const QImage& GetSnapshot() const { return snapshot; }

    // The centre and the frame (before any scale) of a loupe shown for the point.
    static QPointF CentreForPoint(const QPointF& point);
    static QRectF FrameForPoint(const QPointF& point);
    // The snapshot's pixel under a point in points (image's device pixel ratio applied); invalid outside.
    static QColor PixelAt(const QImage& image, const QPointF& point);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void Pick();
    void RenderSourceArea();
    // Where the picture source's origin lies in the hovered view.
    QPoint SourceOffset() const;

    QPointer<QWidget> over;
    QPointer<KwLayerView> source;
    QImage snapshot;
    // Where the snapshot's top-left corner lies in the hovered view.
    QPointF snapshotOrigin;
    QPointF position;
    QColor picked;
    double borderThickness = 1;
    double innerBorderThickness = 0;
    bool glow = false;
    bool colorPreview = false;
    bool retinaQuality = true;
    float magnification = 3;
    bool up = false;
};
