/*
 * Hands out pixel buffers and recycles the large ones through a small pool per thread. A large
 * request is rounded up to whole 2 MiB pages, served from the calling thread's pool if a block
 * there fits, and allocated otherwise. A freed large block goes to the pool of the thread that
 * frees it, which need not be the one that allocated it. The pools are thread-local and take no
 * lock; they share only the atomic gPooledBytes, which holds them to a common limit.
 */
#include "KwPixelMemory.h"

#include "core/KwSanitizers.h"

#include <malloc.h>
#include <sys/mman.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>

namespace {

constexpr size_t kHugePage = size_t(2) << 20;
// The most memory all threads keep for reuse together.
constexpr size_t kPoolLimit = size_t(1) << 30;

std::atomic<size_t> gPooledBytes{0};

// The released large blocks of one thread, newest last.
struct BlockPool
{
    void* blocks[KW_PIXEL_MEMORY_POOL] = {};
    size_t sizes[KW_PIXEL_MEMORY_POOL] = {};
    int count = 0;

    ~BlockPool() { Trim(); }

    void* Take(size_t size)
    {
        for (int i = count - 1; i >= 0; --i) {
            // Up to 2 MiB of excess is accepted, because Keep records the heap's usable size,
            // which can exceed the rounded request. A request of 9 MiB rounds to 10 MiB and takes
            // blocks of 10 to 12 MiB.
            if (sizes[i] < size || sizes[i] > size + kHugePage) continue;
            void* block = blocks[i];
            gPooledBytes -= sizes[i];
            for (int j = i; j + 1 < count; ++j) {
                blocks[j] = blocks[j + 1];
                sizes[j] = sizes[j + 1];
            }
            --count;
            return block;
        }
        return nullptr;
    }

    bool Keep(void* block, size_t size)
    {
        // The bytes are reserved before the test, so that two threads cannot both claim the same
        // remaining room. On refusal the reservation is undone and the block stays the caller's to
        // free.
        if (gPooledBytes.fetch_add(size) + size > kPoolLimit) {
            gPooledBytes -= size;
            return false;
        }
        if (count == KW_PIXEL_MEMORY_POOL) {
            // The oldest block goes.
            gPooledBytes -= sizes[0];
            std::free(blocks[0]);
            for (int j = 0; j + 1 < count; ++j) {
                blocks[j] = blocks[j + 1];
                sizes[j] = sizes[j + 1];
            }
            --count;
        }
        blocks[count] = block;
        sizes[count] = size;
        ++count;
        return true;
    }

    void Trim()
    {
        for (int i = 0; i < count; ++i) {
            gPooledBytes -= sizes[i];
            std::free(blocks[i]);
        }
        count = 0;
    }
};

BlockPool& ThreadPool()
{
    thread_local BlockPool pool;
    return pool;
}

void FreeBlock(void* block)
{
    KwPixelMemoryFree(block);
}

} // namespace

void* KwPixelMemoryAlloc(size_t size)
{
    if (size == 0) size = 1;
    if (size < KW_PIXEL_MEMORY_LARGE) return std::malloc(size);
    const size_t rounded = (size + kHugePage - 1) & ~(kHugePage - 1);
    if (void* reused = ThreadPool().Take(rounded)) return reused;
    void* block = nullptr;
    if (posix_memalign(&block, kHugePage, rounded) != 0) return nullptr;
#ifdef MADV_HUGEPAGE
    madvise(block, rounded, MADV_HUGEPAGE);
#endif
    return block;
}

void KwPixelMemoryFree(void* block)
{
    if (!block) return;
#if defined(KW_THREAD_SANITIZER)
    // The block's image is gone everywhere (Qt's reference count, which the sanitizer cannot see, says so);
    // it goes back to the heap, which hands it out afresh, rather than to this thread's pool.
    const KwTsanUncheckedScope unchecked;
    std::free(block);
#else
    const size_t size = malloc_usable_size(block);
    if (size >= KW_PIXEL_MEMORY_LARGE && ThreadPool().Keep(block, size)) return;
    std::free(block);
#endif
}

void KwPixelMemoryTrim()
{
    ThreadPool().Trim();
}

void KwPixelMemoryRelease(void* begin, size_t size)
{
    if (!begin || size == 0) return;
    // The start rounds up and the end rounds down, so that bytes outside the range keep their
    // content. With begin at 1 MiB and a size of 5 MiB, only 2 to 6 MiB is dropped.
    const uintptr_t start = (uintptr_t(begin) + kHugePage - 1) & ~uintptr_t(kHugePage - 1);
    const uintptr_t end = (uintptr_t(begin) + size) & ~uintptr_t(kHugePage - 1);
    if (end > start) madvise(reinterpret_cast<void*>(start), end - start, MADV_DONTNEED);
}

void KwPixelMemoryPreferLargePages(void* begin, size_t size)
{
    if (!begin || size < KW_PIXEL_MEMORY_LARGE) return;
#ifdef MADV_HUGEPAGE
    const uintptr_t start = (uintptr_t(begin) + kHugePage - 1) & ~uintptr_t(kHugePage - 1);
    const uintptr_t end = (uintptr_t(begin) + size) & ~uintptr_t(kHugePage - 1);
    if (end > start) madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
#endif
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
    // A null image has not taken the block over and will not call FreeBlock.
    if (image.isNull()) KwPixelMemoryFree(block);
    return image;
}
