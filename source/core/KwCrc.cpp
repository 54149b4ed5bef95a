#include "KwCrc.h"

#include "KwStr.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include <array>
#include <cstdint>
#include <cstring>
#include <zlib.h>

namespace {

// zlib's CRC-32 table (the reflected polynomial 0xEDB88320), for names hashed a byte at a time.
constexpr std::array<uint32_t, 256> MakeCrcTable()
{
    std::array<uint32_t, 256> table{};
    for (uint32_t n = 0; n < 256; ++n) {
        uint32_t c = n;
        for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[n] = c;
    }
    return table;
}

constexpr std::array<uint32_t, 256> kCrcTable = MakeCrcTable();

} // namespace

int KwStrGetCrcNoCase(const char* text)
{
    if (!text || !*text) return 0;
    // Plain ASCII (every name a program reads) is upper-cased byte by byte, as the full case mapping
    // would, and hashed in the same pass: a store of many records looks its names up very often.
    uint32_t crc = 0xFFFFFFFFu;
    const char* at = text;
    for (; *at; ++at) {
        unsigned char c = static_cast<unsigned char>(*at);
        if (c >= 0x80) break;
        if (c >= 'a' && c <= 'z') c = static_cast<unsigned char>(c - 32);
        crc = kCrcTable[(crc ^ c) & 0xFF] ^ (crc >> 8);
    }
    if (!*at) return static_cast<int>(~crc);
    const size_t length = std::strlen(text);
    if (!KwStr::IsValidUtf8(text, length)) return 0;
    const QByteArray upper = QString::fromUtf8(text).toUpper().toUtf8();
    if (upper.isEmpty()) return 0;
    const uLong whole = crc32(crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(upper.constData()),
                              static_cast<uInt>(upper.size()));
    return static_cast<int>(static_cast<uint32_t>(whole));
}

int32_t KwCrc32(const QByteArray& bytes)
{
    const uLong crc = crc32(crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(bytes.constData()),
                            static_cast<uInt>(bytes.size()));
    return static_cast<int32_t>(static_cast<uint32_t>(crc));
}
