#include "KwCrc.h"

#include "KwStr.h"

#include <QtCore/QString>

#include <cstring>
#include <zlib.h>

int KwStrGetCrcNoCase(const char* text)
{
    if (!text || !*text || !KwStr::IsValidUtf8(text, std::strlen(text))) return 0;
    const QByteArray upper = QString::fromUtf8(text).toUpper().toUtf8();
    if (upper.isEmpty()) return 0;
    const uLong crc = crc32(crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(upper.constData()),
                            static_cast<uInt>(upper.size()));
    return static_cast<int>(static_cast<uint32_t>(crc));
}
