#pragma once

#include "KwPropDict.h"

#include <QtCore/QByteArray>

// Reads the PNG group ("{PNG}") of a PNG file's bytes into the dictionary: the text chunks (tEXt,
// zTXt, iTXt) with the keywords "Title", "Author", "Description", "Copyright", "Creation Time" and
// "Software", the time of the last change (tIME), the gamma (gAMA), the interlace method (IHDR), the
// pixels per metre (pHYs), the sRGB rendering intent (sRGB) and the chromaticities (cHRM). Every
// chunk is bounded by the bytes; a compressed text inflates to at most 1 MiB; damaged chunks end the
// walk with what was read. False when the bytes are no PNG file.
[[nodiscard]] bool KwPngReadProperties(const QByteArray& bytes, KwPropDict* properties);
