// Reads arbitrary bytes as the "filter" record of a filter watermark: the reader keeps what it could
// read and never fails, and the filter it gives can be applied to a small picture.
#include "core/KwReadBuffer.h"
#include "model/PhotoFilter.h"

#include <QtGui/QImage>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > (1u << 20)) return 0;
    KwReadBuffer buffer(data, static_cast<std::int32_t>(size));
    PhotoFilter filter;
    filter.Load(&buffer);
    if (filter.params.numberOfItems > PhotoFilter::kMaxParams) __builtin_trap();
    if (buffer.pos > buffer.size) __builtin_trap();
    QImage picture(24, 16, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::darkCyan);
    const KwImage result = filter.FilterUIImage(KwImage(picture), 1);
    if (result.IsNull() || result.GetQImage().size() != picture.size()) __builtin_trap();
    return 0;
}
