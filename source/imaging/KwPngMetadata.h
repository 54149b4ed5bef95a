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

// The file's text chunks (tEXt, zTXt, iTXt) whole, one after the other as they stand in the file, without
// those that carry EXIF, IPTC or XMP (the metadata writer makes those anew); at most kKwPngMaxKeptText
// bytes of them, the rest left out. Empty when there are none or the bytes are no PNG file.
inline constexpr qsizetype kKwPngMaxKeptText = 8 << 20;
QByteArray KwPngTextChunks(const QByteArray& png);

// Puts text chunks made by KwPngTextChunks into the PNG file's bytes, before its image data: each as it
// was, except that a chunk whose keyword the dictionary's PNG group gives another text ("Author" ...)
// is written with that text, and that a keyword the bytes hold already is left to them. False when the
// bytes are no PNG file with image data.
[[nodiscard]] bool KwPngInsertTextChunks(QByteArray* png, const QByteArray& chunks,
                                         const KwPropDict& properties);

// The EXIF orientation (1 to 8) of a PNG file: from its eXIf chunk, else from an EXIF profile kept in a
// text chunk ("Raw profile type exif" or "APP1", as other writers keep it); 0 when it tells none.
int KwPngExifOrientation(const QByteArray& png);
