#pragma once

#include "core/KwRichStr.h"

#include <QtGui/QPainterPath>
#include <QtGui/QTransform>

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <vector>

// Vector paths from text (the glyph outlines of a rich text laid out line by line) and from points, and
// transforms of a path about its own centre. Stateless.
class KwBezierPath
{
public:
    // Characters (one cluster) that have no outline, such as colour emoji and inline icons: the caller
    // draws them as text at their place.
    struct ExtraText
    {
        KwRichStr text; // the characters with the attributes of their line
        float x = 0;    // from the line's start, plus the line's alignment offset (points)
        float y = 0;    // line index x the line height known on that line (points, downwards)
        float width = 0;
        float height = 0; // size of the text laid out on one line (points)
        int32_t line = 0; // line index from 0
    };

    // The outlines of the text's glyphs as one path, upright in a top-left-origin, y-down space. Lines
    // split at every line break (a carriage return and line feed is one break); each line takes the
    // attributes of its first character over its whole length and the text's alignment at its first
    // character places the lines (right: against the widest line, centre: half of that, else none).
    // An empty text gives an empty path and leaves extraTexts as it is. Otherwise extraTexts (when given)
    // receives the records of the characters without outline (empty when there are none). No answer
    // when the layout had to be abandoned; extraTexts is then left as it is.
    static std::optional<QPainterPath> CreateFromText(const KwRichStr& text,
                                                      std::vector<ExtraText>* extraTexts = nullptr);

    // The open path through the points in order, closed back to the first one when asked.
    static QPainterPath CreatePolyline(std::initializer_list<QPointF> points, bool closed = false);

    // Applies the transform to the path about the centre of its bounding box (control points excluded).
    // An empty path, or one whose box is not a valid placement (KwGRect::IsValid), is left unchanged.
    static void TransformFromCenter(QPainterPath& path, const QTransform& transform);
    // Moves the path by (dx, dy), under the same rule.
    static void OffsetBy(QPainterPath& path, float dx, float dy);
};
