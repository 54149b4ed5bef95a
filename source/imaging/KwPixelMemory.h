#pragma once

#include <QtGui/QImage>

#include <cstddef>

// Memory for large pixel buffers. Blocks of KW_PIXEL_MEMORY_LARGE bytes or more are aligned to 2 MiB
// and marked for transparent huge pages, so that filling a photo-sized buffer takes a few page faults
// instead of tens of thousands. Blocks are released with the standard free.

inline constexpr size_t KW_PIXEL_MEMORY_LARGE = size_t(8) << 20;

// An uninitialised block of size bytes (at least 1), 8-byte aligned at least; null when the heap is
// exhausted.
void* KwPixelMemoryAlloc(size_t size);

// A QImage of width x height pixels in the format over memory of KwPixelMemoryAlloc (uninitialised),
// released with the image; a null image when it cannot be allocated.
QImage KwPixelMemoryImage(int width, int height, QImage::Format format);
