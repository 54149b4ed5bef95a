#pragma once

#include <QtCore/QString>
#include <QtGui/QColor>
#include <QtGui/QImage>

#include <vector>

// The photo palette of the editors' colour rows: up to four colours sampled from the current photo, the
// most representative first.
namespace EditorPhotoPalette {

// One colour bin's candidate: its mean colour (0..255), pixel count, saturation and value.
struct CatalystPhotoColorCandidate
{
    int r = 0, g = 0, b = 0;
    int count = 0;
    double saturation = 0;
    double value = 0;
};

// The colours of a picture: it is drawn stretched into 64 by 64 pixels; pixels of alpha 128 or more
// fall into 512 bins of 8 x 8 x 8; the most frequent bin comes first, then bright or saturated bins by
// score, then the most frequent, each at a distance from those already taken. Empty for a null picture or
// one without opaque pixels.
std::vector<QColor> ColorsOfImage(const QImage& image);

// The colours of the preview file of the current photo (none for a video, without a photo, for a file
// that cannot be read), cached by the file's path, modification time and size.
std::vector<QColor> CatalystColorsFromCurrentPhoto();
// The colours of an image file, through the same cache (key "path|date|size").
std::vector<QColor> ColorsOfFile(const QString& path);

} // namespace EditorPhotoPalette
