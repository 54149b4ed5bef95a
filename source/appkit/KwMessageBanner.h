#pragma once

#include "core/KwStr.h"

#include <QtCore/QList>
#include <QtCore/QPointer>
#include <QtGui/QColor>
#include <QtWidgets/QWidget>

#include <functional>

class QLabel;
class QPushButton;

// Message banners: a short, self-dismissing notice (a rounded panel with a bold title, an optional note,
// icon and buttons) over the screen cover, described by a tagged settings text. At most one banner
// exists; a new one replaces the old at once. Outside text enters a description only through
// KwParseEscapeValue. Main thread only.

// What a banner description asks for, with every default applied.
struct KwMessageBannerSpec
{
    struct Button
    {
        QString title;
        QString icon;
        long long tag = 0;
    };

    QString title;          // "MESSAGE | TITLE", else the text before the first tag
    QString note;           // "DETAILS | NOTE"
    bool caps = false;      // "CAPS-TEXT | CAPS | UPPER"
    bool center = false;    // "CENTER-TEXT | CENTER"
    float width = 0;        // "WIDTH | W": the largest title width (screen width - 64)
    float height = 100;     // "HEIGHT | H": the largest title height
    float scale = 1;        // "SCALE | S"
    float iconSize = 0;     // "ICON-SIZE": 0 title height, < 0 title and note, < 8 title lines, else points
    QString icon;           // "ICON | IMAGE"
    QColor tintColor;       // "TINT-COLOR | ICON-COLOR | ICOLOR"
    bool tintIcon = false;  // "TINT-ICON | TINT"
    float opacity = 1;      // "OPACITY | ALPHA"
    QColor backColor;       // "BACK-COLOR | BCOLOR | COLOR"
    QColor textColor;       // "TEXT-COLOR | TCOLOR"
    QColor borderColor;     // "BORDER-COLOR" (invalid: derived from the background)
    QColor shadowColor;     // "SHADOW-COLOR" (invalid: derived from the border)
    float borderWidth = 0;  // "BORDER-WIDTH | BWIDTH"
    float shadowWidth = 0;  // "SHADOW-WIDTH | SWIDTH"
    float cornerRadius = 3; // "CORNER-RADIUS | CORNER | RADIUS"; -1 automatic
    QString pattern;        // "BACK-PATTERN | BPATTERN | PATTERN", upper-cased: "NONE", "STRIPES", "DOTS"
    bool blur = false;      // "BLUR-BACK | BLUR | BLURRED"
    QString animation;      // "ANIMATION | ANIM-TYPE", upper-cased: "DROP", "POP", "FADE", other: none
    bool modal = false;     // "MODAL | IS-MODAL"
    double lifetime = 2.55; // "DISMISS-AFTER | LIFETIME | LIFE-TIME" in seconds; 0 until replaced
    QList<Button> buttons;  // "BUTTON1", "BUTTON2" ... up to the first missing or empty title

    // Reads a description (its leading white space skipped, at most 131071 bytes, the defaults
    // "</MODAL> false" merged in). Title and note are resolved for display (KwStrResolve) and upper-cased
    // with CAPS. Colours: with neither background nor text colour, white at 0.94 with its contrast; with
    // one of them, the other is its opaque contrast.
    static KwMessageBannerSpec FromDescription(const KwStr& description);
};

// The banner view: the panel, with room around it for its shadow. Its frame in the cover is the
// panel's frame grown by the shadow margin on every side.
class KwMessageBanner : public QWidget
{
    Q_OBJECT

public:
    explicit KwMessageBanner(const KwMessageBannerSpec& spec, QWidget* parent = nullptr);

    const KwMessageBannerSpec& GetSpec() const { return spec_; }
    // The panel in the banner's coordinates, and its size in points (content plus a margin of 10).
    QRectF GetPanelRect() const;
    QSizeF GetPanelSize() const { return panelSize_; }
    // The margin kept around the panel for its shadow.
    float GetShadowMargin() const { return margin_; }
    float GetCornerRadius() const { return radius_; }
    float GetIconSize() const { return iconSize_; }
    QLabel* GetTitleLabel() const { return title_; }
    QLabel* GetNoteLabel() const { return note_; }
    QLabel* GetIconView() const { return icon_; }
    QList<QPushButton*> GetButtons() const { return buttons_; }
    // The animation the banner leaves with ("POP" enters with a pop and leaves with a fade).
    const QString& GetAnimation() const { return animation_; }
    void SetAnimation(const QString& animation) { animation_ = animation; }
    // What the panel's background is filled with: the background colour at the opacity.
    QColor GetFillColor() const;
    QColor GetBorderColor() const { return borderColor_; }
    float GetBorderWidth() const { return borderWidth_; }
    QColor GetShadowColor() const { return shadowColor_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    // BLUR: a blurred picture of what lies behind the panel, under its fill.
    void PaintBlurredBackdrop(QPainter& painter, const QPainterPath& clip) const;

private:
    void Build();
    void PaintPattern(QPainter& painter, const QPainterPath& clip) const;

    KwMessageBannerSpec spec_;
    QLabel* title_ = nullptr;
    QLabel* note_ = nullptr;
    QLabel* icon_ = nullptr;
    QList<QPushButton*> buttons_;
    QSizeF panelSize_;
    float margin_ = 0;
    float radius_ = 0;
    float iconSize_ = 0;
    float borderWidth_ = 0;
    QColor borderColor_;
    QColor shadowColor_;
    QString animation_;
};

// Called with the tag of a tapped banner button; the answer is not used.
using KwMessageBannerCallback = std::function<void*(int64_t tag)>;

// Presents a banner from its description over the screen cover (clear for a banner that is not modal, so
// that clicks reach the page; the default cover colour for a modal one), removing the banner shown now at
// once. The banner enters by its animation and leaves after its lifetime. A tapped button calls the
// callback with its tag. Answers the banner (null without a window to show it in).
KwMessageBanner* KwApp_PresentMessageBanner(const KwStr& description, KwMessageBannerCallback callback = {});
// The banner shown now (null when none, or while the last one leaves).
KwMessageBanner* KwApp_GetMessageBanner();
