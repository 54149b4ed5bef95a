#pragma once

#include "KwPropDict.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include <atomic>

// The one place where the imaging library talks to exiv2: it turns the metadata of encoded image
// bytes into a property dictionary and a property dictionary into metadata of encoded bytes, through
// one table between the dictionary's groups and keys ("{Exif}" "FNumber", "{GPS}" "Latitude" ...) and
// exiv2's keys. Conversions: rationals and numbers, GPS degrees (decimal in the dictionary, degrees,
// minutes and seconds in the file), a signed GPS altitude (its sign is the altitude reference in the
// file), the GPS time (a full date-time text in the dictionary may become the date stamp plus the time
// of day), version numbers, lists and IPTC's repeated entries. The author (TIFF "Artist") is written
// to XMP dc:creator too. No exception leaves these functions.

// Reads the metadata of the first image of the bytes into the dictionary: the groups "{Exif}",
// "{TIFF}", "{IPTC}", "{GPS}" and the top-level pixel size, orientation, colour model, depth and
// profile name. False when the bytes are no image that exiv2 knows. HEIF and AVIF files (any ISO media
// file) are read through libheif, their EXIF and XMP blocks decoded by exiv2's parsers; other still
// images through exiv2's image readers; movie containers give nothing. A read that takes longer than
// gKwMetadataReadLimitMs is given up (false) and the caller goes on.
[[nodiscard]] bool KwExivReadProperties(const QByteArray& bytes, KwPropDict* properties);
// The time a metadata read may take, in milliseconds (5000).
extern std::atomic<int> gKwMetadataReadLimitMs;

// Writes the dictionary's metadata into the encoded image (JPEG, PNG, TIFF, WebP), in memory. Entries
// the dictionary does not name stay as the encoder wrote them. False with a reason when exiv2 cannot
// write them; formats without metadata support (BMP, GIF) are left as they are and answer true.
[[nodiscard]] bool KwExivWriteProperties(QByteArray* bytes, const KwPropDict& properties, QString* error);

// The EXIF block of the dictionary (starting with its TIFF header) and its XMP packet, for containers
// that hold them as separate items (HEIF). Empty when there is nothing to write.
QByteArray KwExivMakeExifBlock(const KwPropDict& properties);
QByteArray KwExivMakeXmpPacket(const KwPropDict& properties);
// The IPTC entries as a Photoshop resource block, the form JPEG files carry them in (APP13).
QByteArray KwExivMakeIptcBlock(const KwPropDict& properties);

// The metadata blocks of the source file, whole, under this top-level key of the dictionary that
// KwExivReadProperties makes: a map of "Exif" (the TIFF structure), "IPTC" (the datasets), "XMP" (the
// packet), "ICC" (the colour profile) and, for a PNG file, "PNG-Text" (its own text chunks, which a PNG
// written from the dictionary carries again; see KwPngInsertTextChunks), each a QByteArray. Writing such a
// dictionary keeps every entry of these blocks that the dictionary's own groups do not name (the dictionary
// decides those: an entry or group removed from it is removed from the file too), and never the source's EXIF
// thumbnail, which shows the picture as it was.
extern const char kKwSourceMetadataBlocks[];
// The source's ICC profile kept in the dictionary; empty when there is none.
QByteArray KwExivSourceIccProfile(const KwPropDict& properties);

// True when the dictionary holds anything that these functions write (a group they know or an
// orientation).
bool KwExivHasMetadata(const KwPropDict& properties);
