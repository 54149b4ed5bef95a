#pragma once

#include <cstdint>

class KwStatus;

// Heap blocks that report their failure into a status. Blocks are plain malloc blocks, released with
// the standard free. When the status already holds a failure (an earlier step of the same unit of work
// failed) nothing is allocated and the answer is false; an exhausted heap records code 12 (out of
// memory) in the status. A negative size is refused like an exhausted heap; a size of 0 gives a block
// of one byte, so that success always comes with a block.

// Sets *block to null, then allocates an uninitialised block of size bytes into it. True on success.
[[nodiscard]] bool KwMemAlloc(void** block, int size, KwStatus* status = nullptr);

// Resizes *block (a null *block allocates a first block). On failure the old block and pointer stay
// untouched. True on success.
[[nodiscard]] bool KwMemRealloc(void** block, int newSize, KwStatus* status = nullptr);

template <class T>
[[nodiscard]] bool KwMemAlloc(T** block, int size, KwStatus* status = nullptr)
{
    void* raw = nullptr;
    const bool done = KwMemAlloc(&raw, size, status);
    *block = static_cast<T*>(raw);
    return done;
}

template <class T>
[[nodiscard]] bool KwMemRealloc(T** block, int newSize, KwStatus* status = nullptr)
{
    void* raw = *block;
    if (!KwMemRealloc(&raw, newSize, status)) return false;
    *block = static_cast<T*>(raw);
    return true;
}

// The resident memory size of the process in bytes, for timing and memory logs; 0 (and a log line)
// when the kernel cannot tell it.
std::int64_t KwMemReport();

// Makes the next count allocations of KwMemAlloc and KwMemRealloc on the calling thread fail as if the
// heap were exhausted; 0 ends it. For tests of the failure paths of callers.
void KwMemSimulateFailures(int count);
