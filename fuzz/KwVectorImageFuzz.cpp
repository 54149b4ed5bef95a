// Reads arbitrary bytes as a ".bsvg" stream (plain, or packed in the compressed container): the reader
// either refuses them with code 79 or 12, or answers an analysed image that can be drawn.
#include "core/KwReadBuffer.h"
#include "core/KwStatus.h"
#include "core/KwZip.h"
#include "imaging/KwVectorImage.h"

#include <QtGui/QImage>
#include <QtGui/QPainter>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > (1u << 24)) return 0;
    void* unpacked = nullptr;
    const void* bytes = data;
    long long length = static_cast<long long>(size);
    if (size >= 4 && std::memcmp(data, "kpiz", 4) == 0) {
        try {
            length = KwZipUnpackBytes(data, length, &unpacked);
            bytes = unpacked;
        } catch (const KwStatus&) {
            return 0;
        }
    }
    KwVectorImage image;
    KwReadBuffer buffer(bytes, static_cast<std::int32_t>(length));
    try {
        image.ReadBinaryStream(&buffer);
        if (!image.isAnalysed) __builtin_trap();
        if (buffer.pos > buffer.size) __builtin_trap();
        if (image.isValid) {
            QImage target(32, 32, QImage::Format_ARGB32_Premultiplied);
            target.fill(Qt::transparent);
            QPainter painter(&target);
            image.hasShadow = (size & 1) != 0;
            image.Draw(&painter, 0, 0, 32, 32);
        }
    } catch (const KwStatus& status) {
        if (status.GetCode() != 79 && status.GetCode() != 12) __builtin_trap();
    }
    std::free(unpacked);
    return 0;
}
