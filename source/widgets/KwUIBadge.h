#pragma once
#include <QtCore/QPointF>
#include <QtGui/QColor>
#include <QtWidgets/QLabel>
#include <cstdint>

class QAbstractButton;

// A small label that shows a count or a short text on a rounded, filled background with an inner outline
// and an outer ring, pinned to a corner of another view. It can hide itself while its value is 0 and
// bounce when its value rises or falls. The label's own text drawing is replaced by the badge's. Main
// thread only.
class KwUIBadge : public QLabel
{
    Q_OBJECT
public:
    // The tag of a badge made by the class form of AttachToView ('BADG').
    static constexpr int32_t kBadgeTag = 0x42414447;

    explicit KwUIBadge(QWidget* parent = nullptr);

    void SetSize(float side);
    void SetFixedHeight(float height);
    void SetMaxHeight(float) {}
    void SetMaxWidth(float width) { maxWidth = width; }
    void SetPosition(QPointF point);
    void SetCenter(QPointF point);
    void SetTextFont(const QFont& font);
    void SetTextFontSize(float size);
    void SetTextColor(const QColor& color);
    QColor GetTextColor() const { return textColor_; }
    void SetBackgroundColor(const QColor& color);
    void SetBackgroundThickness(QSizeF thickness);
    void SetBackgroundOutline(const QColor& color, float thickness);
    void SetBackgroundOuterOutline(const QColor& color, float thickness);
    void SetBackgroundShadow(const QColor& color);

    // Empties the text and hides the badge.
    void Clear();
    bool IsClear() const { return text().isEmpty(); }
    QString GetText() const { return text(); }
    void SetText(const QString& text);
    // 0 for an empty text, the number for a numeric text, otherwise 255.
    float GetValue() const;
    void SetValue(float value);
    void SetDataSizeValue(int64_t bytes);
    void EnableAutoHide();
    void EnableAutoAnimation() { autoAnimate = true; }
    // 1 appear, 2 disappear, 3 rise, 4 fall, 5 text changed; others do nothing.
    void Animate(int code);
    int GetLastAnimationCode() const { return lastAnimation_; }

    void Update();
    void Refresh();
    void UpdateLayers();

    // The badge below the view tagged as a badge, else a new one attached at the pin.
    static KwUIBadge* AttachToView(QWidget* view, QPointF* pin);
    // Takes over the text and place of the badges in the view and pins itself: each pin coordinate (-2 to
    // 2) is a fraction of the view's size from its origin, a negative one from the far side.
    void AttachSelfToView(QWidget* view, QPointF* pinPos);
    // Puts the badge on the top right of a toolbar button's icon.
    void AttachToButton(QAbstractButton* button);

    // The laid-out geometry: the background and the outer ring within the badge, the text's font size.
    QRectF GetBackgroundRect() const { return backRect_; }
    QRectF GetOuterRect() const { return outerRect_; }
    double GetCornerRadius() const { return radius_; }
    float GetFontSize() const { return fontSize_; }

    bool autoHide = false;
    bool autoAnimate = false;
    QSizeF backgroundThickness{5, 2};
    float outlineThickness = 0.5f;
    float outerOutlineThickness = 0.5f;
    float maxWidth = 0;
    float fixedHeight = 0;
    bool isSquare = false;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void PinToHost();
    void ApplyText(const QString& text);

    QColor fill_ = QColor(230, 40, 40);
    QColor outline_ = Qt::white;
    QColor outer_ = Qt::transparent;
    QColor shadow_ = Qt::transparent;
    QColor textColor_ = Qt::white;
    QRectF backRect_, outerRect_, textRect_;
    double radius_ = 0;
    float fontSize_ = 0;
    QPointF pin_;
    QRectF pinReference_;
    bool pinned_ = false;
    bool laidOut_ = false;
    int lastAnimation_ = 0;
};
