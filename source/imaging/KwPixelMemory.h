#pragma once

#include <QtGui/QImage>

#include <cstddef>

// Memory for large pixel buffers. Blocks of KW_PIXEL_MEMORY_LARGE bytes or more are aligned to 2 MiB
// and marked for transparent huge pages, so that filling a photo-sized buffer takes a few page faults
// instead of tens of thousands. Each thread keeps the last large blocks it released (at most
// KW_PIXEL_MEMORY_POOL of them, and a bounded total for the process) and hands them out again for the
// same size: a batch of same-sized photos touches fresh memory once per worker.

inline constexpr size_t KW_PIXEL_MEMORY_LARGE = size_t(8) << 20;
inline constexpr int KW_PIXEL_MEMORY_POOL = 2;

// An uninitialised block of size bytes (at least 1), 8-byte aligned at least; null when the heap is
// exhausted. Released with KwPixelMemoryFree.
void* KwPixelMemoryAlloc(size_t size);
// Releases a block of KwPixelMemoryAlloc (null does nothing); a large one may be kept for reuse by
// the calling thread.
void KwPixelMemoryFree(void* block);
// Releases the blocks the calling thread keeps (a batch calls it when it ends).
void KwPixelMemoryTrim();
// Gives the whole 2 MiB pages within [begin, begin + size) of a block of memory (of this allocator or
// of the heap) back to the system while the block stays valid: those bytes read as zero afterwards. An
// export that has encoded the rows above a point releases them, so that its picture is not resident
// whole, and the file's bytes its decode has passed.
void KwPixelMemoryRelease(void* begin, size_t size);

// Marks the whole 2 MiB pages within [begin, begin + size) of a block of heap memory not yet written for
// transparent huge pages (blocks below KW_PIXEL_MEMORY_LARGE are left as they are): a large buffer filled
// by a read or an encoder then takes a few page faults instead of thousands.
void KwPixelMemoryPreferLargePages(void* begin, size_t size);

// A QImage of width x height pixels in the format over memory of KwPixelMemoryAlloc (uninitialised),
// released with the image; a null image when it cannot be allocated.
QImage KwPixelMemoryImage(int width, int height, QImage::Format format);
