#pragma once

#include <cstdint>

class QByteArray;

// The case-insensitive name hash through which INI sections and keys are matched: the CRC-32
// (IEEE 802.3, as zlib's crc32) of the UTF-8 bytes of the text after full, locale-independent
// upper-casing ("ß" becomes "SS"), as a signed int. A null, empty or invalid UTF-8 text gives 0.
int KwStrGetCrcNoCase(const char* text);

// The CRC-32 (IEEE 802.3, as zlib's crc32) of the bytes, as a signed int.
int32_t KwCrc32(const QByteArray& bytes);
