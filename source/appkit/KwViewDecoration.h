#pragma once

#include "core/KwGeometry.h"

#include <QtGui/QColor>
#include <QtGui/QPainterPath>

#include <cstdint>

class QPainter;
class QWidget;

// Decorations of any view: borders (solid, dashed, single edges), rounded corners, shadows (on the view
// or through a wrapper view), a blurred backdrop and a fading mask, and two drawing helpers. They work on
// the view's layer (KwApp_GetViewLayer), which the view shows through KwViewDecorationEffect. What a
// decoration adds carries a fixed name or tag, so a later call finds and replaces or removes it:
// layers "DASHED-BORDER", "TOP-BORDER", "LEFT-BORDER", "BOTTOM-BORDER", "RIGHT-BORDER" and "FADE-MASK";
// views tagged 'shad' (KW_SHADOW_WRAPPER_TAG), 'BLUR', 'VIBR' and 'BACK'.
//
// Numbers of -1 or the unset value 234487808 select the stated default; an invalid colour selects the
// default colour. A null view makes every function do nothing. Main thread only.

inline constexpr int32_t KW_BLUR_VIEW_TAG = 0x424C5552;     // 'BLUR'
inline constexpr int32_t KW_VIBRANCY_VIEW_TAG = 0x56494252; // 'VIBR'
inline constexpr int32_t KW_BACKDROP_VIEW_TAG = 0x4241434B; // 'BACK'

// Rectangle edges of KwApp_SetViewBorderLayers.
enum : uint32_t
{
    KW_EDGE_TOP = 1,
    KW_EDGE_LEFT = 2,
    KW_EDGE_BOTTOM = 4,
    KW_EDGE_RIGHT = 8
};

// Whether the view draws every pixel of its bounds (the "kwOpaque" property, or Qt's opaque paint
// attribute); opaque views get square corners by default.
bool KwApp_IsViewOpaque(const QWidget* view);
void KwApp_SetViewOpaque(QWidget* view, bool opaque);

// The default corner radius of a height: a tenth of it, at most 18 points.
float KwApp_GetDefaultCornerRadius(double height);

// Fills and strokes the rounded rectangle with the painter's brush and pen (null painter: nothing).
// Radius default: KwApp_GetDefaultCornerRadius of the height. Line width -1, unset or 0: one device
// pixel; else its absolute value. The paths are kept in a small cache of the most recent rectangles.
void KwApp_DrawRoundedRect(QPainter* painter, const QRectF& rect, float radius, float lineWidth);
// The number of paths in that cache (for tests).
int KwApp_GetRoundedPathCacheCount();

// The band along the outline of the (rounded) rectangle that casts a shadow: the outline stroked with
// the width (default 0.02 of the smaller side, at least 0.3), flat caps, mitred joins. Radius default:
// 0.1 of the smaller side; a negative radius counts as 0.
QPainterPath KwApp_CreateRectShadowPath(const KwGRect& rect, float radius, float width);

// Width 0 removes the border and the dashed border (the corner radius and clipping stay). A width of 0
// or more (default: the present width when above 1, else 1) sets a solid border with the radius (default:
// the present radius when above 1, else 0 for an opaque view, else the default corner radius) and
// clips to the bounds. A negative width draws the "DASHED-BORDER" outline (2 on, 4 off, one point wide)
// and leaves the solid border alone. Colour default: "#UI-BORDER-COLOR".
void KwApp_SetViewBorder(QWidget* view, const QColor& color, float width, float radius);
// Copies border colour, width, corner radius and clipping from the template view.
void KwApp_SetViewSameBorder(QWidget* view, const QWidget* templateView);
// Radius default 6; with a radius other than 0, colour default opaque black and opacity default 0.7 for
// an opaque colour, else 1. With a colour, a radius and an opacity above 0 the view casts the shadow
// and stops clipping; otherwise the shadow goes and the view clips again.
void KwApp_SetViewShadow(QWidget* view, float radius, const QColor& color, float opacity, KwGPoint offset);
// Rounds the corners (default: 0 for an opaque view, else the default corner radius) and clips.
void KwApp_SetViewRounded(QWidget* view, float radius);
// A view cannot clip its corners and cast a shadow at once, so the shadow goes onto a transparent
// wrapper view (tag 'shad') that takes the content's place; called on the content or the wrapper, the
// same pair is used. Answers the view that now stands in the tree: the wrapper while there is a shadow,
// else the content (put back in the wrapper's place with the wrapper's frame).
QWidget* KwApp_SetViewRoundedShadow(QWidget* view, float cornerRadius, float shadowRadius,
                                    const QColor& color, float opacity, KwGPoint offset);
// Lines just outside the edges in the mask (KW_EDGE_...); edges outside the mask lose theirs. Width
// default: the border width when above 1, else 1. The radius is not used. The view stops clipping.
void KwApp_SetViewBorderLayers(QWidget* view, uint32_t edges, const QColor& color, float width, float radius);
// A blurred backdrop behind the view's content: a blur view ('BLUR', a blurred picture of what lies
// behind the view) holding a vibrancy view ('VIBR') that receives the labels, and a tinted backdrop view
// ('BACK', the tint or else the view's background with its alpha lowered by 0.8, else (48, 100, 255, 128))
// that receives the other subviews. A previous blur is taken down first. The style is not used.
void KwApp_SetViewBlur(QWidget* view, int32_t style, const QColor& tint);
// The "FADE-MASK" mask: clear, black, black, clear from top to bottom at 0, 0, 0.6, 1 for 'B' (the
// bottom fades), else at 0, 0.1, 0.9, 1 (both edges fade).
void KwApp_SetUIViewFadeMask(QWidget* view, char edge);
// Does nothing; answers false.
bool KwApp_SetViewBlurBackground(QWidget* view, float value, double duration, const QColor& color);
