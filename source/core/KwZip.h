#pragma once

#include "KwFilePath.h"

// The compressed container file: a 48-byte little-endian header and one zlib stream of a whole block
// of data (fonts, watermark packages and vector clip art use it).
//
//   offset 0   magic "kpiz" (6B 70 69 7A)
//          4   version: 100 when written, 1 to 100 accepted
//          8   uncompressed size, 0 to 256 MiB
//         12   compressed size, 0 to 256 MiB
//         16   32 reserved bytes, zeros
//         48   the zlib stream (zlib header and checksum included)
//
// Everything is done in memory in one call; results are saved with the safe save (KwFileSave).
// Failures are thrown as a KwStatus: code 79 for data that cannot be packed or a container that
// cannot be unpacked (bad header, sizes above 256 MiB or beyond the file, damaged stream), code -1
// when the result cannot be saved, code 12 when memory runs out. Out blocks are freed before a throw and the
// pointer set to null. The trailing text argument is not used.

inline constexpr long long KW_ZIP_HEADER_SIZE = 48;
inline constexpr long long KW_ZIP_LARGEST_SIZE = 268435456; // 256 MiB

// Packs size bytes (at most 256 MiB) into a container in a new block (freed by the caller with free);
// the container's length.
long long KwFileZip1(const void* data, long long size, void** block, const char* text = nullptr);
// Packs the bytes into a container file; the file's length.
long long KwFileZip2(const void* data, long long size, const KwFilePath& destination,
                     const char* text = nullptr);
// Packs a file of 1 byte to 256 MiB into a container file; the container's length.
long long KwFileZip3(const KwFilePath& source, const KwFilePath& destination, const char* text = nullptr);
// Unpacks a container file into a new block of the unpacked size plus 32 bytes (freed by the caller);
// the number of bytes unpacked.
long long KwFileUnZip2(const KwFilePath& container, void** block, const char* text = nullptr);
// Unpacks a container file into a file; the number of bytes written.
long long KwFileUnZip3(const KwFilePath& container, const KwFilePath& destination,
                       const char* text = nullptr);
// True when the file starts with a container header: the magic, a version from 1 to 100 and sizes
// that are not negative (the stream is not checked). Never throws.
bool KwFileZipCheckFile(const KwFilePath& path);

// The in-memory form of unpacking, for containers already loaded: checks the header against size and
// inflates into a new block as KwFileUnZip2.
long long KwZipUnpackBytes(const void* container, long long size, void** block);
