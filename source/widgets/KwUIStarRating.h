#pragma once
#include <QtCore/QPointer>
#include <QtCore/QRectF>
#include <QtCore/QStringList>
#include <QtGui/QColor>
#include <QtGui/QImage>
#include <QtGui/QPainterPath>
#include <QtWidgets/QWidget>

class QLabel;
class QPainter;

// A rating control: a row of stars, the first ones filled up to the rating, the rest drawn as outlines (or
// left out), chosen by pressing or dragging along the row, with an optional label that shows the rating as
// "3/5" or "60%". The stars are the control's segments: their number is the maximum rating and the rating
// selects the segment rating - 1. While the button is down the control is lifted, enlarged and moved up
// above the page so that it stays visible under the finger. At the end of each press the control emits
// valueChanged() and touchUpInside() together. Main thread only.
class KwUIStarRating : public QWidget
{
    Q_OBJECT
public:
    explicit KwUIStarRating(QWidget* parent = nullptr);
    ~KwUIStarRating() override;

    // The maximum rating new controls take when they are prepared (5 at start).
    static void SetDefaultMaxRating(float maximum);
    static float GetDefaultMaxRating();

    // Replaces the segments by as many as the maximum (rounded up; none for 0 or less), titled "1", "2", ...,
    // keeping the rating where it still fits.
    void SetMaxRating(float maximum);
    float GetMaxRating() const { return float(segments_.size()); }
    QStringList GetSegmentTitles() const { return segments_; }
    int GetSelectedSegment() const { return selected_; }

    // The rating, 0 (none) up to the maximum; a fraction survives while its whole part matches the segment.
    float GetRating();
    // -1 means 0; the value is kept inside 0..maximum.
    void SetRating(float rating);
    // The rating as a percentage of the maximum (0 without stars); switches the label to percentages.
    float GetRatingPercents();
    void SetRatingPercents(float percents);

    void SetRatingLabel(QLabel* label);
    QLabel* GetRatingLabel() const { return ratingLabel_; }
    void UpdateRatingLabel();

    // 0 stars run from the left edge, 1 from the right edge.
    void SetAlignment(int alignment);
    int GetAlignment() const { return alignment_; }
    void SetDrawAllStars(bool all);
    bool GetDrawAllStars() const { return drawAllStars_; }
    void AllowPickingZeroRating(bool allow);
    void EnableUserIteraction(bool enable);
    void DisableUserIteraction() { EnableUserIteraction(false); }

    // The control's height becomes twice the size.
    void SetStarSize(float size);
    // The size of one star's cell: min(width / whole maximum, height); 0 without stars.
    float GetStarSize() const;
    // Where the stars lie: (0, 0, size x whole maximum, height).
    QRectF CalcRealFrame() const;

    // The default star icon (none at start); LoadStarIcon reads it from the application's icons.
    static void LoadStarIcon(const QString& name);
    static void SetDefaultStarIcon(const QImage& icon);
    static QImage GetDefaultStarIcon();
    // Gives every segment its own icon.
    void SetStarIcon(const QImage& icon);
    // The segment's own icon, else the default icon.
    QImage GetStarIcon(int segment) const;

    // The cell size of stars in a control of that width, height and maximum (0 without a whole star).
    static float StarSizeFor(double width, double height, float maximum);
    // The rating a press at x chooses (x from the right edge with alignment 1), or 0 when it chooses none.
    static int RatingAtX(double x, double width, double starSize, int alignment, float maximum);

    // The star outline: n points around (cx, cy) with inner radius r and outer radius R, from the top point
    // towards the left and back to the top.
    static QPainterPath StarPath(int points, QPointF centre, double innerRadius, double outerRadius);
    // Draws a star: filled (and stroked when the width is 0 or more) with the colours given (invalid ones
    // leave the painter's).
    static void DrawStar(QPainter* painter, int points, QPointF centre, double innerRadius,
                         double outerRadius, const QColor& fill, const QColor& stroke, double strokeWidth);
    static void DrawStar(QPainter* painter, QPointF centre, double size);

    void SetTracking(bool on);
    bool IsTracking() const { return tracking_; }
    // The press is given up: the lift ends, no actions are sent.
    void CancelTouch();

    QSize sizeHint() const override;

signals:
    void valueChanged();
    void touchUpInside();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void LazyPreDrawInit();
    void OnTouch(QPointF point);
    double Scale() const { return tracking_ ? 1.3 : 1.0; }

    QStringList segments_;
    QList<QImage> segmentIcons_;
    int selected_ = -1;
    bool lazyPreDrawInit_ = true;
    QColor starColor_;
    bool drawAllStars_ = true;
    int alignment_ = 0;
    bool allowPickingZeroRating_ = false;
    float floatRating_ = 0;
    bool ratingLabelShowsPercents_ = false;
    bool tracking_ = false;
    bool pressed_ = false;
    double trackTime_ = 0;
    QPointer<QWidget> parent0_;
    QRect frame0_;
    QPointer<QLabel> ratingLabel_;
    int releaseGeneration_ = 0;
    bool liftMoving_ = false;
    bool roundedBackground_ = false;
};
