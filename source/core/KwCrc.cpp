#include "KwCrc.h"

#include "KwStr.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <zlib.h>

int KwStrGetCrcNoCase(const char* text)
{
    if (!text || !*text) return 0;
    const size_t length = std::strlen(text);
    // Plain ASCII is upper-cased byte by byte, as the full case mapping would.
    if (length < 256 &&
        std::all_of(text, text + length, [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
        unsigned char upper[256];
        for (size_t i = 0; i < length; ++i) {
            const unsigned char c = static_cast<unsigned char>(text[i]);
            upper[i] = c >= 'a' && c <= 'z' ? static_cast<unsigned char>(c - 32) : c;
        }
        return static_cast<int>(
            static_cast<uint32_t>(crc32(crc32(0L, Z_NULL, 0), upper, static_cast<uInt>(length))));
    }
    if (!KwStr::IsValidUtf8(text, length)) return 0;
    const QByteArray upper = QString::fromUtf8(text).toUpper().toUtf8();
    if (upper.isEmpty()) return 0;
    const uLong crc = crc32(crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(upper.constData()),
                            static_cast<uInt>(upper.size()));
    return static_cast<int>(static_cast<uint32_t>(crc));
}

int32_t KwCrc32(const QByteArray& bytes)
{
    const uLong crc = crc32(crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(bytes.constData()),
                            static_cast<uInt>(bytes.size()));
    return static_cast<int32_t>(static_cast<uint32_t>(crc));
}
