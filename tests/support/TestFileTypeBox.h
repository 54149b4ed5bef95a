#pragma once

#include <QtCore/QByteArray>

// The first box of an ISO media file: "ftyp" with the main brand and one compatible brand.
inline QByteArray TestFileTypeBox(const char* brand, const char* compatible)
{
    return QByteArray::fromRawData("\0\0\0\x18", 4) + "ftyp" + brand + QByteArray(4, '\0') + compatible +
           brand;
}
