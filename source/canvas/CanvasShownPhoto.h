#pragma once

#include <QtGui/QImage>

// The picture the canvas shows under the watermarks, with a generation number that grows with every
// picture shown (0: none yet). Covers sample it and the face cache knows its photo by the number.
// Main thread.
struct CanvasShownPhoto
{
    QImage picture;
    quint64 generation = 0;
};

const CanvasShownPhoto& CanvasShownPhoto_Get();
// Shows a new picture (null: none) and answers its generation number.
quint64 CanvasShownPhoto_Set(const QImage& picture);
