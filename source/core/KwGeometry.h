#pragma once

#include <QtCore/QPointF>
#include <QtCore/QRectF>
#include <QtCore/QSizeF>

#include <atomic>

// Scale factor of the current screen (pixels per point): 1.0 until the application framework has read
// the screen's state, then kept up to date by it. Read from any thread.
inline std::atomic<float> gScreenScale{1.0f};
// Width and height of the current screen in points: 0 until the application framework has read the
// screen, then kept up to date by it. Read from any thread.
inline std::atomic<float> gScreenWidth{0.0f};
inline std::atomic<float> gScreenHeight{0.0f};

// Points, sizes and rectangles in 32-bit floats: plain records whose fields have several names for the
// same storage. Build them with braces in field order, for example KwGRect{x, y, w, h}.

struct KwGPoint
{
    union {
        float x;
        float hor;
    };
    union {
        float y;
        float ver;
    };

    operator QPointF() const { return QPointF(x, y); }
    static KwGPoint FromQt(const QPointF& point) { return {float(point.x()), float(point.y())}; }
};

struct KwGSize
{
    union {
        float x;
        float hor;
        float w;
        float width;
    };
    union {
        float y;
        float ver;
        float h;
        float height;
    };

    operator QSizeF() const { return QSizeF(w, h); }
    static KwGSize FromQt(const QSizeF& size) { return {float(size.width()), float(size.height())}; }
};

struct KwGRect
{
    union {
        float x;
        float left;
    };
    union {
        float y;
        float top;
    };
    union {
        float w;
        float width;
    };
    union {
        float h;
        float height;
    };

    // Snaps the rectangle to the pixel grid of scale (0: the screen's scale gScreenScale): the origin
    // moves down to the grid and the far edges up, a negative size made positive first. True when the
    // rectangle changed. A scale of 1, a non-positive or non-finite scale, a rectangle with a size of 0
    // and one with a non-finite field (the null rectangle among them) are left alone (false).
    bool PixelAlign(float scale = 0);

    // True when the rectangle is usable as a placement: x and y within -128000 to 128000, width and
    // height within 0 to 128000, bounds included (not-a-number and the unset value 234487808 fail).
    bool IsValid() const;

    // The rectangle in Qt's doubles, standardised: a negative width or height is made positive and the
    // origin moved to the other edge.
    operator QRectF() const;

    static KwGRect FromQt(const QRectF& rect)
    {
        return {float(rect.x()), float(rect.y()), float(rect.width()), float(rect.height())};
    }
};
