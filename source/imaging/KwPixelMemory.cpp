#include "KwPixelMemory.h"

#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>

namespace {

constexpr size_t kHugePage = size_t(2) << 20;

void FreeBlock(void* block)
{
    std::free(block);
}

} // namespace

void* KwPixelMemoryAlloc(size_t size)
{
    if (size == 0) size = 1;
    if (size < KW_PIXEL_MEMORY_LARGE) return std::malloc(size);
    const size_t rounded = (size + kHugePage - 1) & ~(kHugePage - 1);
    void* block = nullptr;
    if (posix_memalign(&block, kHugePage, rounded) != 0) return nullptr;
#ifdef MADV_HUGEPAGE
    madvise(block, rounded, MADV_HUGEPAGE);
#endif
    return block;
}

QImage KwPixelMemoryImage(int width, int height, QImage::Format format)
{
    if (width <= 0 || height <= 0) return QImage();
    const int depth = QImage::toPixelFormat(format).bitsPerPixel();
    if (depth <= 0) return QImage();
    // Rows aligned to 4 bytes, as Qt's own images.
    const int64_t rowBytes = ((int64_t(width) * depth + 31) / 32) * 4;
    const int64_t total = rowBytes * height;
    if (rowBytes > INT32_MAX || total > (int64_t(1) << 40)) return QImage();
    void* block = KwPixelMemoryAlloc(size_t(total));
    if (!block) return QImage();
    QImage image(static_cast<uchar*>(block), width, height, qsizetype(rowBytes), format, FreeBlock, block);
    if (image.isNull()) std::free(block);
    return image;
}
