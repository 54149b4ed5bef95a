// Parses arbitrary bytes as SVG text (the subset the clip-art reader takes): the reader either refuses them
// with code 79 or 12, or answers analysed art that can be drawn, in bounded time and memory.
#include "core/KwFilePath.h"
#include "core/KwStatus.h"
#include "imaging/KwVectorImage.h"

#include <QtGui/QImage>
#include <QtGui/QPainter>

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > (1u << 16)) return 0;
    const std::string text(reinterpret_cast<const char*>(data), size);
    KwVectorImage image;
    try {
        image.Parse(text.c_str(), KwFilePath());
        image.PostLoadAnalyze();
        if (image.isValid) {
            QImage target(32, 32, QImage::Format_ARGB32_Premultiplied);
            target.fill(Qt::transparent);
            QPainter painter(&target);
            image.Draw(&painter, 0, 0, 32, 32);
        }
    } catch (const KwStatus& status) {
        if (status.GetCode() != 79 && status.GetCode() != 12) __builtin_trap();
    }
    return 0;
}
